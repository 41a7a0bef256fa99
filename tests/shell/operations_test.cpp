// Single operations, their chains and the Go sequence through a stand-in module
// on the simulated programmer.
#include "shell/operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "shell/apply_chip.h"
#include "shell/buffer_files.h"
#include "shell/file_format.h"
#include "shell/settings_file.h"
#include "shell/stamping.h"
#include "support/fake_module.h"
#include "support/sim_link.h"
#include "support/temp_folder.h"

namespace {

// Entries 21 to 24 under "$Fonc:" make up the Go list, while 25, 26 and 28 under "$DisTool:" are
// commands this chip does not offer. The "$Grid1:" row starts with v=1, so its configuration cell
// shows "1" until a configuration read brings a word with bit 0 clear.
const std::vector<const char*> kMemoryList = {"$Fonc:",    "21 Стир.", "22 Пров.", "23 Зпс. ",       "24 Сверка",
                                              "$DisTool:", "25,26,28", "$Grid1:",  "n=A,v=1,a=0,b=0"};

// Puts each test on model 3000 with firmware 6.00 and kMemoryList chosen. The shell keeps its
// state in globals such as ErrorFlag, ProjectChangeFlags and SettingFields, so tests plant values
// there just before a run and read the outcome from the same place.
class OperationsTest : public testing::Test {
 protected:
  void SetUp() override {
    scope.Assume(3000, "6.00");
    Choose(kMemoryList);
  }
  // One Go test switches the sound off, and OptionTicks outlives the fixture: without this, later
  // tests that expect beeps would find none.
  void TearDown() override { OptionTicks[kOptionSound] = true; }
  // Selects a chip with the given list. List and configuration are set before fake.Choose(), and
  // the records are emptied after it, so what a test then finds comes from its own operation.
  // Messages, tones, RunCount and the hooks in module are not reset here.
  void Choose(const std::vector<const char*>& list) {
    module.list = list;
    module.configuration = "vtm2003.bit";  // firmware 6: its pin map
    fake.Choose();
    module.calls.clear();
    ui.log.clear();
    ui.beeps.clear();
    ui.tabs.clear();
    sim.ClearRecord();
  }
  // Calls since the selection, with the progress title each ran under.
  std::vector<std::pair<int32_t, std::string>> Calls() const {
    std::vector<std::pair<int32_t, std::string>> calls;
    for (const auto& c : module.calls) calls.emplace_back(c.op, c.title);
    return calls;
  }

