// The fuse-map PLDs on the wire: a 16V8 and a 20V8 in edit mode through the
// byte-wide configuration's ports (port 3 and the pin option included), and an
// ATF16V8C through the control-line configuration "atf16v8c".
#include "sim/config_pld.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/gal_v8.h"
#include "sim/config_vtm2003.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// Long waits of a strobe: 20 ms programs, 100 ms erases.
int LongWaits(int row) { return row == kGalEraseRow ? 10 : 2; }

std::vector<int> Pattern(int count, int seed) {
  std::vector<int> bits;
  for (int i = 0; i < count; ++i) bits.push_back((i * 7 + seed) % 3 != 0);
  return bits;
}

// Shifts `count` positions out of a loaded row: `step` queues one sample and
// one clock; replies of 64 samples, the position in bit `bit` of each byte.
std::vector<int> ShiftOut(int count, int bit, void (*step)()) {
  std::vector<int> bits;
  for (int done = 0; done < count; done += 64) {
    const int group = count - done < 64 ? count - done : 64;
    for (int i = 0; i < group; ++i) step();
    ReadReply64(ReplyBuffer);
    for (int i = 0; i < group; ++i) bits.push_back((ReplyBuffer[i] >> bit) & 1);
  }
  return bits;
}

TEST(Vtm2003PldTest, PortThreeDrivesPins26To32AndThePinOptionReleasesAPin) {
  SimLinkScope scope(2009, "6.00");
  scope.sim.SetConfiguration(MakeVtm2003Configuration());
  SetPinLow(33);
  WritePort(3, 0xD5);
  FlushCommands();
  const int expected[7] = {1, 0, 1, 0, 1, 0, 1};
  for (int bit = 0; bit < 7; ++bit) EXPECT_EQ(scope.sim.PinLevel(26 + bit), expected[bit]) << bit;
  EXPECT_EQ(scope.sim.PinLevel(33), 0);  // bit 7 has no pin

  SetPinLow(22);
  FlushCommands();
  EXPECT_EQ(scope.sim.PinLevel(22), 0);
  SetPinOption(22, 1);
  FlushCommands();
  EXPECT_EQ(scope.sim.PinLevel(22), 1);  // only the pull-up holds it now
  SetPinOption(22, 0);
  FlushCommands();
  EXPECT_EQ(scope.sim.PinLevel(22), 0);
  SetPinOption(22, 1);
  FlushCommands();
  scope.sim.SetConfiguration(MakeVtm2003Configuration());  // options end with their configuration
  EXPECT_EQ(scope.sim.PinLevel(22), 0);
  EXPECT_TRUE(scope.sim.errors.empty());

  SetPinOption(60, 1);
  FlushCommands();
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  EXPECT_EQ(scope.sim.errors[0], "pin option on pin 60, which the socket does not have");
}

// The programmer's GAL wiring: a 20-pin part on socket pins 11 to 30, a 24-pin
// part on 9 to 32; SCLK on socket pin 18, SDIN on 19, STB on 21 (port 2 bits 1,
// 2, 3), RA5 on port 2 bit 0; the rest of the address and P/V on ports 1 and 3.
struct GalWire {
  const char* part;
  int vccPin, vppPin, sdoutBit;
  bool wide;  // the 24-pin wiring

  int SdoutPin() const { return 17 + sdoutBit + (sdoutBit >= 3); }
  void Address(int row, bool program) const {
    const int a0 = row & 1, a5 = (row >> 5) & 1;
    uint8_t port1, port3;
    if (wide) {
      port1 = uint8_t(((row >> 1) & 7) << 2 | ((row >> 4) & 1) << 7);
      port3 = uint8_t(a0 << 3 | int(program) << 4);
    } else {
      port1 = uint8_t(((row >> 1) & 0xF) << 4);
      port3 = uint8_t(a0 << 2 | int(program) << 3);
    }
    WritePort(1, port1);
    WritePort(3, port3);
    WritePort(2, uint8_t(a5 | 0x08));  // SCLK low, STB high
  }
  void Write(int row, const std::vector<int>& bits) const {
    SetVppPin(vppPin);
    Address(row, true);
    for (int bit : bits) {
      SetPin(bit, 19);
      SetPinHigh(18);
      SetPinLow(18);
    }
    SetPinLow(21);
    for (int k = 0; k < LongWaits(row); ++k) PutCmd1(0x1B);
    SetPinHigh(21);
    FlushCommands();
    SetVppPin(0);
  }
  std::vector<int> Read(int row, int count) const {
    SetVppPin(vppPin);
    Address(row, false);
    SetPinLow(21);
    SetPinHigh(21);
    SetPinOption(SdoutPin(), 1);
    std::vector<int> bits = ShiftOut(count, sdoutBit, [] {
      PutCmd1(0x03);
      SetPinHigh(18);
      SetPinLow(18);
    });
    SetVppPin(0);
    return bits;
  }
};

