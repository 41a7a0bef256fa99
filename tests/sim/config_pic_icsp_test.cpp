// The ICSP engine of the PIC configurations as a chip in the socket sees it:
// frames on its clock and data pins, and round trips through the mid-range model.
#include "sim/config_pic_icsp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chips/pic_midrange.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// Takes the data pin at each falling clock edge, and drives `answer` on it
// during a read frame that the test announces. Counts data changes while the
// clock is high, which the ICSP timing forbids.
class IcspProbe : public SimChip {
 public:
  IcspProbe(int pins, int clock, int data) : pins_(pins), clock_(clock), data_(data) {}
  std::string Name() const override { return "icsp probe"; }
  int PinCount() const override { return pins_; }
  void Inputs(const SimChipPins& pins) override {
    const int clock = pins.Level(clock_), data = pins.Level(data_);
    clockLevel = clock;
    dataLevel = data;
    if (clock && clockBefore_ && data != dataBefore_) ++dataWhileHigh;
    if (clock && !clockBefore_) ++rises;
    if (!clock && clockBefore_) bits.push_back(char('0' + data));
    clockBefore_ = clock;
    dataBefore_ = data;
  }
  // Answers from the rise of the second clock of a read frame that starts
  // after `readAfter` bits, until the rise of its sixteenth.
  int Output(int pin) const override {
    if (pin != data_ || readAfter < 0) return -1;
    const int clock = rises - readAfter;
    return clock >= 2 && clock <= 15 ? (answer >> (clock - 2)) & 1 : -1;
  }

  std::string bits;
  int rises = 0;
  int readAfter = -1;
  unsigned answer = 0;
  int dataWhileHigh = 0;
  int clockLevel = -1;
  int dataLevel = -1;

 private:
  int pins_, clock_, data_;
  int clockBefore_ = 0, dataBefore_ = 0;
};

std::string Lsb(unsigned value, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += char('0' + ((value >> k) & 1));
  return text;
}

class PicIcspTest : public testing::Test {
 protected:
  PicIcspTest() : scope(3000, "4.00") { scope.Assume(3000, "4.00"); }
  void Use(const std::string& configuration) {
    scope.sim.SetConfiguration(MakePicIcspConfiguration(configuration));
  }
  SimLinkScope scope;
};

TEST_F(PicIcspTest, FramesGoOutLeastSignificantBitFirst) {
  Use("pic16dip08");
  auto probe = std::make_shared<IcspProbe>(8, 6, 7);
  scope.sim.InsertChip(probe, 17);
  PutCmd1(0x34);
  FlushCommands();
  EXPECT_EQ(probe->clockLevel, 0);
  EXPECT_EQ(probe->dataLevel, 0);
  probe->bits.clear();  // the clock fell from its pull-up

  PutCmd4(0x33, 0x02, 0xFE, 0x7F);
  PutCmd2(0x31, 0xF9);
  FlushCommands();
  EXPECT_EQ(probe->bits, Lsb(0x02, 6) + Lsb(0x7FFE, 16) + Lsb(0x39, 6));

  probe->bits.clear();
  probe->readAfter = probe->rises + 6;
  probe->answer = 0x2A5C;
  PutCmd2(0x32, 0x04);
  ReadReply64(ReplyBuffer);
  EXPECT_EQ(probe->bits.substr(0, 6), Lsb(0x04, 6));
  EXPECT_EQ(probe->bits.size(), 22u);
  EXPECT_EQ(ReplyBuffer[0], 0x5C);
  EXPECT_EQ(ReplyBuffer[1], 0x2A);
  EXPECT_EQ(probe->dataWhileHigh, 0);
  EXPECT_EQ(probe->clockLevel, 0) << "the clock idles low";
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

TEST_F(PicIcspTest, TheModeRegisterTakesOnlyTheIcspMode) {
  Use("pic16dip14");
  WriteRegister(0x14, 0x84);
  FlushCommands();
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
  WriteRegister(0x14, 0x80);
  FlushCommands();
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{"register 0x14 = 0x80 not modelled by pic16dip14"});
}

// Each configuration's clock and data reach the ICSPCLK and ICSPDAT pins of the
// parts it serves, placed where the modules show them.
TEST_F(PicIcspTest, EachConfigurationClocksTheIcspPinsOfItsPackage) {
  const struct {
    const char* configuration;
    int pins, row;
    bool turned;
    int clock, data;  // chip pins
  } cases[] = {
      {"pic16dip08", 8, 17, false, 6, 7},     {"pic16dip14", 14, 8, true, 12, 13},
      {"pic16dip14", 20, 5, true, 18, 19},    {"pic16dip14std", 14, 14, false, 12, 13},
      {"pic16dip20std", 20, 11, false, 18, 19}, {"pic16dip18", 18, 12, false, 12, 13},
      {"pic16dip18c", 18, 12, false, 12, 13}, {"pic16dip20", 20, 11, false, 13, 14},
      {"pic16dip28", 28, 7, false, 27, 28},   {"pic16dip28c", 28, 7, false, 27, 28},
      {"pic16dip29", 28, 7, false, 16, 17},   {"pic16dip40", 40, 1, false, 39, 40},
      {"pic16dip40c", 40, 1, false, 39, 40},  {"pic10f8pin", 8, 17, false, 4, 5},
      {"pic10f6pin", 6, 18, false, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.configuration) + " " + std::to_string(c.pins));
    Use(c.configuration);
    auto probe = std::make_shared<IcspProbe>(c.pins, c.clock, c.data);
    scope.sim.InsertChip(probe, c.row, 0, c.turned);
    PutCmd4(0x33, 0x02, 0x68, 0x24);
    FlushCommands();
    EXPECT_EQ(probe->bits, Lsb(0x02, 6) + Lsb(0x2468, 16));
  }
}

