// STC12C56XXISP, STC12C52XXISP, STC10ISP, STC11F32ISP and STC11F02ISP against
// the simulator's STC loader model: the one-pass write in each package and on
// the cable, the option bytes there and back, the frames each loader is sent,
// and what each does with a loader that answers late, wrongly or not at all.
// The round trips run on the documented frames, speed change, erase count and
// answers of each family; the answers' contents and the times are our reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/loaders/stc_session.h"
#include "modules/memory/memory_session.h"
#include "sim/chips/stc_loader.h"

namespace {

using namespace stc_test;

void Load(const Bytes& data) {
  std::memset(CodeBuffer, 0xFF, 0x10000);
  std::copy(data.begin(), data.end(), CodeBuffer);
}

// A pattern with runs of blank blocks: every third 128-byte block left erased.
Bytes PatternWithBlankBlocks(size_t size, uint32_t seed) {
  Bytes data = TestPattern(size, seed);
  for (size_t a = 0; a < size; a += 3 * 128) std::fill_n(data.begin() + long(a), 128, 0xFF);
  return data;
}

size_t NonBlankBlocks(const Bytes& data) {
  size_t n = 0;
  for (size_t a = 0; a < data.size(); a += 128)
    n += !std::all_of(data.begin() + long(a), data.begin() + long(a + 128), [](uint8_t b) { return b == 0xFF; });
  return n;
}

void SetOptions(int32_t o0, int32_t o1, int32_t o2, int32_t o3, int32_t watchdog, int32_t delay) {
  Options[0] = o0;
  Options[1] = o1;
  Options[2] = o2;
  Options[3] = o3;
  Options[128] = watchdog;
  Options[129] = delay;
}

// --- Round trips -------------------------------------------------------------

struct Trip {
  const char* what;
  const char* part;
  int pins;        // the package the chip sits in
  const char* tail;
  int32_t model;
  bool cable;
  std::optional<uint16_t> clockCount;
  bool delayBox;   // option box 2 goes into option byte 0
};

const Trip kTrips[] = {
    {"STC12C5630AD_DIP20", "STC12C5630AD", 20, "STC12C56XXISP 1 len=30720 pkg=20 vcc=5000", 3000, false, {}, false},
    {"STC12LE5608AD_LQFP48", "STC12LE5608AD", 40, "STC12C56XXISP 1 len=8192 pkg=48 vcc=3300", 3000, false, 620,
     false},
    {"STC12C5616AD_DIP40", "STC12C5616AD", 40, "STC12C56XXISP 1 len=16384 pkg=40 vcc=5000", 2009, false, {}, false},
    {"STC12C5604AD_cable", "STC12C5604AD", 20, "STC12C56XXISP 1 len=4096", 81, true, {}, false},
    {"STC12C5212AD_DIP20", "STC12C5212AD", 20, "STC12C52XXISP 1 len=12288 pkg=20 vcc=5000", 3000, false, {}, false},
    {"STC12C5204AD_DIP16", "STC12C5204AD", 16, "STC12C52XXISP 1 len=4096 pkg=16 vcc=5000", 3000, false, 900, false},
    {"STC12LE5206AD_DIP18", "STC12LE5206AD", 18, "STC12C52XXISP 1 len=6144 pkg=18 vcc=3300", 3000, false, {}, false},
    {"STC12C5208AD_cable", "STC12C5208AD", 20, "STC12C52XXISP 1 len=8192", 82, true, {}, false},
    {"STC10F12XE_DIP40", "STC10F12XE", 40, "STC10ISP 1 len=12288 pkg=40 vcc=5000", 3000, false, {}, false},
    {"STC10L08XE_LQFP48", "STC10L08XE", 40, "STC10ISP 1 len=8192 pkg=48 vcc=3300", 3000, false, 1210, false},
    {"STC10F04XE_cable", "STC10F04XE", 40, "STC10ISP 1 len=4096", 81, true, {}, false},
    {"STC11F60XE_DIP40", "STC11F60XE", 40, "STC11F32ISP 1 len=61440 pkg=40 vcc=5000", 3000, false, {}, true},
    {"STC11F32XE_LQFP48", "STC11F32XE", 40, "STC11F32ISP 1 len=32768 pkg=48 vcc=5000", 3000, false, {}, true},
    {"STC11L16XE_DIP20", "STC11L16XE", 20, "STC11F32ISP 1 len=16384 pkg=20 vcc=3300", 3000, false, {}, true},
    {"STC11F20XE_DIP16", "STC11F20XE", 16, "STC11F32ISP 1 len=20480 pkg=16 vcc=5000", 3000, false, 700, true},
    {"STC11F16XE_cable", "STC11F16XE", 40, "STC11F32ISP 1 len=16384", 82, true, {}, true},
    {"STC11F05E_DIP20", "STC11F05E", 20, "STC11F02ISP 1 len=5120 pkg=20 vcc=5000", 3000, false, {}, true},
    {"STC11F02E_DIP18", "STC11F02E", 18, "STC11F02ISP 1 len=2048 pkg=18 vcc=5000", 3000, false, {}, true},
    {"STC11L03E_DIP16", "STC11L03E", 16, "STC11F02ISP 1 len=3072 pkg=16 vcc=3300", 3000, false, {}, true},
    {"STC11F04E_DIP40", "STC11F04E", 40, "STC11F02ISP 1 len=4096 pkg=40 vcc=5000", 2009, false, {}, true},
    {"STC11F01E_cable", "STC11F01E", 20, "STC11F02ISP 1 len=1024", 81, true, {}, true},
};

class StcVariantTrip : public testing::TestWithParam<Trip> {};

// One pass: erased, the blocks with data written and no others sent, the option
// bytes set; op 29 reads them back (the start-up delay too where the loader
// keeps it in option byte 0) and op 28 the loader's information.
TEST_P(StcVariantTrip, OnePassWritesTheBufferAndTheOptionsReadBack) {
  const Trip& t = GetParam();
  LoaderSession session(t.model);
  auto chip = session.Insert(t.part, t.pins, t.cable);
  chip->clockCount = t.clockCount;
  ASSERT_TRUE(session.Select(t.part, t.tail));
  ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  const size_t size = chip->Flash().size();
  ASSERT_EQ(size_t(ChipInfo[lastCodeAddress]) + 1, size);
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);  // erase must clear the old contents
  const Bytes data = PatternWithBlankBlocks(size, 0x5EED + uint32_t(size));
  Load(data);
  SetOptions(0xFF, 0x7F, 0xF7, 0xFD, 3, 2);
  session.sim.ClearRecord();

