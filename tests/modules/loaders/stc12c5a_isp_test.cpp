// STC12C5AISP against the simulator's STC loader model: the one-pass write in
// the socket, on the LQFP48 adapter and on the cable, the option bytes there and
// back, the loader's answers that fail an operation (silent, late, refused,
// short), supplies and the selections that are refused.
// The round trips run on the documented frames, speed change, erase count and
// answers; the answers' contents and the times are our reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/loaders/stc_isp.h"
#include "modules/loaders/stc_session.h"
#include "modules/memory/memory_session.h"
#include "shell/operations.h"
#include "sim/chips/stc_loader.h"

namespace {

using namespace stc_test;

// The STC12C5A's session: model 2009 by default, the chip in its own package.
class StcSession : public LoaderSession {
 public:
  explicit StcSession(int32_t model = 2009, const std::string& firmware = "6.00") : LoaderSession(model, firmware) {}

  // A fresh loader chip where the line puts it: the socket (DIP40 or the
  // adapter on its positions), or the target board on the cable.
  std::shared_ptr<StcLoader> Insert(const std::string& part, bool cable = false) {
    auto chip = std::make_shared<StcLoader>(*FindStcLoaderPart(part));
    if (cable) {
      sim.InsertChip(StcLoaderOnIspCable(chip), 1);
    } else {
      sim.InsertChip(chip, 1);
    }
    return chip;
  }
};

// How many block frames (46 B9 6A 00 8D 00) went out as UART bytes.
size_t BlockFrames(const std::vector<Bytes>& writes) {
  const Bytes head{0x68, 0x46, 0x68, 0xB9, 0x68, 0x6A, 0x68, 0x00, 0x68, 0x8D, 0x68, 0x00};
  size_t n = 0;
  for (const Bytes& w : writes) {
    for (auto it = std::search(w.begin(), w.end(), head.begin(), head.end()); it != w.end();
         it = std::search(it + 1, w.end(), head.begin(), head.end()))
      ++n;
  }
  return n;
}

void Load(const Bytes& data) {
  std::memset(CodeBuffer, 0xFF, 0x10000);
  std::copy(data.begin(), data.end(), CodeBuffer);
}

// A pattern with runs of blank blocks: every third block left erased.
Bytes PatternWithBlankBlocks(size_t size, uint32_t seed) {
  Bytes data = TestPattern(size, seed);
  for (size_t a = 0; a < size; a += 3 * 128) std::fill_n(data.begin() + long(a), 128, 0xFF);
  return data;
}

void SetOptions(uint8_t o0, uint8_t o1, uint8_t o2, uint8_t o3, int32_t watchdog) {
  Options[0] = o0;
  Options[1] = o1;
  Options[2] = o2;
  Options[3] = o3;
  Options[128] = watchdog;
}

// --- Frames --------------------------------------------------------------------

TEST(StcFrames, OptionFrameCarriesTheOptionBytesAndTheirChecksum) {
  int32_t options[144] = {};
  options[0] = 0xBF;
  options[1] = 0x7F;
  options[2] = 0xF7;
  options[3] = 0xFF;
  options[128] = 7;
  const Bytes frame = StcFrame(0x8D, StcShortOptionPayload(options), StcChecksum::k16);
  Bytes expected{0x46, 0xB9, 0x6A, 0x00, 0x1B, 0x8D, 0xBF, 0x7F, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  expected.insert(expected.end(), 7, 0xFF);
  expected.insert(expected.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x3A, 0x16});
  EXPECT_EQ(frame, expected);
  // The watchdog box takes the low three bits of byte 2.
  options[2] = 0x00;
  options[128] = 0x0D;
  EXPECT_EQ(StcOptionBytes(options)[2], 0x05);
  // The one-byte sum of the 8-bit loaders.
  const uint8_t payload[] = {0x01, 0x02};
  EXPECT_EQ(StcFrame(0x80, payload, StcChecksum::k8),
            (Bytes{0x46, 0xB9, 0x6A, 0x00, 0x08, 0x80, 0x01, 0x02, uint8_t(0x6A + 0x08 + 0x80 + 3), 0x16}));
}

// --- Round trips ---------------------------------------------------------------

struct Trip {
  const char* what;
  const char* part;
  const char* tail;
  int32_t model;
  bool cable;
};

const Trip kTrips[] = {
    {"STC12C5A60S2_DIP40", "STC12C5A60S2", "STC12C5AISP 1 len=61440 pkg=40 vcc=5000", 2009, false},
    {"STC12LE5A08AD_LQFP48", "STC12LE5A08AD", "STC12C5AISP 1 len=8192 pkg=48 vcc=3300", 3000, false},
    {"STC12C5A16S2_cable", "STC12C5A16S2", "STC12C5AISP 1 len=16384", 81, true},
    {"STC12LE5A32S2_cable", "STC12LE5A32S2", "STC12C5AISP 1 len=32768 vcc=3300", 82, true},
};

class Stc12c5aTrip : public testing::TestWithParam<Trip> {};

// One pass: erased, the blocks with data written and no others sent, the option
// bytes set; then read back by operation 29 and its information by 28.
TEST_P(Stc12c5aTrip, OnePassWritesTheBufferAndTheOptionsReadBack) {
  const Trip& t = GetParam();
  StcSession session(t.model);
  auto chip = session.Insert(t.part, t.cable);
  ASSERT_TRUE(session.Select(t.part, t.tail));
  ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  const size_t size = chip->Flash().size();
  ASSERT_EQ(size_t(ChipInfo[lastCodeAddress]) + 1, size);
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);  // erase must clear the old contents
  const Bytes data = PatternWithBlankBlocks(size, 0x5EED + uint32_t(size));
  Load(data);
  SetOptions(0xBF, 0x7F, 0xF7, 0xFD, 3);
  session.sim.ClearRecord();