  // Declaration order matters: sim and ui refer into scope and module into fake, so each owner has
  // to be constructed before its references. Destruction runs backwards, so fake is gone before
  // the link it worked on.
  SimLinkScope scope;
  SimProgrammer& sim = scope.sim;
  RecordingUi& ui = scope.ui;
  FakeModuleScope fake;
  FakeModule& module = fake.module;
};

TEST_F(OperationsTest, SingleOperationsRunUnderTheirTitleAndReport) {
  // The empty "$DisTool:" entry offers all commands, including 25 and 26, which kMemoryList
  // withholds. The Go list holds only 23, yet 22 and 24 run below: a single operation depends on
  // the tools offered, not on the Go list.
  Choose({"$Fonc:", "23 W", "$DisTool:", ""});
  const struct {
    std::function<void()> run;
    int32_t op;
    const char* title;
  } cases[] = {
      {ToolBlankExecute, 22, "Проверка"},   {ToolWriteExecute, 23, "Запись.."},
      {ToolVerifyExecute, 24, "Сверка..."}, {ToolWriteCfgExecute, 25, "Конфиг..."},
      {ToolLockExecute, 26, "Защита."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    module.calls.clear();
    ui.log.clear();
    ui.beeps.clear();
    c.run();
    EXPECT_EQ(Calls(), (std::vector<std::pair<int32_t, std::string>>{{c.op, c.title}}));
    EXPECT_EQ(ui.log, (std::vector<LoggedLine>{{std::string(c.title) + "Сделано.", kColourBlack}}));
    EXPECT_EQ(ui.beeps, std::vector<unsigned>{kBeepOk});
    EXPECT_FALSE(ui.progressVisible);
  }

  // The failing fake reports address 0x123 and byte 0xAB, which the log shows as five and two hex
  // digits after the title: "00123:(AB)".
  module.failing = 23;
  ToolWriteExecute();
  EXPECT_EQ(ui.LastLogLine(), (LoggedLine{"Запись..Ошибка в:00123:(AB)", kColourRed}));
  EXPECT_EQ(ui.beeps.back(), kBeepError);
}

// A module that fails stops where it is and leaves its progress window open;
// the operation ends as a good one does, and the next one starts afresh.
TEST_F(OperationsTest, EveryOperationEndsWithTheProgressWindowClosed) {
  Choose({"$Fonc:", "21 E", "22 B", "23 W", "24 V", "25 C", "26 L", "$DisTool:", "", "$Grid1:", "n=A,v=1,a=0,b=0"});
  const struct {
    const char* what;
    void (*run)();
    int32_t failing;
  } cases[] = {
      {"erase", ToolEraseExecute, 21},        {"blank check after erase", ToolEraseExecute, 22},
      {"blank check", ToolBlankExecute, 22},  {"write", ToolWriteExecute, 23},
      {"verify", ToolVerifyExecute, 24},      {"configuration", ToolWriteCfgExecute, 25},
      {"protect", ToolLockExecute, 26},       {"read", ToolReadExecute, 27},
      {"identification", ToolReadMIDExecute, 28}, {"read configuration", ToolReadCfgExecute, 29},
      {"go", ButtonGoClick, 23},              {"go, good", ButtonGoClick, 0},
  };
  // No new selection happens between the cases, so each starts with the ErrorFlag the last one
  // left. The final case, with failing 0 matching no operation, follows a failed Go and must still
  // end with the flag at 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    module.failing = c.failing;
    module.calls.clear();
    c.run();
    // Guards the checks below: an operation that was not offered would call nothing, and the
    // progress window would be closed for the wrong reason.
    ASSERT_FALSE(module.calls.empty());
    EXPECT_FALSE(ui.progressVisible);
    EXPECT_EQ(ErrorFlag, c.failing ? 1 : 0);
  }
}

// A step the module refuses names no address, even after an earlier compare
// failed somewhere.
TEST_F(OperationsTest, ARefusedStepNamesNoStaleAddress) {
  // Leaves address 0x55 behind. The hook then raises ErrorFlag without giving an address, so the
  // report has to be the plain "Не выполнено." and not one naming 00055. That works only if the
  // old address is dropped before the module is called.
  FailedCompareAt(0x55, 0x12);
  module.onOp = [](int32_t op, int32_t*) {
    if (op == kOpWrite) ErrorFlag = 1;
  };
  ToolWriteExecute();
  EXPECT_EQ(ui.LastLogLine(), (LoggedLine{"Запись..Не выполнено.", kColourRed}));
}

// The shell has to clear ErrorFlag itself before the call, because a module that leaves the flag
// alone would otherwise pass on the old 1 as its own failure. The check at entry shows when the
// clearing happens, the log shows its effect.
TEST_F(OperationsTest, AStaleFailureIsNotReportedForAGoodOperation) {
  module.handled.clear();  // works without touching ErrorFlag
  ErrorFlag = 1;
  ErrorAddress = 0x55;
  ToolWriteExecute();
  EXPECT_EQ(module.calls.at(0).errorFlagAtEntry, 0);
  EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{"Запись..Сделано."});
}

// The refusal is silent: neither a module call nor a log line.
TEST_F(OperationsTest, CommandsTheChipDoesNotOfferAreNotRun) {
  ToolWriteCfgExecute();  // "$DisTool:" 25
  ToolReadMIDExecute();   // 28
  EXPECT_TRUE(module.calls.empty());
  EXPECT_TRUE(ui.log.empty());
}

// Erase runs 21 and then 22, but writes one report, under the title of the last step that ran. So
// a good pair logs "ПроверкаСделано.", while a failed erase stops before 22 and reports as
// "Очистка.". With 22 listed under "$DisTool:" the erase stands alone and reports its own success.
TEST_F(OperationsTest, EraseIsFollowedByABlankCheck) {
  const struct {
    const char* what;
    const char* disTool;
    int32_t failing;
    std::vector<int32_t> ops;
    const char* report;
  } cases[] = {
      {"both", "25", 0, {21, 22}, "ПроверкаСделано."},
      {"erase fails", "25", 21, {21}, "Очистка.Ошибка в:00123:(AB)"},
      {"blank check fails", "25", 22, {21, 22}, "ПроверкаОшибка в:00123:(AB)"},
      {"no blank check", "22,25", 0, {21}, "Очистка.Сделано."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Choose({"$Fonc:", "21 E", "$DisTool:", c.disTool});
    module.failing = c.failing;
    EraseExecute();
    EXPECT_EQ(module.Ops(), c.ops);
    if (c.ops.size() == 2) {
      EXPECT_EQ(module.calls[1].title, "Проверка");
    }
    EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{c.report});
  }
}

