// The SPI byte engine as an 8-pin part at the socket's foot sees it: chip select,
// the clock and both data lines in mode 0, and the control lines.
#include "sim/config_at25spi.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chips/flash_25.h"
#include "support/sim_link.h"

namespace {

// Takes SI at each rising edge of SCK while CS# is low, one frame per
// selection, and shifts `answer` out on SO from the fall of CS#, changing SO only
// at falling edges. It counts what mode 0 forbids: SI changing while SCK is
// high, CS# changing while SCK is high.
class SpiProbe : public SimChip {
 public:
  std::string Name() const override { return "spi probe"; }
  int PinCount() const override { return 8; }
  void Inputs(const SimChipPins& pins) override {
    const int cs = pins.Level(1), sck = pins.Level(6), si = pins.Level(5);
    wp = pins.Level(3);
    hold = pins.Level(7);
    if (cs != cs_ && sck == 1) ++badEdges;
    if (si != si_ && sck == 1 && sck_ == 1) ++badEdges;
    if (cs_ == 1 && cs == 0) {
      frames.emplace_back();
      bitsIn = 0;
      out_ = 0;
    }
    if (cs == 0 && sck_ == 0 && sck == 1) {
      in_ = uint8_t(in_ << 1 | si);
      if (++bitsIn % 8 == 0) frames.back().push_back(in_);
    }
    if (cs == 0 && sck_ == 1 && sck == 0) ++out_;
    cs_ = cs;
    sck_ = sck;
    si_ = si;
  }
  int Output(int pin) const override {
    if (pin != 2 || cs_ != 0) return -1;
    const size_t byte = out_ / 8;
    return byte < answer.size() ? (answer[byte] >> (7 - out_ % 8)) & 1 : 1;
  }

  std::vector<uint8_t> answer;
  std::vector<std::vector<uint8_t>> frames;
  int bitsIn = 0;
  int badEdges = 0;
  int wp = -1;
  int hold = -1;

