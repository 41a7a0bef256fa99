// The PEEL parts on the wire: the 22CV10 and 20CG10 on "Peel22cv10" (its map
// from the table on firmware 6) and the 18CV8 on "Peel_18cv8", driven with the
// command sequences of their programming mode: port 0 the group address, port
// 1 the column and then the data, line 0 port 1's direction, capture 0x01 the
// eight outputs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/peel.h"
#include "sim/config_pld.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

void ShortWaits(int n) {
  for (int i = 0; i < n; ++i) PutCmd1(0x1A);
}

// The line numbers of each part's sequences.
struct PeelWire {
  const char* part;
  const char* configuration;
  int vcc, vpp, vppMv;
  std::vector<int> entryLines;
  int strobe;  // 22CV10 line 1, 18CV8 line 4
  bool small;  // 18CV8: the column latched by lines 11 and 9 for a read; groups count down

  int Address(int g) const { return small ? 8 - g : g; }
  void Enter() const {
    SetPullUps(0);
    SetGndPin(20);
    SetVccLevel(5000);
    SetVppLevel(vppMv);
    WritePort(1, 0);
    for (int n : entryLines) SetControlLine(uint8_t(n));
    SetVccPin(uint8_t(vcc));
    ShortWaits(10);
    SetVppPin(uint8_t(vpp));
    ShortWaits(10);
  }
  void WriteByte(int column, int value) const {
    WritePort(1, uint8_t(column));
    ClearControlLine(6);
    WritePort(1, uint8_t(value));
    ClearControlLine(uint8_t(strobe));
    ShortWaits(2);
    SetControlLine(uint8_t(strobe));
    SetControlLine(6);
  }
  void Capture(int column) const {
    WritePort(1, uint8_t(column));
    if (small) {
      for (int n : {11, 9, 4}) ClearControlLine(uint8_t(n));
      for (int n : {11, 9}) SetControlLine(uint8_t(n));
      ClearControlLine(0);
    } else {
      for (int n : {6, 1, 0}) ClearControlLine(uint8_t(n));
    }
    PutCmd1(0x01);
    SetControlLine(0);
    SetControlLine(uint8_t(strobe));
    if (!small) SetControlLine(6);
  }
  // The bytes of `columns` columns of the group at address `a`.
  std::vector<int> ReadGroup(int a, int columns) const {
    WritePort(0, uint8_t(a));
    for (int c = 0; c < columns; ++c) Capture(c);
    ReadReply64(ReplyBuffer);
    return std::vector<int>(ReplyBuffer, ReplyBuffer + columns);
  }
  void Erase() const {
    for (int waits : {100, 100, 20}) {
      SetVppPin(uint8_t(vpp));
      ClearControlLine(uint8_t(strobe));
      ShortWaits(waits);
      SetControlLine(uint8_t(strobe));
      SetVppPin(0);
      ShortWaits(10);
    }
    FlushCommands();
  }
};

int Reversed(int b) {
  int r = 0;
  for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1) << (7 - i);
  return r;
}

const PeelWire kWires[] = {
    {"PEEL22CV10A", "Peel22cv10", 32, 9, 14000, {2, 3, 1, 5, 0}, 1, false},
    {"PEEL20CG10A", "Peel22cv10", 32, 9, 14000, {2, 3, 1, 5, 0}, 1, false},
    {"PEEL18CV8", "Peel_18cv8", 30, 11, 12500, {1, 2, 3, 4, 9, 11, 0}, 4, true},
};

