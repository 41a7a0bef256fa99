#include "link/commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "platform/end_process.h"
#include "support/sim_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CommandQueueTest : public testing::Test {
 protected:
  void SetUp() override { scope.Assume(3000, "6.00"); }
  SimLinkScope scope;
  SimProgrammer& sim = scope.sim;
};

void QueueFiller(uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) PutCmd1(0x1A);
}

struct PacketCase {
  uint32_t before;  // queued one-byte commands
  int size;         // size of the next command
  uint32_t fill;    // fill bytes expected before it
};

TEST_F(CommandQueueTest, CommandsNeverStraddleAPacket) {
  const PacketCase cases[] = {
      {63, 2, 1}, {62, 3, 2}, {61, 4, 3}, {62, 4, 2}, {63, 4, 1}, {63, 1, 0},
      {60, 4, 0}, {0, 4, 0},  {127, 2, 1},
  };
  for (const auto& c : cases) {
    ResetCommandQueue();
    QueueFiller(c.before);
    switch (c.size) {
      case 1: PutCmd1(0x0D); break;
      case 2: PutCmd2(0x08, 5); break;
      case 3: PutCmd3(0x0A, 0x12, 7); break;
      case 4: PutCmd4(0x0E, 0x13, 50, 0); break;
    }
    ASSERT_EQ(CommandLength, c.before + c.fill + uint32_t(c.size)) << c.before << "+" << c.size;
    for (uint32_t i = c.before; i < c.before + c.fill; ++i) EXPECT_EQ(CommandBuffer[i], 0x00);
    EXPECT_NE(CommandBuffer[c.before + c.fill], 0x00);
  }
  // What the programmer receives parses cleanly.
  FlushCommands();
  EXPECT_TRUE(sim.errors.empty());
}

TEST_F(CommandQueueTest, FlushSendsOnceAndEmptyFlushSendsNothing) {
  FlushCommands();
  EXPECT_TRUE(sim.writes.empty());
  PutCmd2(0x08, 3);
  PutCmd2(0x09, 4);
  FlushCommands();
  ASSERT_EQ(sim.writes.size(), 1u);
  EXPECT_EQ(sim.writes[0], (Bytes{0x08, 3, 0x09, 4}));
  EXPECT_EQ(CommandLength, 0u);
  EXPECT_EQ(sim.TraceWith("pin"), (std::vector<std::string>{"pin 3 high", "pin 4 low"}));
}

TEST_F(CommandQueueTest, SendParamGoesInAWriteOfItsOwnAfterTheQueue) {
  PutCmd1(0x1B);
  SendParam(0x13, 50);
  ASSERT_EQ(sim.writes.size(), 2u);
  EXPECT_EQ(sim.writes[0], Bytes{0x1B});
  EXPECT_EQ(sim.writes[1], (Bytes{0x0E, 0x13, 50, 0x00}));
  EXPECT_EQ(sim.vccMv, 5000);
}

TEST_F(CommandQueueTest, RepliesCarryTheLatchedBytesInOrder) {
  sim.pins[7].driven = 1;
  sim.pins[8].driven = 0;
  PutCmd2(0x17, 7);
  PutCmd2(0x17, 8);
  EXPECT_EQ(ReadReply64(ReplyBuffer), 1);
  EXPECT_EQ(ReplyBuffer[1], 0);
  EXPECT_EQ(QueryByte(0x0D), 0);  // information block, all zero here
  PutCmd2(0x17, 7);
  EXPECT_EQ(ReadReply256(ReplyBuffer), 1);
}

TEST_F(CommandQueueTest, ShortRepliesEndTheProcessAfterTheirMessage) {
  sim.attached = false;  // nothing answers
  EXPECT_THROW(ReadReply64(ReplyBuffer), ProcessEnded);
  EXPECT_EQ(scope.ui.messages, std::vector<std::string>{"Ошибка чтения USB!"});
  EXPECT_THROW(ReadReply256(ReplyBuffer), ProcessEnded);
  EXPECT_EQ(scope.ui.messages.back(), "Ошибка чтения!");
}

