// Continuous mode on the simulated programmer: 27C256 EPROMs chosen from the
// device list and programmed one after another as an operator takes them out
// of the socket and puts the next ones in; the auto-programming window's wait
// is stepped poll by poll.
#include "shell/continuous.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/bitstream.h"
#include "link/contact_check.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/pic/pic_frame.h"
#include "shell/apply_chip.h"
#include "shell/operations.h"
#include "shell/pictures.h"
#include "shell/select_family.h"
#include "shell/stamping.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/eprom_27.h"
#include "sim/chips/pic_midrange.h"
#include "support/shell_reset.h"
#include "support/sim_link.h"

namespace {

constexpr uint32_t kChipSize = 0x8000;
constexpr int kRow = 7;              // a 28-pin chip in the 40-pin socket
constexpr uint64_t kPin10 = 1 << 9;  // socket pin 10: the chip's A7

// Serial numbers stamped since the start: each good chip advances the number by one.
int Stamps() { return ParseSerialField(SettingFields.Edit2); }

// The recording operator, who may also pull the chip while the progress bar runs.
class ContinuousUi : public RecordingUi {
 public:
  std::function<void(int32_t)> onProgress;
  void ProgressPosition(int32_t position) override {
    RecordingUi::ProgressPosition(position);
    if (onProgress) onProgress(position);
  }
};

class ContinuousTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetOperatorShell();
    ResetContinuous();
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
    ASSERT_TRUE(scope.Detect());
    InstallUiServices(&ui);
    ASSERT_TRUE(SelectFromDeviceList("ST", "M27C256B"));
    for (uint32_t a = 0; a < kChipSize; ++a) CodeBuffer[a] = uint8_t(a * 13 + (a >> 8));
    image.assign(CodeBuffer, CodeBuffer + kChipSize);
    ResetStamping();
    SettingFields.CheckBox1 = true;
    SettingFields.Edit1 = "10000";  // past the chip: the image stays as it is
    SettingFields.Edit2 = "0";
    ui.onAutoProgramWait = [this](int32_t gnd, uint64_t, uint64_t mask) {
      ++waits;
      return RunAutoWait(gnd, mask, [this] {
        ++polls;
        if (atSocket) atSocket();
      });
    };
  }
  void TearDown() override {
    InstallUiServices(&scope.ui);
    ResetRegistryState();
    ResetDeviceListState();
    ResetChipWindow();
    ResetOperations();
    ResetContinuous();
    ResetStamping();
    ResetShellState();
    ProgramFolder.clear();
  }

  bool SelectFromDeviceList(const std::string& maker, const std::string& name) {
    auto lines = ReadDeviceListFile(DeviceListPath(ProgrammerModel, 0));
    if (!lines) return false;
    for (const auto& line : *lines) {
      std::optional<ListedDevice> device = ParseListedDevice(line);
      if (!device || device->maker != maker || device->name != name) continue;
      DeviceName = device->name;
      DeviceLine = device->tail;
      return SelectFamily(DeviceLine) == 1;
    }
    return false;
  }

  static std::shared_ptr<Eprom27> BlankChip() { return std::make_shared<Eprom27>(Eprom27C256()); }

  size_t Count(const std::string& text) const {
    const auto texts = ui.LogTexts();
    return size_t(std::count(texts.begin(), texts.end(), text));
  }

  SimLinkScope scope{2009, "6.00"};
  SimProgrammer& sim = scope.sim;
  ContinuousUi ui;
  std::vector<uint8_t> image;
  // What the operator does at the socket before each poll.
  std::function<void()> atSocket;
  int waits = 0;
  int polls = 0;
};

