// The AT89S52's serial programming interface behind the socket's serial
// engine: the same arrays as its parallel mode, the crystal's speed limit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/cable_board.h"
#include "sim/chips/at89_flash.h"
#include "sim/config_at89s52isp.h"
#include "sim/sim_configurations.h"
#include "support/isp_wire.h"
#include "support/sim_link.h"

namespace {

class At89SerialTest : public testing::Test {
 protected:
  void SetUp() override { ResetSimProgrammer(); }
  void TearDown() override { ResetSimProgrammer(); }

  void Place(const char* part, uint32_t crystalHz) {
    sim.SetConfiguration(MakeSimConfiguration("at89s52dip40"));
    chip = std::make_shared<At89Flash>(*FindAt89Part(part), Mcs51Dip40());
    chip->crystalHz = crystalHz;
    sim.InsertChip(chip, 1);
    wire.Param(0x13, 50);
    wire.Param(0x16, 20);
  }
  // The chip on a board at the end of the in-circuit cable.
  void PlaceOnCable(uint32_t crystalHz) {
    sim.SetConfiguration(MakeSimConfiguration("at89s52isp"));
    chip = std::make_shared<At89Flash>(*FindAt89Part("AT89S52"), Mcs51Dip40());
    chip->crystalHz = crystalHz;
    sim.InsertChip(std::make_shared<CableBoard>(chip, SerialIspCable(9, 6, 7, 8, {40}, {20})), 1);
    wire.Param(0x13, 50);
    vccPin = kIspCableVccPin;
  }
  // RST low, supply on, RST high, the power-up wait, Programming Enable.
  void Enter() {
    wire.Port(0, 0x00);
    wire.Command({0x64});
    wire.Command({0x62});
    wire.Param(0x15, uint8_t(vccPin));
    wire.Port(0, 0x80);
    wire.Command({0x1B});
    wire.Instruction(0xAC, 0x53, 0xFF, 0xFF, true);
  }
  void Off() {
    wire.Param(0x15, 0);
    wire.Reply(0);
  }
  // The 256 bytes of a page, 64 to a reply.
  std::vector<uint8_t> ReadPage(uint8_t page) {
    wire.Byte(0x30);
    wire.Byte(page);
    std::vector<uint8_t> bytes;
    for (int group = 0; group < 4; ++group) {
      for (int i = 0; i < 64; ++i) {
        wire.Byte(0x00);
        wire.Command({0x01});
      }
      std::vector<uint8_t> part = wire.Reply(64);
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
  }

  SimProgrammer& sim = TheSimProgrammer();
  IspWire wire{sim};
  std::shared_ptr<At89Flash> chip;
  int vccPin = 40;
};

TEST_F(At89SerialTest, TheCableReachesTheChipOnItsBoard) {
  PlaceOnCable(12'000'000);
  chip->code[0x0205] = 0xA5;
  Enter();
  wire.Instruction(0x28, 0x01, 0x00, 0xFF, true);
  wire.Instruction(0x20, 0x02, 0x05, 0x00, true);
  EXPECT_EQ(wire.Reply(3), (std::vector<uint8_t>{0x69, 0x52, 0xA5}));
  Off();
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

TEST_F(At89SerialTest, EraseWriteReadAndLockShareTheParallelArrays) {
  Place("AT89S52", 12'000'000);
  chip->code[0x123] = 0x00;  // programmed before, in parallel mode
  Enter();
  for (uint8_t n = 0; n < 3; ++n) wire.Instruction(0x28, n, 0x00, 0xFF, true);
  EXPECT_EQ(wire.Reply(4), (std::vector<uint8_t>{0x69, 0x1E, 0x52, 0x06}));

  wire.Instruction(0xAC, 0x80, 0x00, 0x00);
  for (int i = 0; i < 50; ++i) wire.Command({0x1B});
  wire.Byte(0x50);
  wire.Byte(0x01);
  for (int i = 0; i < 256; ++i) {
    wire.Byte(uint8_t(i ^ 0x5A));
    wire.Command({0x19});
    wire.Command({0x19});
  }
  wire.Instruction(0x20, 0x01, 0x05, 0x00, true);
  EXPECT_EQ(wire.Reply(1), (std::vector<uint8_t>{0x05 ^ 0x5A}));
  std::vector<uint8_t> page = ReadPage(0x01);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(page[size_t(i)], uint8_t(i ^ 0x5A)) << i;
  EXPECT_EQ(chip->code[0x123], uint8_t(0x23 ^ 0x5A));
  EXPECT_EQ(chip->code[0x000], 0xFF);

  // Lock modes 1 to 3 program LB1 up to LB3; LB2 hides the memory.
  wire.Instruction(0xAC, 0xE2, 0x00, 0x00);
  wire.Command({0x1A});
  wire.Instruction(0x24, 0x00, 0x00, 0x00, true);
  wire.Instruction(0x20, 0x01, 0x05, 0x00, true);
  EXPECT_EQ(wire.Reply(2), (std::vector<uint8_t>{0x0C, 0xFF}));
  EXPECT_EQ(chip->lockBits, 3);
  Off();
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

// The chip sees SCK half-periods of at least 8 crystal cycles; the engine's
// steps are 2.5 us (0x66), then 1 us + 2 us per delay unit.
TEST_F(At89SerialTest, ASlowCrystalAnswersOnlyAtSlowerSteps) {
  const struct {
    uint32_t hz;
    int firstStep;  // -1: none of 0..9
  } cases[] = {{12'000'000, 0}, {2'000'000, 3}, {1'000'000, 5}, {0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    int first = -1;
    for (int step = 0; step < 10 && first < 0; ++step) {
      ResetSimProgrammer();
      Place("AT89S52", c.hz);
      wire.step = step;
      Enter();
      wire.Instruction(0x28, 0x00, 0x00, 0xFF, true);
      std::vector<uint8_t> reply = wire.Reply(2);
      Off();
      if (reply[1] == 0x1E) first = step;
      EXPECT_EQ(sim.errors, std::vector<std::string>{});
    }
    EXPECT_EQ(first, c.firstStep);
  }
}

TEST_F(At89SerialTest, UnknownInstructionsAndBytesDuringACycleAreErrors) {
  Place("AT89S52", 12'000'000);
  wire.Instruction(0x20, 0x00, 0x00, 0x00);  // before Programming Enable: ignored
  Enter();
  wire.Instruction(0xAC, 0x80, 0x00, 0x00);
  wire.Instruction(0x20, 0x00, 0x00, 0x00);
  for (int i = 0; i < 50; ++i) wire.Command({0x1B});
  wire.Instruction(0x77, 0x00, 0x00, 0x00);
  Off();
  ASSERT_EQ(sim.errors.size(), 5u);
  EXPECT_NE(sim.errors[0].find("during a write cycle"), std::string::npos) << sim.errors[0];
  EXPECT_NE(sim.errors[4].find("0x77"), std::string::npos) << sim.errors[4];
}

}  // namespace
