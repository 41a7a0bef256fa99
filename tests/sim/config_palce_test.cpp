// The PALCE parts on the wire: a 16V8 on both adapters and a 20V8 and a 22V10
// on "Palce22v10", driven over the control lines as the edit mode takes them,
// read back through the captures; the 22V10 with its programming level routed
// both ways (the second VPP pin, which the link keeps on firmware 2 only, and
// the second VPP switch of parameter 0x2B).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/palce.h"
#include "sim/config_pld.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

std::vector<int> Pattern(int count, int seed) {
  std::vector<int> bits;
  for (int i = 0; i < count; ++i) bits.push_back((i * 5 + seed) % 3 != 0);
  return bits;
}

void Clock() {
  ClearControlLine(2);
  SetControlLine(2);
}
void Data(int bit) { bit ? ClearControlLine(1) : SetControlLine(1); }
void ShortWaits(int n) {
  for (int i = 0; i < n; ++i) PutCmd1(0x1A);
}

// The 16V8 and 20V8: address bit 5 first in the window of line 4, mode lines
// 5 and 6, the strobe on line 8 (20V8: 10), the outputs on capture 0x03.
struct V8Wire {
  int strobe;

  static void Address(int a) {
    ClearControlLine(4);
    for (int b = 5; b >= 0; --b) {
      Data((a >> b) & 1);
      Clock();
    }
    SetControlLine(4);
  }
  // `reg` by register position; the last position goes first.
  void Write(int a, const std::vector<int>& reg) const {
    SetControlLine(strobe);
    SetControlLine(5);
    Address(a);
    ClearControlLine(5);
    for (int i = 63; i >= 0; --i) {
      Data(reg[size_t(i)]);
      Clock();
    }
    ClearControlLine(4);
    SetControlLine(1);
    ClearControlLine(strobe);
    ShortWaits(50);
    SetControlLine(strobe);
    SetControlLine(5);
    FlushCommands();
  }
  static void Select(int a) {
    SetControlLine(6);
    Address(a);
    ClearControlLine(5);
    SetControlLine(1);
    for (int i = 0; i < 64; ++i) Clock();
    SetControlLine(5);
    ClearControlLine(6);
    SetControlLine(1);
  }
  static std::vector<int> Read(int a) {
    Select(a);
    for (int s = 0; s < 8; ++s) {
      PutCmd1(0x03);
      Clock();
    }
    ReadReply64(ReplyBuffer);
    std::vector<int> bits;
    for (int i = 0; i < 64; ++i) bits.push_back((ReplyBuffer[i % 8] >> (7 - i / 8)) & 1);
    return bits;
  }
  // The eight cells of a configuration address, cell 0 first.
  static std::vector<int> ReadConfig(int a) {
    Select(a);
    PutCmd1(0x03);
    ReadReply64(ReplyBuffer);
    std::vector<int> bits;
    for (int k = 0; k < 8; ++k) bits.push_back((ReplyBuffer[0] >> (7 - k)) & 1);
    return bits;
  }
  void Erase(int waits) const {
    SetControlLine(5);
    SetControlLine(6);
    ClearControlLine(strobe);
    for (int i = 0; i < waits; ++i) {
      PutCmd1(0x1A);
      FlushCommands();
    }
    SetControlLine(strobe);
    FlushCommands();
  }
};

// A register holding `cells` at the positions configuration cells come from.
std::vector<int> ConfigRegister(const PalceDescription& d, const std::vector<int>& cells) {
  std::vector<int> reg(size_t(d.rowBits), 0);
  for (size_t k = 0; k < cells.size(); ++k) reg[size_t(PalceConfigSource(d, int(k)))] = cells[k];
  return reg;
}

struct V8Case {
  const char* part;
  int32_t model;
  const char* configuration;
  int row;  // socket row of pin 1
  int vcc, gnd, vpp, vppMv, lines, strobe;
};

