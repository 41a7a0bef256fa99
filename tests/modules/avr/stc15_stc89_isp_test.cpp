// STC15F100ISP and STC89C52ISP: what they tell the shell, the line settings
// they catch the loader at, what they do when no loader answers or the supply
// is weak, and the selections and operations they refuse with nothing sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/contract.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "shell/shell_state.h"

namespace {

using Bytes = std::vector<uint8_t>;

class LoaderSession : public MemorySession {
 public:
  explicit LoaderSession(int32_t model = 3000, const std::string& firmware = "6.00") : MemorySession(model) {
    scope.Assume(model, firmware);
    savedFolder_ = ProgramFolder;
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~LoaderSession() { ProgramFolder = savedFolder_; }

  bool Logged(const std::string& text) const {
    const std::string half = text.substr(0, text.find('*'));
    return std::any_of(ui.log.begin(), ui.log.end(), [&](const LoggedLine& l) { return l.text == half; });
  }
  size_t TimesLogged(const std::string& text) const {
    return size_t(std::count_if(ui.log.begin(), ui.log.end(), [&](const LoggedLine& l) { return l.text == text; }));
  }

  // The bridge's line settings in the order they were sent: parity, bit time
  // and character length of each 0x4F 0x1D / 0x1E / 0x1F set (a padding byte
  // may stand between them).
  struct Line {
    int parity;
    int bitTime;
    int charBits;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> Lines() const {
    std::vector<Line> lines;
    Line line{-1, -1, -1};
    for (const Bytes& w : sim.writes) {
      for (size_t i = 0; i + 4 <= w.size(); ++i) {
        if (w[i] != 0x4F) continue;
        const int value = w[i + 2] << 8 | w[i + 3];
        if (w[i + 1] == 0x1D) line.parity = value;
        if (w[i + 1] == 0x1E) line.bitTime = value;
        if (w[i + 1] == 0x1F) {
          line.charBits = value;
          lines.push_back(line);
        }
      }
    }
    return lines;
  }

 private:
  std::string savedFolder_;
};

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

}  // namespace
