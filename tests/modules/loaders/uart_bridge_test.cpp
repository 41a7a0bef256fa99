// The UART bridge routines of the boot-loader modules: the bytes they queue and
// what a receive copies out of the bridge's read-back.
#include "modules/loaders/uart_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "link/commands.h"
#include "support/sim_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Queued() { return Bytes(CommandBuffer, CommandBuffer + CommandLength); }

TEST(UartBridgeRoutines, ReplyWaitAndLineFormatQueueTheirCommandsUnflushed) {
  SimLinkScope scope;
  const struct {
    void (*queue)();
    Bytes bytes;
  } cases[] = {
      {[] { UartSetReplyWait(1000); }, {0x4F, 0x1C, 0x27, 0x10}},
      {[] { UartSetReplyWait(2); }, {0x4F, 0x1C, 0x00, 0x14}},
      {[] { UartSetLineFormat(1230, 11, 1); },
       {0x4F, 0x1D, 0x00, 0x01, 0x4F, 0x1E, 0x04, 0xCE, 0x4F, 0x1F, 0x00, 0x0B}},
  };
  for (const auto& c : cases) {
    ResetCommandQueue();
    c.queue();
    EXPECT_EQ(Queued(), c.bytes);
  }
  EXPECT_TRUE(scope.sim.writes.empty());
  ResetCommandQueue();
}

// A frame from text leaves in a bulk write of its own, each byte followed by a
// no-operation; what was queued before goes first, alone.
TEST(UartBridgeRoutines, HexTextLeavesInOneBulkWriteOfItsOwn) {
  SimLinkScope scope;
  const char* text = "46b96a000d6908003601d268025916";
  PutCmd1(0x65);
  EXPECT_EQ(UartSendHexText(text), 15);
  ASSERT_EQ(scope.sim.writes.size(), 2u);
  EXPECT_EQ(scope.sim.writes[0], Bytes{0x65});
  const Bytes frame{0x46, 0xB9, 0x6A, 0x00, 0x0D, 0x69, 0x08, 0x00, 0x36, 0x01, 0xD2, 0x68, 0x02, 0x59, 0x16};
  Bytes expected;
  for (uint8_t b : frame) expected.insert(expected.end(), {0x68, b, 0x00});
  EXPECT_EQ(scope.sim.writes[1], expected);
  EXPECT_EQ(UartSendHexText("46B9"), 2);  // either case
  EXPECT_EQ(scope.sim.writes.back(), (Bytes{0x68, 0x46, 0x00, 0x68, 0xB9, 0x00}));
  // A broken text sends nothing.
  scope.sim.ClearRecord();
  EXPECT_EQ(UartSendHexText("46b"), -1);
  EXPECT_EQ(UartSendHexText("4g"), -1);
  EXPECT_TRUE(scope.sim.writes.empty());
  scope.sim.errors.clear();
}

// A read-back: [count high, count low, bytes..., filler] in 64 x m bytes.
Bytes ReadBack(size_t blocks, const Bytes& answer, uint16_t count) {
  Bytes area(64 * blocks, 0xEE);
  area[0] = static_cast<uint8_t>(count >> 8);
  area[1] = static_cast<uint8_t>(count);
  std::copy_n(answer.begin(), std::min(answer.size(), area.size() - 2), area.begin() + 2);
  return area;
}

