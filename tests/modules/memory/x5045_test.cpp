// The X5045 module against the X5045/X5043 model in both packages, clocked bit
// by bit on the control lines through the simulated programmer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/memory/spi25_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/eeprom_25.h"
#include "support/recording_ui.h"

namespace {

class X5045Test : public testing::Test {
 protected:
  std::shared_ptr<Eeprom25> Insert(const std::string& name) {
    auto chip = std::static_pointer_cast<Eeprom25>(MakeSimChipByName(name));
    const SimSocketPlace place = SimChipPlace(*chip, session.sim.model);
    session.sim.InsertChip(chip, place.row, 0, place.turned);
    EXPECT_TRUE(session.SelectListed(name)) << name;
    return chip;
  }
  std::vector<uint8_t> Load(uint32_t seed) {
    std::vector<uint8_t> data = TestPattern(512, seed);
    std::copy(data.begin(), data.end(), CodeBuffer);
    return data;
  }
  SpiSession session;
};

// Erase, blank check, write, verify and read through the chip in both
// packages; then a stuck bit is found by the write's read-back and by verify at
// its address with the chip's byte, and no supply is left on.
TEST_F(X5045Test, RoundTripInBothPackages) {
  for (const char* name : {"X5045", "X5043V14"}) {
    SCOPED_TRACE(name);
    auto chip = Insert(name);
    session.sim.recording = false;
    std::fill(chip->memory.begin(), chip->memory.end(), 0x5A);
    const std::vector<uint8_t> data = Load(7);

    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->memory.begin()));
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, 512);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));

    chip->faults.stuck.push_back({0x1A7, 0x01, uint8_t(~data[0x1A7] & 1)});
    const uint8_t read = uint8_t(data[0x1A7] ^ 1);
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, 0x1A7);
    EXPECT_EQ(ErrorValue, read);
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, 0x1A7);
    EXPECT_EQ(ErrorValue, read);
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, 0);
    EXPECT_EQ(ErrorValue, data[0]);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
    session.sim.RemoveChip();
  }
}

// Address bit 8 travels in the instruction: 0x1FF is read with 0x0B 0xFF and
// 0x0FF with 0x03 0xFF (bits on the data line, set = 0).
TEST_F(X5045Test, AddressBit8GoesInTheInstruction) {
  auto chip = Insert("X5045");
  chip->memory[0x1FF] = 0xA1;
  chip->memory[0x0FF] = 0x3C;
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(CodeBuffer[0x1FF], 0xA1);
  EXPECT_EQ(CodeBuffer[0x0FF], 0x3C);
  EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
}

// The option boxes: items 2 and 1 write the status 0x18 (watchdog in 4-5,
// protection in 2-3); a status of 0x3C sets both boxes to 3.
TEST_F(X5045Test, TheStatusRegisterIsTheTwoOptionBoxes) {
  auto chip = Insert("X5045");
  EXPECT_EQ(Options[128], 0);
  EXPECT_EQ(Options[129], 3);
  Options[128] = 2;
  Options[129] = 1;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->status & 0x3C, 0x18);

  chip->status = 0x3C;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[128], 3);
  EXPECT_EQ(Options[129], 3);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Status: 3c"});

  Options[128] = 4;  // no such item: nothing written
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_EQ(chip->status & 0x3C, 0x3C);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
}

// With a block protected the erase fails naming the protection and leaves
// the chip as it was; an erase never changes the status register; a write
// into a protected block fails at the first byte the chip refused.
TEST_F(X5045Test, ProtectionStopsTheEraseAndFailsTheWrite) {
  auto chip = Insert("X5045");
  std::fill(chip->memory.begin(), chip->memory.end(), 0x11);
  chip->status = 0x24;  // 0x180 upwards protected, a watchdog period
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LogTexts(),
            std::vector<std::string>{"Включена защита блоков (BP1/BP0): стирание невозможно!"});
  EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0x11; }));
  EXPECT_EQ(chip->status & 0x3C, 0x24);

  Load(3);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 0x180);

  chip->status = 0x20;  // watchdog only
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->status & 0x3C, 0x20);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
}

// A weak supply ends every operation before its first instruction.
TEST_F(X5045Test, AWeakSupplyEndsTheOperation) {
  auto chip = Insert("X5045");
  session.sim.weakSupply = true;
  for (int32_t op : {kOpRead, kOpVerify, kOpWrite, kOpErase, kOpBlankCheck, kOpWriteConfig, kOpReadConfig}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
    EXPECT_TRUE(session.PowerIsOff());
  }
}

}  // namespace