  ASSERT_EQ(session.Run(40), 0) << session.LastLog();
  EXPECT_EQ(chip->Flash(), data);
  EXPECT_EQ(session.Frames(0x00).size(), NonBlankBlocks(data));
  const uint8_t byte0 = t.delayBox ? 0xEF : 0xFF;
  EXPECT_EQ(chip->options, (std::array<uint8_t, 4>{byte0, 0x7F, 0xF3, 0xFD}));
  EXPECT_TRUE(session.Logged("Конф-ция и защита  OK*写配置和加密保护OK")) << session.LastLog();
  EXPECT_TRUE(session.PowerIsOff());

  SetOptions(0, 0, 0, 0, 0, 0);
  ASSERT_EQ(session.Run(29), 0) << session.LastLog();
  EXPECT_EQ(Options[0], byte0);
  EXPECT_EQ(Options[1], 0x7F);
  EXPECT_EQ(Options[2], 0xF3);
  EXPECT_EQ(Options[3], 0xFD);
  EXPECT_EQ(Options[128], 3);
  EXPECT_EQ(Options[129], t.delayBox ? 2 : 0);

  ASSERT_EQ(session.Run(28), 0);
  EXPECT_TRUE(session.LastLog().starts_with("Прошивка=")) << session.LastLog();
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Placements, StcVariantTrip, testing::ValuesIn(kTrips),
                         [](const testing::TestParamInfo<Trip>& info) { return std::string(info.param.what); });

