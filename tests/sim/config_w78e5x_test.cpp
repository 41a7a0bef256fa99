// The Winbond flash 8051 models programmed over the wire through the 40-pin
// 8051 configurations, in the socket and on the 44-pin adapter: the MTP parts
// byte by byte under 12.5 V with their reads latched into 64-byte replies, the
// boot-area parts with the P3.4 strobe and 256-byte block reads over main
// flash, boot area and option byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "sim/adapter_mcs51.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/w78e5x.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// Programs, reads and erases Winbond 8051 models through the simulated wire and compares the
// results with the chip objects' own memory. MtpWire and BootWire each hold one family's pin
// sequences; every public call is a full power session that begins with Enter and ends with Leave,
// so calls can follow one another freely. Insert() picks the configuration and seats the part in
// the socket or on the adapter, and the wire object must then be given the supply pins of that
// placement. Planted faults show whether an error sits in the stored data or only in the read.
constexpr uint8_t kDataPort = 0x21, kLatch = 0x22, kWait19 = 0x19, kShortWait = 0x1A, kLongWait = 0x1B,
                  kWait1C = 0x1C, kStrobeWait = 0x1D;
constexpr int kRst = 9, kPsen = 29, kAle = 30, kEa = 31;

// A linear congruential sequence modulo 2^32, so one seed always gives the same bytes. The output
// is taken from bits 16..23, because the lowest bits of such a sequence repeat after very few
// steps.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = uint8_t(seed >> 16);
  }
  return bytes;
}

// P1 through port 0, P2 pin by pin.
void Address16(uint32_t a) {
  WritePort(0, uint8_t(a));
  for (int bit = 8; bit < 16; ++bit) SetPin((a >> bit) & 1, 13 + bit);
}

// The MTP parts: P3.0..P3.3 on pins 10..13, CE (P3.6) pin 16, OE (P3.7) pin 17.
class MtpWire {
 public:
  // Takes socket pin numbers: 40 and 31 for a part in the socket, 42 and 33 on the adapter. The
  // signal pins are the same for both.
  MtpWire(int vccPin, int vppPin) : vcc_(vccPin), vpp_(vppPin) {}

  // VPP comes on while pins 16 and 17 are still high, so the single low pulse on pin 16 alone
  // times the erase.
  void Erase() {
    Enter(5000, 15);
    Mode("1000");
    SetPinHigh(17);
    SetPinHigh(16);
    Address16(0);
    SetVppPin(vpp_);
    SetPinLow(16);
    PutCmd1(kWait1C);
    SetPinHigh(16);
    Leave();
  }
  // Each byte gets one low pulse on pin 16, two waits long, with VPP held on for the whole run. An
  // empty vector only powers the part up and down.
  void Write(const std::vector<uint8_t>& bytes, uint32_t at = 0) {
    Enter(5000, 15);
    Mode("0000");
    SetPinHigh(17);
    SetPinHigh(16);
    SetVppPin(vpp_);
    for (uint32_t i = 0; i < bytes.size(); ++i) {
      const uint32_t a = at + i;
      // Between bytes only the low address byte is advanced, and it wraps from 0xFF to 0x00
      // without a carry. The full address is therefore sent again at each 256-byte boundary: a run
      // from 0xFFFD of three bytes sets it once.
      if (i == 0 || (a & 0xFF) == 0) {
        FlushCommands();
        Address16(a);
      }
      PutCmd2(kDataPort, bytes[i]);
      SetPinLow(16);
      PutCmd1(kWait19);
      PutCmd1(kWait19);
      SetPinHigh(16);
      WritePort(0, uint8_t(a + 1));
    }
    Leave();
  }
  // `size` bytes from `at` (a multiple of 64), in the read or identification mode.
  std::vector<uint8_t> Read(uint32_t at, uint32_t size, const char* mode = "0000") {
    // `size` must be a multiple of 64 as well, since each pass stores a whole 64-byte reply. From
    // an aligned start the low address byte cannot wrap before the last latch of a pass, and the
    // next pass sends the full address.
    Enter(3300, 7);
    Mode(mode);
    SetPinLow(17);
    SetPinLow(16);
    std::vector<uint8_t> bytes(size);
    for (uint32_t offset = 0; offset < size; offset += 64) {
      Address16(at + offset);
      for (uint32_t i = 0; i < 64; ++i) {
        PutCmd1(kLatch);
        WritePort(0, uint8_t(at + offset + i + 1));
      }
      ReadReply64(bytes.data() + offset);
    }
    Leave();
    return bytes;
  }