TEST_F(ContinuousTest, ThreeChipsOneAfterAnother) {
  std::vector<std::shared_ptr<Eprom27>> chips = {BlankChip(), BlankChip(), BlankChip()};
  size_t next = 0;
  int pollsWithFinishedChip = 0;
  bool bent = false;
  std::vector<std::string> label2Seen;
  atSocket = [&] {
    if (AutoWait.WaitState == kWaitRemoval) {
      // The finished chip stays a little; the wait asks for it to go.
      if (sim.chip() && ++pollsWithFinishedChip == 3) {
        EXPECT_EQ(AutoWait.Edit1, "OK, Извлеките устройство...");
        sim.RemoveChip();
        pollsWithFinishedChip = 0;
      }
      return;
    }
    if (AutoWait.label2Visible) label2Seen.push_back(AutoWait.Label2);
    if (next == chips.size()) {
      Button1Click();
      return;
    }
    if (next == 1 && !bent) {  // the second chip first goes in with a bent pin
      bent = true;
      sim.InsertChip(chips[next], kRow, kPin10);
      return;
    }
    sim.InsertChip(chips[next++], kRow);
  };

  ButtonRunClick();

  for (const auto& chip : chips) EXPECT_EQ(chip->memory, image);
  EXPECT_EQ(waits, 4);
  EXPECT_EQ(RunCount, 3);
  EXPECT_EQ(Stamps(), 3);
  EXPECT_EQ(ui.autoProgramCaptions, (std::vector<std::string>{"Завершено:   1", "Завершено:   2", "Завершено:   3"}));
  EXPECT_EQ(label2Seen, std::vector<std::string>{"Ножка 10 неисправна!"});
  for (const char* line : {"Старт выполнения 1 ...", "Старт выполнения 2 ...", "Старт выполнения 3 ..."})
    EXPECT_EQ(Count(line), 1u) << line;
  EXPECT_EQ(Count("Завершено."), 3u);
  EXPECT_EQ(Count("Выполнение прервано."), 0u);  // a stop logs nothing
  EXPECT_EQ(ui.LastLog(), "Завершено.");
  EXPECT_EQ(AutoMode, 0);
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
  EXPECT_TRUE(sim.errors.empty());

  // The socket found empty: a second's pause before the next chip is sought.
  AutoMode = 1;
  ArmAutoWait(GndPin, 0, 0, int32_t(uint32_t(PinMask)), int32_t(uint32_t(PinMask >> 32)));
  EXPECT_EQ(Timer1Timer(), kAfterRemovalMs);
  EXPECT_EQ(AutoWait.WaitState, kWaitInsertion);
  EXPECT_EQ(Timer1Timer(), 0);
  EXPECT_EQ(AutoWait.Edit1, "Загрузите следующее...");
  EXPECT_FALSE(AutoWait.label2Visible);  // nothing in the socket: no pin to blame
  AutoMode = 0;
}

TEST_F(ContinuousTest, AChipPulledDuringTheWriteFailsAndTheRunGoesOn) {
  auto pulled = BlankChip();
  auto good = BlankChip();
  sim.InsertChip(pulled, kRow);
  ui.onProgress = [&](int32_t position) {
    if (ui.progressCaption == OpTitle(kOpWrite) && position >= 0x4000 && sim.chip() == pulled.get()) sim.RemoveChip();
  };
  int insertions = 0;
  atSocket = [&] {
    if (AutoWait.WaitState == kWaitRemoval) {
      if (sim.chip()) sim.RemoveChip();  // the run starts with the chip taken out and put back
      return;
    }
    if (waits == 1) {
      sim.InsertChip(pulled, kRow);
    } else if (insertions++ == 0) {
      sim.InsertChip(good, kRow);
    } else {
      Button1Click();
    }
  };

  ButtonRunClick();

  EXPECT_EQ(waits, 3);
  ASSERT_GE(ui.log.size(), 3u);
  // The failed chip: a red line under the write's title, the error beep, no count, no stamp.
  auto failed = std::find_if(ui.log.begin(), ui.log.end(), [](const LoggedLine& l) { return l.colour == kColourRed; });
  ASSERT_NE(failed, ui.log.end());
  EXPECT_EQ(failed->text.rfind(OpTitle(kOpWrite) + "Ошибка в:", 0), 0u) << failed->text;
  EXPECT_EQ(std::count(ui.beeps.begin(), ui.beeps.end(), kBeepError), 2);  // FinishRun's and the result's
  EXPECT_NE(pulled->memory, image);
  // The next chip is programmed all the same.
  EXPECT_EQ(good->memory, image);
  EXPECT_EQ(RunCount, 1);
  EXPECT_EQ(Stamps(), 1);
  EXPECT_EQ(Count("Завершено."), 1u);
  EXPECT_EQ(AutoMode, 0);
}

