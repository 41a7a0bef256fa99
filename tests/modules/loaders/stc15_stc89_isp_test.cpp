// STC15F100ISP and STC89C52ISP: what they tell the shell, the line settings
// they catch the loader at, what they do when no loader answers or the supply
// is weak, and the selections and operations they refuse with nothing sent.
// Documented in the round trips: the STC89's status, reload speed, erase
// count and mode frame, the STC15's speed byte and answers; our reading: the
// STC15's calibration and status request.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ground/ui_services.h"
#include "modules/loaders/stc_session.h"

namespace {

using namespace stc_test;

constexpr const char* kStc15 = "STC15F100ISP 1 len=4096 pkg=8 vcc=5000";
constexpr const char* kStc89 = "STC89C52ISP 1 len=8192 pkg=40 vcc=5000";

uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}

// What the selection reports: ground and contact pins by package, the Go list,
// the tools left on, the option boxes and grid rows.
TEST(StcLoaderFamilies, DescribeReportsWiringBoxesAndGrid) {
  const struct {
    const char* tail;
    int32_t model;
    int32_t gnd;
    uint64_t mask;
  } cases[] = {
      {"STC15F100ISP 1 len=4096 pkg=8 vcc=5000", 3000, 20, Pins({18, 20, 21, 22, 23, 24})},
      {"STC15F100ISP 1 len=4096 pkg=20 vcc=5000", 3000, 20, Pins({18, 20, 21, 22, 23, 24})},
      {"STC15F100ISP 1 len=4096 pkg=28 vcc=5000", 3000, 20, Pins({18, 20, 21, 22, 23, 24})},
      {"STC15F100ISP 1 len=4096 pkg=21 vcc=5000", 3000, 20, Pins({12, 13, 20, 30})},
      {"STC15F100ISP 1 len=4096 pkg=40 vcc=5000", 3000, 20, Pins({1, 2, 9, 10, 11, 19, 20, 40})},
      {"STC15F100ISP 1 len=4096 pkg=41", 81, 0, 0},
      {"STC89C52ISP 1 len=8192 pkg=40 vcc=5000", 3000, 20, Pins({1, 2, 9, 10, 11, 19, 20, 40})},
      {"STC89C52ISP 1 len=8192 pkg=48 vcc=5000", 3000, 20, 0},
      {"STC89C52ISP 1 len=8192", 82, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    LoaderSession session(c.model);
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
    EXPECT_EQ(ChipInfo[gndPin], c.gnd);
    EXPECT_EQ(UnpackPinMask(ChipInfo), c.mask);
    EXPECT_EQ(session.described.disTool, "22,23,24,25,26,27,30,31,");
    ASSERT_EQ(session.described.go.size(), 1u);
    EXPECT_EQ(session.described.go[0].op, 40);
    EXPECT_EQ(session.described.rows.size(), 7u);
  }

  LoaderSession stc15;
  ASSERT_TRUE(stc15.Select("X", kStc15));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 4095);
  ASSERT_EQ(stc15.described.boxes.size(), 3u);
  EXPECT_EQ(stc15.described.boxes[0].defaultItem, 7);
  EXPECT_EQ(stc15.described.boxes[1].defaultItem, 1);
  EXPECT_EQ(stc15.described.boxes[1].items.size(), 6u);
  EXPECT_EQ(stc15.described.boxes[2].defaultItem, 21);
  ASSERT_EQ(stc15.described.boxes[2].items.size(), 55u);
  EXPECT_EQ(stc15.described.boxes[2].items[21], "12.00MГц");

  LoaderSession stc89;
  ASSERT_TRUE(stc89.Select("X", kStc89));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 8191);
  EXPECT_TRUE(stc89.described.boxes.empty());
}