 private:
  // Writing and erasing use 5 V with port mode 15, reading 3.3 V with port mode 7. The VPP level
  // is set here in each case, but the pin is only switched on by Erase and Write.
  void Enter(int mv, uint8_t portMode) {
    SetGndPin(20);
    SetVccLevel(mv);
    SetVppLevel(12500);
    SetPortMode(portMode);
    SetVccPin(vcc_);
    SetPinHigh(kRst);
    SetPinLow(kAle);
    SetPinHigh(kPsen);
    SetPinHigh(kEa);
    FlushCommands();
  }
  // The first flush lets the queued pulses finish under power; VPP then goes off before VCC.
  void Leave() {
    FlushCommands();
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  // The first character is P3.0: "1000" raises pin 10 and lowers 11..13.
  void Mode(const char* bits) {
    for (int i = 0; i < 4; ++i) SetPin(bits[i] == '1', 10 + i);
  }
  int vcc_, vpp_;
};

// The boot-area parts: P3.3..P3.0 on pins 13..10, P3.4 strobe pin 14, P3.5
// pin 15, P3.6 (boot area) pin 16, A16 on P3.7 pin 17.
class BootWire {
 public:
  explicit BootWire(int vccPin) : vcc_(vccPin) {}

  // The strobe falls once and stays low over four waits; the power-off in Leave ends it. This one
  // pulse blanks main flash, boot area and option byte together.
  void Erase() {
    Enter(5000);
    SetPortMode(15);
    Mode("LHHL");
    SetPinHigh(15);
    SetPinHigh(16);
    SetPinLow(14);
    for (int i = 0; i < 4; ++i) PutCmd1(kLongWait);
    Leave();
  }
  // Main flash, then the boot area from `bootAt` on with P3.6 high.
  void Write(const std::vector<uint8_t>& bytes, uint32_t bootAt, uint32_t at = 0, bool bootArea = false) {
    Enter(5000);
    SetPortMode(15);
    Mode("LLLH");
    SetPinHigh(15);
    // `bootArea` raises P3.6 from the first byte on. Otherwise it rises when the address reaches
    // `bootAt` and stays high for the rest of the run, as nothing in the loop lowers it.
    SetPin(bootArea, 16);
    for (uint32_t i = 0; i < bytes.size(); ++i) {
      const uint32_t a = at + i;
      if (i == 0 || (a & 0xFF) == 0) {
        FlushCommands();
        Address(a);
      }
      if (a == bootAt) SetPinHigh(16);
      PutCmd2(kDataPort, bytes[i]);
      SetPinLow(14);
      PutCmd1(kStrobeWait);
      SetPinHigh(14);
      // Raise the strobe before the address moves, so that the byte goes to the address it was set
      // up with.
      WritePort(0, uint8_t(a + 1));
    }
    Leave();
  }
  // `at` and `size` must be multiples of 256, as each reply fills 256 bytes. `bootAt` must be one
  // too if a read is to cross it, since P3.6 is only checked where a block starts.
  std::vector<uint8_t> Read(uint32_t at, uint32_t size, uint32_t bootAt, const char* mode = "LLLL") {
    Enter(3300);
    SetPortMode(7);
    Mode(mode);
    SetPin(at >= bootAt, 16);
    SetPinLow(14);
    SetPinLow(15);
    std::vector<uint8_t> bytes(size);
    for (uint32_t offset = 0; offset < size; offset += 256) {
      Address(at + offset);
      if (at + offset == bootAt) SetPinHigh(16);
      ReadReply256(bytes.data() + offset);
    }
    Leave();
    return bytes;
  }

