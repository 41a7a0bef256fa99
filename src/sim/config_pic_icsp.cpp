/*
 * Turns engine commands into timed levels on two socket pins and sends sampled words back through
 * the programmer's reply latch. CommandLength and Execute switch over the same command bytes and
 * must stay in step, because Execute reads b[1] to b[3] without looking at the size it is given.
 * ShiftOut and Read both finish with the clock low and a frame gap, so one frame can follow
 * another directly. The wiring table at the end feeds the engine, the lookup by name and the
 * built-in pin maps.
 */
#include "sim/config_pic_icsp.h"

#include <cstdio>

namespace {

constexpr uint8_t kCommand = 0x31;
constexpr uint8_t kCommandRead = 0x32;
constexpr uint8_t kCommandLoad = 0x33;
constexpr uint8_t kReset = 0x34;
constexpr uint8_t kModeRegister = 0x14;
constexpr uint8_t kIcspMode = 0x84;
constexpr int kCommandBits = 6;
constexpr int kFrameClocks = 16;

std::string Hex(unsigned v, int digits = 2) {
  // Twelve bytes hold the prefix, eight hex digits and the terminator, enough for a 32-bit value.
  char text[12];
  std::snprintf(text, sizeof text, "0x%0*X", digits, v);
  return text;
}

class IcspEngine : public SimConfiguration {
 public:
  explicit IcspEngine(const PicIcspWiring& wiring) : wiring_(wiring) {}

  std::string Name() const override { return wiring_.name; }

  // The length counts the command byte itself; 0 means the byte is not a command of this engine.
  size_t CommandLength(const uint8_t* b, size_t) const override {
    switch (b[0]) {
      case kCommand:
      case kCommandRead:
        return 2;
      case kCommandLoad:
        return 4;
      case kReset:
        return 1;
      default:
        return 0;
    }
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    switch (b[0]) {
      case kReset:
        p.Trace("icsp reset");
        p.DrivePin(wiring_.clockPin, 0);
        p.DrivePin(wiring_.dataPin, 0);
        return;
      case kCommand:
        p.Trace("icsp " + Hex(b[1] & 0x3F));
        ShiftOut(p, b[1], kCommandBits);
        return;
      case kCommandLoad: {
        // The low byte comes first: 0x02 then 0x34 gives the frame 0x3402.
        const unsigned frame = unsigned(b[2]) | unsigned(b[3]) << 8;
        p.Trace("icsp " + Hex(b[1] & 0x3F) + " load " + Hex(frame, 4));
        ShiftOut(p, b[1], kCommandBits);
        ShiftOut(p, frame, kFrameClocks);
        return;
      }
      case kCommandRead: {
        ShiftOut(p, b[1], kCommandBits);
        const unsigned word = Read(p);
        // Traced only after the frame, since the text needs the word that was read.
        p.Trace("icsp " + Hex(b[1] & 0x3F) + " read " + Hex(word, 4));
        p.Latch(uint8_t(word & 0xFF));
        p.Latch(uint8_t(word >> 8));
        return;
      }
    }
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kModeRegister) return;
    // Another mode is recorded as an error but changes nothing here: later commands still run as
    // modelled.
    if (value != kIcspMode) p.errors.push_back("register 0x14 = " + Hex(value) + " not modelled by " + wiring_.name);
  }

 private:
  // One clock: up with the data set, then down, half a period each.
  void Pulse(SimProgrammer& p) {
    p.DrivePin(wiring_.clockPin, 1);
    p.Advance(kIcspHalfClockNs);
    p.DrivePin(wiring_.clockPin, 0);
    p.Advance(kIcspHalfClockNs);
  }

  // Bits above count are not sent, so callers pass the command byte unmasked: 0xC4 with count 6
  // goes out as 0, 0, 1, 0, 0, 0.
  void ShiftOut(SimProgrammer& p, unsigned bits, int count) {
    for (int k = 0; k < count; ++k) {
      p.DrivePin(wiring_.dataPin, (bits >> k) & 1);
      Pulse(p);
    }
    p.Advance(kIcspFrameGapNs);
  }