// PIC12F629s one after another, the buffer's last word a calibration of the
// operator's: each chip's erase keeps the chip's own, and a chip whose
// calibration reads blank is refused, nothing erased, rather than given that
// word or the chip before's.
TEST_F(ContinuousTest, EachPicKeepsItsOwnCalibrationAndOneWithoutIsRefused) {
  ASSERT_TRUE(SelectFromDeviceList("MICROCHIP", "PIC12F629"));
  constexpr uint32_t kLast = 0x3FF;
  for (uint32_t w = 0; w < kLast; ++w) {
    CodeBuffer[2 * w] = uint8_t(w * 7);
    CodeBuffer[2 * w + 1] = uint8_t(w % 0x3F);
  }
  CodeBuffer[2 * kLast] = 0x80;  // RETLW 0x80
  CodeBuffer[2 * kLast + 1] = 0x34;
  const PicMidrangePart& part = *FindPicMidrangePart("PIC12F629");
  auto own = std::make_shared<PicMidrange>(part);
  auto without = std::make_shared<PicMidrange>(part);  // erased elsewhere: OSCCAL and BG bits gone
  without->program.assign(part.programWords, 0x3FFF);
  without->program[0] = 0x0123;
  without->config = 0x3FFF;
  auto next = std::make_shared<PicMidrange>(part);
  const std::vector<std::shared_ptr<PicMidrange>> chips = {own, without, next};
  const SimSocketPlace place = SimChipPlace(*own, sim.model);
  size_t inserted = 0;
  sim.RemoveChip();
  atSocket = [&] {
    if (AutoWait.WaitState == kWaitRemoval) {
      if (sim.chip()) sim.RemoveChip();
      return;
    }
    if (inserted == chips.size()) {
      Button1Click();
      return;
    }
    sim.InsertChip(chips[inserted++], place.row, 0, place.turned);
  };

  ButtonRunClick();

  EXPECT_TRUE(own->CalibrationKept());
  EXPECT_TRUE(next->CalibrationKept());
  EXPECT_EQ(without->program[kLast], 0x3FFF);
  EXPECT_EQ(without->program[0], 0x0123) << "nothing erased";
  EXPECT_EQ(Count(LangText(kPicNoCalibration)), 1u);
  EXPECT_EQ(RunCount, 2);
  EXPECT_EQ(CodeBuffer[2 * kLast], 0x80);  // the operator's word stays
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

// Whatever the wait left the programmer in (pin-test mode, which drives no
// socket pin), each chip of the run is programmed.
TEST_F(ContinuousTest, EachChipIsReachedWhateverTheWaitLeftBehind) {
  auto chip = BlankChip();
  sim.RemoveChip();
  int calls = 0;
  ui.onAutoProgramWait = [&](int32_t, uint64_t, uint64_t) {
    if (++calls > 1) return 0;
    sim.InsertChip(chip, kRow);
    SetPinTestMode(1);
    FlushCommands();
    return 1;
  };
  ButtonRunClick();
  EXPECT_EQ(RunCount, 1);
  EXPECT_EQ(chip->memory, image);
  EXPECT_EQ(Count("Завершено."), 1u) << testing::PrintToString(ui.LogTexts());
}

TEST_F(ContinuousTest, AWaitWithoutProgressEndsAfter240Polls) {
  struct Case {
    const char* name;
    bool chipInSocket;  // never taken out; else never put in
    int polls;          // polls of the last wait, the ending one included
  } cases[] = {{"chip never removed", true, 241}, {"no chip inserted", false, 1 + 241}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto chip = BlankChip();
    sim.RemoveChip();
    if (c.chipInSocket) sim.InsertChip(chip, kRow);
    ui.log.clear();
    waits = polls = 0;
    AutoMode = 0;

    ButtonRunClick();

    EXPECT_EQ(waits, 1);
    EXPECT_EQ(polls, c.polls);
    EXPECT_EQ(AutoWait.AutoWaitTicks, 241);
    EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{"Выполнение прервано."});
    EXPECT_EQ(AutoMode, 0);
    EXPECT_EQ(RunCount, 0);
    EXPECT_EQ(chip->memory, std::vector<uint8_t>(kChipSize, 0xFF));
  }
}

TEST_F(ContinuousTest, RunIsRefusedWhileItCannotProgramTheSeriesAsSaved) {
  struct Case {
    const char* name;
    const char* project;
    int32_t flags;
    std::vector<std::string> messages;
    bool redLine;
  } cases[] = {
      {"buffer changed", "/p/a.zpj", 1, {"Буфер изменен!\nОткройте проект заново."}, true},
      {"configuration changed", "/p/a.zpj", 2, {"Конфигурация изменена!\nОткройте проект заново!"}, true},
      {"settings changed", "/p/a.zpj", 4, {"Настройки изменены!\nОткройте проект заново!"}, true},
      {"read from a chip", "/p/a.zpj", 16, {}, true},
      {"no project", "No", 4, {}, false},
      {"not exactly .zpj", "/p/a.ZPJ", 2, {}, false},
  };
  atSocket = [] { Button1Click(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectFileName = c.project;
    ProjectChangeFlags = c.flags;
    ui.messages.clear();
    ui.log.clear();
    waits = 0;
    ui.beeps.clear();
    ButtonRunClick();
    EXPECT_EQ(ui.messages, c.messages);
    EXPECT_EQ(ui.beeps, c.redLine ? std::vector<unsigned>{kBeepError} : std::vector<unsigned>{});
    EXPECT_EQ(waits, c.redLine ? 0 : 1);
    EXPECT_EQ(ui.log.empty(), !c.redLine);
    if (c.redLine) {
      EXPECT_EQ(ui.log[0], (LoggedLine{"Проект изменен!", kColourRed}));
    }
  }
  ProjectFileName = "No";
  waits = 0;

  // No chip configuration in an older programmer; nothing ticked in the Go list.
  ui.messages.clear();
  FirmwareVersion[0] = '4';
  LastBitstreamName = kNoBitstream;
  ButtonRunClick();
  FirmwareVersion[0] = '6';
  LoadFpgaBitstream("vtm2003.bit");  // its pin map
  for (auto& item : ChipWindow.goItems) item.ticked = false;
  ButtonRunClick();
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Не выбрано устройство!", "Не выбрано ни одной операции!"}));
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(AutoMode, 0);
}

}  // namespace