TEST(Vtm2003PldTest, A16V8AndA20V8AreWrittenAndReadThroughThePorts) {
  const GalWire wires[] = {{"GAL16V8B", 30, 12, 4, false}, {"GAL20V8A", 32, 10, 5, true}};
  for (const GalWire& w : wires) {
    SCOPED_TRACE(w.part);
    SimLinkScope scope(2009, "6.00");
    scope.sim.SetConfiguration(MakeVtm2003Configuration());
    auto gal = std::make_shared<GalV8>(*FindGalPart(w.part));
    const GalDescription& d = gal->description();
    scope.sim.InsertChip(gal, StandardSocketRow(gal->PinCount()));
    SetGndPin(20);
    SetVccLevel(5000);
    SetVppLevel(12000);
    SetVccPin(w.vccPin);
    FlushCommands();

    const int rows[] = {0, 5, d.rows - 1, d.rows, kGalArchitectureRow};
    for (int row : rows) {
      const int count = row == kGalArchitectureRow ? kGalArchitectureBits : kGalRowBits;
      w.Write(row, Pattern(count, row));
      EXPECT_EQ(w.Read(row, count), Pattern(count, row)) << row;
    }
    EXPECT_EQ(gal->fuses.Cell(GalArrayFuse(d, 5, 0)), Pattern(64, 5)[0]);
    EXPECT_EQ(gal->fuses.Cell(GalArrayFuse(d, d.rows - 1, 2)), Pattern(64, d.rows - 1)[2]);
    EXPECT_EQ(gal->fuses.Cell(GalSignatureFuse(d, 3)), Pattern(64, d.rows)[3]);

    w.Write(kGalSecurityRow, {1});
    EXPECT_TRUE(gal->fuses.Secured());
    EXPECT_EQ(w.Read(5, 64), std::vector<int>(64, 1));
    w.Write(kGalEraseRow, {1});
    EXPECT_FALSE(gal->fuses.Secured());
    EXPECT_EQ(gal->fuses.Fuses(), std::string(size_t(GalFuseCount(d)), '1'));

    SetVccPin(0);
    FlushCommands();
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

// The ATF16V8C's configuration: lines 1 to 4 are SCLK, SDIN, STB and P/V (set
// = low, clear = high), port 0 the row address, capture 0x02 SDOUT in bit 0.
struct AtfWire {
  static void Write(int row, const std::vector<int>& bits) {
    ClearControlLine(3);
    SetControlLine(1);
    ClearControlLine(4);
    WritePort(0, uint8_t(row));
    for (size_t i = 0; i < bits.size(); ++i) {
      bits[i] ? ClearControlLine(2) : SetControlLine(2);
      ClearControlLine(1);
      if (i + 1 < bits.size()) SetControlLine(1);  // the part takes the last SCLK left high
    }
    SetControlLine(3);  // the program pulse
    for (int k = 0; k < LongWaits(row); ++k) PutCmd1(0x1B);
    ClearControlLine(3);
    FlushCommands();
  }
  static std::vector<int> Read(int row, int count) {
    SetControlLine(1);
    WritePort(0, uint8_t(row));
    SetControlLine(4);
    SetControlLine(3);
    ClearControlLine(3);
    ClearControlLine(4);  // P/V high while it reads out
    return ShiftOut(count, 0, [] {
      PutCmd1(0x02);
      ClearControlLine(1);
      SetControlLine(1);
    });
  }
};

TEST(PldConfigurationTest, AnAtf16v8cIsWrittenAndReadOverTheControlLines) {
  SimLinkScope scope(3000, "6.00");
  scope.sim.SetConfiguration(MakeSimConfiguration("ATF16V8C"));
  ASSERT_EQ(scope.sim.ConfigurationName(), "atf16v8c");
  auto atf = std::make_shared<GalV8>(*FindGalPart("ATF16V8C"));
  scope.sim.InsertChip(atf, StandardSocketRow(20));
  SetGndPin(20);
  SetVccLevel(5000);
  SetVppLevel(12000);
  ClearControlLine(3);
  ClearControlLine(4);
  SetControlLine(1);
  WritePort(0, 0);
  SetVccPin(30);
  SetVppPin(12);
  FlushCommands();

  for (int row : {1, 31, 32, kGalArchitectureRow}) {
    const int count = row == kGalArchitectureRow ? kGalArchitectureBits : kGalRowBits;
    AtfWire::Write(row, Pattern(count, row));
    EXPECT_EQ(AtfWire::Read(row, count), Pattern(count, row)) << row;
  }
  AtfWire::Write(kGalSecurityRow, {1});
  EXPECT_EQ(AtfWire::Read(1, 64), std::vector<int>(64, 1));
  EXPECT_EQ(AtfWire::Read(32, 64), Pattern(64, 32));  // the signature stays readable
  AtfWire::Write(kGalEraseRow, {1});
  EXPECT_EQ(AtfWire::Read(1, 64), std::vector<int>(64, 1));
  EXPECT_EQ(atf->fuses.Fuses(), std::string(2195, '1'));

  SetVppPin(0);
  SetVccPin(0);
  FlushCommands();
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();

  // What this wiring lacks is the simulator's error, never a made-up answer.
  SetControlLine(5);
  WritePort(1, 0);
  PutCmd1(0x03);
  FlushCommands();
  const std::vector<std::string> expected = {"control line 5 not wired in atf16v8c", "port 1 not wired in atf16v8c",
                                             "unknown command 0x03"};
  EXPECT_EQ(scope.sim.errors, expected);
}

TEST(PldConfigurationTest, EveryWiringIsRegisteredUnderItsName) {
  for (const PldWiring& wiring : PldWirings()) {
    EXPECT_EQ(MakeSimConfiguration(wiring.name)->Name(), wiring.name);
    EXPECT_EQ(FindPldWiring(wiring.name), &wiring);
  }
  EXPECT_EQ(PldWirings().front().name, "atf16v8c");
}

// Firmware 5 and later load a configuration as a built-in pin map: where the
// program's table has a map of a name the simulator wires, both say the same
// (control lines in bx, ports in y0..y5, captures in i0..i2; 51 is no pin).
TEST(PldConfigurationTest, EveryWiringAgreesWithThePinMapOfItsName) {
  auto pin = [](uint8_t slot) { return slot == kEmptySlot ? 0 : slot; };
  for (const PldWiring& w : PldWirings()) {
    const FpgaStringEntry* entry = FindFpgaString(w.name);
    if (!entry) continue;  // not in the table yet: only the stand-in file loads it
    SCOPED_TRACE(w.name);
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(entry->text, map));
    EXPECT_EQ(map.FunctionNumber, kPldFunction);
    for (size_t n = 0; n < w.lines.size(); ++n) EXPECT_EQ(pin(map.slot[kSlotBx + n]), w.lines[n]) << "line " << n;
    for (size_t k = 0; k < w.ports.size(); ++k) {
      for (size_t b = 0; b < 8; ++b) EXPECT_EQ(pin(map.slot[kSlotY0 + 8 * k + b]), w.ports[k][b]) << k << "." << b;
    }
    for (size_t k = 0; k < w.captures.size(); ++k) {
      for (size_t b = 0; b < 8; ++b) EXPECT_EQ(pin(map.slot[kSlotI0 + 8 * k + b]), w.captures[k][b]) << k << "." << b;
    }
  }
}

// The map the ATF16V8C's module will name "atf16v8c" (lines 1 to 4 on 18, 19,
// 21 and 29, port 0 the row address, SDOUT read on 22) loads that wiring.
TEST(PldConfigurationTest, TheAtf16v8cPinMapLoadsItsWiring) {
  SimLinkScope scope(3000, "6.00");
  scope.Assume(3000, "6.00");
  LoadPinMap("f=2,y0=28,13,14,15,16,17,bx=0,18,19,21,29,i1=22,");
  EXPECT_EQ(scope.sim.ConfigurationName(), "atf16v8c");
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

}  // namespace