 private:
  void Enter(int mv) {
    SetGndPin(20);
    SetVccLevel(mv);
    SetVccPin(vcc_);
    SetPortMode(7);
    for (int pin : {kPsen, kAle, kEa}) SetPinLow(pin);
    // Pins 27, 28 and 17 also carry A14, A15 and A16, so Write and Read send their address after
    // entry.
    for (int pin : {28, 27, 16, 17, kRst}) SetPinHigh(pin);
    PutCmd1(kShortWait);
    SetPinLow(kRst);
    PutCmd1(kShortWait);
    SetPinHigh(14);
    FlushCommands();
  }
  void Leave() {
    FlushCommands();
    SetVccPin(0);
    FlushCommands();
  }
  void Mode(const char* levels) {
    // The order is the reverse of MtpWire's: the first character is P3.3 on pin 13. "LLLH" raises
    // only pin 10.
    for (int i = 0; i < 4; ++i) SetPin(levels[i] == 'H', 13 - i);
  }
  void Address(uint32_t a) {
    Address16(a);
    // For 0x1F000 pin 17 goes high and the 16-bit part is 0xF000. For 0x20000 all seventeen bits
    // sent are 0, which is the start of the boot area once P3.6 is high.
    SetPin((a >> 16) & 1, 17);
  }
  int vcc_;
};

class W78e5xWireTest : public testing::Test {
 protected:
  W78e5xWireTest() : scope(3000, "4.00"), sim(scope.sim) { scope.Assume(3000, "4.00"); }