  unsigned Read(SimProgrammer& p) {
    // Lets go of the data pin before the first clock, so that the chip can drive it.
    p.DrivePin(wiring_.dataPin, -1);
    unsigned word = 0;
    for (int clock = 1; clock <= kFrameClocks; ++clock) {
      p.DrivePin(wiring_.clockPin, 1);
      p.Advance(kIcspHalfClockNs);
      // Sampled at the end of the high half. Clock 2 gives bit 0 and clock 15 bit 13; clocks 1 and
      // 16 carry no data, so the word stays within 0x3FFF.
      if (clock >= 2 && clock < kFrameClocks) word |= unsigned(p.PinLevel(wiring_.dataPin)) << (clock - 2);
      p.DrivePin(wiring_.clockPin, 0);
      p.Advance(kIcspHalfClockNs);
    }
    // Takes the data pin back only after the last clock has fallen.
    p.DrivePin(wiring_.dataPin, 0);
    p.Advance(kIcspFrameGapNs);
    return word;
  }

  // A copy, so the record passed in need not outlive the engine; the text its name points to must.
  PicIcspWiring wiring_;
};

}  // namespace

const std::vector<PicIcspWiring>& PicIcspWirings() {
  // Rows give name, clock, data, VDD, VSS and MCLR. Short rows leave the supply pins at 0. The
  // table is built on first use and stays constant, which keeps pointers into it valid.
  static const std::vector<PicIcspWiring> wirings = {
      {"pic16dip08", 22, 23, 17, 24, 20},
      {"pic16dip8", 22, 23},
      {"pic16dip14", 12, 13, 27, 14, 30},
      {"pic16dip14std", 25, 26, 14, 27, 17},
      {"pic16dip20std", 28, 29, 11, 30, 14},
      {"pic16dip18", 23, 24, 25, 16, 15},
      {"pic16dip18c", 23, 24},
      {"pic16dip20", 23, 24, 26, 15, 14},  // the 20-pin PIC16C77x from row 11
      {"pic16dip28", 33, 34, 26, 25, 7},
      {"pic16dip28c", 33, 34},
      {"pic16dip29", 22, 23, 8, 10, 34},
      {"pic16dip40", 39, 40, 32, 31, 1},
      {"pic16dip40c", 39, 40},
      {"pic10f8pin", 20, 21, 18, 23, 24},
      {"pic10f6pin", 20, 18, 22, 19, 23},
      {"pic16isp", 23, 24, 21, 0, 22},  // the target board's own ground
      {"pic16plcc44", 16, 19, 11, 10, 22},  // the 44-pin adapters, as for the PIC18
      {"pic16qfp44", 20, 21, 11, 10, 22},
  };
  return wirings;
}

const PicIcspWiring* FindPicIcspWiring(const std::string& name) {
  for (const PicIcspWiring& wiring : PicIcspWirings()) {
    if (name == wiring.name) return &wiring;
  }
  return nullptr;
}

std::unique_ptr<SimConfiguration> MakePicIcspConfiguration(const std::string& name) {
  const PicIcspWiring* wiring = FindPicIcspWiring(name);
  return wiring ? MakePicIcspEngine(*wiring) : nullptr;
}

std::unique_ptr<SimConfiguration> MakePicIcspEngine(const PicIcspWiring& wiring) {
  return std::make_unique<IcspEngine>(wiring);
}

std::vector<std::pair<std::string, SimPinMap>> PicIcspPinMaps() {
  std::vector<std::pair<std::string, SimPinMap>> maps;
  for (const PicIcspWiring& wiring : PicIcspWirings()) {
    // Without a VDD pin the row yields no map, though its name still makes an engine.
    if (wiring.vddPin == 0) continue;
    SimPinMap map = EmptySimPinMap(kIcspFunction);
    map.sck = uint8_t(wiring.clockPin);
    map.sdi = uint8_t(wiring.dataPin);
    // Keeps the missing ground of the cable row out of the list: "pic16isp" gives 21 and 22 only.
    if (wiring.vssPin) {
      SetPins(map.low, {wiring.vddPin, wiring.vssPin, wiring.mclrPin});
    } else {
      SetPins(map.low, {wiring.vddPin, wiring.mclrPin});
    }
    maps.emplace_back(wiring.name, map);
  }
  return maps;
}
