#include "shell/startup.h"

#include <cstring>
#include <exception>
#include <filesystem>

#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/detect.h"
#include "link/link_state.h"
#include "link/usb_device.h"
#include "platform/end_process.h"
#include "platform/folders.h"
#include "shell/apply_chip.h"
#include "shell/buffer_files.h"
#include "shell/driver_install.h"
#include "shell/file_association.h"
#include "shell/file_names.h"
#include "shell/kept_work.h"
#include "shell/project_file.h"
#include "shell/self_test.h"
#include "shell/settings_file.h"

const FormId kFormOrder[kFormCount] = {
    FormId::MainForm,   FormId::DispRun1,   FormId::FileFormat,   FormId::SelfWin,
    FormId::InputHexDlg, FormId::GetHex,    FormId::ShowBadPin,   FormId::Place1,
    FormId::TypeDlg,    FormId::ICTestx,    FormId::Setting1,     FormId::DispTimer1,
    FormId::SearchTool, FormId::SelTypeTree1, FormId::PlaceIsp1,  FormId::FillDlg1,
    FormId::ChangeUsb1, FormId::AutoPro1,
};

const char kMainCaption[] = "Zelmor Ver2.65";
const char kExecutableName[] = "quolvender";

std::vector<std::string> CommandLine;

namespace {
const char kCloseWithoutWork[] =
    "Проект запуска не сохранён: текущая работа будет потеряна. Закрыть программу?*"
    "启动项目未能保存: 当前工作将丢失. 仍要退出程序吗?";
}  // namespace

namespace {

// Something is there under the name: a file, or a link, device or folder that
// the start-up project's load sets aside with a word rather than pass over.
bool NameTaken(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

int WinMain(FormFactory& forms) {
  InstallWorkKeeper(KeepWorkAtEnd);
  try {
    if (int64_t(GetDriverVersion()) >= kDriverVersionRequired) ShowSplash();
    for (FormId form : kFormOrder) forms.CreateForm(form);
    CloseSplash();
    forms.RunMessageLoop();
  } catch (const ProcessEnded&) {
    throw;  // tests end the process this way
  } catch (const std::exception& e) {
    CloseSplash();
    ShowException(e.what());
  } catch (...) {
    CloseSplash();
    ShowException("");
  }
  return 0;
}

void MainFormCreate() {
  for (bool& tick : OptionTicks) tick = true;
  ClearLog();
  ProgramFolder = ExecutableFolder();
  SettingsPath = ConfigFolder() + kSettingsFileName;
  for (auto& name : RecentFiles) name = " ";
  LoadSettingsFile(SettingsPath);
  ProjectFileName = "No";
  DataFileName = "No";

  // The desktop learns the project type again only when the program has moved.
  if (CommandLine.empty() && RecordedFolder != ProgramFolder) {
    RegisterFileType(".zpj", "Zelmor_Project", ProgramFolder + kExecutableName, "zelmor7");
    LogLine("Update Registry");
  }
  // The project last used counts as open; its content comes from the start-up project.
  if (CommandLine.empty() && OptionTicks[kOptionKeepProject] &&
      FileExtension(RecentFiles[0]) == ".zpj" && RecentFiles[0].size() > 3) {
    ProjectFileName = RecentFiles[0];
  }

  LanguageFlag = SystemDefaultLangId() == 2052 ? 1 : 0;
  ApplyLanguage();

  ViewEnd = CodeEnd = ChipInfo[lastCodeAddress] = 0xFFFF;
  std::memset(CodeBuffer, 0xFF, sizeof CodeBuffer);
  RefreshViews();
  InitConfigRows();

  DetectProgrammer();
}

void AutoProCreate() {
  if (int64_t(GetDriverVersion()) < kDriverVersionRequired) {
    ShowDriverDialog();
    CloseMainForm();
  }
  if (CheckProgrammerState() != 0) {
    CloseUsbDriver();
    MessageBeep(kBeepError);
    ShowMsg(LanguageFlag ? "编程器发生复位错误！\n退出Zelmor,断开编程器电源5秒，然后再通电源。"
                         : "Выкл. питание, ждите 5 сек, и включите снова.");
    EndProcess(1);
  }
  const std::string startup = StartupProjectPath();
  if (!CommandLine.empty()) {
    // The work kept from the last run is not loaded: a file that does not load
    // must not leave it to be replaced by nothing.
    if (OptionTicks[kOptionKeepProject] && NameTaken(startup)) HoldStartupProject();
    const std::string& argument = CommandLine[0];
    std::string ext = LowerExtension(argument);
    // Either becomes the open project or the data file only when it loads.
    if (ext == ".zpj") {
      LoadProject(argument);
    } else if (ext == ".hex") {
      const std::string before = DataFileName;
      DataFileName = argument;
      if (!LoadHexFile()) DataFileName = before;
    }
    StartupFinished(false);
    return;
  }
  bool loaded = false;
  if (OptionTicks[kOptionKeepProject] && NameTaken(startup)) {
    loaded = LoadStartupProject();
    // A held project keeps its note for the start that loads it.
    if (!StartupProjectHeld()) ReportKeptWork(loaded);
  }
  StartupFinished(loaded);
}

bool KeepForNextStart() {
  const bool kept = OptionTicks[kOptionKeepProject] && SaveStartupProject();
  if (!SettingsPath.empty()) SaveSettingsFile(SettingsPath);
  return kept;
}

bool MainFormClose() {
  // The start-up project holds the operator's work: a save that failed (and
  // said why) must not lose it without a word.
  const bool keep = OptionTicks[kOptionKeepProject];
  const bool kept = keep && SaveStartupProject();
  if (keep && !kept && AskYesNo(LangText(kCloseWithoutWork)) != 1) return false;
  if (!SettingsPath.empty()) SaveSettingsFile(SettingsPath);
  if (kept && !StartupProjectHeld()) ForgetKeptWork();
  return true;
}

void ResetStartup() {
  CommandLine.clear();
  ResetSettingsState();
  ResetSelfTest();
  ResetProjectFiles();
  ResetKeptWork();
}
