// A chip the programmer or its module refuses when the operator chooses it,
// from a dialog or a project: the chip chosen before (or none) is still what
// every part of the program shows and runs, as a user would go on with it.
#include "shell/select_family.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/chosen_device.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "shell/apply_chip.h"
#include "shell/operations.h"
#include "shell/pictures.h"
#include "shell/project_file.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/avr_parallel.h"
#include "sim/chips/eprom_27.h"
#include "support/end_to_end.h"
#include "support/temp_folder.h"

namespace {

constexpr char kFirmwareTooOld[] = "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры.";
constexpr char kStcIsp[] = "STC89C52RC(ISP)";

// The tail of a device of the connected model's shipped list.
std::string ListedTail(const std::string& maker, const std::string& name) {
  const auto lines = ReadDeviceListFile(DeviceListPath(ProgrammerModel, 0));
  for (const std::string& line : lines.value_or(std::vector<std::string>{})) {
    const std::optional<ListedDevice> device = ParseListedDevice(line);
    if (device && device->maker == maker && device->name == name) return device->tail;
  }
  return "";
}

// What the operator has of the chosen chip and sees of it.
struct Shown {
  std::string name, line, status;
  int32_t variant, chipIndex;
  std::array<uint8_t, 4> id;
  std::array<int32_t, kDeviceInfoWords> info;
  int32_t codeEnd, viewEnd, changes, addressBase;
  std::vector<int32_t> options, goList;
  std::vector<std::string> goItems;
  std::vector<bool> ticks;
  bool goEnabled, runEnabled;
  std::vector<std::string> configCells;
  bool parVisible, ispVisible;
  int firstRow, pinCount;
  std::string picture;
  FamilyEntry module;

  static Shown Now(const RecordingUi& ui) {
    Shown s;
    s.name = DeviceName;
    s.line = DeviceLine;
    s.status = ui.statusText;
    s.variant = ListVariant;
    s.chipIndex = ChipIndex;
    std::copy(std::begin(ExpectedId), std::end(ExpectedId), s.id.begin());
    std::copy(std::begin(ChipInfo), std::end(ChipInfo), s.info.begin());
    s.codeEnd = CodeEnd;
    s.viewEnd = ViewEnd;
    s.changes = ProjectChangeFlags;
    s.addressBase = AddressBase;
    s.options.assign(Options, Options + kOptionCount);
    s.goList.assign(GoList, GoList + GoCount);
    for (const GoListItem& item : ChipWindow.goItems) {
      s.goItems.push_back(item.label);
      s.ticks.push_back(item.ticked);
    }
    s.goEnabled = ChipWindow.goEnabled;
    s.runEnabled = ChipWindow.runEnabled;
    for (int32_t row = 0; row < ChipWindow.configRowCount; ++row)
      for (const std::string& cell : ChipWindow.configCells[row]) s.configCells.push_back(cell);
    s.parVisible = Placement.parVisible;
    s.ispVisible = Placement.ispVisible;
    s.firstRow = Placement.firstRow;
    s.pinCount = Placement.pinCount;
    s.picture = Placement.picturePath;
    s.module = SelectedEntry();
    return s;
  }
};

void ExpectSame(const Shown& a, const Shown& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.line, b.line);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.variant, b.variant);
  EXPECT_EQ(a.chipIndex, b.chipIndex);
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.info, b.info);
  EXPECT_EQ(a.codeEnd, b.codeEnd);
  EXPECT_EQ(a.viewEnd, b.viewEnd);
  EXPECT_EQ(a.changes, b.changes);
  EXPECT_EQ(a.addressBase, b.addressBase);
  EXPECT_EQ(a.options, b.options);
  EXPECT_EQ(a.goList, b.goList);
  EXPECT_EQ(a.goItems, b.goItems);
  EXPECT_EQ(a.ticks, b.ticks);
  EXPECT_EQ(a.goEnabled, b.goEnabled);
  EXPECT_EQ(a.runEnabled, b.runEnabled);
  EXPECT_EQ(a.configCells, b.configCells);
  EXPECT_EQ(a.parVisible, b.parVisible);
  EXPECT_EQ(a.ispVisible, b.ispVisible);
  EXPECT_EQ(a.firstRow, b.firstRow);
  EXPECT_EQ(a.pinCount, b.pinCount);
  EXPECT_EQ(a.picture, b.picture);
  EXPECT_TRUE(a.module == b.module);
}

// Whether a TypeName text or a status line the window was given named `name`.
bool EverShown(const RecordingUi& ui, const std::string& name) {
  auto names = [&name](const std::string& text) { return text.find(name) != std::string::npos; };
  return std::any_of(ui.typeNames.begin(), ui.typeNames.end(), names) ||
         std::any_of(ui.statusTexts.begin(), ui.statusTexts.end(), names);
}