// Every shipped line of these loaders selects, and its len= is the flash of
// the part the model holds under that name.
TEST(StcVariantLines, ShippedLinesSelectAndHoldThePartsFlash) {
  const std::vector<std::string> keys{"STC12C56XXISP", "STC12C52XXISP", "STC10ISP", "STC11F32ISP", "STC11F02ISP"};
  size_t lines = 0;
  for (const char* list : {"device3000.lst", "device81.lst"}) {
    const auto file = ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + list);
    ASSERT_TRUE(file.has_value()) << list;
    for (const std::string& line : *file) {
      const auto device = ParseListedDevice(line);
      if (!device) continue;
      const std::string key = device->tail.substr(0, device->tail.find(' '));
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
      SCOPED_TRACE(line);
      ++lines;
      const StcLoaderPart* part = FindStcLoaderPart(device->name);
      ASSERT_NE(part, nullptr);
      LoaderSession session(list == std::string("device81.lst") ? 81 : 3000);
      ASSERT_TRUE(session.Select(device->name, device->tail));
      EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
      EXPECT_EQ(uint32_t(ChipInfo[lastCodeAddress]) + 1, part->flashBytes);
    }
  }
  EXPECT_EQ(lines, 148u);
}

// --- Frames ------------------------------------------------------------------

