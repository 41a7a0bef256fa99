// The EPROM and OTP PIC modules end to end against the simulated
// one-time-programmable chips: blank check, write, verify, read back; a second
// write cannot set a bit back; a slow cell that the write's own read-back and
// verify find at its address;
// the IDs and configuration word; the factory's OSCCAL word left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/pic/pic_session.h"
#include "sim/chips/pic_baseline.h"

namespace {

enum class Seat { kSocket, kPlcc44, kQfp44 };

struct EpromTrip {
  const char* part;  // the simulator's part
  const char* name;  // the device line
  int32_t model;
  const char* firmware;
  const char* configuration;  // the simulator's configuration the module loads
  Seat seat = Seat::kSocket;
};

// P16C61 lines carry the speed box (one to three pulses); P16CXXX gives two.
bool HasSpeedBox(const EpromTrip& c) { return ListedTail(c.name).rfind("P16C61 ", 0) == 0; }

std::shared_ptr<PicMidrange> Seated(PicSession& session, const EpromTrip& c) {
  if (c.seat == Seat::kSocket) return session.Insert(c.part);
  auto chip = std::make_shared<PicMidrange>(*FindPicMidrangePart(c.part));
  session.sim.InsertChip(PicMidrangeInAdapter44(chip, c.seat == Seat::kQfp44), 1);
  return chip;
}

// A new chip is blank (the factory's word left out); a programmed word is
// found at its address.
template <class Chip>
void BlankCheckFindsAProgrammedWord(PicSession& session, Chip& chip, uint32_t user, uint16_t programmed) {
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  const uint16_t blank = chip.program[user - 1];
  chip.program[user - 1] = programmed;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * (user - 1)));
  EXPECT_EQ(ErrorValue, programmed & 0xFF);
  chip.program[user - 1] = blank;
}

// A second image over `image`: only its zeros land, and the write's own
// read-back and verify stop at the first word where a bit stayed 0.
template <class Chip>
void ASecondWriteSetsNoBitBack(PicSession& session, Chip& chip, const std::vector<uint16_t>& image, uint32_t user,
                               uint16_t mask) {
  std::vector<uint16_t> second = WordPattern(image.size(), uint32_t(image.size() + 1));
  for (uint16_t& w : second) w &= mask;
  const std::vector<uint8_t> bytes = ImageOf(second);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  const int32_t written = session.Run(kOpWrite);
  uint32_t firstKept = user;
  for (uint32_t w = 0; w < user; ++w) {
    ASSERT_EQ(chip.program[w], image[w] & second[w]) << w;
    if (firstKept == user && (image[w] & second[w]) != second[w]) firstKept = w;
  }
  ASSERT_LT(firstKept, user);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * firstKept));
  EXPECT_EQ(ErrorValue, uint8_t(image[firstKept] & second[firstKept]));
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * firstKept));
  EXPECT_EQ(ErrorValue, uint8_t(image[firstKept] & second[firstKept]));
}

class PicEpromRoundTrip : public testing::TestWithParam<EpromTrip> {};

