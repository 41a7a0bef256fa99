// The byte-writing 24-series module against 24C models in the simulated socket.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "modules/memory/i2c_session.h"

namespace {

// Each test puts a simulated chip in the socket, selects a matching device line, and runs whole
// operations through the session, comparing the chip's memory and the shared CodeBuffer with a
// known pattern. Failures are read from the ErrorAddress and ErrorValue globals and from the
// message log.
class Ymc54xxTest : public testing::Test {
 protected:
  I2cSession session;
};

// Reads run on the chip's address counter from 0, across block bits and
// two-byte addresses; the X24C01 is read at each address.
TEST_F(Ymc54xxTest, RoundTripsThroughChipsOfEveryAddressForm) {
  const struct {
    const char* model;
    const char* tail;
  } parts[] = {{"24C02", "YMC54XX 2"},
               {"24C04", "YMC54XX 3"},
               {"24C16", "YMC54XX 5"},
               {"24C32", "YMC54XX 6"},
               {"X24C01", "YMC54XX 12"}};
  for (const auto& part : parts) {
    SCOPED_TRACE(part.model);
    auto chip = session.Insert(part.model);
    ASSERT_TRUE(session.Select(part.model, part.tail));
    session.sim.recording = false;
    const uint32_t size = chip->part().size;
    // ChipInfo[0] holds the last byte address, not the size: 255 for a 256-byte chip.
    EXPECT_EQ(uint32_t(ChipInfo[0]), size - 1);
    const std::vector<uint8_t> data = TestPattern(size, size + 1);
    session.Load(data);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_TRUE(chip->memory == data);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    // Clearing the buffer makes the comparison below depend on the read, not on what Load left
    // there.
    std::memset(CodeBuffer, 0, size);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(session.BufferHolds(data));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty());
    session.sim.RemoveChip();
  }
}

TEST_F(Ymc54xxTest, FaultsAreFoundAndAChipThatNeverAnswersIsReported) {
  auto chip = session.Insert("24C16");
  ASSERT_TRUE(session.Select("24C16", "YMC54XX 5 dly=1"));  // 4 ms after each byte, the chip takes 5
  EXPECT_EQ(session.described.boxes.at(0).defaultItem, 1);
  // dly=1 shows up as the box's default item 1; the write runs with item 0 instead and must still
  // store every byte.
  Options[128] = 0;
  session.sim.recording = false;
  const std::vector<uint8_t> data = TestPattern(2048, 5);
  session.Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(chip->memory == data);

  // A misread alters only what the chip returns: the byte at 0x6A7 comes back with bits 7 and 0
  // inverted. The address lies in the seventh 256-byte block, so the reported address must include
  // the block bits.
  chip->faults.misread.push_back({0x6A7, 0x81});
  for (int32_t op : {kOpVerify, kOpWrite}) {  // the write reads the chip back
    SCOPED_TRACE(op);
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(ErrorAddress, 0x6A7);
    EXPECT_EQ(ErrorValue, data[0x6A7] ^ 0x81);
    EXPECT_TRUE(session.PowerIsOff());
  }

  session.sim.RemoveChip();
  // The exact comparison below needs a log without the messages of earlier runs.
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС не готова !"}) << "no chip acknowledges";
  chip = session.Insert("24C16");

  // Unlike the empty socket, this chip is present, and the write ends with the write error at
  // address 0.
  chip->faults.neverReady = true;
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LastLog(), "Ошибка записи!");
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_TRUE(session.PowerIsOff());
}

}  // namespace
