// STC12C54XXISP and STC12C2052ISP: the loaders that talk eight data bits
// without parity. One pass through the loader model per package, the frames
// whose bytes the loader checks (erase, option frame), the erase answered
// late, the speed change gone wrong and the selections refused.
// The STC12C2052 round trips run on the documented line, speed change and
// answers; the STC12C54's loader is our reading throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "modules/loaders/stc_session.h"

namespace {

using namespace stc_test;

constexpr const char* kStc54 = "STC12C54XXISP 1 len=4096 pkg=40 vcc=5000";
constexpr const char* kStc2052 = "STC12C2052ISP 1 len=2048 pkg=20 vcc=5000";

void SetOptions(int32_t b0, int32_t b1, int32_t b2, int32_t b3, int32_t watchdog) {
  Options[0] = b0;
  Options[1] = b1;
  Options[2] = b2;
  Options[3] = b3;
  Options[128] = watchdog;
}

size_t BlocksWithData(const Bytes& data) {
  size_t n = 0;
  for (size_t a = 0; a < data.size(); a += 128)
    n += !std::all_of(data.begin() + long(a), data.begin() + long(a + 128), [](uint8_t b) { return b == 0xFF; });
  return n;
}

struct Trip {
  const char* what;
  const char* part;
  const char* tail;
  int32_t model;
  int row;   // socket row of pin 1; 0: the in-circuit cable
  int pins;  // the package the part sits in
  uint16_t c;
  const char* written;
};

const Trip kTrips[] = {
    {"Stc12c5412adDip40", "STC12C5412AD", "STC12C54XXISP 1 len=12288 pkg=40 vcc=5000", 3000, 1, 40, 660, "Запись ОК*写完成"},
    {"Stc12c5404Dip20", "STC12C5404", "STC12C54XXISP 1 len=4096 pkg=20 vcc=5000", 3000, 11, 20, 1000, "Запись ОК*写完成"},
    {"Stc12le5402Dip18", "STC12LE5402", "STC12C54XXISP 1 len=2048 pkg=18 vcc=3300", 3000, 11, 18, 480, "Запись ОК*写完成"},
    {"Stc12c5408adDip16", "STC12C5408AD", "STC12C54XXISP 1 len=8192 pkg=16 vcc=5000", 3000, 11, 16, 720, "Запись ОК*写完成"},
    {"Stc12c5410Cable", "STC12C5410", "STC12C54XXISP 1 len=10240", 81, 0, 40, 600, "Запись ОК*写完成"},
    {"Stc12c2052adDip20", "STC12C2052AD", "STC12C2052ISP 1 len=2048 pkg=20 vcc=5000", 3000, 11, 20, 660, "Запись OK!*完成"},
    {"Stc12le5052Dip40", "STC12LE5052", "STC12C2052ISP 1 len=5120 pkg=40 vcc=3300", 3000, 1, 40, 900, "Запись OK!*完成"},
    {"Stc12c4052Lqfp48", "STC12C4052", "STC12C2052ISP 5 len=4096 pkg=48 vcc=5000", 3000, 1, 40, 540, "Запись OK!*完成"},
    {"Stc12c1052Cable", "STC12C1052", "STC12C2052ISP 1 len=1024", 82, 0, 20, 660, "Запись OK!*完成"},
};

class Stc8BitTrip : public testing::TestWithParam<Trip> {};

// One pass: erased, the blocks with data written and no others sent (the
// STC12C54's blocks from 512 on unanswered), the option bytes set and read
// back by operation 29.
TEST_P(Stc8BitTrip, OnePassWritesTheBufferAndTheOptionsReadBack) {
  const Trip& t = GetParam();
  LoaderSession session(t.model);
  std::shared_ptr<StcLoader> chip;
  if (t.row == 0) {
    chip = std::make_shared<StcLoader>(*FindStcLoaderPart(t.part));
    session.sim.InsertChip(StcLoaderOnIspCable(chip), 1);
  } else {
    chip = Insert(session, t.part, t.row, t.pins);
  }
  chip->clockCount = t.c;
  ASSERT_TRUE(session.Select(t.part, t.tail));
  ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  const size_t size = chip->Flash().size();
  ASSERT_EQ(size_t(ChipInfo[lastCodeAddress]) + 1, size);
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
  const Bytes data = Pattern(size, 128, 0x5405 + t.c);
  SetOptions(0xBF, 0x7F, 0xF7, 0xFD, 3);
  session.sim.ClearRecord();

  ASSERT_EQ(session.Run(40), 0) << session.ui.LastLog();
  EXPECT_EQ(chip->Flash(), data);
  EXPECT_EQ(session.FramesSent(0x00, 0x8C), BlocksWithData(data));
  const std::vector<LoaderSession::Line> lines = session.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), LoaderSession::Line{0, 596960 / t.c, 10}), lines.end());
  EXPECT_EQ(chip->options, (std::array<uint8_t, 4>{0xBF, 0x7F, 0xF3, 0xFD}));
  EXPECT_TRUE(session.Logged(t.written));
  EXPECT_TRUE(session.Logged("Конф-ция и защита  OK*写配置和加密保护OK"));
  EXPECT_TRUE(session.PowerIsOff());

  SetOptions(0, 0, 0, 0, 0);
  ASSERT_EQ(session.Run(29), 0);
  EXPECT_EQ((std::array<int32_t, 5>{Options[0], Options[1], Options[2], Options[3], Options[128]}),
            (std::array<int32_t, 5>{0xBF, 0x7F, 0xF3, 0xFD, 3}));
  ASSERT_EQ(session.Run(28), 0);
  EXPECT_TRUE(session.ui.LastLog().starts_with("Прошивка=")) << session.ui.LastLog();
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Placements, Stc8BitTrip, testing::ValuesIn(kTrips),
                         [](const testing::TestParamInfo<Trip>& info) { return std::string(info.param.what); });