// The ATMEGAX module serves the ATmega8515 in the socket; its ATmega8535 line
// for the 44-pin adapter needs the newer socket of model 3100. Chosen after
// the ATmega8515 on model 3000, that line overwrites the module's own
// selection with a refused one: the ATmega8515 must still be the chip, with
// the operator's ticks and configuration, and still program and verify.
TEST(ChipChoice, ARefusedLineOfTheChosenChipsModuleLeavesThatChipWorking) {
  EndToEnd e(3000, "6.00");
  ASSERT_TRUE(e.detected);
  const std::string good = ListedTail("ATMEL", "ATmega8515-HVX");
  ASSERT_FALSE(good.empty());
  ASSERT_EQ(ChooseChip("ATmega8515-HVX", good, 0), ChipChoice::kChosen);
  auto chip = std::make_shared<AvrParallel>(*FindAvrPart("ATmega8515"));
  e.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
  ASSERT_TRUE(e.ui.messages.empty());

  // The operator's own: a tick taken off, a configuration bit turned, a buffer.
  ASSERT_GE(ChipWindow.goItems.size(), 2u);
  ChipWindow.goItems.back().ticked = false;
  ASSERT_GT(ChipWindow.configRowCount, 0);
  StringGrid1KeyDown(0, ChipWindow.configCells[0][1] == "1" ? '0' : '1');
  for (uint32_t a = 0; a < 0x2000; ++a) CodeBuffer[a] = uint8_t(a * 7 + 1);
  ProjectChangeFlags = 1;
  const Shown before = Shown::Now(e.ui);
  e.ui.typeNames.clear();
  e.ui.statusTexts.clear();

  const std::string refused = "ATMEGAX 7 #1E 93 08 00 len=8192 fps=64 ee=512 eps=4 cfg=2 pkg=50";
  EXPECT_EQ(ChooseChip("ATmega8535-HVX*P44", refused, 0), ChipChoice::kRefused);
  EXPECT_EQ(e.ui.messages, std::vector<std::string>{"Программатор не поддерживает данный корпус"});
  ExpectSame(Shown::Now(e.ui), before);
  EXPECT_FALSE(EverShown(e.ui, "ATmega8535-HVX*P44"));
  EXPECT_EQ(CodeBuffer[0x1FFF], uint8_t(0x1FFF * 7 + 1));

  const size_t from = e.ui.log.size();
  ToolWriteExecute();
  ToolVerifyExecute();
  EXPECT_EQ(e.LogSince(from), (std::vector<std::string>{"Запись..Сделано.", "Сверка...Сделано."}));
  EXPECT_TRUE(std::equal(chip->core.flash.begin(), chip->core.flash.end(), CodeBuffer));
}

// A project whose chip the firmware refuses, loaded with a chip chosen and
// worked on: the chip stays, and nothing ever named the project's chip.
TEST(ChipChoice, AProjectWhoseChipIsRefusedLeavesTheChipBefore) {
  TempFolder folder;
  const std::string project = folder.File("stc.zpj");
  {
    EndToEnd e(3000, "6.00");
    ASSERT_TRUE(e.detected);
    ASSERT_EQ(ChooseChip(kStcIsp, ListedTail("STC", kStcIsp), 0), ChipChoice::kChosen);
    ASSERT_TRUE(SaveProject(project));
  }
  EndToEnd e(3000, "4.00");
  ASSERT_TRUE(e.detected);
  ASSERT_EQ(ChooseChip("M27C256B", ListedTail("ST", "M27C256B"), 0), ChipChoice::kChosen);
  auto chip = std::dynamic_pointer_cast<Eprom27>(e.Place("27C256"));
  ASSERT_NE(chip, nullptr);
  ASSERT_FALSE(ChipWindow.goItems.empty());
  ChipWindow.goItems.front().ticked = false;  // the operator's own
  for (uint32_t a = 0; a < 0x8000; ++a) CodeBuffer[a] = uint8_t(a ^ (a >> 8));
  ProjectChangeFlags = 1;
  const Shown before = Shown::Now(e.ui);
  e.ui.typeNames.clear();
  e.ui.statusTexts.clear();

  EXPECT_FALSE(LoadProject(project));
  EXPECT_EQ(e.ui.messages, std::vector<std::string>{kFirmwareTooOld});
  EXPECT_EQ(e.ui.LogTexts().back(), "ИМС проекта не выбрана; проект не загружен: " + project);
  ExpectSame(Shown::Now(e.ui), before);
  EXPECT_FALSE(EverShown(e.ui, kStcIsp));

  EXPECT_TRUE(GoSucceeded(e.Go())) << testing::PrintToString(e.LogSince(0));
  EXPECT_TRUE(std::equal(chip->memory.begin(), chip->memory.end(), CodeBuffer));
}

}  // namespace