// Each loader's erase frame (its own head for the one pass and for erase, the
// count of 256-byte blocks covering len= in its ninth byte, the countdown
// 0x7F..0x0E, the checksum, 0x16) and what ends the writing.
TEST(StcVariantFrames, EraseFramesAndTheirChecksums) {
  const struct {
    const char* key;
    const char* part;
    int pins;
    const char* tail;
    const char* autoHead;
    uint16_t autoSum;
    const char* eraseHead;
    uint16_t eraseSum;
    const char* written;
  } cases[] = {
      {"STC12C56XXISP", "STC12C5608AD", 20, "STC12C56XXISP 1 len=8192 pkg=20 vcc=5000",
       "46b96a008c84ff00200000f000000000000000000000000080", 0x236E,
       "46b96a008c84ff00200000f000000000000000000000000080", 0x236E, "Запись ОК!*完成"},
      {"STC12C52XXISP", "STC12C5208AD", 20, "STC12C52XXISP 1 len=8192 pkg=20 vcc=5000",
       "46b96a008c84ff00200000f000000000000000000000000080", 0x236E,
       "46b96a008c84ff00200000f000000000000000000000000080", 0x236E, "Запись OK!*完成"},
      {"STC10ISP", "STC10F08XE", 40, "STC10ISP 1 len=8192 pkg=40 vcc=5000",
       "46b96a008c84ff002000003000000000000000000000000080", 0x22AE,
       "46b96a008c84ff002000002000000000000000000000000080", 0x229E, "Записано!*写完成"},
      {"STC11F32ISP", "STC11F32XE", 40, "STC11F32ISP 1 len=32768 pkg=40 vcc=5000",
       "46b96a008c84ff00800000f000000000000000000000000080", 0x23CE,
       "46b96a008c84ff008000008000000000000000000000000080", 0x235E, "Запись ОК*写完成"},
      {"STC11F02ISP", "STC11F02E", 20, "STC11F02ISP 1 len=2048 pkg=20 vcc=5000",
       "46b96a008c84ff000800008000000000000000000000000080", 0x22E6,
       "46b96a008c84ff000800008000000000000000000000000080", 0x22E6, "Запись ОК!*完成"},
  };
  const auto expected = [](const char* head, uint16_t sum) {
    Bytes frame;
    for (size_t i = 0; head[i] != 0; i += 2)
      frame.push_back(uint8_t(std::stoul(std::string(head + i, 2), nullptr, 16)));
    for (int b = 0x7F; b >= 0x0E; --b) frame.push_back(uint8_t(b));
    frame.insert(frame.end(), {uint8_t(sum >> 8), uint8_t(sum), 0x16});
    return frame;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    LoaderSession session;
    session.Insert(c.part, c.pins);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    Load({});
    session.sim.ClearRecord();
    ASSERT_EQ(session.Run(40), 0) << session.LastLog();
    ASSERT_EQ(session.Frames(0x84).size(), 1u);
    EXPECT_EQ(session.Frames(0x84)[0], expected(c.autoHead, c.autoSum));
    EXPECT_TRUE(session.Logged(c.written));
    session.sim.ClearRecord();
    ASSERT_EQ(session.Run(21), 0) << session.LastLog();
    ASSERT_EQ(session.Frames(0x84).size(), 1u);
    EXPECT_EQ(session.Frames(0x84)[0], expected(c.eraseHead, c.eraseSum));
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// The 41-byte option frame of the STC12C56 and STC12C52 loaders, and the STC11
// loaders' 29-byte one with the start-up delay in bits 4 and 5 of byte 0.
TEST(StcVariantFrames, OptionFramesCarryTheirBytesAndChecksums) {
  LoaderSession session;
  session.Insert("STC12C5608AD", 20);
  ASSERT_TRUE(session.Select("STC12C5608AD", "STC12C56XXISP 1 len=8192 pkg=20 vcc=5000"));
  Load({});
  SetOptions(0xBF, 0x7F, 0xF7, 0xFD, 7, 0);
  session.sim.ClearRecord();
  ASSERT_EQ(session.Run(40), 0) << session.LastLog();
  // MSR0..2 at 0..2 and 11, 12, 17, MSR3 at 4 and 9, the clock field twice.
  Bytes longFrame{0x46, 0xB9, 0x6A, 0x00, 0x27, 0x8D, 0xBF, 0x7F, 0xF7, 0xFF, 0xFD, 0x00, 0x5B, 0x82, 0x90,
                  0xFD, 0xFF, 0xBF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xF7};
  longFrame.insert(longFrame.end(), 7, 0xFF);
  longFrame.insert(longFrame.end(), {0x00, 0x5B, 0x82, 0x90, 0xFF, 0xFF, 0xFF});
  uint16_t longSum = 0;
  for (size_t i = 2; i < longFrame.size(); ++i) longSum = uint16_t(longSum + longFrame[i]);
  longFrame.insert(longFrame.end(), {uint8_t(longSum >> 8), uint8_t(longSum), 0x16});
  ASSERT_EQ(session.Frames(0x8D).size(), 1u);
  EXPECT_EQ(session.Frames(0x8D)[0], longFrame);

  LoaderSession stc11;
  stc11.Insert("STC11F32XE");
  ASSERT_TRUE(stc11.Select("STC11F32XE", "STC11F32ISP 1 len=32768 pkg=40 vcc=5000"));
  EXPECT_EQ(Options[129], 3);  // the box starts at "32768 clock"
  Load({});
  SetOptions(0xFF, 0xFF, 0xFF, 0xFF, 7, 2);  // "16384 clock"
  stc11.sim.ClearRecord();
  ASSERT_EQ(stc11.Run(40), 0) << stc11.LastLog();
  ASSERT_EQ(stc11.Frames(0x8D).size(), 1u);
  const Bytes frame = stc11.Frames(0x8D)[0];
  ASSERT_EQ(frame.size(), 29u);
  EXPECT_EQ(frame[6], 0xEF);
  EXPECT_EQ(frame[9], frame[14]);  // MSR3 at 3 and 8
  uint16_t sum = 0;
  for (size_t i = 2; i < 26; ++i) sum = uint16_t(sum + frame[i]);
  EXPECT_EQ(frame[26] << 8 | frame[27], sum);
}

// The STC12C56 loader gets a short programmer wait after each block frame and
// a long one after its answer; the STC12C52 loader only the long one; the
// others neither. Empty blocks send nothing.
TEST(StcVariantFrames, BlockWaitsFollowEachWrittenBlock) {
  const struct {
    const char* part;
    int pins;
    const char* tail;
    size_t shortWaits;
    size_t longWaits;
  } cases[] = {
      {"STC12C5608AD", 20, "STC12C56XXISP 1 len=8192 pkg=20 vcc=5000", 2, 2},
      {"STC12C5208AD", 20, "STC12C52XXISP 1 len=8192 pkg=20 vcc=5000", 0, 2},
      {"STC10F08XE", 40, "STC10ISP 1 len=8192 pkg=40 vcc=5000", 0, 0},
  };
  // The block's end byte, then the short wait, in the same write; the long wait
  // opens the next write: the next block's, or one of its own that the
  // end-of-writing frame flushes.
  const auto waits = [](const std::vector<Bytes>& writes) {
    const Bytes end{0x68, 0x16, 0x1A};
    const Bytes nextBlock{0x1B, 0x68, 0x46, 0x68, 0xB9};
    std::pair<size_t, size_t> n{0, 0};
    for (const Bytes& w : writes) {
      n.first += std::search(w.begin(), w.end(), end.begin(), end.end()) != w.end();
      n.second += w == Bytes{0x1B} || std::search(w.begin(), w.end(), nextBlock.begin(), nextBlock.end()) == w.begin();
    }
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    LoaderSession session;
    session.Insert(c.part, c.pins);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    Load({});
    session.sim.ClearRecord();
    ASSERT_EQ(session.Run(40), 0) << session.LastLog();
    const auto blank = waits(session.sim.writes);
    CodeBuffer[0x0100] = 0x00;
    CodeBuffer[0x1F7F] = 0x00;
    session.sim.ClearRecord();
    ASSERT_EQ(session.Run(40), 0) << session.LastLog();
    EXPECT_EQ(session.Frames(0x00).size(), 2u);
    const auto written = waits(session.sim.writes);
    EXPECT_EQ(written.first - blank.first, c.shortWaits);
    EXPECT_EQ(written.second - blank.second, c.longWaits);
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// --- Failures ----------------------------------------------------------------

// Each loader's own text for a chip that never answers; everything off.
TEST(StcVariantFailures, ASilentLoaderIsReportedInEachModulesWords) {
  const struct {
    const char* part;
    int pins;
    const char* tail;
    const char* text;
  } cases[] = {
      {"STC12C5608AD", 20, "STC12C56XXISP 1 len=8192 pkg=20 vcc=5000", "Устр-во отсутствует!*未发现芯片!"},
      {"STC12C5208AD", 20, "STC12C52XXISP 1 len=8192 pkg=20 vcc=5000", "Не найдено устр-во!*未发现芯片!"},
      {"STC10F08XE", 40, "STC10ISP 1 len=8192 pkg=40 vcc=5000", "Устр-во не найдено!*未发现芯片!"},
      {"STC11F32XE", 40, "STC11F32ISP 1 len=32768 pkg=40 vcc=5000", "Не найдена ИМС!*没有发现芯片!"},
      {"STC11F02E", 20, "STC11F02ISP 1 len=2048 pkg=20 vcc=5000", "Устр-во не найдено!*未发现芯片!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    LoaderSession session;
    auto chip = session.Insert(c.part, c.pins);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    chip->silentLoader = true;
    for (int32_t op : {21, 29, 40}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_TRUE(session.Logged(c.text)) << op << " " << session.LastLog();
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// A status frame that is not the loader's ends the STC10 connection at once
// with its text: a failure for every operation, read-outs included, chip off.
TEST(StcVariantFailures, Stc10GivesUpOnAForeignSyncAnswer) {
  LoaderSession session;
  auto chip = session.Insert("STC10F08XE");
  ASSERT_TRUE(session.Select("STC10F08XE", "STC10ISP 1 len=8192 pkg=40 vcc=5000"));
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
  chip->statusLead = 0x00;
  Load(TestPattern(8192, 5));
  for (int32_t op : {21, 40, 29, 28}) {
    session.ui.log.clear();
    Options[0] = 0x55;
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_TRUE(session.Logged("Ошибка чтения данных!*数据错误!")) << op << " " << session.LastLog();
    EXPECT_FALSE(session.Logged("Устр-во не найдено!*未发现芯片!")) << op;
    EXPECT_EQ(Options[0], 0x55) << op;
    EXPECT_TRUE(session.PowerIsOff()) << op;
  }
  EXPECT_EQ(chip->Flash(), Bytes(8192, 0x00));
  // The other loaders try again: a later answer is taken.
  LoaderSession other;
  auto stc11 = other.Insert("STC11F32XE");
  ASSERT_TRUE(other.Select("STC11F32XE", "STC11F32ISP 1 len=32768 pkg=40 vcc=5000"));
  stc11->statusLead = 0x00;
  EXPECT_EQ(other.Run(29), 1);
  EXPECT_TRUE(other.Logged("Не найдена ИМС!*没有发现芯片!"));
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// The erase answer may take 50 receive calls in the STC10's one pass and 30 in
// the STC11's: one that comes on the 45th passes the first and fails the second.
TEST(StcVariantFailures, ALateEraseAnswerPassesOnlyWhereTheCallsReach) {
  const struct {
    const char* part;
    const char* tail;
    int32_t result;
  } cases[] = {
      {"STC10F08XE", "STC10ISP 1 len=8192 pkg=40 vcc=5000", 0},
      {"STC11F16XE", "STC11F32ISP 1 len=16384 pkg=40 vcc=5000", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    LoaderSession session;
    auto chip = session.Insert(c.part);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
    chip->eraseLateCalls = 44;
    const Bytes data = PatternWithBlankBlocks(chip->Flash().size(), 9);
    Load(data);
    EXPECT_EQ(session.Run(40), c.result) << session.LastLog();
    EXPECT_EQ(session.Logged("Ошибка очистки!*擦除失败！"), c.result == 1);
    if (c.result == 0) {
      EXPECT_EQ(chip->Flash(), data);
    }
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// What ends the speed change before anything is erased or written: a clock
// count of 0 (no speed to divide down to), a loader that moves to another bit
// time (its speed answers come where the writer does not listen).
TEST(StcVariantFailures, SpeedChangeFailuresLeaveTheChipOff) {
  const struct {
    const char* what;
    const char* part;
    int pins;
    const char* tail;
    void (*plant)(StcLoader&);
    const char* text;
  } cases[] = {
      {"STC12C52 clock count 0", "STC12C5208AD", 20, "STC12C52XXISP 1 len=8192 pkg=20 vcc=5000",
       [](StcLoader& c) { c.clockCount = 0; }, "Ошибка скорости связи!"},
      {"STC10 clock count 0", "STC10F08XE", 40, "STC10ISP 1 len=8192 pkg=40 vcc=5000",
       [](StcLoader& c) { c.clockCount = 0; }, "Ошибка скорости связи!"},
      {"STC11F0x other bit time", "STC11F04E", 20, "STC11F02ISP 1 len=4096 pkg=20 vcc=5000",
       [](StcLoader& c) { c.newBitTime = 297045 / 483 * 2; }, "Ошибка типа MPU!*错误的型号"},
      {"STC12C56 other bit time", "STC12C5608AD", 20, "STC12C56XXISP 1 len=8192 pkg=20 vcc=5000",
       [](StcLoader& c) { c.newBitTime = 297045 / 483 * 2; }, "Ошибка типа MPU!*错误的型号"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoaderSession session;
    auto chip = session.Insert(c.part, c.pins);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
    c.plant(*chip);
    Load(TestPattern(chip->Flash().size(), 3));
    SetOptions(0, 0, 0, 0, 0, 0);
    for (int32_t op : {40, 21}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_TRUE(session.Logged(c.text)) << op << " " << session.LastLog();
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
    EXPECT_EQ(chip->Flash(), Bytes(chip->Flash().size(), 0x00));
    EXPECT_EQ(chip->options, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// A block the loader does not take: its address reported, the option bytes not
// sent; a weak supply in the 16-pin position ends with everything off.
TEST(StcVariantFailures, ABlockNotTakenAndAWeakSupplyStopTheWrite) {
  LoaderSession session;
  auto chip = session.Insert("STC12C5608AD", 20);
  ASSERT_TRUE(session.Select("STC12C5608AD", "STC12C56XXISP 1 len=8192 pkg=20 vcc=5000"));
  Load(TestPattern(8192, 11));
  CodeBuffer[0x0A80] = 0x00;  // the block is not blank
  chip->shortAnswerAt = 0x0A80;
  SetOptions(0, 0, 0, 0, 0, 0);
  EXPECT_EQ(session.Run(40), 1);
  EXPECT_EQ(ErrorAddress, 0x0A80);
  EXPECT_TRUE(session.Logged("Ошибка записи!*出错！"));
  EXPECT_TRUE(std::equal(CodeBuffer, CodeBuffer + 0x0A80, chip->Flash().begin()));
  EXPECT_EQ(chip->options, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();

  LoaderSession weak;
  auto small = weak.Insert("STC11F20XE", 16);
  ASSERT_TRUE(weak.Select("STC11F20XE", "STC11F32ISP 1 len=20480 pkg=16 vcc=5000"));
  weak.sim.weakSupply = true;
  for (int32_t op : {21, 28, 29, 40}) {
    weak.ui.log.clear();
    EXPECT_EQ(weak.Run(op), 1) << op;
    EXPECT_TRUE(weak.Logged("Питание слабое!")) << op;
    EXPECT_TRUE(weak.PowerIsOff()) << op;
  }
  EXPECT_EQ(small->options, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
}

// Packages a module does not place and firmware without the bridge are refused
// at selection with nothing sent, and every operation then fails with that.
TEST(StcVariantFailures, RefusedSelectionsSendNothing) {
  const struct {
    const char* firmware;
    const char* tail;
    const char* refusal;
  } cases[] = {
      {"6.00", "STC10ISP 1 len=8192 pkg=20 vcc=5000", "Корпус не поддерживается!"},
      {"6.00", "STC12C52XXISP 1 len=8192 pkg=48 vcc=5000", "Корпус не поддерживается!"},
      {"6.00", "STC11F02ISP 1 len=2048 pkg=48 vcc=5000", "Корпус не поддерживается!"},
      {"6.00", "STC12C56XXISP 1 len=8192 pkg=16 vcc=5000", "Корпус не поддерживается!"},
      {"6.00", "STC11F32ISP 1 len=8192 pkg=18 vcc=5000", "Корпус не поддерживается!"},
      {"5.00", "STC11F32ISP 1 len=8192 pkg=40 vcc=5000", "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    LoaderSession session(3000, c.firmware);
    session.Insert("STC11F32XE");
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{c.refusal});
    const size_t afterSelection = session.sim.writes.size();
    for (int32_t op : {21, 28, 29, 40}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.refusal}) << op;
    }
    EXPECT_EQ(session.sim.writes.size(), afterSelection);
  }
}

// --- Selection ---------------------------------------------------------------

// The 16- and 18-pin rows' ground and contact pins, and the option boxes and
// grid rows each module offers.
TEST(StcVariantDescribe, WiringBoxesAndGridRows) {
  const struct {
    const char* tail;
    int32_t gnd;
    std::initializer_list<int> pins;
  } wiring[] = {
      {"STC12C52XXISP 1 len=4096 pkg=16 vcc=5000", 18, {11, 12, 13, 15, 18, 24, 25, 30}},
      {"STC11F02ISP 1 len=2048 pkg=18 vcc=5000", 19, {11, 12, 13, 15, 19, 23, 24, 30}},
      {"STC10ISP 1 len=8192 pkg=48 vcc=5000", 20, {}},
  };
  for (const auto& c : wiring) {
    SCOPED_TRACE(c.tail);
    LoaderSession session;
    ASSERT_TRUE(session.Select("X", c.tail));
    uint64_t mask = 0;
    for (int p : c.pins) mask |= uint64_t{1} << (p - 1);
    EXPECT_EQ(ChipInfo[gndPin], c.gnd);
    EXPECT_EQ(UnpackPinMask(ChipInfo), mask);
  }

  const struct {
    const char* tail;
    size_t boxes;
    size_t rows;
    const char* firstRow;
  } lists[] = {
      {"STC12C56XXISP 1 len=8192 pkg=20", 1, 6, "Low RST(低压复位)"},
      {"STC12C52XXISP 1 len=8192 pkg=20", 1, 7, "RESET2"},
      {"STC10ISP 1 len=8192 pkg=40", 1, 9, "P4.7/Reset"},
      {"STC11F32ISP 1 len=8192 pkg=40", 2, 9, "P4.7/Reset"},
      {"STC11F02ISP 1 len=2048 pkg=20", 2, 9, "P3.6/Reset"},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.tail);
    LoaderSession session;
    ASSERT_TRUE(session.Select("X", c.tail));
    ASSERT_EQ(session.described.boxes.size(), c.boxes);
    EXPECT_EQ(session.described.boxes[0].defaultItem, 7);
    EXPECT_EQ(session.described.boxes[0].items.size(), 8u);
    if (c.boxes == 2) {
      EXPECT_EQ(session.described.boxes[1].defaultItem, 3);
      EXPECT_EQ(session.described.boxes[1].items,
                (std::vector<std::string>{"4096 clock", "8192 clock", "16384 clock", "32768 clock"}));
    }
    ASSERT_EQ(session.described.go.size(), 1u);
    EXPECT_EQ(session.described.go[0].op, 40);
    EXPECT_EQ(session.described.disTool, "22,23,24,25,26,27,30,31,");
    ASSERT_EQ(session.described.rows.size(), c.rows);
    EXPECT_EQ(session.described.rows[0].name, c.firstRow);
  }
}

}  // namespace
