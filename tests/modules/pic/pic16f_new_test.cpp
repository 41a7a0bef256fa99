// PIC16F_NEW and PIC16F_NEW2 against the simulated programmer: the word cycle
// and its delay box, the supply level of every operation, what the shell is
// shown and refused, and round trips through the mid-range and enhanced
// mid-range models (erase, blank check, write, verify, read, data EEPROM,
// ID and configuration words, planted faults found at their addresses).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/link_state.h"
#include "modules/pic/pic_frame.h"
#include "modules/pic/pic_session.h"
#include "shell/operations.h"
#include "sim/chip_catalogue.h"
#include "support/supply_invariant.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<Bytes>;

constexpr const char* kNew887 = "PIC16F_NEW 8 fla=8191 ee=256 dly=5 pkg=40 cfg=0 vcc=5000";
constexpr const char* kNew2Small = "PIC16F_NEW2 1 fla=31 ee=16 dly=5 pkg=18 cfg=3 cfs=2";

// The short waits between each Begin Programming and the next command, and
// whether End Programming, then Increment Address, closed every cycle.
struct Cycles {
  std::vector<int> waits;
  bool endedEach = true;
};

Cycles CyclesOf(const std::vector<std::string>& trace) {
  std::vector<std::string> icsp;  // the commands and waits in order
  for (const std::string& line : trace)
    if (line.rfind("icsp 0x", 0) == 0 || line.rfind("wait ", 0) == 0) icsp.push_back(line.substr(0, 9));
  Cycles c;
  for (size_t k = 0; k < icsp.size(); ++k) {
    if (icsp[k] != "icsp 0x08") continue;
    size_t j = k + 1;
    int waits = 0;
    for (; j < icsp.size() && icsp[j] == "wait shor"; ++j) ++waits;
    c.waits.push_back(waits);
    c.endedEach = c.endedEach && j + 1 < icsp.size() && icsp[j] == "icsp 0x0A" && icsp[j + 1] == "icsp 0x06";
  }
  return c;
}

// The VCC levels (in tenths of a volt) an operation set, in order.
std::vector<int> VccLevels(const Writes& writes) {
  std::vector<int> levels;
  for (const Bytes& w : writes)
    if (w.size() == 4 && w[0] == 0x0E && w[1] == 0x13) levels.push_back(w[2]);
  return levels;
}

// Runs one operation on an empty socket and keeps what went over the wire.
Writes RunRecorded(PicSession& session, int32_t op) {
  session.sim.ClearRecord();
  session.Run(op);
  return session.sim.writes;
}

std::vector<std::string> RunTraced(PicSession& session, int32_t op) {
  RunRecorded(session, op);
  return session.sim.trace;
}

struct DelayCase {
  const char* dly;  // the dly= part of the line, "" without
  int32_t box;      // Options [130]
  int waits;
};

// PIC16F_NEW: two short waits without dly=, halved by "Быстро", doubled by
// "Медлн."; dly=1 halved waits not at all. Each word ends with 0x0A, then 0x06.
TEST(Pic16fNew, TheDelayBoxSetsTheWaitsOfEveryWord) {
  const DelayCase cases[] = {{"", 0, 2}, {"", 1, 1}, {"", 2, 4}, {"dly=1 ", 1, 0}, {"dly=5 ", 0, 5}, {"dly=5 ", 2, 10}};
  for (const DelayCase& c : cases) {
    SCOPED_TRACE(std::string(c.dly) + std::to_string(c.box));
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16F887", std::string("PIC16F_NEW 8 fla=63 ee=4 ") + c.dly + "pkg=40 cfg=0"));
    Options[130] = c.box;
    Options[64] = 0x1234;
    const Cycles write = CyclesOf(RunTraced(session, kOpWrite));
    EXPECT_EQ(write.waits, std::vector<int>(64, c.waits));
    EXPECT_TRUE(write.endedEach);
    const Cycles config = CyclesOf(RunTraced(session, kOpWriteConfig));
    EXPECT_EQ(config.waits, std::vector<int>(4 + 3 + 2, c.waits)) << "IDs, three stepped words, the 887's two words";
    EXPECT_TRUE(config.endedEach);
    // A data byte: one long wait, then End Programming.
    const std::vector<std::string> data = RunTraced(session, kOpWriteData);
    const auto begin = std::find(data.begin(), data.end(), "icsp 0x08");
    ASSERT_LT(begin + 3, data.end());
    EXPECT_EQ(std::vector<std::string>(begin, begin + 4),
              (std::vector<std::string>{"icsp 0x08", "wait long", "icsp 0x0A", "icsp 0x06"}));
  }
}

