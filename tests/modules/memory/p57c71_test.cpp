// The 57C51C/57C71C module against a part wired as its rows place it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "modules/memory/memory_session.h"
#include "sim/chips/eprom_27.h"
#include "support/supply_invariant.h"

namespace {

// 28-pin parts at socket row 7 (chip pin n on socket pin n + 6).
struct Row {
  const char* tail;
  EpromDescription (*part)();
};
const Row kRows[] = {{"P57C71 1", Eprom57C51C}, {"P57C71 2", Eprom57C71C}};

TEST(P57C71Test, RoundTripsThroughBothParts) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.tail);
    MemorySession session;
    auto chip = std::make_shared<Eprom27>(row.part());
    const uint32_t size = chip->description().size;
    session.sim.InsertChip(chip, 7);
    ASSERT_TRUE(session.Select("WS57C71C", row.tail));
    session.sim.recording = false;
    const std::vector<uint8_t> data = TestPattern(size, size + 1);
    std::copy(data.begin(), data.end(), CodeBuffer);

    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->memory, data);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, size);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));

    auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - data.begin());
    EXPECT_EQ(ErrorValue, *first);

    // Verify names the address, which is the buffer offset, and the chip's byte.
    chip->memory[0x1234] = uint8_t(~data[0x1234]);
    chip->memory[0x2345] = uint8_t(~data[0x2345]);
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, 0x1234);
    EXPECT_EQ(ErrorValue, chip->memory[0x1234]);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty());
  }
}

// The write reads the whole chip back: a bit that will not program fails it at
// its address, and so does another part in the socket that takes nothing
// (a 27C256, programmed by other pins and levels).
TEST(P57C71Test, TheWriteFailsWhereTheChipDoesNotHoldItsBytes) {
  MemorySession session;
  auto chip = std::make_shared<Eprom27>(Eprom57C71C());
  session.sim.InsertChip(chip, 7);
  ASSERT_TRUE(session.Select("WS57C71C", "P57C71 2"));
  session.sim.recording = false;
  std::vector<uint8_t> data = TestPattern(chip->memory.size(), 5);
  data[0x2345] = 0x58;
  std::copy(data.begin(), data.end(), CodeBuffer);
  chip->faults.StickBits(0x2345, 0x02);  // stays 1: the chip reads 0x5A
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 0x2345);
  EXPECT_EQ(ErrorValue, 0x5A);
  EXPECT_TRUE(session.PowerIsOff());
  session.sim.RemoveChip();

  auto other = std::make_shared<Eprom27>(Eprom27C256());
  session.sim.InsertChip(other, 7);
  SimulatorFaultsExpected wrongPart("the 57C71's programming voltage on the 27C256's CE");
  EXPECT_EQ(session.Run(kOpWrite), 1);
  const auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(ErrorAddress, first - data.begin());
  EXPECT_EQ(ErrorValue, 0xFF);
  EXPECT_TRUE(std::all_of(other->memory.begin(), other->memory.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(session.PowerIsOff());
}

TEST(P57C71Test, DescribeGivesTheWholeChipAndNoRange) {
  MemorySession session;
  ASSERT_TRUE(session.Select("WS57C51C", "P57C71 1"));
  EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 6), (std::vector<int32_t>{0x3FFF, 0, 0, 8, 0, 20}));
  EXPECT_EQ(UnpackPinMask(ChipInfo), 0x3FFFFFF80ull);  // socket pins 8-34
  EXPECT_EQ(session.Socket(), (ShownSocket{7, 28, 0, "28 Пин"}));
  std::vector<std::string> list;
  for (size_t i = 0; Directives[i] != nullptr; ++i) {
    list.emplace_back(Directives[i]);
    if (list.back() == "$end") break;
  }
  EXPECT_EQ(list, (std::vector<std::string>{"$Fonc:", "22 Пров.", "23 Зпс. ", "24 Сверка",
                                            "$DisTool:", "21,25,26,28,29,30,31,", "$end"}));

  // The parts give no identification: asked for one anyway, it is refused
  // with nothing sent, never a success that read nothing.
  session.sim.ClearRecord();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Операция не поддерживается!"});
  EXPECT_TRUE(session.sim.writes.empty());
}

TEST(P57C71Test, AWeakSupplyEndsEveryOperationWithPowerOff) {
  MemorySession session;
  auto chip = std::make_shared<Eprom27>(Eprom57C71C());
  session.sim.InsertChip(chip, 7);
  ASSERT_TRUE(session.Select("WS57C71C", "P57C71 2"));
  session.sim.weakSupply = true;
  for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"}) << op;
    EXPECT_TRUE(session.PowerIsOff()) << op;
  }
  EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
}

}  // namespace