// No loader in the socket. The STC15 is tried at 1230 and again at 2480 with
// even parity and 11-bit characters; the STC89 at 2480 for its information and
// 1240 for the one pass, without parity in 10-bit characters. Each ends with
// its own text, ErrorFlag 1 and everything off.
TEST(StcLoaderFamilies, ASilentSocketIsTriedAtTheLoadersBitTimesAndReported) {
  using Line = LoaderSession::Line;
  const struct {
    const char* tail;
    int32_t op;
    std::vector<Line> lines;
    const char* text;
    size_t retries;
  } cases[] = {
      {kStc15, 40, {{1, 1230, 11}, {1, 2480, 11}}, "Не найдено устройство!*未发现芯片!", 2},
      {kStc15, 21, {{1, 1230, 11}, {1, 2480, 11}}, "Не найдено устройство!*未发现芯片!", 2},
      {kStc15, 29, {{1, 1230, 11}, {1, 2480, 11}}, "Не найдено устр-во!*未发现芯片!", 2},
      {kStc15, 28, {{1, 1230, 11}, {1, 2480, 11}}, "Не найдено устр-во!*未发现芯片!", 2},
      {kStc89, 40, {{0, 1240, 10}}, "Устр-во не найдено!*未发现芯片!", 0},
      {kStc89, 21, {{0, 1240, 10}}, "Ошибка типа MPU!*错误的型号", 0},
      {kStc89, 29, {{0, 2480, 10}}, "Устр-во не найдено!*未发现芯片!", 0},
      {kStc89, 28, {{0, 2480, 10}}, "Устр-во не найдено!*未发现芯片!", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + " op " + std::to_string(c.op));
    LoaderSession session;
    ASSERT_TRUE(session.Select("X", c.tail));
    session.sim.ClearRecord();
    session.ui.log.clear();
    Options[0] = 0x55;
    EXPECT_EQ(session.Run(c.op), 1);
    EXPECT_EQ(session.Lines(), c.lines);
    EXPECT_TRUE(session.Logged(c.text)) << (session.ui.log.empty() ? "" : session.ui.log.back().text);
    EXPECT_EQ(session.TimesLogged("Повтор ещё раз.."), c.retries);
    EXPECT_EQ(Options[0], 0x55);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// A weak supply is said once: no second try at the other bit time, no "not
// found" after it.
TEST(StcLoaderFamilies, WeakSupplyEndsAtTheFirstPowerUpWithEverythingOff) {
  for (const char* tail : {kStc15, kStc89}) {
    for (int32_t op : {21, 28, 29, 40}) {
      SCOPED_TRACE(std::string(tail) + " op " + std::to_string(op));
      LoaderSession session;
      ASSERT_TRUE(session.Select("X", tail));
      session.sim.weakSupply = true;
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.Lines().size(), 1u);
      EXPECT_TRUE(session.Logged("Питание слабое!"));
      EXPECT_FALSE(session.Logged("Повтор ещё раз.."));
      EXPECT_FALSE(session.Logged("Не найдено устройство!*未发现芯片!"));
      EXPECT_FALSE(session.Logged("Не найдено устр-во!*未发现芯片!"));
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

// Refused at selection with nothing of the chip's set-up sent, and every
// operation then fails at once with the refusal (firmware 5 among them); the
// tools the loaders cannot serve (23 included) fail as not served, sending
// nothing; an RC choice past the table stops the one pass before the chip.
TEST(StcLoaderFamilies, RefusalsAndToolsNotServedSendNothing) {
  const struct {
    const char* firmware;
    const char* tail;
    const char* refusal;
  } cases[] = {
      {"5.00", kStc15, "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры."},
      {"5.00", kStc89, "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры."},
      {"6.00", "STC15F100ISP 1 len=4096 pkg=48 vcc=5000", "Корпус не поддерживается!"},
      {"6.00", "STC15F100ISP 1 len=4096 vcc=5000", "Корпус не поддерживается!"},
      {"6.00", "STC89C52ISP 1 len=8192 pkg=20 vcc=5000", "Корпус не поддерживается!"},
      {"6.00", "STC89C52ISP 1 len=8192 pkg=8 vcc=5000", "Корпус не поддерживается!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    LoaderSession session(3000, c.firmware);
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{c.refusal});
    const size_t afterSelection = session.sim.writes.size();
    for (int32_t op : {21, 23, 28, 29, 40}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.refusal}) << op;
    }
    EXPECT_EQ(session.sim.writes.size(), afterSelection);
  }

  for (const char* tail : {kStc15, kStc89}) {
    SCOPED_TRACE(tail);
    LoaderSession session;
    ASSERT_TRUE(session.Select("X", tail));
    session.sim.ClearRecord();
    for (int32_t op : {23, 24, 25, 26, 27}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Эта ИМС не поддерживается!"}) << op;
    }
    EXPECT_TRUE(session.sim.writes.empty());
  }

  LoaderSession session;
  ASSERT_TRUE(session.Select("X", kStc15));
  session.sim.ClearRecord();
  Options[130] = 55;
  EXPECT_EQ(session.Run(40), 1);
  EXPECT_TRUE(session.Logged("Превышен диапазон!"));
  EXPECT_TRUE(session.sim.writes.empty());
}

// --- Round trips through the loader models ----------------------------------

// Documented: a loader erases only the 256-byte blocks its erase count names.
// The count covers len=, rounded up (to whole 512-byte sectors on the loaders
// that erase those), not the count in the frame's head: a program longer than
// the fixed counts these writers once sent (512 bytes, 4 KiB), or one that ends
// inside a 256-byte block, lands on erased flash, its last block too, and the
// flash past the count keeps its old bytes.
TEST(StcLoaderFamilies, TheEraseCountCoversTheProgramAndNoMore) {
  const struct {
    const char* part;
    int row;
    const char* tail;
    uint32_t block;
    size_t countAt;  // the count's place in the erase frame
    uint8_t blocks;
  } cases[] = {
      {"STC10F12XE", 1, "STC10ISP 1 len=12288 pkg=40 vcc=5000", 128, 8, 0x30},
      {"STC15F104", 17, kStc15, 64, 8, 0x10},
      {"STC89C52RC", 1, kStc89, 128, 6, 0x20},
      {"STC10F08XE", 1, "STC10ISP 1 len=4224 pkg=40 vcc=5000", 128, 8, 0x12},
      {"STC12C5A16S2", 1, "STC12C5AISP 1 len=4224 pkg=40 vcc=5000", 128, 8, 0x12},
      {"STC12C5608AD", 1, "STC12C56XXISP 1 len=4224 pkg=40 vcc=5000", 128, 8, 0x11},
      {"STC12C4052", 11, "STC12C2052ISP 1 len=2176 pkg=20 vcc=5000", 128, 8, 0x09},
      {"STC15F104", 17, "STC15F100ISP 1 len=1152 pkg=8 vcc=5000", 64, 8, 0x05},
      {"STC89C54RD+", 1, "STC89C52ISP 1 len=4224 pkg=40 vcc=5000", 128, 6, 0x11},
  };
  for (const auto& c : cases) {
    const uint32_t length = uint32_t(std::stoul(std::strstr(c.tail, "len=") + 4));
    SCOPED_TRACE(std::string(c.part) + " len=" + std::to_string(length));
    LoaderSession session;
    auto chip = Insert(session, c.part, c.row);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
    Bytes data = Pattern(length, c.block, 7);
    data[length - 1] = CodeBuffer[length - 1] = 0x5A;  // the last block goes out
    for (size_t i : {0, 1, 2, 3}) Options[i] = 0xFF;
    Options[128] = 3;
    Options[129] = 0;
    Options[130] = 21;
    session.sim.ClearRecord();
    ASSERT_EQ(session.Run(40), 0) << session.ui.LastLog();
    const std::vector<Bytes> erases = session.Frames(0x84);
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(erases[0].at(c.countAt), c.blocks);
    const Bytes& flash = chip->Flash();
    const auto erasedTo = flash.begin() + long(c.blocks) * 256;
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + length), data);
    EXPECT_TRUE(std::all_of(flash.begin() + length, erasedTo, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(erasedTo, flash.end(), [](uint8_t b) { return b == 0x00; }));
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// One pass on the STC15: erased, the 64-byte blocks with data written, the
// option frame with the RC word of choice 21 and the voltage choice 7 held to
// 5; op 29 reads the bytes back.
TEST(STC15F100ISP, OnePassWritesTrimsAndReadsTheOptionsBack) {
  LoaderSession session;
  auto chip = Insert(session, "STC15F104", 17);
  ASSERT_TRUE(session.Select("STC15F104", kStc15));
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
  const Bytes data = Pattern(chip->Flash().size(), 64, 0x15F);
  Options[0] = 0xBF;
  Options[1] = 0x7F;
  Options[2] = 0xF7;
  Options[3] = 0xFF;  // cleared bit 0 would ask for P3.3 low, which no 8-pin socket pin holds
  Options[128] = 3;
  Options[129] = 7;
  Options[130] = 21;
  session.sim.ClearRecord();
  ASSERT_EQ(session.Run(40), 0) << session.ui.LastLog();
  EXPECT_EQ(chip->Flash(), data);
  // 64 blocks of 64 bytes, every third one blank and not sent.
  EXPECT_EQ(session.FramesSent(0x00, 0x4D), 42u);
  EXPECT_EQ(chip->rcWord, 0x584B);
  EXPECT_EQ(chip->options, (std::array<uint8_t, 4>{0xBF, 0x7D, 0xF3, 0xFF}));
  EXPECT_TRUE(session.Logged("Конф-ция и защита  OK*写配置和加密保护OK"));
  EXPECT_TRUE(session.PowerIsOff());

  Options[0] = Options[1] = Options[2] = Options[128] = Options[129] = 0;
  ASSERT_EQ(session.Run(29), 0);
  EXPECT_EQ(Options[0], 0xBF);
  EXPECT_EQ(Options[1], 0x7D);
  EXPECT_EQ(Options[2], 0xF3);
  EXPECT_EQ(Options[128], 3);
  EXPECT_EQ(Options[129], 5);
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// A loader that answers only at 2480: one retry line, then success. One
// silent at both: the handshake's text. One that will not take bit time 190:
// the calibration's speed text. Each failure ends with everything off.
TEST(STC15F100ISP, ConnectionAtEitherBitTimeAndItsFailures) {
  LoaderSession session;
  auto chip = Insert(session, "STC15F102", 17);
  ASSERT_TRUE(session.Select("STC15F102", "STC15F100ISP 1 len=2048 pkg=8 vcc=5000"));
  Pattern(2048, 64, 3);
  chip->syncBitTime = 2480;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(40), 0) << session.ui.LastLog();
  EXPECT_EQ(session.TimesLogged("Повтор ещё раз.."), 1u);
  EXPECT_TRUE(std::equal(CodeBuffer, CodeBuffer + 2048, chip->Flash().begin()));

  chip->syncBitTime.reset();
  chip->newBitTime = 200;
  EXPECT_EQ(session.Run(40), 1);
  EXPECT_TRUE(session.Logged("Ошибка скорости связи!*波特率发生错误！"));
  EXPECT_TRUE(session.PowerIsOff());

  chip->newBitTime.reset();
  chip->silentLoader = true;
  EXPECT_EQ(session.Run(40), 1);
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_TRUE(session.Logged("Не найдено устройство!*未发现芯片!"));
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// The information line gives the RC oscillator from the status frame's count
// and the bit time the loader was caught at (f = baud x count x 12 / 7): the
// same frequency whichever of the two bit times answered.
TEST(STC15F100ISP, InformationGivesTheRcOscillatorAtEitherBitTime) {
  for (const std::optional<uint16_t> only : {std::optional<uint16_t>{}, std::optional<uint16_t>{2480}}) {
    SCOPED_TRACE(only.value_or(1230));
    LoaderSession session;
    auto chip = Insert(session, "STC15F102", 17);
    chip->syncBitTime = only;
    ASSERT_TRUE(session.Select("STC15F102", "STC15F100ISP 1 len=2048 pkg=8 vcc=5000"));
    ASSERT_EQ(session.Run(28), 0) << session.ui.LastLog();
    EXPECT_NE(session.ui.LastLog().find("RC_osc= 11.00 MГц"), std::string::npos) << session.ui.LastLog();
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// EN6T 1 writes at speed 3 (626), EN6T 0 at speed 1 halved (620); the mode
// frame of Options[0] 0xFF leaves option byte 0xFD; op 29 reads it back.
TEST(STC89C52ISP, OnePassAtTheSpeedOfTheClockMode) {
  const struct {
    uint8_t option;
    int bitTime;
  } cases[] = {{0xFF, 626}, {0xFE, 620}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bitTime);
    LoaderSession session;
    auto chip = Insert(session, "STC89C52RC", 1);
    ASSERT_TRUE(session.Select("STC89C52RC", kStc89));
    chip->options[0] = c.option;
    std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
    const Bytes data = Pattern(chip->Flash().size(), 128, c.option);
    Options[0] = 0xFF;
    session.sim.ClearRecord();
    ASSERT_EQ(session.Run(40), 0) << session.ui.LastLog();
    EXPECT_EQ(chip->Flash(), data);
    const auto lines = session.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), LoaderSession::Line{0, c.bitTime, 10}), lines.end());
    EXPECT_EQ(chip->options[0], 0xFD);
    Options[0] = 0;
    ASSERT_EQ(session.Run(29), 0);
    EXPECT_EQ(Options[0], 0xFD);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// Erase alone leaves the factory mode byte; a check frame answered without
// 0xEE stops with the MPU text and everything off.
TEST(STC89C52ISP, EraseSetsTheFactoryModeAndABadCheckStops) {
  LoaderSession session;
  auto chip = Insert(session, "STC89C52RC", 1);
  ASSERT_TRUE(session.Select("STC89C52RC", kStc89));
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
  chip->options[0] = 0x01;
  // Answered on the fifth receive: the bar moves in thirtieths of the last
  // address while the loader erases.
  chip->eraseLateCalls = 4;
  struct StepUi : RecordingUi {
    std::vector<int32_t> positions;
    void ProgressPosition(int32_t position) override { positions.push_back(position); }
  } steps;
  InstallUiServices(&steps);
  session.sim.ClearRecord();
  const int32_t result = session.Run(21);
  InstallUiServices(&session.ui);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(steps.positions, (std::vector<int32_t>{273, 546, 819, 1092, -1}));
  EXPECT_EQ(chip->Flash(), Bytes(8192, 0xFF));
  EXPECT_EQ(session.FramesSent(0x8D, 0x0A, 0xFD), 5u);
  EXPECT_EQ(chip->options[0], 0xFD);

  chip->refuseSpeed = true;
  Pattern(8192, 128, 9);
  EXPECT_EQ(session.Run(40), 1);
  EXPECT_TRUE(session.Logged("Ошибка типа MPU!*错误的型号"));
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

}  // namespace
