// PIC12F6XX and the PIC frame against the simulated programmer and the
// mid-range flash PIC model: the ICSP bytes and the program-mode entry, a round
// trip of each modelled part of the module's groups (erase choices, blank
// check, write, verify, read, data EEPROM, ID and configuration words, planted
// faults found at their addresses), the shell's operations and Go list, weak
// supply, a too short programming delay, and every line we ship.
#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/pic/pic_frame.h"
#include "modules/pic/pic_session.h"
#include "shell/operations.h"
#include "support/supply_invariant.h"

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

  // The device ID names the part whatever its revision (bits 4..0).
  ExpectedId[0] = 0x10;
  ExpectedId[1] = 0x80;
  EXPECT_TRUE(PicIdMatches(0x1081));
  EXPECT_TRUE(PicIdMatches(0x109F));
  EXPECT_FALSE(PicIdMatches(0x10A1));
  EXPECT_FALSE(PicIdMatches(0x1181));
  ExpectedId[0] = ExpectedId[1] = 0;
  EXPECT_TRUE(PicIdMatches(0x1181));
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
  EXPECT_EQ(session.ui.LastLog(), "OK");

  // A stuck bit: the write's own read-back and verify find it at its byte
  // address with the low byte read.
  const uint32_t stuck = words - 3;
  chip->faults.words.push_back({stuck, 0x0001, uint16_t(~image[stuck] & 1)});
  for (int32_t op : {kOpWrite, kOpVerify}) {
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(ErrorAddress, int32_t(2 * stuck)) << op;
    EXPECT_EQ(ErrorValue, uint8_t(image[stuck] ^ 1)) << op;
  }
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
                    RoundTrip{"PIC12F635", 3100, "6.00", "pic16dip08"},
                    RoundTrip{"PIC16F690", 3000, "4.00", "pic16dip14"},
                    RoundTrip{"PIC16F687", 3100, "6.00", "pic16dip20std"}),
    [](const testing::TestParamInfo<RoundTrip>& info) {
      return std::string(info.param.part) + "_" + std::to_string(info.param.model) + "_fw" +
             std::string(1, info.param.firmware[0]);
    });

// The configuration write: the IDs, three words stepped over, then cfs= words
// from 0x2007; on these parts 0x2008 is the factory's calibration word, which
// the chip keeps whatever is programmed there.
TEST(Pic12f6xx, CfsWritesOneToThreeConfigurationWords) {
  for (int32_t cfs : {1, 2, 3}) {
    SCOPED_TRACE(cfs);
    PicSession session;
    auto chip = session.Insert("PIC16F684");
    const std::string tail = "PIC12F6XX 1 fla=2047 ee=256 dly=3 pkg=14 cfg=2 cfs=" + std::to_string(cfs);
    ASSERT_TRUE(session.Select("PIC16F684", tail));
    Options[0] = 0x0FD4;
    Options[1] = 0x0000;
    Options[2] = 0x1111;
    session.sim.ClearRecord();
    {
      // The 16F684's 0x2008 is its calibration word: the chip takes nothing
      // there, and the model reports the cycle cfs= asked for.
      std::optional<SimulatorFaultsExpected> expected;
      if (cfs > 1) expected.emplace("cfs= beyond the 16F684's one configuration word");
      EXPECT_EQ(session.Run(kOpWriteConfig), 0);
    }
    EXPECT_EQ(session.sim.TraceWith("icsp 0x08").size(), size_t(4 + 3 + cfs));
    EXPECT_EQ(chip->Word(0x2007), 0x3FD4);
    EXPECT_TRUE(chip->CalibrationKept());
    session.sim.errors.clear();
  }
}

// dly= shorter than the part's programming time: the next command arrives
// inside the cycle, which the model reports.
TEST(Pic12f6xx, ATooShortDelayLosesCommandsInsideTheCycle) {
  PicSession session;
  auto chip = session.Insert("PIC16F684");
  ASSERT_LT(2'000'000u, chip->part().programNs);
  ASSERT_TRUE(session.Select("PIC16F684", "PIC12F6XX 1 fla=2047 ee=256 dly=2 pkg=14 cfg=2"));
  std::fill(CodeBuffer, CodeBuffer + 4096, 0);
  {
    SimulatorFaultsExpected expected("dly=2 is shorter than the 16F684's programming cycle");
    session.Run(kOpWrite);
  }
  ASSERT_FALSE(session.sim.errors.empty());
  EXPECT_NE(session.sim.errors[0].find("cycle: lost"), std::string::npos) << session.sim.errors[0];
  session.sim.errors.clear();
}