  ASSERT_EQ(session.Run(40), 0) << session.LastLog();
  // The loader has no read: the result line says the code was not read back.
  ReportResult(ErrorFlag);
  EXPECT_EQ(session.ui.LastLog(), "Сделано. Запись не проверена чтением");
  EXPECT_EQ(chip->Flash(), data);
  size_t written = 0;
  for (size_t a = 0; a < size; a += 128)
    written += !std::all_of(data.begin() + long(a), data.begin() + long(a + 128), [](uint8_t b) { return b == 0xFF; });
  EXPECT_EQ(BlockFrames(session.sim.writes), written);
  EXPECT_EQ(chip->options, (std::array<uint8_t, 4>{0xBF, 0x7F, 0xF3, 0xFD}));
  EXPECT_TRUE(session.Logged("Запись ОК!*完成"));
  EXPECT_TRUE(session.Logged("Конф-ция и защита  OK*写配置和加密保护OK"));

  SetOptions(0, 0, 0, 0, 0);
  ASSERT_EQ(session.Run(29), 0);
  EXPECT_EQ(Options[0], 0xBF);
  EXPECT_EQ(Options[1], 0x7F);
  EXPECT_EQ(Options[2], 0xF3);
  EXPECT_EQ(Options[3], 0xFD);
  EXPECT_EQ(Options[128], 3);

  ASSERT_EQ(session.Run(28), 0);
  EXPECT_TRUE(session.LastLog().starts_with("Прошивка=")) << session.LastLog();
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Placements, Stc12c5aTrip, testing::ValuesIn(kTrips),
                         [](const testing::TestParamInfo<Trip>& info) { return std::string(info.param.what); });

// A blank buffer: erased, no block sent, end of writing and options still go.
TEST(STC12C5AISP, BlankBufferErasesAndSendsNoBlock) {
  StcSession session;
  auto chip = session.Insert("STC12C5A08S2");
  ASSERT_TRUE(session.Select("STC12C5A08S2", "STC12C5AISP 1 len=8192 pkg=40 vcc=5000"));
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x12);
  Load({});
  SetOptions(0xFF, 0xFF, 0xFF, 0xFE, 7);
  session.sim.ClearRecord();
  ASSERT_EQ(session.Run(40), 0) << session.LastLog();
  EXPECT_EQ(chip->Flash(), Bytes(8192, 0xFF));
  EXPECT_EQ(BlockFrames(session.sim.writes), 0u);
  EXPECT_EQ(chip->options[3], 0xFE);
  // A block whose only data is its last byte goes whole.
  CodeBuffer[8191] = 0x00;
  ASSERT_EQ(session.Run(40), 0) << session.LastLog();
  EXPECT_EQ(chip->Flash()[8191], 0x00);
  EXPECT_EQ(BlockFrames(session.sim.writes), 1u);
}