struct SupplyCase {
  const char* tail;
  int32_t op;
  std::vector<int> levels;
};

// Entry at 4.4 V; erase, write and the configuration and data writes then move
// to vcc=, reads stay. PIC16F_NEW2 reads at 3.3 V and writes at vcc=. Reads,
// verify and blank check look at the protection in a cycle first; the write
// reads back as verify does; the configuration write reads back in one of its
// own.
TEST(Pic16fNew, EveryOperationRunsAtItsSupply) {
  const char* kNew = "PIC16F_NEW 8 fla=63 ee=4 dly=5 pkg=40 cfg=0 vcc=5000";
  const char* kNew3300 = "PIC16F_NEW 8 fla=63 ee=4 dly=5 pkg=40 cfg=0 vcc=3300";
  const char* kNewNoVcc = "PIC16F_NEW 8 fla=63 ee=4 dly=5 pkg=40 cfg=0";
  const char* kNew2 = "PIC16F_NEW2 1 fla=63 ee=4 dly=5 pkg=18 cfg=3 cfs=2 vcc=5000";
  const char* kNew2NoVcc = "PIC16F_NEW2 1 fla=63 ee=4 dly=5 pkg=18 cfg=3 cfs=2";
  const SupplyCase cases[] = {
      {kNew, kOpErase, {44, 50, 44}},        {kNew, kOpBlankCheck, {44, 44}},      {kNew, kOpWrite, {44, 50, 44, 44}},
      {kNew, kOpVerify, {44, 44}},           {kNew, kOpWriteConfig, {44, 50, 44}}, {kNew, kOpRead, {44, 44}},
      {kNew, kOpReadConfig, {44}},           {kNew, kOpReadData, {44, 44}},        {kNew, kOpWriteData, {44, 50, 44}},
      {kNew3300, kOpWrite, {44, 33, 44, 44}},        {kNew3300, kOpVerify, {44, 44}},      {kNewNoVcc, kOpWrite, {44, 50, 44, 44}},
      {kNew2, kOpErase, {50, 33}},           {kNew2, kOpBlankCheck, {33, 33}},     {kNew2, kOpWrite, {50, 33, 33}},
      {kNew2, kOpVerify, {33, 33}},          {kNew2, kOpWriteConfig, {50, 33}},    {kNew2, kOpRead, {33, 33}},
      {kNew2, kOpReadConfig, {33}},          {kNew2, kOpReadData, {33, 33}},       {kNew2, kOpWriteData, {50, 33}},
      {kNew2NoVcc, kOpWrite, {33, 33, 33}},          {kNew2NoVcc, kOpReadData, {33, 33}},
  };
  for (const SupplyCase& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + " op " + std::to_string(c.op));
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16F887", c.tail));
    Options[129] = 0;
    Options[128] = 0;
    EXPECT_EQ(VccLevels(RunRecorded(session, c.op)), c.levels);
  }
}

// What the shell shows: the data area at 0x1E000, the lists with and without
// data EEPROM, the delay box; a chip without data EEPROM refuses the data
// operations and its erase takes the program memory whatever the box says.
TEST(Pic16fNew, DescribesTheChipAndRefusesADataAreaItHasNot) {
  PicSession session;
  ASSERT_TRUE(session.Select("PIC16F887", kNew887));
  EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 3), (std::vector<int32_t>{0x3FFF, 0x1E000, 256}));
  std::vector<int32_t> go;
  for (const GoItem& item : session.described.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24, 32, 25}));
  ASSERT_EQ(session.described.boxes.size(), 3u);
  EXPECT_EQ(session.described.boxes[2].caption, "Задержка");
  EXPECT_EQ(session.described.rows.size(), 30u);

  ASSERT_TRUE(session.Select("PIC16F726", "PIC16F_NEW 7 fla=8191 dly=5 pkg=28 cfg=2 vcc=5000"));
  EXPECT_EQ(ChipInfo[dataSize], 0);
  go.clear();
  for (const GoItem& item : session.described.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24, 25}));
  ASSERT_EQ(session.described.boxes.size(), 2u) << "no erase choice";
  for (int32_t op : {kOpReadData, kOpWriteData}) {
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Операция не поддерживается!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
  Options[129] = 7;  // no box: the program memory is erased
  RunRecorded(session, kOpErase);
  EXPECT_EQ(session.sim.TraceWith("icsp 0x09").size(), 1u);
  EXPECT_TRUE(session.sim.TraceWith("icsp 0x0B").empty());
}

