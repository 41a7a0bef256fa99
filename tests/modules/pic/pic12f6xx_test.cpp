// PIC12F6XX and the PIC frame against the simulated programmer and the
// mid-range flash PIC model: the ICSP bytes and the program-mode entry, a round
// trip of each modelled part of the module's groups (erase choices, blank
// check, write, verify, read, data EEPROM, ID and configuration words, planted
// faults found at their addresses), the shell's operations and Go list, weak
// supply, a too short programming delay, and every line we ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/contract.h"
#include "catalogue/device_list.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/pic/pic_frame.h"
#include "modules/pic/pic_session.h"
#include "shell/operations.h"
#include "shell/shell_state.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<Bytes>;

Bytes Queued() { return Bytes(CommandBuffer, CommandBuffer + CommandLength); }

TEST(PicFrame, IcspPrimitivesQueueTheirBytes) {
  ResetCommandQueue();
  IcspLoadWord(kIcspLoadProgram, 0x3FFF);
  IcspLoadWord(kIcspLoadConfiguration, 0xFF);
  EXPECT_EQ(Queued(), (Bytes{0x33, 0x02, 0xFE, 0x7F, 0x33, 0x00, 0xFE, 0x01}));

  ResetCommandQueue();
  ReadWordCmd();
  SetPicModeRegister();
  EXPECT_EQ(Queued(), (Bytes{0x32, 0x04, 0x31, 0x06, 0x0A, 0x14, 0x84}));

  // A cycle without a delay still waits once before the next command.
  ResetCommandQueue();
  ProgramWord(0x1234, PicCycle{.shortWaits = 0});
  EXPECT_EQ(Queued(), (Bytes{0x33, 0x02, 0x68, 0x24, 0x31, 0x08, 0x1A, 0x31, 0x06}));
  ResetCommandQueue();
  ProgramCycle(kIcspLoadData, 0xA5, PicCycle{.shortWaits = 0, .longWaits = 1});
  EXPECT_EQ(Queued(), (Bytes{0x33, 0x03, 0x4A, 0x01, 0x31, 0x08, 0x1B, 0x31, 0x06}));
  ResetCommandQueue();

  const auto id = IdWordsOf(0x1234);
  EXPECT_EQ(std::vector<uint16_t>(id.begin(), id.end()), (std::vector<uint16_t>{0x01, 0x12, 0x23, 0x34}));
  EXPECT_EQ(UserIdOf(id.data()), 0x1234u);
}

// The writes from the first that starts with `first`.
Writes From(const Writes& writes, const Bytes& first) {
  auto at = std::find(writes.begin(), writes.end(), first);
  return Writes(at, writes.end());
}

TEST(Pic12f6xx, EntersVppFirstAndLeavesVppThenVcc) {
  PicSession session;
  auto chip = session.Insert("PIC16F684");
  ASSERT_TRUE(session.SelectListed("PIC16F684"));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  const Writes& writes = session.sim.writes;
  // 0x34 before any supply pin, the mode register between VPP and VCC, then the supply check.
  const Writes entry = From(writes, Bytes{0x34});
  ASSERT_GE(entry.size(), 5u);
  EXPECT_EQ(Writes(entry.begin(), entry.begin() + 5),
            (Writes{{0x34}, {0x0E, 0x14, 30, 0}, {0x0A, 0x14, 0x84}, {0x0E, 0x15, 27, 0}, {0x1B}}));
  EXPECT_EQ(entry[5][0], 0x1B) << "CheckPower's waits follow the entry";
  EXPECT_EQ(Writes(writes.end() - 2, writes.end()), (Writes{{0x0E, 0x14, 0, 0}, {0x0E, 0x15, 0, 0}}));
  EXPECT_TRUE(chip->InProgramMode() == false);
}

struct RoundTrip {
  const char* part;
  int32_t model;
  const char* firmware;
  const char* configuration;
};

class Pic12f6xxRoundTrip : public testing::TestWithParam<RoundTrip> {};

std::vector<uint8_t> ImageOf(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes(2 * words.size());
  for (size_t w = 0; w < words.size(); ++w) {
    bytes[2 * w] = uint8_t(words[w]);
    bytes[2 * w + 1] = uint8_t(words[w] >> 8);
  }
  return bytes;
}