TEST_P(PicEpromRoundTrip, BlankWriteVerifyReadAndConfigure) {
  const EpromTrip& c = GetParam();
  PicSession session(c.model, c.firmware);
  std::shared_ptr<PicMidrange> chip = Seated(session, c);
  ASSERT_TRUE(chip);
  ASSERT_TRUE(session.SelectListed(c.name));
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
  session.sim.recording = false;
  const PicMidrangePart& part = chip->part();
  const uint32_t words = part.programWords;
  const bool calibrated = part.calibration == PicCalibration::kOscCalAndBandGap;
  const uint32_t user = calibrated ? words - 1 : words;
  ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(2 * words - 1));
  const bool speedBox = HasSpeedBox(c);
  if (speedBox) Options[129] = 0;  // one pulse of 100 µs

  BlankCheckFindsAProgrammedWord(session, *chip, user, 0x3F7F);

  // Every word written with the unit's pulses; the factory's word stays whatever the buffer holds.
  const std::vector<uint16_t> image = WordPattern(words, words);
  std::vector<uint16_t> expected = image;
  if (calibrated) expected.back() = part.factoryCalibration;
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->program, expected);
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + bytes.size(), 0xEE);
  EXPECT_EQ(session.Run(kOpRead), 0);
  const std::vector<uint8_t> back = ImageOf(expected);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), CodeBuffer));

  ASecondWriteSetsNoBitBack(session, *chip, image, user, 0x3FFF);

  // A slow cell: one write's pulses (one, or P16CXXX's two) leave it blank and
  // the write's own read-back and verify find it; P16C61's three pulses program it.
  chip->EraseByLight();
  const uint32_t slow = user / 2 + 1;
  chip->faults.slow.push_back({slow, 300'000});
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  for (int32_t op : {kOpWrite, kOpVerify}) {
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(ErrorAddress, int32_t(2 * slow)) << op;
    EXPECT_EQ(ErrorValue, 0xFF) << op;
  }
  EXPECT_EQ(chip->program[slow], 0x3FFF);
  if (speedBox) {
    chip->EraseByLight();
    Options[129] = 2;
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->program[slow], image[slow]);
    EXPECT_EQ(session.Run(kOpVerify), 0);
  }

  // User ID 0x1234 as 01 12 23 34 and the configuration word (XT, nothing protected), read back.
  Options[64] = 0x1234;
  Options[0] = 0x3FF9;
  if (speedBox) Options[128] = 1;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(std::vector<uint16_t>(chip->ids.begin(), chip->ids.end()), (std::vector<uint16_t>{0x01, 0x12, 0x23, 0x34}));
  const uint16_t config = chip->Word(0x2007);
  EXPECT_EQ(config & part.configImplemented, 0x3FF9 & part.configImplemented);
  Options[64] = Options[0] = Options[128] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  char line[48];
  if (speedBox) {
    EXPECT_EQ(Options[64], 0x1234);
    EXPECT_EQ(Options[0], config);
    EXPECT_EQ(Options[128], 1);
    std::snprintf(line, sizeof line, "Config = %04x", unsigned(config));
  } else {
    std::snprintf(line, sizeof line, "Config:%04x, user ID:1234", unsigned(config));
  }
  EXPECT_EQ(session.ui.LastLog(), line);
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PicEpromRoundTrip,
    testing::Values(EpromTrip{"PIC16C61", "PIC16C61", 3000, "4.00", "pic16dip18c"},
                    EpromTrip{"PIC16C64A", "PIC16C64A", 3000, "6.00", "pic16dip40"},
                    EpromTrip{"PIC16C74A", "PIC16C74A(200us)", 3000, "4.00", "pic16dip40c"},
                    EpromTrip{"PIC16C74A", "PIC16C74A*P44", 3000, "4.00", "pic16plcc44", Seat::kPlcc44},
                    EpromTrip{"PIC16C64A", "PIC16C64A*Q44", 3000, "6.00", "pic16qfp44", Seat::kQfp44},
                    // P16CXXX's adapters load the PIC18 adapters' configurations
                    EpromTrip{"PIC16C74A", "PIC16C74A(200us)*P44", 3000, "4.00", "pic18plcc44", Seat::kPlcc44},
                    EpromTrip{"PIC16C74A", "PIC16C74A(200us)*Q44", 3100, "6.00", "pic18qfp44", Seat::kQfp44},
                    EpromTrip{"PIC16C622", "PIC16C622", 3100, "5.00", "pic16dip18"},
                    EpromTrip{"PIC16C622", "PIC16C622(200us)", 3000, "4.00", "pic16dip18"},
                    EpromTrip{"PIC16C77", "PIC16C77", 3000, "4.00", "pic16dip40c"},
                    EpromTrip{"PIC12C671", "PIC12C671", 3000, "4.00", "pic16dip08"},
                    EpromTrip{"PIC12C671", "PIC12C671", 3100, "6.00", "pic16dip08"}),
    [](const testing::TestParamInfo<EpromTrip>& info) {
      std::string name = std::string(info.param.name) + "_" + std::to_string(info.param.model) + "_fw" +
                         std::string(1, info.param.firmware[0]);
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

struct BaselineTrip {
  const char* name;  // the simulator's part and the device line
  int32_t model;
  const char* firmware;
  const char* configuration;
  int32_t chipIndex;
  uint16_t config;  // a configuration with code protection off
};

class PicOtpBaselineRoundTrip : public testing::TestWithParam<BaselineTrip> {};

TEST_P(PicOtpBaselineRoundTrip, BlankWriteVerifyReadAndConfigure) {
  const BaselineTrip& c = GetParam();
  PicSession session(c.model, c.firmware);
  auto chip = std::make_shared<PicBaseline>(*FindPicBaselinePart(c.name));
  const SimSocketPlace place = SimChipPlace(*chip, session.sim.model);
  session.sim.InsertChip(chip, place.row, 0, place.turned);
  ASSERT_TRUE(session.SelectListed(c.name));
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
  EXPECT_EQ(ChipIndex, c.chipIndex);
  session.sim.recording = false;
  const uint32_t words = chip->part().programWords;
  const uint32_t user = words - 1;  // the last is the factory's OSCCAL
  ASSERT_EQ(chip->OscCalAddress(), user);
  const bool speedBox = ListedTail(c.name).rfind("P12C508 ", 0) == 0;
  if (speedBox) Options[129] = 0;  // one pulse of 100 µs

  BlankCheckFindsAProgrammedWord(session, *chip, user, 0xF7F);

  // One pulse a word; a slow cell stays blank and the write's own read-back
  // and verify find it.
  std::vector<uint16_t> image = WordPattern(words, words);
  for (uint16_t& w : image) w &= 0x0FFF;
  std::vector<uint16_t> expected = image;
  expected.back() = chip->part().factoryCalibration;
  const uint32_t slow = user / 2 + 1;
  chip->faults.slow.push_back({slow, 300'000});
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  for (int32_t op : {kOpWrite, kOpVerify}) {
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(ErrorAddress, int32_t(2 * slow)) << op;
    EXPECT_EQ(ErrorValue, 0xFF) << op;
  }
  EXPECT_EQ(chip->program[slow], 0xFFF);
  EXPECT_TRUE(chip->CalibrationKept());
  if (speedBox) {
    Options[129] = 2;  // three pulses program it
  } else {
    chip->faults.slow.clear();
  }
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->program, expected);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + bytes.size(), 0xEE);
  EXPECT_EQ(session.Run(kOpRead), 0);
  const std::vector<uint8_t> back = ImageOf(expected);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), CodeBuffer));

  ASecondWriteSetsNoBitBack(session, *chip, image, user, 0x0FFF);
  EXPECT_TRUE(chip->CalibrationKept());

  // The IDs a nibble a word and the configuration word, read back into the grid.
  Options[64] = 0x1234;
  Options[0] = c.config;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(std::vector<uint16_t>(chip->ids.begin(), chip->ids.end()), (std::vector<uint16_t>{0x01, 0x12, 0x23, 0x34}));
  const uint16_t config = chip->Word(chip->ConfigAddress());
  EXPECT_EQ(config & chip->part().configImplemented, c.config & chip->part().configImplemented);
  Options[64] = Options[0] = Options[128] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[64], 0x1234);
  EXPECT_EQ(Options[0], config);
  char line[24];
  std::snprintf(line, sizeof line, "Config = %04x", unsigned(config & 0xFF));
  EXPECT_EQ(session.ui.LastLog(), line);
  if (speedBox) {
    EXPECT_EQ(Options[128], config & 3);
  }
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
}

INSTANTIATE_TEST_SUITE_P(Parts, PicOtpBaselineRoundTrip,
                         testing::Values(BaselineTrip{"PIC16C505", 3000, "4.00", "pic16dip14", 1, 0x03D},
                                         BaselineTrip{"PIC16C505", 3100, "6.00", "pic16dip14std", 11, 0x03D},
                                         BaselineTrip{"PIC12C508", 3000, "4.00", "pic16dip08", 1, 0x00E},
                                         BaselineTrip{"PIC12C509", 3100, "6.00", "pic16dip08", 2, 0x01A},
                                         BaselineTrip{"PIC12C509A", 3000, "5.00", "pic16dip08", 2, 0x01A}),
                         [](const testing::TestParamInfo<BaselineTrip>& info) {
                           return std::string(info.param.name) + "_" + std::to_string(info.param.model) + "_fw" +
                                  std::string(1, info.param.firmware[0]);
                         });

}  // namespace
