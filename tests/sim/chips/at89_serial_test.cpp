// The serial programming interfaces of the AT89S52 and AT89S8253 behind the
// socket's serial engine: the same arrays as their parallel modes, the
// crystal's speed limit.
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
  void PlaceOnCable(const char* part, uint32_t crystalHz) {
    sim.SetConfiguration(MakeSimConfiguration("at89s52isp"));
    chip = std::make_shared<At89Flash>(*FindAt89Part(part), Mcs51Dip40());
    chip->crystalHz = crystalHz;
    sim.InsertChip(std::make_shared<CableBoard>(chip, SerialIspCable(9, 6, 7, 8, {40}, {20})), 1);
    wire.Param(0x13, 50);
    vccPin = kIspCableVccPin;
  }
  // RST low, supply on, RST high, the power-up wait.
  void PowerUp() {
    wire.Port(0, 0x00);
    wire.Command({0x64});
    wire.Command({0x62});
    wire.Param(0x15, uint8_t(vccPin));
    wire.Port(0, 0x80);
    wire.Command({0x1B});
  }
  // And Programming Enable, its fourth byte's answer captured.
  void Enter() {
    PowerUp();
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
  PlaceOnCable("AT89S52", 12'000'000);
  chip->code[0x0205] = 0xA5;
  Enter();
  wire.Instruction(0x28, 0x01, 0x00, 0xFF, true);
  wire.Instruction(0x20, 0x02, 0x05, 0x00, true);
  EXPECT_EQ(wire.Reply(3), (std::vector<uint8_t>{0x69, 0x52, 0xA5}));
  Off();
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

// Serial programming holds down to 4.0 V, below the parallel modes' 4.5 V.
TEST_F(At89SerialTest, SerialProgrammingRunsOverTheWholeOperatingRange) {
  struct Case {
    uint8_t vccTenths;
    std::vector<uint8_t> answer;
  } cases[] = {{44, {0x69, 0x52}}, {40, {0x69, 0x52}}, {38, {0xFF, 0xFF}}};
  for (const Case& c : cases) {
    ResetSimProgrammer();
    Place("AT89S52", 12'000'000);
    wire.Param(0x13, c.vccTenths);
    Enter();
    wire.Instruction(0x28, 0x01, 0x00, 0xFF, true);
    EXPECT_EQ(wire.Reply(2), c.answer) << int(c.vccTenths);
    Off();
  }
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
  for (const char* part : {"AT89S52", "AT89S8253"}) {
    const bool s8253 = std::string(part) == "AT89S8253";
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(part) + " " + std::to_string(c.hz));
      int first = -1;
      for (int step = 0; step < 10 && first < 0; ++step) {
        ResetSimProgrammer();
        Place(part, c.hz);
        wire.step = step;
        Enter();
        wire.Instruction(0x28, 0x00, s8253 ? 0x30 : 0x00, 0xFF, true);
        std::vector<uint8_t> reply = wire.Reply(2);
        Off();
        if (reply[1] == 0x1E) first = step;
        EXPECT_EQ(sim.errors, std::vector<std::string>{});
      }
      EXPECT_EQ(first, c.firstStep);
    }
  }
}