// The information line gives the crystal from the status frame's clock count:
// f = baud x count x 12 / 7 at the bit time the loader was caught at, here the
// socket's 8 MHz to within the count's resolution.
TEST(STC12C5AISP, InformationGivesTheCrystalFromTheClockCount) {
  StcSession session;
  session.Insert("STC12C5A08S2");
  ASSERT_TRUE(session.Select("STC12C5A08S2", "STC12C5AISP 1 len=8192 pkg=40 vcc=5000"));
  ASSERT_EQ(session.Run(28), 0) << session.LastLog();
  const std::string line = session.LastLog();
  const size_t at = line.find("Osc=");
  ASSERT_NE(at, std::string::npos) << line;
  EXPECT_NEAR(std::stod(line.substr(at + 4)), 8.0, 0.01) << line;
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// The erase operation alone, and one whose answer comes late.
TEST(STC12C5AISP, EraseWaitsForALateAnswerByReceivingAgain) {
  StcSession session;
  auto chip = session.Insert("STC12C5A32S2");
  ASSERT_TRUE(session.Select("STC12C5A32S2", "STC12C5AISP 1 len=32768 pkg=40 vcc=5000"));
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
  EXPECT_EQ(session.Run(21), 0) << session.LastLog();
  EXPECT_EQ(chip->Flash(), Bytes(32768, 0xFF));

  Load(PatternWithBlankBlocks(4096, 7));
  chip->eraseLateCalls = 39;  // answered on the 40th receive call
  EXPECT_EQ(session.Run(40), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(CodeBuffer, CodeBuffer + 4096, chip->Flash().begin()));

  chip->eraseLateCalls = 60;  // later than the 50 calls of the one pass
  EXPECT_EQ(session.Run(40), 1);
  EXPECT_TRUE(session.Logged("Ошибка очистки!*擦除失败！"));
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// --- Failures --------------------------------------------------------------------

// The loader caught on the seventh burst; a silent one given up after thirty,
// with its text and everything off.
TEST(STC12C5AISP, SyncOnTheSeventhTryAndASilentChipAfterThirty) {
  StcSession session;
  auto chip = session.Insert("STC12C5A60AD");
  ASSERT_TRUE(session.Select("STC12C5A60AD", "STC12C5AISP 1 len=61440 pkg=40 vcc=5000"));
  chip->missedBursts = 6;
  EXPECT_EQ(session.Run(29), 0) << session.LastLog();

  chip->silentLoader = true;
  for (int32_t op : {28, 29, 21, 40}) {
    session.ui.log.clear();
    Options[0] = 0x55;
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_TRUE(session.Logged("Устр-во отсутствует!*未发现芯片!")) << op;
    EXPECT_EQ(Options[0], 0x55) << op;
  }
  // An empty socket is as silent.
  session.sim.RemoveChip();
  EXPECT_EQ(session.Run(28), 1);
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// What ends the speed change: a refused 0x50 frame, a clock count of 0, a
// loader that moves to another bit time (its speed answers go unheard).
TEST(STC12C5AISP, SpeedChangeFailuresStopBeforeAnythingIsWritten) {
  const struct {
    const char* what;
    void (*plant)(StcLoader&);
    const char* text;
  } cases[] = {
      {"refused speed", [](StcLoader& c) { c.refuseSpeed = true; }, "Ошибка скорости связи!"},
      {"clock count 0", [](StcLoader& c) { c.clockCount = 0; }, "Ошибка скорости связи!"},
      {"other bit time", [](StcLoader& c) { c.newBitTime = 297045 / 483 * 2; }, "Ошибка типа MPU!*错误的型号"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StcSession session;
    auto chip = session.Insert("STC12C5A16AD");
    ASSERT_TRUE(session.Select("STC12C5A16AD", "STC12C5AISP 1 len=16384 pkg=40 vcc=5000"));
    std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
    c.plant(*chip);
    Load(TestPattern(16384, 3));
    SetOptions(0x00, 0x00, 0x00, 0x00, 0);
    EXPECT_EQ(session.Run(40), 1);
    EXPECT_TRUE(session.Logged(c.text)) << session.LastLog();
    EXPECT_EQ(chip->options, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// A block answered short: its address reported, the option bytes not sent.
TEST(STC12C5AISP, ABlockAnsweredShortIsReportedAtItsAddress) {
  StcSession session;
  auto chip = session.Insert("STC12C5A08AD");
  ASSERT_TRUE(session.Select("STC12C5A08AD", "STC12C5AISP 1 len=8192 pkg=40 vcc=5000"));
  Load(TestPattern(8192, 11));
  CodeBuffer[0x0A80] = 0x00;  // the block is not blank
  chip->shortAnswerAt = 0x0A80;
  SetOptions(0x00, 0x00, 0x00, 0x00, 0);
  EXPECT_EQ(session.Run(40), 1);
  EXPECT_EQ(ErrorAddress, 0x0A80);
  EXPECT_TRUE(session.Logged("Ошибка записи!*出错！"));
  EXPECT_EQ(chip->options, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(std::equal(CodeBuffer, CodeBuffer + 0x0A80, chip->Flash().begin()));
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

TEST(STC12C5AISP, WeakSupplyEndsWithEverythingOff) {
  StcSession session;
  auto chip = session.Insert("STC12C5A08S2");
  ASSERT_TRUE(session.Select("STC12C5A08S2", "STC12C5AISP 1 len=8192 pkg=40 vcc=5000"));
  session.sim.weakSupply = true;
  for (int32_t op : {21, 28, 29, 40}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_TRUE(session.Logged("Питание слабое!")) << op;
  }
  EXPECT_EQ(chip->options, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
}

// Refused at selection, nothing of the chip's set-up sent, and every operation
// then fails with the refusal: firmware below 6, a package the module has no
// wiring for. Operations the loader cannot do fail as not served.
TEST(STC12C5AISP, RefusedSelectionsSendNothingAndOperationsSayWhy) {
  const struct {
    const char* firmware;
    const char* tail;
    const char* refusal;
  } cases[] = {
      {"5.00", "STC12C5AISP 1 len=8192 pkg=40 vcc=5000", "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры."},
      {"4.00", "STC12C5AISP 1 len=8192 pkg=40 vcc=5000", "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры."},
      {"6.00", "STC12C5AISP 1 len=8192 pkg=41 vcc=5000", "Корпус не поддерживается!"},
      {"6.00", "STC12C5AISP 1 len=8192 vcc=5000", "Корпус не поддерживается!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    StcSession session(2009, c.firmware);
    session.Insert("STC12C5A08S2");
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

  StcSession session;
  ASSERT_TRUE(session.Select("X", "STC12C5AISP 1 len=8192 pkg=40 vcc=5000"));
  ErrorFlag = 0;
  for (int32_t op : {23, 24, 25, 26, 27}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Эта ИМС не поддерживается!"}) << op;
  }
}

// The selection's report: last address, ground, contact pins, the directive list.
TEST(STC12C5AISP, DescribeReportsTheWiringAndTheOptionGrid) {
  const struct {
    const char* tail;
    int32_t model;
    int32_t gnd;
    uint64_t mask;
  } cases[] = {
      {"STC12C5AISP 1 len=61440 pkg=40 vcc=5000", 2009, 20,
       (1ull << 0) | (1ull << 1) | (1ull << 8) | (1ull << 9) | (1ull << 10) | (1ull << 18) | (1ull << 19) |
           (1ull << 39)},
      {"STC12C5AISP 1 len=8192 pkg=20 vcc=5000", 2009, 20,
       (1ull << 10) | (1ull << 11) | (1ull << 12) | (1ull << 14) | (1ull << 19) | (1ull << 21) | (1ull << 22) |
           (1ull << 29)},
      {"STC12C5AISP 1 len=8192 pkg=48 vcc=5000", 2009, 20, 0},
      {"STC12C5AISP 1 len=8192 pkg=41", 81, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    StcSession session(c.model);
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_EQ(ChipInfo[gndPin], c.gnd);
    EXPECT_EQ(UnpackPinMask(ChipInfo), c.mask);
  }
  StcSession session;
  ASSERT_TRUE(session.Select("X", "STC12C5AISP 1 len=61440 pkg=40 vcc=5000"));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 61439);
  ASSERT_EQ(session.described.boxes.size(), 1u);
  EXPECT_EQ(session.described.boxes[0].defaultItem, 7);
  EXPECT_EQ(session.described.boxes[0].items.size(), 8u);
  ASSERT_EQ(session.described.go.size(), 1u);
  EXPECT_EQ(session.described.go[0].op, 40);
  EXPECT_EQ(session.described.disTool, "22,23,24,25,26,27,30,31,");
  EXPECT_EQ(session.described.rows.size(), 9u);
}

}  // namespace