// The answer's longest length picks the blocks; the request leaves with what was
// queued before it, in one bulk write.
TEST(UartBridgeRoutines, ReceiveAsksForTheBlocksTheLongestAnswerNeeds) {
  SimLinkScope scope;
  scope.sim.errors.clear();
  EXPECT_EQ(UartBlocksFor(55), 1u);
  EXPECT_EQ(UartBlocksFor(62), 1u);
  EXPECT_EQ(UartBlocksFor(63), 2u);
  EXPECT_EQ(UartBlocksFor(1022), 16u);
  std::array<uint8_t, 200> dest{};
  for (const auto& [n, blocks] : {std::pair{62, 1}, std::pair{63, 2}}) {
    scope.sim.ClearRecord();
    scope.sim.QueueIn(ReadBack(blocks, {0x46, 0x01}, 2));
    PutCmd2(0x68, 0x7F);
    EXPECT_EQ(UartReceiveFrame(dest, n), 2);
    ASSERT_EQ(scope.sim.writes.size(), 1u);
    EXPECT_EQ(scope.sim.writes[0], (Bytes{0x68, 0x7F, 0x4F, 0x21, 0x00, 0x00, 0x4F, 0x16, 0x00,
                                         static_cast<uint8_t>(blocks)}));
  }
  scope.sim.inQueue.clear();
  scope.sim.errors.clear();
}

// What is copied: never more than the read-back carries or dest holds; nothing
// when the chip was silent or the read-back came short.
TEST(UartBridgeRoutines, ReceiveCopiesOnlyWhatCameAndWhatFits) {
  SimLinkScope scope;
  const Bytes answer{0x46, 0xB9, 0x68, 0x00, 0x07, 0x8F, 0x00, 0xFE, 0x16};
  const Bytes longAnswer(70, 0x5A);
  const struct {
    const char* what;
    Bytes readBack;
    size_t destSize;
    int32_t copied;
  } cases[] = {
      {"an answer", ReadBack(1, answer, 9), 16, 9},
      {"silent", ReadBack(1, {}, 0), 16, 0},
      {"count above dest", ReadBack(1, answer, 9), 4, 4},
      {"count above the read-back", ReadBack(1, longAnswer, 70), 200, 62},
      {"count past the whole area", ReadBack(1, longAnswer, 0xFFFF), 200, 62},
      {"short read-back", Bytes(30, 0x46), 16, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes dest(c.destSize + 8, 0xA5);
    scope.sim.QueueIn(c.readBack);
    scope.ui.log.clear();
    EXPECT_EQ(UartReceiveFrame(std::span(dest).first(c.destSize), 9), c.copied);
    for (size_t i = 0; i < dest.size(); ++i) {
      const uint8_t expected = static_cast<int32_t>(i) < c.copied ? c.readBack[i + 2] : 0xA5;
      ASSERT_EQ(dest[i], expected) << i;
    }
    EXPECT_TRUE(scope.ui.log.empty());
    scope.sim.inQueue.clear();
  }
  scope.sim.errors.clear();
}

// The exact-length receive asks with 0x6B and says so when the read-back is short.
TEST(UartBridgeRoutines, CountedReceiveAsksForItsLengthAndLogsAShortReadBack) {
  SimLinkScope scope;
  std::array<uint8_t, 128> area{};
  std::array<uint8_t, 16> dest{};
  scope.sim.QueueIn(ReadBack(1, {0x79}, 1));
  EXPECT_EQ(UartReceiveCounted(dest, 1, area), 1);
  EXPECT_EQ(dest[0], 0x79);
  EXPECT_EQ(scope.sim.writes.back(), (Bytes{0x6B, 0x00, 0x01, 0x4F, 0x16, 0x00, 0x01}));
  scope.sim.QueueIn(Bytes(10, 0));
  EXPECT_EQ(UartReceiveCounted(dest, 1, area), 0);
  EXPECT_EQ(scope.ui.LogTexts(), std::vector<std::string>{"Ошибка чтения!"});  // the Russian half
  // An answer longer than the caller's area asks only for what the area holds.
  scope.sim.QueueIn(ReadBack(2, {0x79}, 1));
  EXPECT_EQ(UartReceiveCounted(dest, 200, area), 1);
  EXPECT_EQ(scope.sim.writes.back(), (Bytes{0x6B, 0x00, 0xC8, 0x4F, 0x16, 0x00, 0x02}));
  scope.sim.inQueue.clear();
  scope.sim.errors.clear();
}

}  // namespace
