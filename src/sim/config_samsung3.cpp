/*
 * Models a two-wire chip interface driven by control-line writes, and decides where a part can sit
 * to be reached by it. A line write sets pin levels and advances time; rises of the clock line
 * shift the data level into samples_, which the capture command latches as a reply. Placement
 * works on the same wiring records: Samsung3DipRow finds the row of a DIP part, SamsungS3On
 * returns the bare part or wraps it in a carrier, and PlaceSamsungS3 puts the result in the
 * socket. Engines and lookups refer to records of one static table, which therefore must stay
 * unchanged.
 */
#include "sim/config_samsung3.h"
#include "sim/sim_text.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "sim/cable_board.h"
#include "sim/config_i2c24c.h"

namespace {

constexpr uint8_t kControlLines = 0x12;
constexpr uint8_t kLevelOne = 0x80;
constexpr uint8_t kCapture = 0x01;
constexpr int kDataLine = 1;
constexpr int kClockLine = 2;
constexpr int kResetLine = 3;
constexpr int kLastLine = 5;
constexpr int kBoardPins = 40;
constexpr int kSocketSide = 40;

void Drive(SimProgrammer& p, int pin, int level) {
  // Pin 0 means not wired. A level already driven is dropped too, so PinsChanged runs only on a
  // real change.
  if (pin == 0 || p.pins[pin].driven == level) return;
  p.pins[pin].driven = int8_t(level);
  p.PinsChanged();
}

class Samsung3Engine : public SimConfiguration {
 public:
  explicit Samsung3Engine(const Samsung3Wiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == kCapture ? 1 : 0; }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    if (b[0] != kCapture) return;
    // A capture may be the first command after loading, so the lines are settled here as well.
    Start(p);
    p.Trace("samsung3 read " + Hex2(samples_));
    // The samples are not cleared: a second capture without clocks between returns the same byte.
    p.Latch(samples_);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlLines) return;
    Start(p);
    const int line = value & ~kLevelOne;
    const int level = value & kLevelOne ? 1 : 0;
    // A refused line takes no time and moves no pin, apart from the resting levels set by Start.
    if (line < 1 || line > kLastLine) {
      p.errors.push_back("control line " + std::to_string(line) + " not used under " + w_.name);
      return;
    }
    switch (line) {
      case kDataLine:
        for (int pin : w_.sdat) Drive(p, pin, level);
        break;
      case kClockLine:
        Drive(p, w_.sclk, level);
        // Only a step from 0 to 1 samples; writing level 1 twice gives one sample. The sample
        // follows Drive, so the rise has already been announced through PinsChanged.
        if (level == 1 && clock_ == 0) Sample(p);
        clock_ = level;
        break;
      case kResetLine:
        Drive(p, w_.reset, level);
        break;
      default:
        break;  // the bitstream's own mode lines
    }
    // The mode lines take this time too, although they move no pin.
    p.Advance(kSamsung3LineNs);
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t) override {
    p.errors.push_back("port " + std::to_string(port) + " not wired under " + w_.name);
  }

  void PinsChanged(SimProgrammer& p) override { Start(p); }

 private:
  // Until the first command after loading, every line rests at level 0.
  void Start(SimProgrammer& p) {
    if (started_) return;
    // Set before the pins are driven: Drive calls PinsChanged, and a call that comes back here
    // must return at once.
    started_ = true;
    for (int pin : w_.sdat) Drive(p, pin, 0);
    Drive(p, w_.sclk, 0);
    Drive(p, w_.reset, 0);
  }

  // Open-drain: low when the programmer or the chip pulls any SDAT pin low.
  void Sample(SimProgrammer& p) {
    int level = 1;
    for (int pin : w_.sdat) {
      // ANDing the wired pins lets a single low one win; the unused second entry is skipped.
      if (pin != 0) level &= p.PinLevel(pin);
    }
    // The oldest sample drops out at the top. Rises reading 1, 0, 1, 0, 0, 0, 0, 1 leave 0xA1.
    samples_ = uint8_t(samples_ << 1 | level);
  }

  // A reference, not a copy: the record must outlive the engine, as those of Samsung3Wirings() do.
  const Samsung3Wiring& w_;
  bool started_ = false;
  int clock_ = 0;
  uint8_t samples_ = 0;
};