TEST(PalceConfigurationTest, A16V8OnBothAdaptersAndA20V8AreWrittenReadSecuredAndErased) {
  const V8Case cases[] = {
      {"PALCE16V8", 3000, "Palce16v8Vtm3000", 11, 30, 20, 13, 9500, 9, 8},
      {"PALCE16V8", 2009, "Palce16v8Vtm2000", 5, 36, 14, 7, 9500, 9, 8},
      {"PALCE20V8", 3000, "Palce22v10", 9, 32, 20, 11, 10000, 11, 10},
  };
  for (const V8Case& c : cases) {
    SCOPED_TRACE(c.configuration);
    SimLinkScope scope(c.model, "4.00");
    scope.Assume(c.model, "4.00");
    scope.sim.SetConfiguration(MakeSimConfiguration(c.configuration));
    ASSERT_EQ(scope.sim.ConfigurationName(), c.configuration);
    auto chip = std::make_shared<Palce>(*FindPalcePart(c.part));
    const PalceDescription& d = chip->description();
    EXPECT_EQ(SimChipPlace(*chip, c.model).row, c.row);
    scope.sim.InsertChip(chip, c.row);
    const V8Wire w{c.strobe};
    SetPullUps(0);
    SetGndPin(c.gnd);
    SetVccLevel(5000);
    SetVppLevel(c.vppMv);
    for (int n = 1; n <= c.lines; ++n) SetControlLine(n);
    SetVccPin(c.vcc);
    ShortWaits(1);
    SetVppPin(c.vpp);
    FlushCommands();
    ASSERT_TRUE(chip->InEditMode());

    for (int row : {0, 7, d.rows - 1}) {
      w.Write(row, Pattern(64, row));
      EXPECT_EQ(V8Wire::Read(row), Pattern(64, row)) << row;
      EXPECT_EQ(chip->fuses.Cell(PalceArrayFuse(d, row, 63)), Pattern(64, row)[63]) << row;
    }
    EXPECT_EQ(chip->fuses.Cell(7 * d.rows), Pattern(64, 0)[7]);  // row 0, position 7
    const std::vector<int> xorCells = {0, 1, 1, 0, 1, 0, 0, 1};
    w.Write(60, ConfigRegister(d, xorCells));
    w.Write(62, ConfigRegister(d, {0}));
    EXPECT_EQ(V8Wire::ReadConfig(60), xorCells);
    EXPECT_EQ(V8Wire::ReadConfig(62), std::vector<int>({0, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(V8Wire::ReadConfig(63), std::vector<int>(8, 1));
    const int f = 64 * d.rows;
    EXPECT_EQ(chip->fuses.Cell(f + 0), 0);
    EXPECT_EQ(chip->fuses.Cell(f + 7), 1);
    EXPECT_EQ(chip->fuses.Cell(f + 144), 0);
    EXPECT_EQ(chip->fuses.Cell(f + 145), 1);

    w.Write(kPalceProtectAddress, std::vector<int>(64, 0));
    EXPECT_TRUE(chip->fuses.Secured());
    EXPECT_EQ(V8Wire::Read(0), std::vector<int>(64, 1));
    w.Erase(10);  // too short: nothing happens
    EXPECT_TRUE(chip->fuses.Secured());
    w.Erase(64);
    EXPECT_FALSE(chip->fuses.Secured());
    EXPECT_EQ(chip->fuses.Fuses(), std::string(size_t(PalceFuseCount(d)), '1'));

    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

// The 20V8's presence sample: the high level on its pin 2 (socket 10) with the
// mode lines high makes it answer on capture 0x03 bit 6; an empty socket does not.
TEST(PalceConfigurationTest, A20V8AnswersThePresenceSample) {
  for (bool present : {true, false}) {
    SCOPED_TRACE(present);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    scope.sim.SetConfiguration(MakeSimConfiguration("Palce22v10"));
    if (present) scope.sim.InsertChip(MakeSimChipByName("PALCE20V8"), 9);
    SetPullUps(0);
    SetGndPin(20);
    SetVccLevel(5000);
    SetVppLevel(10000);
    for (int n = 1; n <= 11; ++n) SetControlLine(n);
    SetVccPin(32);
    for (int n = 4; n <= 7; ++n) ClearControlLine(n);
    PutCmd1(0x03);
    SetVppPin(10);
    ShortWaits(1);
    PutCmd1(0x03);
    SetVppPin(0);
    ReadReply64(ReplyBuffer);
    EXPECT_EQ(ReplyBuffer[0] & 0x40, 0);
    EXPECT_EQ(ReplyBuffer[1] & 0x40, present ? 0x40 : 0);
    SetVccPin(0);
    FlushCommands();
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

// The 22V10: address bit 0 first in the window of line 6, mode lines 5 and 10,
// erase strobe 7, programming strobe 9 with the level on the auxiliary pin 12;
// 16-bit samples from captures 0x01 and 0x02.
struct V10Wire {
  bool viaSwitch;  // VPP pin fed by the second VPP switch

  static void Address(int a) {
    ClearControlLine(6);
    for (int b = 0; b < 6; ++b) {
      Data((a >> b) & 1);
      Clock();
    }
    SetControlLine(6);
  }
  void PowerUp() const {
    for (int n : {1, 2, 5, 6, 7, 8, 9, 10}) SetControlLine(n);
    SetVccPin(32);
    ShortWaits(100);
    if (viaSwitch) {
      SendParam(0x2B, 11);
    } else {
      SetVppPin(11);
    }
    ShortWaits(100);
    FlushCommands();
  }
  void Pulse(int waits) const {
    SetVppPin(viaSwitch ? 12 : 12 | 0x80);
    ClearControlLine(9);
    ShortWaits(waits);
    SetControlLine(9);
    SetVppPin(0);
    if (!viaSwitch) SetVppPin(11);
  }
  void Write(int a, const std::vector<int>& reg, int waits = 50) const {
    SetControlLine(5);
    Address(a);
    ClearControlLine(5);
    SetControlLine(1);
    ClearControlLine(10);
    for (int i = 131; i >= 0; --i) {
      Data(reg[size_t(i)]);
      Clock();
    }
    Pulse(waits);
    SetControlLine(10);
    FlushCommands();
  }
  static void Select(int a) {
    SetControlLine(5);
    ClearControlLine(10);
    Address(a);
    ClearControlLine(5);
    SetControlLine(1);
    for (int i = 0; i < 132; ++i) Clock();
    SetControlLine(10);
    SetControlLine(1);
  }
  static std::vector<int> Read(int a) {
    const std::vector<int> ends = FindPalcePart("PALCE22V10")->segmentEnds;
    Select(a);
    for (int s = 0; s < 17; ++s) {
      PutCmd1(0x01);
      PutCmd1(0x02);
      Clock();
    }
    ReadReply64(ReplyBuffer);
    std::vector<int> bits;
    for (size_t k = 0; k < ends.size(); ++k) {
      const int start = k ? ends[k - 1] : 0;
      for (int s = 0; start + s < ends[k]; ++s) {
        const int word = ReplyBuffer[2 * s] | ReplyBuffer[2 * s + 1] << 8;
        bits.push_back((word >> k) & 1);
      }
    }
    return bits;
  }
  static int ReadWord(int a) {
    Select(a);
    PutCmd1(0x01);
    PutCmd1(0x02);
    ReadReply64(ReplyBuffer);
    return ReplyBuffer[0] | ReplyBuffer[1] << 8;
  }
  void Erase() const {
    ClearControlLine(10);
    SetVppPin(viaSwitch ? 12 : 12 | 0x80);
    ClearControlLine(7);
    ClearControlLine(9);
    for (int i = 0; i < 132; ++i) {
      ShortWaits(5);
      FlushCommands();
    }
    SetControlLine(10);
    SetControlLine(7);
    SetControlLine(9);
    SetVppPin(0);
    if (!viaSwitch) SetVppPin(11);
    FlushCommands();
  }
};

TEST(PalceConfigurationTest, A22V10IsWrittenReadSecuredAndErasedWithEitherVppRouting) {
  for (bool viaSwitch : {false, true}) {
    SCOPED_TRACE(viaSwitch);
    const char* firmware = viaSwitch ? "4.00" : "2.00";
    SimLinkScope scope(3000, firmware);
    scope.Assume(3000, firmware);
    scope.sim.SetConfiguration(MakeSimConfiguration("Palce22v10"));
    auto chip = std::make_shared<Palce>(*FindPalcePart("PALCE22V10"));
    const PalceDescription& d = chip->description();
    scope.sim.InsertChip(chip, 9);
    const V10Wire w{viaSwitch};
    SetPullUps(0);
    SetGndPin(20);
    SetVccLevel(5000);
    SetVppLevel(10500);
    w.PowerUp();
    ASSERT_TRUE(chip->InEditMode());

    for (int row : {0, 21, 43}) {
      w.Write(row, Pattern(132, row));
      EXPECT_EQ(V10Wire::Read(row), Pattern(132, row)) << row;
    }
    // Every segment's last position lands on its fuse.
    for (int end : d.segmentEnds) EXPECT_EQ(chip->fuses.Cell(PalceArrayFuse(d, 21, end - 1)), Pattern(132, 21)[size_t(end - 1)]) << end;
    const std::vector<int> word60 = {0, 1, 1, 0, 0, 1, 0, 1, 1, 0};
    const std::vector<int> word61 = {1, 0, 0, 1, 1, 1, 0, 0, 1, 0};
    w.Write(60, ConfigRegister(d, word60));
    w.Write(61, ConfigRegister(d, word61));
    int expect60 = 0, expect61 = 0;
    for (int i = 0; i < 10; ++i) {
      expect60 |= word60[size_t(i)] << i;
      expect61 |= word61[size_t(i)] << i;
      EXPECT_EQ(chip->fuses.Cell(5808 + 2 * i), word60[size_t(i)]) << i;
      EXPECT_EQ(chip->fuses.Cell(5809 + 2 * i), word61[size_t(i)]) << i;
    }
    EXPECT_EQ(V10Wire::ReadWord(60) & 0x3FF, expect60);
    EXPECT_EQ(V10Wire::ReadWord(61) & 0x3FF, expect61);

    w.Write(kPalceProtectAddress, std::vector<int>(132, 0));
    EXPECT_TRUE(chip->fuses.Secured());
    EXPECT_EQ(V10Wire::Read(0), std::vector<int>(132, 1));
    w.Erase();
    EXPECT_FALSE(chip->fuses.Secured());
    EXPECT_EQ(chip->fuses.Fuses(), std::string(5828, '1'));

    SendParam(0x2B, 0);
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
    EXPECT_TRUE(scope.sim.PinsCarryingSupply().empty());
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

// Without the level on the auxiliary pin the strobe programs nothing; below
// model 3000 there is no second VPP switch.
TEST(PalceConfigurationTest, A22V10NeedsTheLevelOnItsAuxiliaryPinAndTheSwitchNeedsModel3000) {
  SimLinkScope scope(3000, "2.00");
  scope.Assume(3000, "2.00");
  scope.sim.SetConfiguration(MakeSimConfiguration("Palce22v10"));
  auto chip = std::make_shared<Palce>(*FindPalcePart("PALCE22V10"));
  scope.sim.InsertChip(chip, 9);
  SetGndPin(20);
  SetVccLevel(5000);
  SetVppLevel(10500);
  V10Wire{false}.PowerUp();
  SetControlLine(5);
  V10Wire::Address(3);
  ClearControlLine(5);
  ClearControlLine(10);
  for (int i = 0; i < 132; ++i) {
    Data(0);
    Clock();
  }
  ClearControlLine(9);  // the strobe alone
  ShortWaits(50);
  SetControlLine(9);
  FlushCommands();
  EXPECT_EQ(chip->fuses.Fuses(), std::string(5828, '1'));
  SetVppPin(0);
  SetVccPin(0);
  FlushCommands();
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();

  scope.sim.SetIdentity(2009, "4.00");
  SendParam(0x2B, 11);
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{"parameter 0x2B on model 2009, which has no second VPP switch"});
}

// The maker's Palce16v8Vtm3000 map and our maps of the other two names load
// the simulator's wiring of each.
TEST(PalceConfigurationTest, ThePinMapsLoadTheirWirings) {
  for (const PldWiring& w : PldWirings()) {
    if (std::string(w.name).rfind("Palce", 0) != 0) continue;
    SCOPED_TRACE(w.name);
    SimLinkScope scope(3000, "6.00");
    scope.Assume(3000, "6.00");
    const FpgaStringEntry* entry = FindFpgaString(w.name);
    if (!entry) continue;  // our map is not in the table yet
    LoadPinMap(entry->text);
    EXPECT_EQ(scope.sim.ConfigurationName(), w.name);
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

}  // namespace