TEST_P(Pic12f6xxRoundTrip, ErasesWritesVerifiesReadsAndConfigures) {
  const RoundTrip& c = GetParam();
  PicSession session(c.model, c.firmware);
  auto chip = session.Insert(c.part);
  ASSERT_TRUE(chip);
  ASSERT_TRUE(session.SelectListed(c.part));
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
  session.sim.recording = false;
  const PicMidrangePart& part = chip->part();
  const uint32_t words = part.programWords;
  ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(2 * words - 1));
  ASSERT_EQ(ChipInfo[dataSize], int32_t(part.dataBytes));
  ASSERT_EQ(ChipInfo[dataStart], 0x4200);

  // Whatever the chip held goes with the full erase; the blank check covers the last word.
  std::fill(chip->program.begin(), chip->program.end(), 0x0123);
  std::fill(chip->data.begin(), chip->data.end(), 0x5A);
  EXPECT_EQ(Options[128], 2);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_TRUE(std::all_of(chip->program.begin(), chip->program.end(), [](uint16_t w) { return w == 0x3FFF; }));
  EXPECT_TRUE(std::all_of(chip->data.begin(), chip->data.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  chip->program[words - 1] = 0x3FFE;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * (words - 1)));
  EXPECT_EQ(ErrorValue, 0xFE);

  // Program memory, every word.
  const std::vector<uint16_t> image = WordPattern(words, words);
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  CodeBuffer[1] |= 0xC0;  // bits a 14-bit word has not got
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->program, image);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + bytes.size(), 0xEE);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer));
  EXPECT_EQ(session.ui.LogTexts().back(), "OK");

  // A stuck bit: verify finds it at its byte address with the low byte read.
  const uint32_t stuck = words - 3;
  chip->faults.words.push_back({stuck, 0x0001, uint16_t(~image[stuck] & 1)});
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * stuck));
  EXPECT_EQ(ErrorValue, uint8_t(image[stuck] ^ 1));
  chip->faults.words.clear();

  // Data EEPROM: written, checked byte for byte, read back.
  const std::vector<uint8_t> data = TestPattern(part.dataBytes, 77);
  std::copy(data.begin(), data.end(), CodeBuffer + 0x4200);
  EXPECT_EQ(session.Run(kOpWriteData), 0);
  EXPECT_EQ(chip->data, data);
  std::fill(CodeBuffer + 0x4200, CodeBuffer + 0x4200 + data.size(), 0);
  EXPECT_EQ(session.Run(kOpReadData), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer + 0x4200));
  const uint32_t bad = part.dataBytes - 2;
  chip->faults.data.push_back({bad, 0x80, uint8_t(~data[bad] & 0x80)});
  EXPECT_EQ(session.Run(kOpWriteData), 1);
  EXPECT_EQ(ErrorAddress, int32_t(0x4200 + bad));
  EXPECT_EQ(ErrorValue, data[bad] ^ 0x80);
  chip->faults.data.clear();

  // The erase choices: code only keeps the data, data only keeps the code.
  Options[128] = 0;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->program, std::vector<uint16_t>(words, 0x3FFF));
  EXPECT_EQ(chip->data[0], data[0]);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  Options[128] = 1;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->data, std::vector<uint8_t>(part.dataBytes, 0xFF));
  EXPECT_EQ(chip->program, image);

  // User ID 0x1234 as 01 12 23 34, the configuration word, and back.
  const uint16_t config = 0x07F4 & part.configImplemented;  // CP and CPD off
  Options[64] = 0x1234;
  Options[0] = config;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(std::vector<uint16_t>(chip->ids.begin(), chip->ids.end()), (std::vector<uint16_t>{0x01, 0x12, 0x23, 0x34}));
  EXPECT_EQ(chip->Word(0x2007), uint16_t(config | part.configFixed));
  Options[64] = Options[0] = Options[65] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[64], 0x1234);
  EXPECT_EQ(Options[0], chip->Word(0x2007));
  EXPECT_EQ(Options[1], chip->Word(0x2008));
  EXPECT_EQ(Options[65], part.deviceId | part.revision);
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Pic12f6xxRoundTrip,
    testing::Values(RoundTrip{"PIC12F635", 3000, "4.00", "pic16dip08"}, RoundTrip{"PIC16F636", 3000, "6.00", "pic16dip14"},
                    RoundTrip{"PIC16F684", 3000, "4.00", "pic16dip14"},
                    RoundTrip{"PIC16F684", 3100, "6.00", "pic16dip14std"},
                    RoundTrip{"PIC16F688", 3100, "4.00", "pic16dip14std"},
                    RoundTrip{"PIC16F688", 2009, "6.00", "pic16dip14"},
                    RoundTrip{"PIC12F635", 3100, "6.00", "pic16dip08"}),
    [](const testing::TestParamInfo<RoundTrip>& info) {
      return std::string(info.param.part) + "_" + std::to_string(info.param.model) + "_fw" +
             std::string(1, info.param.firmware[0]);
    });

}  // namespace