bool SdatReaches(const Samsung3Wiring& w, int socketPin) {
  // Without the test for 0, a pin with no socket position would match the empty second SDAT entry.
  return socketPin != 0 && (w.sdat[0] == socketPin || w.sdat[1] == socketPin);
}

// The part's tool-program pins, at the socket pins `socket` gives them, land
// on the wiring's.
template <typename SocketOf>
bool Fits(const SamsungS3Part& part, const Samsung3Wiring& w, SocketOf socket) {
  // Supply, ground and TEST must land exactly; a near fit is refused.
  if (socket(part.vdd) != w.vcc || socket(part.vss) != w.gnd || socket(part.test) != w.vpp) return false;
  if (socket(part.sclk) != w.sclk || !SdatReaches(w, socket(part.sdat))) return false;
  // RESET can rule a part out only when both the part and the wiring have one.
  return part.reset == 0 || w.reset == 0 || socket(part.reset) == w.reset;
}

// An adapter or a target board: a 40-pin carrier from row 1.
std::shared_ptr<SimChip> OnBoard(std::shared_ptr<SamsungS3> chip, const Samsung3Wiring& w, bool cable,
                                 bool resetWired) {
  const SamsungS3Part& part = chip->part();
  CableWiring wiring;
  wiring.vccSocketPin = w.vcc;
  wiring.vccChipPins = {part.vdd};
  if (cable) {
    // Only the interface lines are connected on the cable, with SDAT on the first entry alone.
    wiring.lines = {{part.sdat, w.sdat[0]}, {part.sclk, w.sclk}, {part.test, w.vpp}};
    if (resetWired && part.reset) wiring.lines.push_back({part.reset, w.reset});
    wiring.gndChipPins = {part.vss};
  } else {
    // An adapter carries the other pins straight through, VSS included. Pins 41 and up have no
    // socket pin and get 0.
    for (int pin = 1; pin <= part.pinCount; ++pin) {
      if (pin != part.vdd) wiring.lines.push_back({pin, pin <= kBoardPins ? pin : 0});
    }
  }
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}

}  // namespace

const std::vector<Samsung3Wiring>& Samsung3Wirings() {
  // The rows' VPP, VCC and ground pins; SDAT, SCLK and RESET where each
  // placement's part has them (DIP: pins n-2, n-1 and 7).
  static const std::vector<Samsung3Wiring> wirings = {
      {kSamsung3CableConfiguration, {19, 0}, 23, 20, 22, 21, 0},
      {"Samsung3f8pin", {22, 0}, 23, 0, 20, 24, 17},
      {"Samsung3f14pin", {25, 0}, 26, 20, 17, 27, 14},
      {"Samsung3f16pin", {26, 0}, 27, 19, 16, 28, 13},
      {"Samsung3f18pin", {27, 0}, 28, 18, 15, 29, 12},
      {"Samsung3f20pin", {28, 0}, 29, 17, 14, 30, 11},
      {"Samsung3f24pin", {30, 0}, 31, 15, 12, 32, 9},
      {"Samsung3f28pin", {32, 0}, 33, 13, 10, 34, 7},
      {"Samsung3f30pin", {33, 0}, 34, 12, 9, 35, 6},
      {"Samsung3f32pin", {34, 0}, 35, 11, 8, 36, 5},
      {"Samsung3f42pin", {8, 0}, 9, 17, 14, 10, 11},
      {"Samsung3f44pin", {7, 11}, 8, 16, 13, 9, 10},
  };
  return wirings;
}