// Groups 0 and 1 written column by column (row 0 in bit 0) and read back (row 0
// in bit 7), a configuration row where the part has one, then protect hides the
// cells and the three erase pulses clear everything.
TEST(PeelConfigurationTest, PartsAreWrittenReadSecuredAndErasedOverTheWire) {
  for (const PeelWire& w : kWires) {
    SCOPED_TRACE(w.part);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    scope.sim.SetConfiguration(MakeSimConfiguration(w.configuration));
    ASSERT_EQ(scope.sim.ConfigurationName(), w.configuration);
    auto chip = std::make_shared<Peel>(*FindPeelPart(w.part));
    const PeelDescription& d = chip->description();
    scope.sim.InsertChip(chip, SimChipPlace(*chip, 3000).row);
    w.Enter();
    ASSERT_EQ(CheckPower(), 1);
    SetControlLine(0);
    ClearControlLine(2);
    ClearControlLine(3);
    auto value = [](int g, int c) { return (c * 37 + g * 11 + 5) & 0xFF; };
    for (int g : {0, 1}) {
      WritePort(0, uint8_t(w.Address(g)));
      for (int c = 0; c < d.columns; ++c) w.WriteByte(c, value(g, c));
    }
    if (d.configBits) {
      WritePort(0, kPeelConfigAddress + 2);
      w.WriteByte(kPeelConfigColumn, 0xFE);  // first cell of row 2 programmed
    }
    FlushCommands();
    ASSERT_TRUE(chip->InProgrammingMode());
    EXPECT_EQ(chip->fuses.Cell(PeelFuse(d, 8, 0)), value(1, 0) & 1);
    EXPECT_EQ(chip->fuses.Cell(PeelFuse(d, 15, d.columns - 1)), (value(1, d.columns - 1) >> 7) & 1);

    SetControlLine(3);
    for (int g : {0, 1}) {
      const std::vector<int> bytes = w.ReadGroup(w.Address(g), d.columns);
      for (int c = 0; c < d.columns; ++c) ASSERT_EQ(bytes[size_t(c)], Reversed(value(g, c))) << g << "," << c;
    }
    if (d.configBits) {
      EXPECT_EQ(chip->fuses.Cell(PeelConfigFuse(d, 2, 0)), 0);
      EXPECT_EQ(chip->fuses.Cell(PeelConfigFuse(d, 2, 1)), 1);
      WritePort(0, kPeelConfigAddress + 2);
      w.Capture(kPeelConfigColumn);
      ReadReply64(ReplyBuffer);
      EXPECT_EQ(ReplyBuffer[0], 0x7F);
    }

    ClearControlLine(3);
    WritePort(0, 59);  // the part sees its protect address on the pins it has
    w.WriteByte(kPeelConfigColumn, 0x00);
    SetControlLine(3);
    FlushCommands();
    EXPECT_TRUE(chip->fuses.Secured());
    EXPECT_EQ(w.ReadGroup(w.Address(0), 4), std::vector<int>(4, 0xFF));

    SetControlLine(2);
    w.Erase();
    EXPECT_FALSE(chip->fuses.Secured());
    EXPECT_EQ(chip->fuses.Fuses(), std::string(size_t(chip->fuses.FuseCount()), '1'));
    SetVccPin(0);
    FlushCommands();
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

// Line 0 low lets port 1's pins go (the chip answers on them); high drives the
// last value written again.
TEST(PeelConfigurationTest, LineZeroSwitchesPortOnesDirection) {
  for (const PeelWire& w : kWires) {
    SCOPED_TRACE(w.configuration);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    scope.sim.SetConfiguration(MakeSimConfiguration(w.configuration));
    const PldWiring& wiring = *FindPldWiring(w.configuration);
    SetControlLine(0);
    WritePort(1, 0x5A);
    FlushCommands();
    for (int b = 0; b < 8; ++b) EXPECT_EQ(scope.sim.pins[wiring.ports[1][size_t(b)]].driven, (0x5A >> b) & 1);
    ClearControlLine(0);
    FlushCommands();
    for (int b = 0; b < 8; ++b) EXPECT_EQ(scope.sim.pins[wiring.ports[1][size_t(b)]].driven, -1);
    SetControlLine(0);
    FlushCommands();
    EXPECT_EQ(scope.sim.pins[wiring.ports[1][7]].driven, 0);
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

// Firmware 6: the table's Peel22cv10 map loads this wiring.
TEST(PeelConfigurationTest, TheTablesPeel22cv10MapLoadsItsWiring) {
  SimLinkScope scope(3000, "6.00");
  scope.Assume(3000, "6.00");
  const FpgaStringEntry* entry = FindFpgaString("Peel22cv10");
  ASSERT_NE(entry, nullptr);
  LoadPinMap(entry->text);
  EXPECT_EQ(scope.sim.ConfigurationName(), "Peel22cv10");
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

}  // namespace