// A read runs 27, then 31 if both the start and the size of the data area are nonzero, then 29
// unless "$DisTool:" lists it. The first failure ends the chain, so the later steps are missing
// from ops.
TEST_F(OperationsTest, ReadTakesTheDataAreaAndTheConfigurationToo) {
  const struct {
    const char* what;
    int32_t dataStart, dataSize;
    const char* disTool;
    int32_t failing;
    std::vector<int32_t> ops;
  } cases[] = {
      {"all three", 0x4200, 0x100, "", 0, {27, 31, 29}},
      {"no data area", 0, 0x100, "", 0, {27, 29}},
      {"data area without size", 0x4200, 0, "", 0, {27, 29}},
      {"no configuration read", 0x4200, 0x100, "29", 0, {27, 31}},
      {"read fails", 0x4200, 0x100, "", 27, {27}},
      {"data area fails", 0x4200, 0x100, "", 31, {27, 31}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both values are in place before Choose selects the chip, as they would be for a real
    // selection.
    module.info[dataStart] = c.dataStart;
    module.info[dataSize] = c.dataSize;
    Choose({"$Fonc:", "27 R", "$DisTool:", c.disTool, "$Grid1:", "n=A,v=1,a=0,b=0"});
    module.failing = c.failing;
    module.onOp = [](int32_t op, int32_t* arg) {
      if (op == kOpReadConfig) arg[0] = 0;  // the chip's configuration: bit 0 clear
    };
    // The previous case left 16 here, so it is zeroed to show that this read sets it. A failed
    // read sets it too and still opens tab 1, since the buffer may already hold part of the new
    // data.
    ProjectChangeFlags = 0;
    ToolReadExecute();
    EXPECT_EQ(module.Ops(), c.ops);
    for (const auto& call : module.calls) EXPECT_EQ(call.title, "Чтение.");
    // Step 29 comes last when it runs, so the last entry of ops tells whether the configuration
    // was read. Choose has put the cell back to "1"; the hook's zero word turns it to "0", and
    // where 29 is skipped it stays "1".
    bool configRead = c.ops.back() == 29;
    EXPECT_EQ(ChipWindow.configCells[0][1], configRead ? "0" : "1");
    EXPECT_EQ(ProjectChangeFlags, 16);
    EXPECT_EQ(ui.tabs, std::vector<int>{1});
    EXPECT_FALSE(ui.progressVisible);
    EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{c.failing ? "Чтение.Ошибка в:00123:(AB)" : "Чтение.Сделано."});
  }
}

TEST_F(OperationsTest, ReadConfigurationAndIdentification) {
  Choose({"$Fonc:", "29 R", "$DisTool:", "", "$Grid1:", "n=A,v=1,a=0,b=0"});
  module.onOp = [](int32_t op, int32_t* arg) {
    if (op == kOpReadConfig) arg[0] = 0;
  };
  // A failure left from before must not spoil the report of a good configuration read.
  ErrorFlag = 1;
  ToolReadCfgExecute();
  EXPECT_EQ(module.Ops(), std::vector<int32_t>{29});
  EXPECT_EQ(ChipWindow.configCells[0][1], "0");
  EXPECT_EQ(ui.tabs, std::vector<int>{2});
  EXPECT_EQ(ProjectChangeFlags, 16);
  EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{"Чтение конфиг.Сделано."});

  ui.log.clear();
  // The calls are not cleared after the first operation, so the expected list still begins with
  // its 29.
  ToolReadMIDExecute();
  EXPECT_EQ(module.Ops(), (std::vector<int32_t>{29, 28}));
  EXPECT_TRUE(ui.log.empty());  // the module logs what it read
  EXPECT_FALSE(ui.progressVisible);
}