const Samsung3Wiring* FindSamsung3Wiring(const std::string& name) {
  // Both sides are lowered, so "samsung3F8PIN" finds "Samsung3f8pin".
  const std::string wanted = Lower(name);
  for (const Samsung3Wiring& wiring : Samsung3Wirings()) {
    if (Lower(wiring.name) == wanted) return &wiring;
  }
  return nullptr;
}

std::unique_ptr<SimConfiguration> MakeSamsung3Configuration(const Samsung3Wiring& wiring) {
  return std::make_unique<Samsung3Engine>(wiring);
}

SimPinMap Samsung3PinMap(const Samsung3Wiring& w) {
  SimPinMap map = EmptySimPinMap(kTwoWireFunction);
  // An empty second entry must not reach the map as a pin.
  if (w.sdat[1] != 0) {
    SetControlLinePins(map, kDataLine, {w.sdat[0], w.sdat[1]});
  } else {
    SetControlLinePins(map, kDataLine, {w.sdat[0]});
  }
  SetControlLinePins(map, kClockLine, {w.sclk});
  if (w.reset != 0) SetControlLinePins(map, kResetLine, {w.reset});
  map.sck = uint8_t(w.sclk);
  map.sdi = uint8_t(w.sdat[0]);
  // The 44-pin wiring gives sdi 7 and sdo 11; with one SDAT pin both name the same one.
  map.sdo = uint8_t(w.sdat[1] != 0 ? w.sdat[1] : w.sdat[0]);
  if (w.gnd != 0) {
    SetPins(map.low, {w.vpp, w.vcc, w.gnd});
  } else {
    SetPins(map.low, {w.vpp, w.vcc});
  }
  return map;
}

int Samsung3DipRow(const SamsungS3Part& part, const std::string& configuration) {
  const Samsung3Wiring* w = FindSamsung3Wiring(configuration);
  // Returns 0 for an unknown name, for the cable and for parts that are not DIP.
  if (!w || w->gnd == 0 || part.package != S3Package::kDip) return 0;
  // VDD, the part's last pin, faces pin 1 on the right-hand side.
  const int row = kSocketSide + 1 - w->vcc;
  auto socket = [&](int pin) { return DipSocketPin(pin, part.pinCount, row, kSocketSide); };
  return row >= 1 && Fits(part, *w, socket) ? row : 0;
}

std::shared_ptr<SimChip> SamsungS3On(std::shared_ptr<SamsungS3> chip, const std::string& configuration,
                                     bool resetWired) {
  const Samsung3Wiring* w = FindSamsung3Wiring(configuration);
  if (!w || !chip) return nullptr;
  const SamsungS3Part& part = chip->part();
  // On the cable the package does not matter, so no fit is tested.
  if (w->gnd == 0) return OnBoard(std::move(chip), *w, true, resetWired);
  // The part comes back bare; the caller has to insert it at the row from Samsung3DipRow.
  if (part.package == S3Package::kDip) return Samsung3DipRow(part, configuration) ? chip : nullptr;
  // Pins past 40 map to 0, which no supply pin of these wirings equals, so a part needing one
  // there does not fit.
  auto socket = [](int pin) { return pin <= kBoardPins ? pin : 0; };
  return Fits(part, *w, socket) ? OnBoard(std::move(chip), *w, false, true) : nullptr;
}

bool PlaceSamsungS3(SimProgrammer& programmer, std::shared_ptr<SamsungS3> chip, const std::string& configuration,
                    uint64_t badPins, bool resetWired) {
  // Worked out first because the next line moves chip away. A null chip gives 0 here and false
  // below.
  const int dipRow = chip ? Samsung3DipRow(chip->part(), configuration) : 0;
  std::shared_ptr<SimChip> placed = SamsungS3On(std::move(chip), configuration, resetWired);
  if (!placed) return false;
  // Row 0 means a carrier, which fills the socket from row 1.
  programmer.InsertChip(std::move(placed), dipRow ? dipRow : 1, badPins);
  return true;
}