// Operation 4 takes Options [0..2] from the image at cfa + 7: 0x400E by
// default for PIC16F_NEW, 0x1000E for PIC16F_NEW2.
TEST(Pic16fNew, TakesTheConfigurationWordsOfALoadedImage) {
  const uint8_t words[] = {0xD4, 0x0F, 0x5C, 0x2B, 0xFF, 0x3F};
  for (auto [tail, at] : {std::pair{"PIC16F_NEW 8 fla=8191 ee=256 pkg=40 cfg=0", 0x400E},
                          std::pair{kNew2Small, 0x1000E}}) {
    SCOPED_TRACE(tail);
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16F887", tail));
    std::fill(CodeBuffer, CodeBuffer + 0x20000, 0);
    std::copy(std::begin(words), std::end(words), CodeBuffer + at);
    EXPECT_EQ(session.Run(kOpConfigFromBuffer), 0);
    EXPECT_EQ(std::vector<int32_t>(Options, Options + 3), (std::vector<int32_t>{0x0FD4, 0x2B5C, 0x3FFF}));
  }
}

// A weak supply after the entry (or after the move to vcc=): the operation
// ends there with VPP, then VCC, off.
TEST(Pic16fNew, AWeakSupplyEndsEveryOperationWithTheSuppliesOff) {
  for (const char* tail : {kNew887, kNew2Small}) {
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16F887", tail));
    session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig,
                       kOpReadData, kOpWriteData}) {
      SCOPED_TRACE(std::string(tail) + " op " + std::to_string(op));
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_EQ(std::count(session.sim.writes.begin(), session.sim.writes.end(), Bytes{0x31, 0x08}), 0);
      EXPECT_EQ(Writes(session.sim.writes.end() - 2, session.sim.writes.end()),
                (Writes{{0x0E, 0x14, 0, 0}, {0x0E, 0x15, 0, 0}}));
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

// The part's model where the program places it (pkg=45: the QFP44 adapter).
std::shared_ptr<PicMidrange> Seat(PicSession& session, const std::string& part, bool qfp44 = false) {
  if (qfp44) {
    const PicMidrangePart* found = FindPicMidrangePart(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<PicMidrange>(*found);
    session.sim.InsertChip(PicMidrangeInAdapter44(chip, true), 1);
    return chip;
  }
  auto seated = MakeSimChipByName(part);
  if (!seated) return nullptr;
  const SimSocketPlace place = SimChipPlace(*seated, session.sim.model);
  session.sim.InsertChip(seated, place.row, 0, place.turned);
  return std::dynamic_pointer_cast<PicMidrange>(seated);
}

struct RoundTrip {
  const char* part;  // the model's name
  const char* line;  // the shown name of our line
  int32_t model;
  const char* firmware;
  int32_t dataArea;
  int32_t configRead;  // configuration words the read takes
  bool qfp44 = false;
};

class Pic16fNewRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(Pic16fNewRoundTrip, ErasesWritesVerifiesReadsAndConfigures) {
  const RoundTrip& c = GetParam();
  PicSession session(c.model, c.firmware);
  auto chip = Seat(session, c.part, c.qfp44);
  ASSERT_TRUE(chip);
  ASSERT_TRUE(session.SelectListed(c.line));
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  session.sim.recording = false;
  const PicMidrangePart& part = chip->part();
  const uint32_t words = part.programWords;
  const uint32_t base = part.configAddress - 7;
  ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(2 * words - 1));
  ASSERT_EQ(ChipInfo[dataSize], int32_t(part.dataBytes));
  ASSERT_EQ(ChipInfo[dataStart], c.dataArea);

  // The full erase (the box's default) takes whatever the chip held.
  std::fill(chip->program.begin(), chip->program.end(), 0x0123);
  std::fill(chip->data.begin(), chip->data.end(), 0x5A);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->program, std::vector<uint16_t>(words, 0x3FFF));
  EXPECT_EQ(chip->data, std::vector<uint8_t>(part.dataBytes, 0xFF));
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  chip->program[words - 1] = 0x3FFE;  // the last word is checked too
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * (words - 1)));
  EXPECT_EQ(ErrorValue, 0xFE);
  chip->program[words - 1] = 0x3FFF;

  // Program memory, every word, read back and verified.
  const std::vector<uint16_t> image = WordPattern(words, words + 1);
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->program, image);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + bytes.size(), 0xEE);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer));
  // A stuck bit in the last word: the write's own read-back and verify find
  // it at its byte address.
  const uint32_t stuck = words - 1;
  chip->faults.words.push_back({stuck, 0x0001, uint16_t(~image[stuck] & 1)});
  for (int32_t op : {kOpWrite, kOpVerify}) {
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(ErrorAddress, int32_t(2 * stuck)) << op;
    EXPECT_EQ(ErrorValue, uint8_t(image[stuck] ^ 1)) << op;
  }
  chip->faults.words.clear();

  // Data EEPROM at the module's area, every byte checked; a planted fault.
  if (part.dataBytes != 0) {
    const std::vector<uint8_t> data = TestPattern(part.dataBytes, 31);
    std::copy(data.begin(), data.end(), CodeBuffer + c.dataArea);
    EXPECT_EQ(session.Run(kOpWriteData), 0);
    EXPECT_EQ(chip->data, data);
    std::fill(CodeBuffer + c.dataArea, CodeBuffer + c.dataArea + data.size(), 0);
    EXPECT_EQ(session.Run(kOpReadData), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer + c.dataArea));
    const uint32_t bad = part.dataBytes - 1;
    chip->faults.data.push_back({bad, 0x80, uint8_t(~data[bad] & 0x80)});
    EXPECT_EQ(session.Run(kOpWriteData), 1);
    EXPECT_EQ(ErrorAddress, int32_t(c.dataArea + bad));
    EXPECT_EQ(ErrorValue, data[bad] ^ 0x80);
    chip->faults.data.clear();
  }

  // User ID 0x1234 as 01 12 23 34; configuration words with protection off.
  Options[64] = 0x1234;
  Options[0] = 0x3FF4;
  Options[1] = 0x3EFF;
  Options[2] = 0x3FFF;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(std::vector<uint16_t>(chip->ids.begin(), chip->ids.end()), (std::vector<uint16_t>{0x01, 0x12, 0x23, 0x34}));
  EXPECT_EQ(chip->Word(base + 7) & 0x000B, 0) << "bits cleared by the write";
  EXPECT_TRUE(chip->CalibrationKept());
  std::fill(Options, Options + 4, 0);
  Options[64] = Options[65] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[64], 0x1234);
  for (int32_t k = 0; k < c.configRead; ++k) EXPECT_EQ(Options[k], chip->Word(base + 7 + uint32_t(k))) << k;
  EXPECT_EQ(Options[65] & 0x3FE0, part.deviceId);
  EXPECT_EQ(chip->program[0], image[0]) << "the configuration write left program memory alone";

  // A code erase takes the configuration with the program memory.
  Options[128] = Options[129] = 0;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->program, std::vector<uint16_t>(words, 0x3FFF));
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Pic16fNewRoundTrip,
    testing::Values(RoundTrip{"PIC16F887", "PIC16F887", 3000, "4.00", 0x1E000, 4},
                    RoundTrip{"PIC16F917", "PIC16F917", 3100, "6.00", 0x1E000, 4},
                    RoundTrip{"PIC16F726", "PIC16F726", 3000, "6.00", 0x1E000, 4},
                    RoundTrip{"PIC16F1937", "PIC16F1937", 3100, "4.00", 0x1E000, 4},
                    RoundTrip{"PIC16F884", "PIC16F884*Q44", 3000, "6.00", 0x1E000, 4, true},
                    RoundTrip{"PIC16F1827", "PIC16F1827", 3000, "6.00", 0x1E000, 2},
                    RoundTrip{"PIC16F1829", "PIC16F1829", 3100, "4.00", 0x1E000, 2},
                    RoundTrip{"PIC12F1840", "PIC12F1840(4200h)", 3000, "4.00", 0x4200, 2},
                    RoundTrip{"PIC12F1822", "PIC12F1822(4200h)", 3100, "6.00", 0x4200, 2}),
    [](const testing::TestParamInfo<RoundTrip>& info) {
      std::string name = std::string(info.param.line) + "_" + std::to_string(info.param.model) + "_fw" +
                         std::string(1, info.param.firmware[0]);
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The configuration read keeps the device ID without its revision (0x104F:
// 0x1040) and logs the four words.
TEST(Pic16fNew, TheConfigurationReadLogsFourWords) {
  PicSession session;
  auto chip = Seat(session, "PIC16F887");
  ASSERT_TRUE(chip);
  ASSERT_TRUE(session.SelectListed("PIC16F887"));
  chip->SetWord(0x2006, 0x104F);
  chip->config = 0x2FF4;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[65], 0x1040);
  char text[48];
  std::snprintf(text, sizeof text, "Config=%04X,%04X,%04X,%04X", unsigned(chip->Word(0x2007)),
                unsigned(chip->Word(0x2008)), unsigned(chip->Word(0x2009)), unsigned(chip->Word(0x200A)));
  EXPECT_EQ(session.ui.LastLog(), text);
  EXPECT_EQ(Options[0], chip->Word(0x2007));
  EXPECT_EQ(Options[3], chip->Word(0x200A));
}

// PIC16F_NEW2 checks and verifies whole blocks: with fla=1000 the words 1001
// to 1023 must read blank, and verify compares them with the buffer.
TEST(Pic16fNew, New2CoversTheWholeLastBlock) {
  PicSession session;
  auto chip = Seat(session, "PIC12F1822");
  ASSERT_TRUE(chip);
  ASSERT_TRUE(session.Select("PIC12F1822", "PIC16F_NEW2 1 fla=1000 ee=256 dly=5 pkg=8 cfg=3 cfs=2"));
  session.sim.recording = false;
  chip->program[1020] = 0x0000;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, 2 * 1020);
  chip->program[1020] = 0x3FFF;
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  const std::vector<uint8_t> bytes = ImageOf(WordPattern(1001, 3));
  std::fill(CodeBuffer, CodeBuffer + 2048, 0xFF);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->program[1001], 0x3FFF) << "the write stops at the last word";
  EXPECT_EQ(session.Run(kOpVerify), 0);
  chip->program[1010] = 0x1555;
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 2 * 1010);
  EXPECT_EQ(ErrorValue, 0x55);
}