// A weak supply after the entry: the operation ends there with VPP, then VCC,
// off, and sends nothing else.
TEST(Pic12f6xx, AWeakSupplyEndsEveryOperationWithTheSuppliesOff) {
  PicSession session;
  auto chip = session.Insert("PIC16F684");
  ASSERT_TRUE(session.SelectListed("PIC16F684"));
  session.sim.weakSupply = true;
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig,
                     kOpReadData, kOpWriteData}) {
    SCOPED_TRACE(op);
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
    const Writes after = From(session.sim.writes, Bytes{0x0E, 0x1F, 0, 0});
    EXPECT_EQ(after, (Writes{{0x0E, 0x1F, 0, 0}, {0x07}, {0x0E, 0x14, 0, 0}, {0x0E, 0x15, 0, 0}}));
    EXPECT_TRUE(session.PowerIsOff());
  }
  EXPECT_EQ(chip->program, std::vector<uint16_t>(2048, 0x3FFF));
}

// What the shell shows: the data area, the lists with and without data EEPROM,
// the grid group of cfg=; what a chip without data EEPROM refuses.
TEST(Pic12f6xx, DescribesTheChipAndRefusesADataAreaItHasNot) {
  PicSession session;
  auto chip = session.Insert("PIC16F684");
  ASSERT_TRUE(session.SelectListed("PIC16F684"));
  EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 6), (std::vector<int32_t>{0xFFF, 0x4200, 256, 8, 0, 14}));
  EXPECT_EQ(UnpackPinMask(ChipInfo), 0x24003800u);
  const ParsedDirectives& d = session.described;
  std::vector<int32_t> go;
  for (const GoItem& item : d.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24, 32, 25}));
  ASSERT_EQ(d.boxes.size(), 2u);
  EXPECT_EQ(d.boxes[0].caption, "Очистка ");
  EXPECT_EQ(d.boxes[0].defaultItem, 2);
  EXPECT_EQ(d.boxes[1].defaultItem, 7);
  ASSERT_EQ(d.rows.size(), 12u);
  EXPECT_EQ(d.rows[6].name, "CP (加密)");
  EXPECT_EQ(d.rows[6].bit, 6);

  // An erase choice outside the box fails.
  Options[128] = 3;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Превышен диапазон!"});

  // Without ee=: no data area, no data write in the Go list, no data operations.
  ASSERT_TRUE(session.Select("PIC16F684", "PIC12F6XX 1 fla=2047 dly=3 pkg=14 cfg=2"));
  EXPECT_EQ(ChipInfo[dataSize], 0);
  go.clear();
  for (const GoItem& item : session.described.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24, 25}));
  for (int32_t op : {kOpReadData, kOpWriteData}) {
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Операция не поддерживается!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
  Options[128] = 1;  // data only
  EXPECT_EQ(session.Run(kOpErase), 1);
  Options[128] = 2;  // both: the program memory alone
  std::fill(chip->data.begin(), chip->data.end(), 0x12);
  chip->program[5] = 0;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->program[5], 0x3FFF);
  EXPECT_EQ(chip->data[0], 0x12);
}

// The words the buffer file holds at 0x2007 to 0x2009 become the configuration.
TEST(Pic12f6xx, TakesTheConfigurationWordsOfALoadedImage) {
  PicSession session;
  ASSERT_TRUE(session.SelectListed("PIC16F684"));
  const uint8_t words[] = {0xD4, 0x0F, 0x5C, 0x2B, 0xFF, 0x3F};
  std::copy(std::begin(words), std::end(words), CodeBuffer + 0x400E);
  ErrorFlag = 1;
  EXPECT_EQ(session.Run(kOpConfigFromBuffer), 0);
  EXPECT_EQ(std::vector<int32_t>(Options, Options + 3), (std::vector<int32_t>{0x0FD4, 0x2B5C, 0x3FFF}));
  // The shell takes that as words loaded and shows them in the grid.
  ConfigFromLoadedBuffer();
  EXPECT_EQ(session.ui.LastLog(), "Загружен .cnf");
  EXPECT_EQ(Options[0] & 0x0FFF, 0x0FD4);
}

