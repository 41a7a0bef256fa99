// The in-system start of the SM59R16A2 and SM59G04: the start sequence as the
// programmer drives it, the key recorded and accepted; a reset released too soon
// or a wrong pattern is no start; a byte strobed into a chip in reset breaks the rules.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../two_wire_host.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/sm59_isp_start.h"
#include "support/sim_link.h"

namespace {

const std::vector<uint8_t> kKey = {0x55, 0xAA, 0x66, 0x99, 0x5A, 0xA5, 0x60, 0xFF};

// The sequence with the reset held `holdWaits` short waits after VCC, ALE low
// or high as it ends.
void StartSequence(int holdWaits = 10, bool aleLowAtRelease = true) {
  SetGndPin(20);
  SetVccLevel(5000);
  SetVccPin(0);
  SetControlLine(6);
  PutCmd1(0x1B);
  SetControlLine(1);
  ClearControlLine(5);
  PutCmd1(0x19);
  PutCmd4(0x0E, 0x15, 40, 0);
  aleLowAtRelease ? ClearControlLine(4) : SetControlLine(4);
  for (int k = 0; k < holdWaits; ++k) PutCmd1(0x1A);
  ClearControlLine(6);
  for (int k = 0; k < 20; ++k) PutCmd1(0x1A);
  SetControlLine(4);
  PutCmd1(0x19);
  SetControlLine(5);
  for (uint8_t b : kKey) {
    SetControlLine(2);
    WritePort(0, b);
    ClearControlLine(2);
    PutCmd1(0x00);
    PutCmd1(0x1D);
  }
  SetControlLine(1);
  PutCmd1(0x1A);
  FlushCommands();
}

struct Bench {
  explicit Bench(const char* configuration = "sm59r16a2isp", const char* name = "SM59R16A2") {
    scope.Assume(3000, "4.00");
    LoadTwoWireConfiguration(configuration);
    chip = std::make_shared<Sm59IspStartChip>(name);
    scope.sim.InsertChip(chip, 1);
  }
  SimLinkScope scope{3000, "4.00"};
  std::shared_ptr<Sm59IspStartChip> chip;
};

TEST(Sm59IspStartChip, RecordsTheKeyOfAStart) {
  for (const auto& [configuration, name] : {std::pair{"sm59r16a2isp", "SM59R16A2"}, std::pair{"sm59d04isp40", "SM59G04"}}) {
    SCOPED_TRACE(name);
    Bench b(configuration, name);
    StartSequence();
    EXPECT_EQ(b.chip->StartKey(), kKey);
    EXPECT_TRUE(b.chip->KeyAccepted());
    SetVccPin(0);
    FlushCommands();
    EXPECT_FALSE(b.chip->KeyAccepted());
    EXPECT_EQ(b.chip->Starts(), 1);
    EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
  }
  for (const char* name : {"SM59R16A2", "sm59g04"}) EXPECT_TRUE(MakeSimChipByName(name)) << name;
}

// ALE high as the reset ends, or the reset let go at once: the chip runs its program.
TEST(Sm59IspStartChip, NoStartWithoutTheResetPattern) {
  for (const auto& [holdWaits, aleLow] : {std::pair{10, false}, std::pair{0, true}}) {
    Bench b;
    StartSequence(holdWaits, aleLow);
    EXPECT_TRUE(b.chip->StartKey().empty());
    EXPECT_FALSE(b.chip->KeyAccepted());
    SetVccPin(0);
    FlushCommands();
    EXPECT_EQ(b.chip->Starts(), 0);
    EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
  }
}

TEST(Sm59IspStartChip, AByteIntoAChipInResetBreaksTheRules) {
  SimulatorFaultsExpected expected("a key byte while RST is high");
  Bench b;
  SetGndPin(20);
  SetVccLevel(5000);
  SetControlLine(6);
  SetVccPin(40);
  SetControlLine(2);
  WritePort(0, 0x55);
  ClearControlLine(2);
  FlushCommands();
  ASSERT_FALSE(b.scope.sim.errors.empty());
  EXPECT_NE(b.scope.sim.errors.front().find("while RST holds the chip in reset"), std::string::npos);
  SetVccPin(0);
  FlushCommands();
}

}  // namespace