 private:
  int cs_ = 1, sck_ = 0, si_ = 0;
  uint8_t in_ = 0;
  size_t out_ = 0;
};

class At25SpiTest : public testing::Test {
 protected:
  At25SpiTest() : scope(3000, "4.00") {
    scope.Assume(3000, "4.00");
    scope.sim.SetConfiguration(MakeAt25SpiConfiguration());
    probe = std::make_shared<SpiProbe>();
    scope.sim.InsertChip(probe, 17);
  }
  SimLinkScope scope;
  std::shared_ptr<SpiProbe> probe;
};

TEST_F(At25SpiTest, BytesGoOutAndComeInMostSignificantBitFirstInModeZero) {
  probe->answer = {0x11, 0x22, 0xC3, 0x5A};
  PutCmd2(0x4A, 8);
  PutCmd2(0x4B, 8);
  SetControlLine(4);
  PutCmd2(0x38, 0xA5);
  PutCmd2(0x38, 0x3C);
  PutCmd1(0x39);
  PutCmd1(0x39);
  ClearControlLine(4);
  ReadReply64(ReplyBuffer);

  ASSERT_EQ(probe->frames.size(), 1u);
  ASSERT_EQ(probe->frames[0].size(), 4u);
  EXPECT_EQ(probe->frames[0][0], 0xA5);
  EXPECT_EQ(probe->frames[0][1], 0x3C);
  EXPECT_EQ(ReplyBuffer[0], 0xC3);
  EXPECT_EQ(ReplyBuffer[1], 0x5A);
  EXPECT_EQ(probe->badEdges, 0);
  EXPECT_EQ(scope.sim.PinLevel(22), 0) << "SCK idles low";
  EXPECT_EQ(scope.sim.PinLevel(17), 1) << "released";
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

// The programmer keeps the frame lengths when a configuration is loaded after
// them, as the modules send them first.
TEST_F(At25SpiTest, FrameLengthsOutliveAConfigurationLoad) {
  scope.sim.SetConfiguration(nullptr);
  PutCmd2(0x4A, 4);
  PutCmd2(0x4B, 4);
  FlushCommands();
  scope.sim.SetConfiguration(MakeAt25SpiConfiguration());
  probe->answer = {0xB7};
  SetControlLine(4);
  PutCmd2(0x38, 0xA5);
  PutCmd1(0x39);
  ClearControlLine(4);
  ReadReply64(ReplyBuffer);

  EXPECT_EQ(probe->bitsIn, 8);
  ASSERT_EQ(probe->frames.size(), 1u);
  EXPECT_EQ(probe->frames[0], std::vector<uint8_t>{0x5F}) << "the low four bits of 0xA5, then SI held";
  EXPECT_EQ(ReplyBuffer[0], 0x07) << "the second nibble of the answer, right-aligned";
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

TEST_F(At25SpiTest, ControlLinesOneAndTwoDriveWpAndHold) {
  SetPullUps(0);
  FlushCommands();
  EXPECT_EQ(probe->wp, 0) << "left to the pull-ups until driven";
  SetControlLine(1);
  SetControlLine(2);
  FlushCommands();
  EXPECT_EQ(probe->wp, 1);
  EXPECT_EQ(probe->hold, 1);
  ClearControlLine(1);
  ClearControlLine(2);
  FlushCommands();
  EXPECT_EQ(probe->wp, 0);
  EXPECT_EQ(probe->hold, 0);
}

// A whole frame told to a 25-series chip at once must leave everything as its
// edges do: the answers, the cells, the time, the broken rules and the trace.
// A short between two pins the chip does not reach sends the second
// programmer edge by edge. The stream reads the ID, programs a page and polls
// its status through the write cycle, reads it back, breaks the rules (a
// program without write enable, a read inside a write cycle), and clocks
// half bytes, one selection cut off inside a byte.
TEST(At25SpiFrames, AWholeFrameAtOnceEndsAsItsEdges) {
  using Bytes = std::vector<uint8_t>;
  const Bytes select{0x0A, 0x12, 4}, release{0x0A, 0x12, 0x84}, in{0x39};
  std::vector<Bytes> stream = {{0x0E, 0x13, 33, 0}, {0x0E, 0x16, 20, 0}, {0x0E, 0x15, 24, 0}, {0x4A, 8},
                               {0x4B, 8},           {0x0A, 0x12, 1},     {0x0A, 0x12, 2}};
  auto frame = [&](Bytes out, int reads) {
    stream.push_back(select);
    for (uint8_t b : out) stream.push_back({0x38, b});
    for (int i = 0; i < reads; ++i) stream.push_back(in);
    stream.push_back(release);
  };
  frame({0x9F}, 3);
  frame({0x06}, 0);
  frame({0x02, 0x00, 0x01, 0xFE, 0xA5, 0x3C, 0x00, 0x81}, 0);
  frame({0x05}, 2);
  stream.push_back({0x1A});
  frame({0x05}, 1);
  frame({0x03, 0x00, 0x01, 0xFD}, 6);
  frame({0x02, 0x00, 0x02, 0x00, 0x12}, 0);
  frame({0x06}, 0);
  frame({0x02, 0x00, 0x02, 0x00, 0x12}, 0);
  frame({0x03, 0x00, 0x02, 0x00}, 1);
  stream.push_back({0x4A, 4});
  stream.push_back({0x4B, 4});
  frame({0x00, 0x05}, 3);
  stream.push_back({0x4A, 8});
  stream.push_back({0x4B, 8});
  stream.push_back({0x1B});
  frame({0x03, 0x00, 0x02, 0x00}, 1);
  stream.push_back({0x07});

  struct Run {
    SimProgrammer sim;
    std::shared_ptr<Flash25> chip = std::make_shared<Flash25>(*FindFlash25Part("W25Q16"));
  };
  Run frames, edges;
  edges.sim.shortedPins = {{1, 2}};
  for (Run* run : {&frames, &edges}) {
    run->sim.SetConfiguration(MakeAt25SpiConfiguration());
    run->sim.InsertChip(run->chip, 17);
    Bytes packet;
    for (const Bytes& command : stream) {
      if (packet.size() + command.size() > 64) {
        run->sim.BulkOut(packet.data(), packet.size());
        packet.clear();
      }
      packet.insert(packet.end(), command.begin(), command.end());
    }
    run->sim.BulkOut(packet.data(), packet.size());
  }

  ASSERT_EQ(frames.sim.inQueue.size(), 1u);
  const Bytes& reply = frames.sim.inQueue.front();
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 3), (Bytes{0xEF, 0x40, 0x15})) << "the ID read";
  EXPECT_EQ(frames.chip->memory[0x1FE], 0xA5) << "the page programmed";
  EXPECT_EQ(frames.sim.inQueue, edges.sim.inQueue);
  EXPECT_EQ(frames.chip->memory, edges.chip->memory);
  EXPECT_EQ(frames.sim.now, edges.sim.now);
  EXPECT_EQ(frames.sim.errors, edges.sim.errors);
  EXPECT_EQ(frames.sim.trace, edges.sim.trace);
}

}  // namespace