  // The chip is built with the pinout of its package: DIP40 from socket row 1, or PLCC44 through
  // the adapter helper. The pointer returned is the same object the simulator uses, so tests can
  // plant faults in it and inspect it.
  template <class Chip>
  std::shared_ptr<Chip> Insert(const char* name, bool adapter) {
    sim.recording = false;
    sim.SetConfiguration(MakeSimConfiguration(adapter ? "vtm2003at51plcc44" : "vtm2003"));
    auto chip = std::make_shared<Chip>(*FindW78e5xPart(name), adapter ? Mcs51Plcc44() : Mcs51Dip40());
    if (adapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
    return chip;
  }
  void ExpectCleanEnd() {
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
    // Each session must have ended with its supplies off, on every socket pin.
    for (int pin = 1; pin <= kSocketPins; ++pin) EXPECT_FALSE(sim.pins[pin].vcc || sim.pins[pin].vpp) << pin;
  }

  SimLinkScope scope;
  SimProgrammer& sim;
};

TEST_F(W78e5xWireTest, AnMtpPartRoundTripsInTheSocketAndOnTheAdapter) {
  for (bool adapter : {false, true}) {
    SCOPED_TRACE(adapter ? "vtm2003at51plcc44" : "vtm2003");
    const char* name = adapter ? "W78E52B" : "W78E58B";
    auto chip = Insert<W78MtpFlash>(name, adapter);
    const uint32_t size = chip->part().codeSize;
    // Address, mask and forced value: the low nibble of this byte always holds 5, so it shows as
    // 0xF5 after an erase.
    chip->faults.stuck.push_back({0x1234, 0x0F, 0x05});
    MtpWire wire(adapter ? 42 : 40, adapter ? 33 : 31);

    const std::vector<uint8_t> id = wire.Read(0, 64, "1000");
    EXPECT_EQ(id[0], kWinbondCompany);
    EXPECT_EQ(id[1], chip->part().device);
    const std::vector<uint8_t> image = Pattern(size, adapter ? 3 : 7);
    wire.Write(image);
    std::vector<uint8_t> expected = image;
    expected[0x1234] = uint8_t((image[0x1234] & 0xF0) | 0x05);
    EXPECT_EQ(chip->code, expected);
    EXPECT_EQ(wire.Read(0, size), expected);

    // The lock byte is the last one, 0xFFFF; the two 0xFF bytes before it change nothing. Once it
    // holds 0x78, the program memory reads as 0xFF.
    wire.Write({0xFF, 0xFF, 0x78}, 0xFFFD);
    EXPECT_EQ(wire.Read(0xFFC0, 64)[63], 0x78);
    EXPECT_EQ(wire.Read(0, 64), std::vector<uint8_t>(64, 0xFF));  // locked
    wire.Erase();
    EXPECT_EQ(chip->Security(), 0xFF);
    std::vector<uint8_t> erased(size, 0xFF);
    erased[0x1234] = 0x05 | 0xF0;
    EXPECT_EQ(wire.Read(0, size), erased);
    ExpectCleanEnd();
    sim.RemoveChip();
  }
}

TEST_F(W78e5xWireTest, ABootAreaPartRoundTripsItsMainFlashBootAreaAndOptionByte) {
  struct Case {
    const char* name;
    bool adapter;
    uint32_t mainAt, mainSize;  // the stretch of main flash written
    uint32_t bootAt;            // where the buffer puts the boot area
    uint32_t bootSize;
  };
  // The W77E532's top 4 KB need A16 on P3.7.
  for (const Case& c : {Case{"W78E51C", false, 0, 0x1000, 0x3800, 0x800},
                        Case{"W77E532", true, 0x1F000, 0x1000, 0x20000, 0x1000}}) {
    SCOPED_TRACE(c.name);
    auto chip = Insert<W78BootFlash>(c.name, c.adapter);
    // A misread flips bit 6 of boot byte 0x10 on its way out only: the stored boot area still
    // equals what was written, while the wire read differs by 0x40.
    chip->bootFaults.misread.push_back({0x10, 0x40});
    BootWire wire(c.adapter ? 42 : 40);

    EXPECT_EQ(wire.Read(0, 256, c.bootAt, "HHLH")[0], kWinbondCompany);
    const std::vector<uint8_t> main = Pattern(c.mainSize, 5);
    const std::vector<uint8_t> boot = Pattern(c.bootSize, 9);
    wire.Write(main, c.bootAt, c.mainAt);
    wire.Write(boot, c.bootAt, c.bootAt, true);
    // Blank outside the written stretch, so a strobe that hits a wrong address fails the
    // comparison.
    std::vector<uint8_t> code(chip->code.size(), 0xFF);
    std::copy(main.begin(), main.end(), code.begin() + c.mainAt);
    EXPECT_EQ(chip->code, code);
    EXPECT_EQ(chip->boot, boot);
    EXPECT_EQ(wire.Read(c.mainAt, c.mainSize, c.bootAt), main);
    std::vector<uint8_t> bootRead = boot;
    bootRead[0x10] ^= 0x40;
    EXPECT_EQ(wire.Read(c.bootAt, c.bootSize, c.bootAt), bootRead);

    // The option byte is reached at 0xFFFF with P3.6 high. A `bootAt` of 0 is never met here, so
    // `bootArea` alone raises the pin.
    wire.Write({0x7E}, 0, 0xFFFF, true);
    EXPECT_EQ(chip->option, 0x7E);
    EXPECT_EQ(wire.Read(0xFF00, 256, 0xFF00)[255], 0x7E);
    wire.Erase();
    EXPECT_EQ(chip->option, 0xFF);
    EXPECT_EQ(chip->code, std::vector<uint8_t>(chip->code.size(), 0xFF));
    EXPECT_EQ(chip->boot, std::vector<uint8_t>(c.bootSize, 0xFF));
    ExpectCleanEnd();
    sim.RemoveChip();
  }
}

TEST_F(W78e5xWireTest, TheCatalogueGivesEachPartItsKind) {
  for (const W78e5xPart& part : W78e5xParts()) {
    std::shared_ptr<SimChip> chip = MakeSimChipByName(part.name);
    ASSERT_NE(chip, nullptr) << part.name;
    EXPECT_EQ(chip->PinCount(), 40);
    const bool mtp = dynamic_cast<W78MtpFlash*>(chip.get()) != nullptr;
    EXPECT_EQ(mtp, part.kind == W78Kind::kMtp) << part.name;
  }
  EXPECT_NE(dynamic_cast<W78BootFlash*>(MakeSimChipByName("w78e516b+4k").get()), nullptr);
  EXPECT_EQ(MakeSimChipByName("W78E59"), nullptr);
}

}  // namespace