// A link that fails in the middle of an operation: before the process ends the
// supplies come off the chip, VPP first, in one write; nothing else is sent.
TEST_F(CommandQueueTest, AShortReplySwitchesTheSuppliesOffBeforeTheEnd) {
  const struct {
    const char* firmware;
    uint8_t vppLevel;
    bool wide;  // ReadReply256
    const char* message;
  } cases[] = {{"6.00", 0x0F, false, "Ошибка чтения USB!"}, {"5.03", 0x12, true, "Ошибка чтения!"}};
  for (const auto& c : cases) {
    scope.Assume(3000, c.firmware);
    SetVccLevel(5000);
    SetVccPin(24);
    SetVppLevel(12500);
    SetVppPin(1);
    FlushCommands();
    ASSERT_EQ(sim.PinsCarryingSupply(), (std::vector<int>{1, 24}));
    sim.ClearRecord();
    scope.ui.messages.clear();
    sim.shortReplies = 1;
    PutCmd2(0x17, 5);
    EXPECT_THROW(c.wide ? ReadReply256(ReplyBuffer) : ReadReply64(ReplyBuffer), ProcessEnded);
    EXPECT_EQ(scope.ui.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(sim.PinsCarryingSupply().empty());
    ASSERT_EQ(sim.writes.size(), 2u);  // the request, then the supplies off
    EXPECT_EQ(sim.writes[1], (Bytes{0x0E, 0x14, 0, 0, 0x0E, 0x20, 0, 0, 0x0E, c.vppLevel, 0, 0, 0x0E, 0x15, 0, 0,
                                    0x0E, 0x13, 0, 0}));
  }
}

// After writes, only bytes read count as the programmer's answer: a read that
// brings nothing (a stalled link) leaves the link unconfirmed, and the
// confirmation then finds it gone. After a real reply it asks for nothing.
TEST_F(CommandQueueTest, AnEmptyReadIsNoAnswer) {
  uint8_t reply[64];
  PutCmd1(0x07);
  ReadReply64(reply);
  sim.ClearRecord();
  ConfirmLinkAnswers();
  EXPECT_TRUE(sim.writes.empty()) << "answered already";

  PutCmd1(0x1B);
  FlushCommands();
  sim.stalled = true;
  EXPECT_EQ(ReceiveBulk(reply, sizeof reply), 0u);
  EXPECT_THROW(ConfirmLinkAnswers(), ProcessEnded);
  EXPECT_EQ(scope.ui.messages, std::vector<std::string>{"Ошибка чтения USB!"});
  sim.stalled = false;
}

TEST_F(CommandQueueTest, AFullQueueEndsTheProcessAfterItsLogLine) {
  QueueFiller(0xFFFF);
  EXPECT_EQ(CommandLength, 0xFFFFu);
  EXPECT_THROW(PutCmd1(0x1A), ProcessEnded);
  EXPECT_EQ(scope.ui.LogTexts(), std::vector<std::string>{"USB буфер полон! "});
  // Nothing of the queue was sent: only the supplies were switched off, VPP first.
  ASSERT_EQ(sim.writes.size(), 1u);
  EXPECT_EQ(sim.writes[0], (Bytes{0x0E, 0x14, 0, 0, 0x0E, 0x20, 0, 0, 0x0E, 0x0F, 0, 0, 0x0E, 0x15, 0, 0, 0x0E, 0x13, 0, 0}));
}

TEST_F(CommandQueueTest, UploadSendsSixtyBytePiecesPaddedWithZeros) {
  Bytes block(130);
  std::iota(block.begin(), block.end(), uint8_t(1));
  EXPECT_EQ(UploadBlock(block.data(), 130), 130u);
  ASSERT_EQ(sim.writes.size(), 1u);
  ASSERT_EQ(sim.writes[0].size(), 3u * 64);
  for (int piece = 0; piece < 3; ++piece) {
    const uint8_t* p = sim.writes[0].data() + 64 * piece;
    EXPECT_EQ(p[0], 0x4F);
    EXPECT_EQ(p[3], uint8_t(60 * piece));
  }
  ASSERT_GE(sim.uploaded.size(), 130u);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), sim.uploaded.begin()));
  EXPECT_EQ(sim.uploaded[130], 0);  // padding, not what lies behind the block
  EXPECT_EQ(sim.writes[0].back(), 0);

  sim.ClearRecord();
  scope.Assume(3000, "2.00");
  EXPECT_EQ(UploadBlock(block.data(), 128), 0u);
  EXPECT_TRUE(sim.writes.empty());
}

// Reads into the reply area or the code buffer stop at its end, whatever the
// caller asks for; a reply is still taken off the link whole, so the next one is
// the answer to the next request.
TEST_F(CommandQueueTest, ReadsIntoTheReplyAreaOrTheCodeBufferStopAtItsEnd) {
  for (uint8_t* area : {ReplyBuffer + kReplyBufferSize, CodeBuffer + kCodeBufferSize}) {
    uint8_t* nearEnd = area - 16;
    sim.QueueIn(Bytes(1000, 0xAB));
    EXPECT_EQ(ReceiveBulk(nearEnd, 1000), 16u);
    EXPECT_EQ(nearEnd[15], 0xAB);
    sim.inQueue.clear();

    std::memset(nearEnd, 0, 16);
    PutCmd2(0x17, 3);  // a latched byte, then the 64-byte reply
    EXPECT_EQ(ReadReply64(nearEnd), 1);
    EXPECT_EQ(nearEnd[0], 1);
    EXPECT_EQ(sim.QueuedReplies(), 0u);
    EXPECT_EQ(ReadReply256(nearEnd + 8), 0);
    EXPECT_EQ(sim.QueuedReplies(), 0u);
  }
}

TEST_F(CommandQueueTest, AfterTheLinkIsLostTransfersFailAtOnce) {
  ProgrammerModel = -1;
  PutCmd1(0x1B);
  FlushCommands();
  EXPECT_TRUE(sim.writes.empty());
  EXPECT_THROW(ReadReply64(ReplyBuffer), ProcessEnded);
}

TEST_F(CommandQueueTest, PortRegisterAndShiftWrappers) {
  WritePort(2, 0x55);
  WriteRegister(0x12, 0x87);
  WritePort2Twice(0x11, 0x22);
  ShiftOutBits(0x1F, 5);
  ShiftInBits(8);
  FlushCommands();
  EXPECT_EQ(sim.writes[0], (Bytes{0x12, 0x55, 0x0A, 0x12, 0x87, 0x12, 0x11, 0x2B, 0x12, 0x22,
                                  0x2B, 0x35, 0x1F, 5, 0x36, 8}));
}

}  // namespace
