// The AT24RF module against the AT24RF08 model: the memory at device code 0xA8,
// the ID and application area at 0xB8.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "modules/memory/i2c_session.h"
#include "sim/chips/eeprom_24rf08.h"

namespace {

// Runs the module's operations on a simulated chip made of two 24C models, one for the main memory
// and one for the ID area. The tests load the session buffer, run an operation, then compare the
// model's bytes, the buffer, and the error address and value. In the buffer the area's 32 bytes
// follow the 1024 of the memory. Nothing is in the socket until a test inserts it, so each test
// can choose its chip, or none.
class At24rfTest : public testing::Test {
 protected:
  At24rfTest() : chip(std::make_shared<At24rf08>()), memory(&chip->memory), area(&chip->idArea) {}
  void InsertBoth() { session.sim.InsertChip(chip, 17); }

  I2cSession session;
  // Must stay declared before the two pointers: members initialise in declaration order, and both
  // take addresses inside this object.
  std::shared_ptr<At24rf08> chip;
  Eeprom24C* memory;
  Eeprom24C* area;
};

TEST_F(At24rfTest, MemoryAndTheIdAreaRoundTrip) {
  InsertBoth();
  ASSERT_TRUE(session.Select("AT24RF08C", "AT24RF 1 len=1024"));
  EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 3), (std::vector<int32_t>{1023, 1024, 32}));
  EXPECT_EQ(DataAreaLabel, "APP,ID: ");
  session.sim.recording = false;

  const std::vector<uint8_t> data = TestPattern(1024, 24);
  const std::vector<uint8_t> id = TestPattern(32, 32);
  session.Load(data);
  session.Load(id, 1024);
  // Zeros make the reset visible: after the write, bytes 0 to 15 read 0xFF while byte 16 is still
  // 0x00.
  area->memory.assign(32, 0x00);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(memory->memory == data);
  std::vector<uint8_t> reset(16, 0xFF);
  reset.push_back(0x00);  // only the first half goes back to 0xFF
  EXPECT_EQ(std::vector<uint8_t>(area->memory.begin(), area->memory.begin() + 17), reset);
  // Passes while the area still holds the reset bytes and not `id`, so verify compares the main
  // memory only.
  EXPECT_EQ(session.Run(kOpVerify), 0);
  EXPECT_EQ(session.Run(kOpWriteData), 0);
  EXPECT_TRUE(std::equal(id.begin(), id.end(), area->memory.begin()));

  // Clears 32 bytes more than memory and area fill, so a read running past 1055 would show up in
  // 1056 to 1087.
  std::memset(CodeBuffer, 0, 1024 + 64);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(session.Run(kOpReadData), 0);
  EXPECT_TRUE(session.BufferHolds(data));
  EXPECT_TRUE(session.BufferHolds(id, 1024));
  EXPECT_EQ(std::vector<uint8_t>(CodeBuffer + 1056, CodeBuffer + 1088), std::vector<uint8_t>(32, 0))
      << "beyond the area";

  // A cell that reads back wrong: verify and both writes' read-backs find it
  // at its buffer offset.
  memory->faults.misread.push_back({0x2F1, 0x04});
  // Area byte 5 is reported at buffer offset 1029, with bit 0x20 flipped.
  area->faults.misread.push_back({5, 0x20});
  for (int32_t op : {kOpVerify, kOpWrite}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(ErrorAddress, 0x2F1);
    // The value reported is what the chip returned, not the byte expected from the buffer.
    EXPECT_EQ(ErrorValue, data[0x2F1] ^ 0x04);
  }
  EXPECT_EQ(session.Run(kOpWriteData), 1);
  EXPECT_EQ(ErrorAddress, 1024 + 5);
  EXPECT_EQ(ErrorValue, id[5] ^ 0x20);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty());
}

TEST_F(At24rfTest, AChipWithoutTheIdAreaIsReportedAndItsMemoryLeftAlone) {
  auto plain = std::make_shared<Eeprom24C>(*FindEeprom24Part("24C08"));  // a 24C08 in its place
  session.sim.InsertChip(plain, 17);
  ASSERT_TRUE(session.Select("AT24RF08C", "AT24RF 1 len=1024"));
  session.Load(TestPattern(1024, 1));
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LastLog(), "Ошибка записи!");
  // 1024 is the area's first byte in the buffer. The write reaches for the area before the memory,
  // so failing here leaves every memory byte at 0xFF.
  EXPECT_EQ(ErrorAddress, 1024);
  EXPECT_EQ(plain->memory, std::vector<uint8_t>(1024, 0xFF));
  EXPECT_EQ(session.Run(kOpReadData), 1);
  EXPECT_EQ(session.ui.LastLog(), "ИМС не готова !");
  EXPECT_TRUE(session.PowerIsOff());
}

TEST_F(At24rfTest, ALengthItCannotServeIsRefused) {
  const struct {
    const char* tail;
    const char* refusal;
  } cases[] = {{"AT24RF 1", "Эта ИМС не поддерживается: нет len=!"},
               {"AT24RF 1 len=0", "Эта ИМС не поддерживается: len=0 (1..2048)!"},
               {"AT24RF 1 len=4096", "Эта ИМС не поддерживается: len=4096 (1..2048)!"},
               {"AT24RF 2 len=1024", "Эта ИМС не поддерживается: вариант 2!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    session.ui.messages.clear();
    session.ui.log.clear();
    // Select still returns true for a refused line; the refusal shows as a message, and a later
    // operation fails with the same text in the log.
    ASSERT_TRUE(session.Select("AT24RF08C", c.tail));
    EXPECT_EQ(session.ui.messages, (std::vector<std::string>{c.refusal}));
    EXPECT_EQ(session.Run(kOpReadData), 1);
    EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{c.refusal}));
  }
}

}  // namespace