// The mask 0xFFFFF covers pins 1 to 20, and 1u << 4 takes the contact from pin 5. Cancel ends the
// operation before the module is called and before a title is set, while ignore lets it go on.
// With no bad pin a cancel still lies ready as the answer: if the operator were asked, the
// operation would not run and the case would fail.
TEST_F(OperationsTest, TheContactCheckComesFirstAndMayStopTheOperation) {
  module.info[gndPin] = 10;
  PackPinMask(0xFFFFF, module.info);
  Choose(kMemoryList);
  const struct {
    uint64_t bad;
    int answer;
    bool runs;
  } cases[] = {{0, kBadPinCancel, true}, {1u << 4, kBadPinCancel, false}, {1u << 4, kBadPinIgnore, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad * 10 + uint64_t(c.answer));
    module.calls.clear();
    ui.log.clear();
    ui.progressCaption.clear();
    ui.badPinAnswers = {c.answer};
    sim.ClearRecord();
    sim.InsertChip(0xFFFFF, c.bad);
    ToolVerifyExecute();
    // Shows that the check really sensed the socket; without it the first case would also pass if
    // the check were skipped.
    EXPECT_FALSE(sim.TraceWith("latch bank").empty());
    EXPECT_EQ(module.Ops(), c.runs ? std::vector<int32_t>{24} : std::vector<int32_t>{});
    EXPECT_EQ(ui.log.empty(), !c.runs);
    EXPECT_EQ(ui.progressCaption.empty(), !c.runs);  // no title either
  }
}

// With 23 failing, 24 from the list is not called. The two good steps before it leave no log line
// of their own, so the log holds only the start line and the failure, and RunCount is not
// advanced.
TEST_F(OperationsTest, GoStopsAtTheFirstFailure) {
  module.failing = 23;
  ButtonGoClick();
  EXPECT_EQ(Calls(),
            (std::vector<std::pair<int32_t, std::string>>{{21, "Очистка."}, {22, "Проверка"}, {23, "Запись.."}}));
  EXPECT_EQ(ui.log,
            (std::vector<LoggedLine>{{"Начали...", kColourBlack}, {"Запись..Ошибка в:00123:(AB)", kColourRed}}));
  EXPECT_EQ(ui.beeps, (std::vector<unsigned>{kBeepError, kBeepError}));
  EXPECT_EQ(RunCount, 0);
  EXPECT_EQ(ErrorFlag, 1);
}

// Serial numbers stamped: each one advances the number by one.
int Stamps() { return ParseSerialField(SettingFields.Edit2); }

TEST_F(OperationsTest, AGoodGoRunReportsItsTimeCountsAndStamps) {
  // An unticked entry is passed over; entries the module does not act on count
  // as done, since the module put them in its list.
  Choose({"$Fonc:", "21 E", "22 B", "23 W", "34 Info", " Lock"});
  // Entry 1 is "22 B". With it unticked the run goes from 21 straight to 23, so an erase inside Go
  // brings no blank check of its own, unlike EraseExecute. " Lock" carries no number and reaches
  // the module as operation 0.
  ChipWindow.goItems[1].ticked = false;
  module.handled = {21, 23};
  SettingFields.CheckBox1 = true;
  // The address is hexadecimal. The serial number goes from 0 to 1 during the run, and its low
  // byte 01 is found at 0x10001, one past the start.
  SettingFields.Edit1 = "10000";
  SettingFields.Edit2 = "0";
  ErrorFlag = 1;
  ButtonGoClick();
  EXPECT_EQ(module.Ops(), (std::vector<int32_t>{21, 23, 34, 0}));
  ASSERT_EQ(ui.log.size(), 2u);
  EXPECT_EQ(ui.log[0].text, "Начали...");
  // Only the beginning is compared, as the time that follows differs from run to run.
  EXPECT_EQ(ui.log[1].text.rfind("Завершено, обработка заняла ", 0), 0u) << ui.log[1].text;
  EXPECT_EQ(ui.beeps, std::vector<unsigned>{kBeepOk});
  EXPECT_EQ(ui.tones, (std::vector<std::pair<int, int>>{{300, 200}}));
  EXPECT_EQ(RunCount, 1);
  EXPECT_EQ(ui.autoProgramCaptions, std::vector<std::string>{"Завершено:   1"});
  EXPECT_EQ(Stamps(), 1);
  EXPECT_EQ(CodeBuffer[0x10001], 0x01);  // high byte first

  // A chip that takes no stamp, sound off, Chinese texts.
  module.info[noStamp] = 1;
  // Stamping is still ticked from the first run, so only noStamp keeps the number at 1. RunCount
  // carries on to 2, because choosing a chip does not reset it.
  Choose({"$Fonc:", "23 W"});
  OptionTicks[kOptionSound] = false;
  LanguageFlag = 1;
  ButtonGoClick();
  EXPECT_EQ(ui.log.at(1).text.rfind("正常结束,  这次操作用时", 0), 0u);
  EXPECT_TRUE(ui.beeps.empty());
  EXPECT_EQ(RunCount, 2);
  EXPECT_EQ(ui.autoProgramCaptions.back(), "已经完成:    2");
  EXPECT_EQ(Stamps(), 1);
}