// Program mode as the maker draws it: clock and data low, VPP, then VDD.
void Enter(int vpp, int vcc, int mv) {
  LeavePinTestMode();
  PutCmd1(0x34);
  SetVppPin(vpp);
  WriteRegister(0x14, 0x84);
  SetVccLevel(mv);
  SetVccPin(vcc);
  FlushCommands();
}

void Leave() {
  SetVppPin(0);
  SetVccPin(0);
}

void ProgramWords(const std::vector<uint16_t>& words, int shortWaits) {
  for (uint16_t w : words) {
    PutCmd4(0x33, 0x02, uint8_t(2 * w), uint8_t((2 * w) >> 8));
    PutCmd2(0x31, 0x08);
    for (int k = 0; k < shortWaits; ++k) PutCmd1(0x1A);
    PutCmd2(0x31, 0x06);
  }
  FlushCommands();
}

std::vector<uint16_t> ReadWords(int count) {
  std::vector<uint16_t> words;
  for (int k = 0; k < count; ++k) {
    PutCmd2(0x32, 0x04);
    PutCmd2(0x31, 0x06);
  }
  ReadReply64(ReplyBuffer);
  for (int k = 0; k < count; ++k) words.push_back(uint16_t(ReplyBuffer[2 * k] | ReplyBuffer[2 * k + 1] << 8));
  return words;
}

// A 14-pin part turned end for end under the configuration its stand-in file
// loads: erased, written, read back; then a write that does not wait for the
// programming cycle.
TEST_F(PicIcspTest, ARoundTripThroughATurnedPic16F684) {
  const std::string saved = ProgramFolder;
  ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  LoadFpgaBitstream("pic16dip14.bit");
  ProgramFolder = saved;
  ASSERT_EQ(scope.sim.ConfigurationName(), "pic16dip14");
  auto chip = std::make_shared<PicMidrange>(*FindPicMidrangePart("PIC16F684"));
  chip->program[5] = 0x0123;
  scope.sim.InsertChip(chip, 8, 0, true);
  SetGndPin(14);
  SetVppLevel(12700);

  Enter(30, 27, 5000);
  PutCmd2(0x31, 0x09);
  PutCmd1(0x1B);
  FlushCommands();
  Leave();
  std::vector<uint16_t> words;
  for (int k = 0; k < 40; ++k) words.push_back(uint16_t(0x3000 + 3 * k));
  Enter(30, 27, 3300);
  ProgramWords(words, 3);
  Leave();
  Enter(30, 27, 3300);
  std::vector<uint16_t> read = ReadWords(32);
  std::vector<uint16_t> rest = ReadWords(8);
  Leave();
  read.insert(read.end(), rest.begin(), rest.end());
  EXPECT_EQ(read, words);
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});

  Enter(30, 27, 3300);
  ProgramWords({0x0AAA}, 1);
  Leave();
  // The increment is lost, and VPP goes off before the cycle ends.
  ASSERT_EQ(scope.sim.errors.size(), 2u);
  EXPECT_EQ(scope.sim.errors[0].rfind("PIC16F684: command 0x06 ", 0), 0u) << scope.sim.errors[0];
  EXPECT_NE(scope.sim.errors[0].find("2.5 ms cycle: lost"), std::string::npos) << scope.sim.errors[0];
  EXPECT_EQ(scope.sim.errors[1],
            "PIC16F684: MCLR left the programming voltage inside a programming or erase cycle: its effect is lost");
}

// The 630/676 and 62xA at the pins their module rows drive: a bulk erase sent
// with bits 5:4 set (0xF9), words written and read back; the erase takes the
// 630/676's OSCCAL word with it.
TEST_F(PicIcspTest, Pic16F630AndPic16F62xAAtTheirPackagesPins) {
  const struct {
    const char* part;
    const char* bitstream;
    int row;
    bool turned;
    int vpp, vcc, gnd;
  } cases[] = {
      {"PIC16F630", "pic16dip14.bit", 8, true, 30, 27, 14},
      {"PIC16F676", "pic16dip14std.bit", 14, false, 17, 14, 27},
      {"PIC16F628A", "pic16dip18.bit", 12, false, 15, 25, 16},
      {"PIC16F648A", "pic16dip18.bit", 12, false, 15, 25, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(c.bitstream);
    ProgramFolder = saved;
    auto chip = std::make_shared<PicMidrange>(*FindPicMidrangePart(c.part));
    chip->program[3] = 0x0123;
    scope.sim.InsertChip(chip, c.row, 0, c.turned);
    SetGndPin(c.gnd);
    SetVppLevel(13000);

    Enter(c.vpp, c.vcc, 5000);
    PutCmd2(0x31, 0xF9);
    PutCmd1(0x1B);
    FlushCommands();
    Leave();
    EXPECT_EQ(chip->program[3], 0x3FFF);
    EXPECT_FALSE(chip->part().calibration == PicCalibration::kOscCalAndBandGap && chip->CalibrationKept());
    const std::vector<uint16_t> words = {0x3001, 0x2002, 0x1004, 0x0008};
    Enter(c.vpp, c.vcc, 5000);
    ProgramWords(words, int(chip->part().programNs / kWait1A) + 1);
    Leave();
    Enter(c.vpp, c.vcc, 5000);
    EXPECT_EQ(ReadWords(4), words);
    Leave();
    EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
    scope.sim.RemoveChip();
  }
}

TEST_F(PicIcspTest, PackagesWithoutWiringDecodeNoIcspCommand) {
  EXPECT_EQ(MakePicIcspConfiguration("pic16c54dip18"), nullptr);
  EXPECT_NE(MakePicIcspConfiguration("pic16plcc44"), nullptr);
}

}  // namespace