// Through the shell: the Go list erases, checks, writes, verifies, writes the
// data EEPROM and the configuration; the read takes all three back.
TEST(Pic12f6xx, TheShellsGoListAndReadRunOnTheChip) {
  PicSession session;
  auto chip = session.Insert("PIC16F688");
  ASSERT_TRUE(session.SelectListed("PIC16F688"));
  const std::vector<uint16_t> image = WordPattern(4096, 9);
  const std::vector<uint8_t> bytes = ImageOf(image);
  const std::vector<uint8_t> data = TestPattern(256, 10);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  std::copy(data.begin(), data.end(), CodeBuffer + 0x4200);
  Options[64] = 0xBEEF;
  session.sim.recording = false;
  ButtonGoClick();
  EXPECT_EQ(ErrorFlag, 0) << session.ui.LastLog();
  EXPECT_EQ(chip->program, image);
  EXPECT_EQ(chip->data, data);
  EXPECT_EQ(chip->Word(0x2007), 0x3FFF) << "every row of the grid shows 1";
  EXPECT_EQ(UserIdOf(chip->ids.data()), 0xBEEFu);

  std::fill(CodeBuffer, CodeBuffer + 0x4300, 0);
  Options[64] = 0;
  ToolReadExecute();
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer + 0x4200));
  EXPECT_EQ(Options[64], 0xBEEF);
  EXPECT_EQ(Options[65], 0x1181);

  chip->program[100] ^= 0x0400;
  ToolVerifyExecute();
  char failure[64];
  std::snprintf(failure, sizeof failure, "Сверка...Ошибка в:000C8:(%02X)", unsigned(chip->program[100] & 0xFF));
  EXPECT_EQ(session.ui.LastLog(), failure);
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
}

// Every line we ship for the module selects on both placements, with no
// refusal, a loaded configuration and the pins of its package; a modelled part
// gets a programming delay that covers its cycle.
TEST(Pic12f6xx, EveryShippedLineSelects) {
  const auto lines = ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + "device3000.lst");
  ASSERT_TRUE(lines);
  size_t found = 0;
  for (const std::string& line : *lines) {
    const auto device = ParseListedDevice(line);
    if (!device || device->tail.rfind("PIC12F6XX ", 0) != 0) continue;
    ++found;
    for (int32_t model : {3000, 3100}) {
      for (const char* firmware : {"4.00", "6.00"}) {
        SCOPED_TRACE(device->name + " " + std::to_string(model) + " " + firmware);
        PicSession session(model, firmware);
        ASSERT_TRUE(session.Select(device->name, device->tail));
        EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
        EXPECT_TRUE(ConfigurationLoaded());
        EXPECT_NE(UnpackPinMask(ChipInfo), 0u);
        if (const PicMidrangePart* part = FindPicMidrangePart(device->name)) {
          EXPECT_GE(uint64_t(DeviceParam("dly=")) * 1'000'000, part->programNs);
          EXPECT_EQ(ChipInfo[lastCodeAddress], int32_t(2 * part->programWords - 1));
          EXPECT_EQ(ChipInfo[dataSize], int32_t(part->dataBytes));
        }
      }
    }
  }
  EXPECT_EQ(found, 18u);  // nine more: the 16F182x class (group 3), data EEPROM image at 0x4200
}

// A protected chip reads zeros, so verify and the data read say it is
// protected and leave the buffer alone; the full erase takes the protection
// with the program memory, and the chip takes a new image.
TEST(Pic12f6xx, TheFullEraseClearsCodeAndDataProtection) {
  PicSession session;
  auto chip = session.Insert("PIC16F684");
  ASSERT_TRUE(session.SelectListed("PIC16F684"));
  session.sim.recording = false;
  const std::vector<uint8_t> bytes = ImageOf(WordPattern(2048, 5));
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  std::fill(CodeBuffer + 0x4200, CodeBuffer + 0x4300, 0x3C);
  ASSERT_EQ(session.Run(kOpWrite), 0);
  ASSERT_EQ(session.Run(kOpWriteData), 0);
  Options[0] = 0x0F3F;  // CP and CPD on
  ASSERT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(session.ui.LogTexts().back(), LangText(kPicProtected));
  EXPECT_EQ(session.Run(kOpReadData), 1);
  EXPECT_EQ(session.ui.LogTexts().back(), LangText(kPicProtected));
  EXPECT_EQ(CodeBuffer[0x4200], 0x3C);

  Options[128] = 2;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->Word(0x2007) & 0xC0, 0xC0);
  EXPECT_EQ(chip->data, std::vector<uint8_t>(256, 0xFF));
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpVerify), 0);
}

}  // namespace