// Without a crystal on the board the chip runs on the programmer's clock,
// which the configuration takes to XTAL1 while parameter 0x17 names a pin.
// Chips that lack RST, a clock or a good supply never answer.
TEST_F(At89SerialTest, TheProgrammersClockRunsTheChipAndAChipWithoutRstOrClockIsDeaf) {
  const struct {
    const char* what;
    bool cable;
    uint8_t clockPin;  // parameter 0x17
    int boardXtal;     // the board's XTAL1 on the cable's clock line (0: not wired)
    int boardReset;
    uint8_t vcc;  // 100 mV
    bool answers;
    bool supplyGood;
  } cases[] = {
      {"socket, clock on", false, 20, 0, 9, 50, true, true},
      {"socket, clock off", false, 0, 0, 9, 50, false, true},
      {"cable, clock to XTAL1", true, 20, 19, 9, 50, true, true},
      {"cable, XTAL1 not wired", true, 20, 0, 9, 50, false, true},
      {"cable, RST not wired", true, 20, 19, 0, 50, false, true},
      {"cable, supply below the sheet's", true, 20, 19, 9, 38, false, false},
  };
  for (const char* part : {"AT89S52", "AT89S8253"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(part) + ", " + c.what);
      ResetSimProgrammer();
      const uint8_t vcc = std::string(part) == "AT89S8253" && !c.supplyGood ? 20 : c.vcc;
      chip = std::make_shared<At89Flash>(*FindAt89Part(part), Mcs51Dip40());
      if (c.cable) {
        sim.SetConfiguration(MakeSimConfiguration("at89s52isp"));
        sim.InsertChip(std::make_shared<CableBoard>(
                           chip, SerialIspCable(c.boardReset, 6, 7, 8, {40}, {20}, c.boardXtal)), 1);
        vccPin = kIspCableVccPin;
      } else {
        sim.SetConfiguration(MakeSimConfiguration("at89s52dip40"));
        sim.InsertChip(chip, 1);
        wire.Param(0x16, 20);
        vccPin = 40;
      }
      wire.Param(0x13, vcc);
      wire.Param(0x17, c.clockPin);
      Enter();
      wire.Reply(0);
      EXPECT_EQ(sim.SupplyGood(), c.supplyGood);
      EXPECT_EQ(chip->SerialEnabled(), c.answers);
      Off();
      EXPECT_EQ(sim.errors, std::vector<std::string>{});
    }
  }
}