// Every line we ship for the two modules selects on both placements, with the
// model's sizes and ID, and a delay that covers its longest word cycle.
TEST(Pic16fNew, EveryShippedLineSelects) {
  const auto lines = ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + "device3000.lst");
  ASSERT_TRUE(lines);
  size_t found = 0;
  for (const std::string& line : *lines) {
    const auto device = ParseListedDevice(line);
    if (!device) continue;
    const bool ours = device->tail.rfind("PIC16F_NEW", 0) == 0 ||
                      (device->tail.rfind("PIC12F6XX ", 0) == 0 && device->tail.find("cfg=3") != std::string::npos);
    if (!ours) continue;
    ++found;
    std::string part = device->name.substr(0, device->name.find_first_of("(*"));
    auto seated = MakeSimChipByName(part);
    auto chip = std::dynamic_pointer_cast<PicMidrange>(seated);
    ASSERT_TRUE(chip) << part;
    for (int32_t model : {3000, 3100}) {
      SCOPED_TRACE(device->name + " " + std::to_string(model));
      PicSession session(model, "6.00");
      ASSERT_TRUE(session.Select(device->name, device->tail));
      EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
      EXPECT_TRUE(ConfigurationLoaded());
      EXPECT_EQ(ChipInfo[lastCodeAddress], int32_t(2 * chip->part().programWords - 1));
      EXPECT_EQ(ChipInfo[dataSize], int32_t(chip->part().dataBytes));
      EXPECT_EQ(ExpectedId[0] << 8 | ExpectedId[1], chip->part().deviceId);
      const uint64_t longest = std::max(chip->part().programNs, chip->part().configProgramNs);
      EXPECT_GE(uint64_t(DeviceParam("dly=")) * 1'000'000, longest);
    }
  }
  EXPECT_EQ(found, 20u + 9u + 9u + 9u);
}