// The warning needs both a change flag and a project name ending in lower-case ".zpj"; "No" and
// ".ZPJ" give none. It comes as the last line of the run, after the closing report.
TEST_F(OperationsTest, GoWarnsWhenAnOpenProjectHasChanged) {
  const struct {
    const char* project;
    int32_t flags;
    bool warns;
  } cases[] = {{"/p/run.zpj", 4, true}, {"/p/run.ZPJ", 4, false}, {"/p/run.zpj", 0, false}, {"No", 4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.project);
    ui.log.clear();
    ProjectFileName = c.project;
    ProjectChangeFlags = c.flags;
    ButtonGoClick();
    EXPECT_EQ(ui.LastLogLine() == (LoggedLine{"Внимание: Проект изменен!", kColourGreen}), c.warns);
  }
}

// The operator gets a message box instead of a log entry: not even the start line appears, and no
// run is counted.
TEST_F(OperationsTest, GoWithNothingTickedDoesNothingAndIsNoSuccess) {
  for (auto& item : ChipWindow.goItems) item.ticked = false;
  ButtonGoClick();
  EXPECT_TRUE(module.calls.empty());
  EXPECT_TRUE(ui.log.empty());
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Не выбрано ни одной операции!"});
  EXPECT_EQ(RunCount, 0);
  EXPECT_TRUE(ui.tones.empty());
}

// SetUp has already chosen a chip, so a second scope is needed to get back to having none. The
// empty sim.writes shows that the contact check sends nothing either.
TEST_F(OperationsTest, NoModuleIsCalledWhileNoChipIsChosen) {
  FakeModuleScope fresh;  // nothing chosen
  for (auto run : {ToolWriteExecute, ToolReadExecute, ButtonGoClick}) run();
  EXPECT_TRUE(fresh.module.calls.empty());
  EXPECT_TRUE(sim.writes.empty());

  ErrorFlag = 1;
  ConfigFromLoadedBuffer();
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_TRUE(fresh.module.calls.empty());
}

TEST_F(OperationsTest, ALoadedFileMayBringTheConfigurationWords) {
  TempFolder folder;
  // One data byte, 0x42, at address 0. The record bytes 01, 00, 00, 00 and 42 add up to 0x43, and
  // the checksum BD brings that to 0x100.
  const std::string path = folder.Write("prog.hex", ":0100000042BD\n:00000001FF\n");
  ui.onFileFormatDialog = [] { suiButtonOKClick(); };
  // The order counts: nothing is chosen anew between the rounds, so false must come first, while
  // the cell still shows its initial "1".
  for (bool takes : {false, true}) {
    SCOPED_TRACE(takes);
    module.calls.clear();
    ui.log.clear();
    module.onOp = [takes](int32_t op, int32_t* arg) {
      if (op == kOpConfigFromBuffer && takes) {
        arg[0] = 0;
        ErrorFlag = 0;
      }
    };
    LoadFileByExt(path, 0);
    EXPECT_EQ(CodeBuffer[0], 0x42);
    ASSERT_EQ(module.Ops(), std::vector<int32_t>{4});
    EXPECT_EQ(module.calls[0].arg, Options);
    // The flag works the other way round here: it is 1 on entry, and the module clears it to say
    // that it took configuration words from the buffer. A module that leaves it at 1 has not
    // failed, so the flag is 0 afterwards in both rounds and only the log line and the cell
    // differ.
    EXPECT_EQ(module.calls[0].errorFlagAtEntry, 1);
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(ProjectChangeFlags, 1);
    EXPECT_EQ(ChipWindow.configCells[0][1], takes ? "0" : "1");
    EXPECT_EQ(ui.LogTexts(), takes ? std::vector<std::string>{"Загружен .cnf"} : std::vector<std::string>{});
  }
}

}  // namespace