// The power-up wait counts from the clock's start too.
TEST_F(At89SerialTest, TheWaitCountsFromTheClocksStart) {
  Place("AT89S52", 0);
  Enter();
  wire.Param(0x17, 20);
  wire.Instruction(0xAC, 0x53, 0xFF, 0xFF);
  wire.Reply(0);
  EXPECT_FALSE(chip->SerialEnabled());
  wire.Command({0x1B});
  wire.Instruction(0xAC, 0x53, 0xFF, 0xFF);
  wire.Reply(0);
  EXPECT_TRUE(chip->SerialEnabled());
  Off();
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

// The AT89S8253 answers its own instruction set: the enable echo on the
// third byte, 64-byte code pages and 32-byte data pages by two address bytes.
class At89S8253SerialTest : public At89SerialTest {
 protected:
  // Programming Enable with the echo captured.
  void Enable() {
    PowerUp();
    wire.Byte(0xAC);
    wire.Byte(0x53);
    wire.Byte(0xFF);
    wire.Command({0x02});
    wire.Byte(0xFF);
  }
  void Page(uint8_t instruction, uint16_t address, const std::vector<uint8_t>& bytes) {
    wire.Byte(instruction);
    wire.Byte(uint8_t(address >> 8));
    wire.Byte(uint8_t(address));
    for (uint8_t b : bytes) wire.Byte(b);
  }
  std::vector<uint8_t> ReadPage(uint8_t instruction, uint16_t address, size_t size) {
    wire.Byte(instruction);
    wire.Byte(uint8_t(address >> 8));
    wire.Byte(uint8_t(address));
    for (size_t i = 0; i < size; ++i) {
      wire.Byte(0xFF);
      wire.Command({0x02});
    }
    return wire.Reply(size);
  }
  // A four-byte instruction whose fourth byte's answer is captured.
  uint8_t Ask(uint8_t a, uint8_t b, uint8_t c) {
    wire.Instruction(a, b, c, 0xFF);
    wire.Command({0x02});
    return wire.Reply(1)[0];
  }
};

TEST_F(At89S8253SerialTest, EchoAndSignatureOnTheCable) {
  PlaceOnCable("AT89S8253", 12'000'000);
  chip->code[0x2345] = 0x3C;
  Enable();
  for (uint8_t a : {0x30, 0x31}) {
    wire.Instruction(0x28, 0xFF, a, 0xFF);
    wire.Command({0x02});
  }
  wire.Instruction(0x20, 0x23, 0x45, 0xFF);
  wire.Command({0x02});
  EXPECT_EQ(wire.Reply(4), (std::vector<uint8_t>{0x53, 0x1E, 0x73, 0x3C}));
  Off();
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

TEST_F(At89S8253SerialTest, EraseWritePagesBytesFusesAndLocks) {
  Place("AT89S8253", 12'000'000);
  chip->code[0x1000] = 0x00;
  chip->data[0x10] = 0x00;
  chip->faults.stuck.push_back({0x0245, 0x04, 0x00});  // bit 2 of code 0245H stays 0
  Enable();
  EXPECT_EQ(wire.Reply(1), std::vector<uint8_t>{0x53});
  wire.Instruction(0xAC, 0x80, 0x00, 0x00);
  for (int i = 0; i < 10; ++i) wire.Command({0x1B});

  std::vector<uint8_t> page(64), dataPage(32);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7 + 1);
  for (size_t i = 0; i < dataPage.size(); ++i) dataPage[i] = uint8_t(0xC0 + i);
  Page(0x50, 0x0255, page);  // the low address bits pick no byte
  wire.Command({0x1B});
  Page(0xD0, 0x07E0, dataPage);  // the last data page
  wire.Command({0x1B});
  wire.Instruction(0x40, 0x2F, 0xFF, 0x12);
  wire.Command({0x1B});
  wire.Instruction(0xC0, 0x00, 0x05, 0x00);
  wire.Command({0x1B});
  std::vector<uint8_t> read = ReadPage(0x30, 0x0240, 64);
  std::vector<uint8_t> want = page;
  want[5] &= 0xFB;
  EXPECT_EQ(read, want);  // the stuck bit shows at 0245H
  EXPECT_EQ(ReadPage(0xB0, 0x07E0, 32), dataPage);
  EXPECT_EQ(Ask(0x20, 0x2F, 0xFF), 0x12);
  EXPECT_EQ(Ask(0xA0, 0x00, 0x05), 0x00);
  EXPECT_EQ(chip->code[0x1000], 0xFF);  // erased with the data EEPROM
  EXPECT_EQ(chip->data[0x10], 0xFF);
  EXPECT_EQ(chip->data[0x7E1], 0xC1);

  // User fuses: the configuration byte's bits 0..3, read back by 21.
  wire.Instruction(0xAC, 0x1E, 0xFF, 0xFF);  // (0x1E AND 0x0E) OR 0x10
  wire.Command({0x1B});
  EXPECT_EQ(Ask(0x21, 0xFF, 0xFF), 0xFE);
  wire.Instruction(0xAC, 0x10, 0xFF, 0xFF);
  wire.Command({0x1B});
  EXPECT_EQ(Ask(0x21, 0xFF, 0xFF), 0xF0);

  // Lock byte E4: LB1 and LB2 programmed; writes refused, reads hidden.
  wire.Instruction(0xAC, 0xE4, 0xFF, 0xFF);
  wire.Command({0x1B});
  EXPECT_EQ(Ask(0x24, 0xFF, 0xFF), 0x0C);
  wire.Instruction(0x40, 0x00, 0x00, 0x00);
  wire.Command({0x1B});
  EXPECT_EQ(Ask(0x20, 0x2F, 0xFF), 0xFF);
  EXPECT_EQ(Ask(0x28, 0xFF, 0x30), 0xFF);
  EXPECT_EQ(chip->code[0], 0xFF);
  EXPECT_EQ(chip->lockBits, 3);
  Off();
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

// The serial-programming fuse (configuration bit 0) at 1 turns the interface
// off from the next entry on: no echo, nothing taken.
TEST_F(At89S8253SerialTest, TheIspFuseOffLeavesTheChipDeaf) {
  Place("AT89S8253", 12'000'000);
  Enable();
  wire.Instruction(0xAC, 0x11, 0xFF, 0xFF);
  wire.Command({0x1B});
  Off();
  Enable();
  wire.Instruction(0x28, 0xFF, 0x30, 0xFF);
  wire.Command({0x02});
  EXPECT_EQ(wire.Reply(2), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(chip->configuration, 0xF1);
  EXPECT_FALSE(chip->SerialEnabled());
  Off();
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

TEST_F(At89S8253SerialTest, AWriteCutShortByPowerLossIsLost) {
  Place("AT89S8253", 12'000'000);
  Enable();
  Page(0x50, 0x0000, std::vector<uint8_t>(64, 0x00));
  wire.Reply(0);
  EXPECT_TRUE(chip->Busy());
  EXPECT_EQ(chip->code[0], 0xFF);
  Off();
  EXPECT_EQ(chip->code[0], 0xFF);
}

}  // namespace
