// Read runs the chip's read, then the data-area read and the configuration
// read, each only where the module serves it: a chip whose data area comes in
// its own read, or along with the code, is read whole and reported done.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/registry.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/memory/memory_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/avr_parallel.h"
#include "sim/chips/dataflash.h"
#include "support/end_to_end.h"

namespace {

// The ATtiny26 in high-voltage mode: flash, EEPROM (operation 31) and both
// fuse bytes (operation 29) come back, on the socket's own place and turned.
TEST(ReadSequence, TheHighVoltageAttiny26ReadsFlashEepromAndFuses) {
  for (const int32_t model : {3100, 3000}) {
    SCOPED_TRACE(model);
    EndToEnd e(model, "6.00");
    ASSERT_TRUE(e.detected);
    ASSERT_TRUE(e.Select("ATMEL", "ATtiny26-HV"));
    // Below model 3100 the chip lies turned round, as the picture shows it.
    auto chip = std::make_shared<AvrParallel>(*FindAvrPart("ATtiny26"));
    e.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()), 0, model < 3100);
    const uint32_t flash = uint32_t(ChipInfo[lastCodeAddress]) + 1;
    const uint32_t eeprom = uint32_t(ChipInfo[dataSize]);
    ASSERT_EQ(flash, chip->core.flash.size());
    ASSERT_EQ(eeprom, chip->core.eeprom.size());
    chip->core.flash = TestPattern(flash, 3);
    chip->core.eeprom = TestPattern(eeprom, 4);
    chip->core.fuses[0] = 0xE4;
    chip->core.fuses[1] = 0xF5;

    const std::vector<std::string> read = e.ReadBack(0x00);
    EXPECT_TRUE(ReadSucceeded(read)) << testing::PrintToString(read);
    EXPECT_TRUE(std::equal(chip->core.flash.begin(), chip->core.flash.end(), CodeBuffer));
    EXPECT_TRUE(std::equal(chip->core.eeprom.begin(), chip->core.eeprom.end(), CodeBuffer + ChipInfo[dataStart]));
    EXPECT_EQ(Options[0] & 0xFF, 0xE4);
    EXPECT_EQ(Options[1] & 0xFF, 0xF5);
    EXPECT_TRUE(e.sim.errors.empty()) << e.sim.errors.front();
  }
}

// The DataFlash's read brings the security register's user bytes (its data
// area) along and it has no data read of its own: Read does not ask for one.
TEST(ReadSequence, AReadThatBringsTheDataAreaAlongIsNotFollowedByADataRead) {
  EndToEnd e(3000, "6.00");
  ASSERT_TRUE(e.detected);
  ASSERT_TRUE(e.Select("ATMEL", "AT45DB011D"));
  ASSERT_GT(ChipInfo[dataSize], 0);
  EXPECT_FALSE(CurrentServes(kOpReadData));
  auto chip = std::dynamic_pointer_cast<DataFlash>(e.Place("AT45DB011D"));
  ASSERT_NE(chip, nullptr);
  const std::vector<uint8_t> user = TestPattern(size_t(ChipInfo[dataSize]), 9);
  std::copy(user.begin(), user.end(), chip->security.begin());
  chip->memory = TestPattern(chip->memory.size(), 8);

  const std::vector<std::string> read = e.ReadBack(0x00);
  EXPECT_TRUE(ReadSucceeded(read)) << testing::PrintToString(read);
  EXPECT_TRUE(std::equal(chip->memory.begin(), chip->memory.end(), CodeBuffer));
  EXPECT_TRUE(std::equal(user.begin(), user.end(), CodeBuffer + ChipInfo[dataStart]));
  EXPECT_TRUE(e.sim.errors.empty()) << e.sim.errors.front();
}

}  // namespace