// Through the shell: the Go list erases, checks, writes, verifies, writes the
// data EEPROM and the configuration; the read takes all three back.
TEST(Pic16fNew, TheShellsGoListAndReadRunOnTheChip) {
  PicSession session;
  auto chip = Seat(session, "PIC16F887");
  ASSERT_TRUE(chip);
  ASSERT_TRUE(session.SelectListed("PIC16F887"));
  const std::vector<uint16_t> image = WordPattern(8192, 12);
  const std::vector<uint8_t> bytes = ImageOf(image);
  const std::vector<uint8_t> data = TestPattern(256, 13);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  std::copy(data.begin(), data.end(), CodeBuffer + 0x1E000);
  Options[64] = 0xBEEF;
  session.sim.recording = false;
  ButtonGoClick();
  EXPECT_EQ(ErrorFlag, 0) << session.ui.LastLog();
  EXPECT_EQ(chip->program, image);
  EXPECT_EQ(chip->data, data);
  EXPECT_EQ(UserIdOf(chip->ids.data()), 0xBEEFu);
  EXPECT_TRUE(chip->CalibrationKept());

  std::fill(CodeBuffer, CodeBuffer + 0x1E100, 0);
  Options[64] = 0;
  ToolReadExecute();
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer + 0x1E000));
  EXPECT_EQ(Options[64], 0xBEEF);
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
}

}  // namespace
