// The PIC18 engine as a chip in the socket sees it: port writes and control-line
// strobes become 4-bit commands and 16-bit operands on PGC and PGD.
#include "sim/config_pic18.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "support/sim_link.h"

namespace {

// Takes PGD at each falling PGC edge; answers `answer` in the last eight clocks
// of a read frame whose first clock comes after `readAfter` rises; keeps the
// longest time PGC stayed high.
class Pic18Probe : public SimChip {
 public:
  Pic18Probe(int pins, int clock, int data) : pins_(pins), clock_(clock), data_(data) {}
  std::string Name() const override { return "pic18 probe"; }
  int PinCount() const override { return pins_; }
  void Inputs(const SimChipPins& pins) override {
    const int clock = pins.Level(clock_), data = pins.Level(data_);
    if (clock && !clockBefore_) {
      ++rises;
      roseAt_ = now_;
    }
    if (!clock && clockBefore_) {
      bits.push_back(char('0' + data));
      if (now_ - roseAt_ > longestHighNs) longestHighNs = now_ - roseAt_;
    }
    clockBefore_ = clock;
  }
  int Output(int pin) const override {
    if (pin != data_ || readAfter < 0) return -1;
    const int clock = rises - readAfter;  // 1-based within the frame
    return clock >= 13 && clock <= 20 ? (answer >> (clock - 13)) & 1 : -1;
  }
  void Advance(uint64_t ns) override { now_ += ns; }

  std::string bits;
  int rises = 0;
  int readAfter = -1;
  unsigned answer = 0;
  uint64_t longestHighNs = 0;

 private:
  int pins_, clock_, data_;
  int clockBefore_ = 0;
  uint64_t now_ = 0, roseAt_ = 0;
};

std::string Lsb(unsigned value, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += char('0' + ((value >> k) & 1));
  return text;
}

void SendFrame(uint8_t command, uint16_t operand) {
  SetControlLine(1);
  WritePort(0, command);
  WritePort(1, uint8_t(operand));
  WritePort(3, uint8_t(operand >> 8));
  ClearControlLine(1);
  SetControlLine(1);
}

class Pic18EngineTest : public testing::Test {
 protected:
  Pic18EngineTest() : scope(3000, "5.00") { scope.Assume(3000, "5.00"); }
  std::shared_ptr<Pic18Probe> Use(const std::string& configuration, int pins, int row, int clock, int data) {
    scope.sim.SetConfiguration(MakePic18Configuration(configuration));
    auto probe = std::make_shared<Pic18Probe>(pins, clock, data);
    scope.sim.InsertChip(probe, row);
    SetControlLine(1);
    SetControlLine(4);
    SendFrame(0, 0);  // PGC and PGD leave their pull-ups, as at program-mode entry
    FlushCommands();
    probe->bits.clear();
    probe->longestHighNs = 0;
    return probe;
  }
  SimLinkScope scope;
};

TEST_F(Pic18EngineTest, AFrameLeavesWhenLineOneFallsLeastSignificantBitFirst) {
  auto probe = Use("pic18dip40", 40, 1, 39, 40);
  SetControlLine(1);
  WritePort(0, 0xF0);  // only the low four bits are the command
  WritePort(1, 0xF8);
  WritePort(3, 0x6E);
  FlushCommands();
  EXPECT_EQ(probe->bits, "") << "nothing leaves before line 1 falls";
  ClearControlLine(1);
  SetControlLine(1);
  SendFrame(0x0D, 0x1234);
  FlushCommands();
  EXPECT_EQ(probe->bits, Lsb(0x0, 4) + Lsb(0x6EF8, 16) + Lsb(0xD, 4) + Lsb(0x1234, 16));
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

TEST_F(Pic18EngineTest, AReadFrameShiftsOutTheChipsByteWhich03Latches) {
  auto probe = Use("pic18dip28", 28, 7, 27, 28);
  probe->readAfter = probe->rises;
  probe->answer = 0xA5;
  SetControlLine(1);
  WritePort(0, 0x09);
  ClearControlLine(1);
  PutCmd1(0x03);
  SetControlLine(1);
  ReadReply64(ReplyBuffer);
  EXPECT_EQ(probe->bits.size(), 20u);
  EXPECT_EQ(probe->bits.substr(0, 12), Lsb(0x9, 4) + Lsb(0, 8));
  EXPECT_EQ(ReplyBuffer[0], 0xA5);
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

// Below firmware 5 line 4 holds the fourth clock for as long as the module
// waits; from firmware 5 0x44 times it.
TEST_F(Pic18EngineTest, LineFourHoldsTheFourthClockOfTheNextFrame) {
  for (bool timed : {false, true}) {
    SCOPED_TRACE(timed ? "0x44" : "waits");
    auto probe = Use("pic18dip18", 18, 12, 12, 13);
    if (timed) PutCmd2(0x44, 3);
    ClearControlLine(4);
    SetControlLine(1);
    WritePort(0, 0);
    WritePort(1, 0);
    WritePort(3, 0);
    ClearControlLine(1);
    if (!timed) {
      for (int k = 0; k < 3; ++k) PutCmd1(0x1A);
    }
    SetControlLine(4);
    SetControlLine(1);
    FlushCommands();
    EXPECT_EQ(probe->bits, Lsb(0, 20));
    EXPECT_GE(probe->longestHighNs, 3 * kPic18HoldUnitNs);
    EXPECT_LT(probe->longestHighNs, 4 * kPic18HoldUnitNs);
    SendFrame(0x00, 0xFFFF);
    FlushCommands();
    EXPECT_EQ(probe->bits.size(), 40u) << "the next frame is not held";
    EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
  }
}

// Firmware 5 and later: the built-in maps of the PIC18 names, the maker's
// "pic18dip40" and ours in its form, each learned as its configuration (a map
// shared by two names is learned as the first of them: the same engine).
TEST(Pic18PinMaps, EachMapIsLearnedAsItsConfiguration) {
  SimLinkScope scope(3000, "5.00");
  scope.Assume(3000, "5.00");
  struct Case {
    const char* text;
    const char* learned;
  };
  const Case cases[] = {
      {"f=22,bx=0,0,38,0,0,sck=39,sdi=40,rx=20,", "pic18dip40"},
      {"f=22,bx=0,0,32,0,0,sck=33,sdi=34,rx=20,", "pic18dip28"},
      {"f=22,bx=0,0,22,0,0,sck=23,sdi=24,rx=20,", "pic18dip18"},
      {"f=22,sck=23,sdi=24,rx=20,", "pic18isp"},
      {"f=22,sck=16,sdi=19,rx=20,", "pic18plcc44"},
      {"f=22,sck=20,sdi=21,rx=20,", "pic18qfp44"},
  };
  for (const Case& c : cases) {
    LoadPinMap(c.text);
    EXPECT_EQ(scope.sim.ConfigurationName(), c.learned) << c.text;
  }
  ASSERT_EQ(SelectPinMap("pic18dip40"), 1);
  EXPECT_EQ(scope.sim.ConfigurationName(), "pic18dip40");
  EXPECT_TRUE(scope.sim.errors.empty());
}

}  // namespace