// The frames the loaders check byte by byte: the erase with its one-byte sum,
// the 40-byte option frame with MSR0..MSR3 in their two places each (sent
// three times by the STC12C54, once by the STC12C2052).
TEST(Stc8BitLoaders, EraseAndOptionFramesGoOutWithTheirSums) {
  const struct {
    const char* tail;
    const char* part;
    int row;
    uint8_t eraseBlocks;  // 256-byte blocks covering len=
    uint8_t eraseSum;
    size_t optionCopies;
  } cases[] = {
      {kStc54, "STC12C5404", 1, 0x10, 0x9D, 3},
      {kStc2052, "STC12C2052", 11, 0x08, 0x75, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    LoaderSession session;
    Insert(session, c.part, c.row);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    Pattern(0x800, 128, 1);
    SetOptions(0xBF, 0x7F, 0xF7, 0xFD, 3);
    session.sim.ClearRecord();
    ASSERT_EQ(session.Run(40), 0) << session.ui.LastLog();

    const Bytes erase = session.FrameSent(0x84, 0x8B);
    ASSERT_EQ(erase.size(), 141u);
    EXPECT_EQ(erase[8], c.eraseBlocks);
    EXPECT_EQ(erase[25], 0x7F);
    EXPECT_EQ(erase[138], 0x0E);
    EXPECT_EQ(erase[139], c.eraseSum);
    EXPECT_EQ(erase[140], 0x16);

    // MSR0 BF, MSR1 7F, MSR2 F3 (the watchdog prescaler in its low bits), MSR3 FD.
    Bytes option = {0x46, 0xB9, 0x6A, 0x00, 0x26, 0x8D, 0xBF, 0x7F, 0xF3, 0xFF, 0xFD, 0x00, 0x7A, 0x26, 0x6C,
                    0xFD, 0xFF, 0xBF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xF3};
    option.insert(option.end(), 7, 0xFF);
    option.insert(option.end(), {0x00, 0x7A, 0x26, 0x6C, 0xFF, 0xFF, 0xFF});
    uint8_t sum = 0;
    for (size_t i = 2; i < option.size(); ++i) sum = uint8_t(sum + option[i]);
    option.insert(option.end(), {sum, 0x16});
    EXPECT_EQ(session.FrameSent(0x8D, 0x26), option);
    EXPECT_EQ(session.FramesSent(0x8D, 0x26), c.optionCopies);
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// The STC12C54's loader above firmware 0x54 reports option byte 3 at 34; at
// 0x54 and below only bytes 0 to 2 (at 28..30): Options[3] stays.
TEST(Stc8BitLoaders, Stc12c54ReadsOptionByteThreeOnlyFromLaterFirmware) {
  for (const uint8_t firmware : {0x54, 0x55}) {
    SCOPED_TRACE(firmware);
    LoaderSession session;
    auto chip = Insert(session, "STC12C5404", 1);
    chip->firmwareVersion = firmware;
    chip->options = {0xBE, 0x7D, 0xF2, 0xFC};
    ASSERT_TRUE(session.Select("STC12C5404", kStc54));
    SetOptions(0, 0, 0, 0x11, 0);
    ASSERT_EQ(session.Run(29), 0);
    EXPECT_EQ(Options[3], firmware > 0x54 ? 0xFC : 0x11);
    EXPECT_EQ((std::array<int32_t, 4>{Options[0], Options[1], Options[2], Options[128]}),
              (std::array<int32_t, 4>{0xBE, 0x7D, 0xF2, 2}));
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// An erase answered on the 46th receive: within the STC12C54's 60 calls, past
// the STC12C2052's 30. A loader that moves to another bit time answers the
// speed frames where the writer does not listen; a clock count of 0 names no bit time at all, so
// nothing moves the loader. Each failure ends with everything off.
TEST(Stc8BitLoaders, LateEraseWrongSpeedAndNoClockCount) {
  const struct {
    const char* tail;
    const char* part;
    int row;
  } keys[] = {{kStc54, "STC12C5404", 1}, {kStc2052, "STC12C2052", 11}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.tail);
    LoaderSession session;
    auto chip = Insert(session, k.part, k.row);
    ASSERT_TRUE(session.Select(k.part, k.tail));
    Pattern(0x800, 128, 2);

    chip->eraseLateCalls = 45;
    const bool allowed = std::string(k.tail).starts_with("STC12C54");
    EXPECT_EQ(session.Run(40), allowed ? 0 : 1);
    EXPECT_EQ(session.Logged("Ошибка очистки!*擦除失败！"), !allowed);
    EXPECT_TRUE(session.PowerIsOff());

    chip->eraseLateCalls = 0;
    chip->newBitTime = 700;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(40), 1);
    EXPECT_TRUE(session.Logged("Ошибка типа MPU!*错误的型号"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_TRUE(session.PowerIsOff());

    chip->newBitTime.reset();
    chip->clockCount = 0;
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(21), 1);
    EXPECT_TRUE(session.Logged("Ошибка скорости связи!"));
    EXPECT_EQ(session.FramesSent(0x8F, 0x0C), 0u);
    EXPECT_EQ(session.FramesSent(0x84, 0x8B), 0u);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// No loader: the module's own text after 30 tries at bit time 1230 without
// parity in 10-bit characters, ErrorFlag 1, everything off; the same for a
// weak supply, said once.
TEST(Stc8BitLoaders, SilentSocketAndWeakSupply) {
  const struct {
    const char* tail;
    const char* notFound;
  } cases[] = {{kStc54, "ИМС не найдена!*没有发现芯片!"}, {kStc2052, "Не найдено устр-во!*未发现芯片!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    LoaderSession session;
    ASSERT_TRUE(session.Select("X", c.tail));
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(40), 1);
    EXPECT_TRUE(session.Logged(c.notFound));
    EXPECT_EQ(session.Lines(), (std::vector<LoaderSession::Line>{{0, 1230, 10}}));
    EXPECT_EQ(session.FramesSent(0x8F, 0x0C), 0u);
    EXPECT_TRUE(session.PowerIsOff());

    session.sim.weakSupply = true;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(29), 1);
    EXPECT_TRUE(session.Logged("Питание слабое!"));
    EXPECT_FALSE(session.Logged(c.notFound));
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// Selections: the wiring each package gets, and what each module refuses
// (packages it has no wiring for, firmware below 6) with nothing sent and
// every operation failing with the refusal; the STC12C2052 keeps rows 0 to 8.
TEST(Stc8BitLoaders, WiringAndRefusals) {
  const struct {
    const char* tail;
    int32_t gnd;
    std::vector<int> contacts;
  } wired[] = {
      {"STC12C54XXISP 1 len=4096 pkg=16 vcc=5000", 18, {11, 12, 13, 15, 18, 24, 25, 30}},
      {"STC12C54XXISP 1 len=4096 pkg=18 vcc=5000", 19, {11, 12, 13, 15, 19, 23, 24, 30}},
      {"STC12C2052ISP 8 len=2048 pkg=48 vcc=5000", 20, {}},
  };
  for (const auto& w : wired) {
    SCOPED_TRACE(w.tail);
    LoaderSession session;
    ASSERT_TRUE(session.Select("X", w.tail));
    EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
    EXPECT_EQ(ChipInfo[gndPin], w.gnd);
    uint64_t mask = 0;
    for (int p : w.contacts) mask |= uint64_t{1} << (p - 1);
    EXPECT_EQ(UnpackPinMask(ChipInfo), mask);
    EXPECT_EQ(session.described.rows.size(), 6u);
  }

  const struct {
    const char* firmware;
    const char* tail;
    const char* refusal;
  } refused[] = {
      {"5.00", kStc54, "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры."},
      {"5.00", kStc2052, "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры."},
      {"6.00", "STC12C54XXISP 1 len=4096 pkg=48 vcc=5000", "Корпус не поддерживается!"},
      {"6.00", "STC12C2052ISP 1 len=2048 pkg=16 vcc=5000", "Корпус не поддерживается!"},
      {"6.00", "STC12C2052ISP 1 len=2048 pkg=18 vcc=5000", "Корпус не поддерживается!"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.tail);
    LoaderSession session(3000, r.firmware);
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("X", r.tail));
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{r.refusal});
    const size_t afterSelection = session.sim.writes.size();
    for (int32_t op : {21, 28, 29, 40}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{r.refusal}) << op;
    }
    EXPECT_EQ(session.sim.writes.size(), afterSelection);
  }

  for (const char* tail : {kStc54, kStc2052}) {
    LoaderSession session;
    ASSERT_TRUE(session.Select("X", tail));
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(23), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Эта ИМС не поддерживается!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

}  // namespace
