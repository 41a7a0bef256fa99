#include "shell/kept_work.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "ground/contract.h"
#include "ground/file_check.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "platform/whole_file.h"
#include "shell/file_names.h"
#include "shell/project_file.h"
#include "shell/startup.h"

const char kWorkKept[] = "Работа сохранена до следующего запуска.*工作已保存, 下次启动时恢复.";
const char kWorkKeptAfterRead[] =
    "Работа сохранена до следующего запуска; чтение прервано: ИМС в буфере не целиком.*"
    "工作已保存, 下次启动时恢复; 读取被中断: 缓冲区中的芯片数据不完整.";
const char kWorkRestored[] = "Восстановлена работа, сохранённая при потере связи с программатором.*"
                             "已恢复与编程器断开时保存的工作.";
const char kRestoredReadCut[] = "Чтение ИМС было прервано: ИМС в буфере не целиком.*"
                                "芯片读取曾被中断: 缓冲区中的芯片数据不完整.";

namespace {

const char kNoteSetAside[] =
    "Пометка о сохранённой работе не обычный файл и не прочитана; она сохранена как*"
    "已保存工作的标记不是普通文件, 未读取; 已另存为";

// What the note beside the start-up project holds.
constexpr char kNoteWork[] = "work";
constexpr char kNoteReadCut[] = "read";

bool StartupDone = false;
bool StartupProjectLoaded = false;
int32_t Underway = 0;  // the device operation running, 0 for none

std::string NotePath() { return ChangeFileExt(StartupProjectPath(), ".kept"); }

bool Named(const std::string& file) { return !file.empty() && file != "No"; }

// Something of the operator's is in the program: a chip, a file or project,
// a change to the buffer, configuration or settings, or what the start-up
// project brought back. The chip a selection under way is choosing is not yet.
bool SomethingLoaded() {
  constexpr int32_t kWorkChanges = 1 | 2 | 4 | 16;  // buffer, configuration, chip or settings, read
  return ChipApplied() || (ProjectChangeFlags & kWorkChanges) != 0 || Named(DataFileName) ||
         Named(ProjectFileName) || StartupProjectLoaded;
}

bool ReadCut() { return Underway == kOpRead || Underway == kOpReadData; }

}  // namespace

// Nothing before start-up has loaded what it loads: the start-up project on
// disk is then the latest work.
std::string KeepWorkAtEnd() {
  // A start-up project still held was not written: it keeps what it held.
  if (!StartupDone || !SomethingLoaded() || !KeepForNextStart() || StartupProjectHeld()) return "";
  const bool readCut = ReadCut();
  WriteWholeFile(NotePath(), readCut ? kNoteReadCut : kNoteWork);
  return readCut ? kWorkKeptAfterRead : kWorkKept;
}

void EndIfLinkLost() {
  if (Model() == -1) {
    MessageBeep(kBeepError);
    EndOnLinkFailure(kNoProgrammer);
  }
  // An operation that ended on writes has no answer yet to say they arrived.
  ConfirmLinkAnswers();
}

OperationUnderway::OperationUnderway(int32_t op) : outer_(Underway) { Underway = op; }

OperationUnderway::~OperationUnderway() { Underway = outer_; }

void StartupFinished(bool startupProjectLoaded) {
  StartupDone = true;
  StartupProjectLoaded = startupProjectLoaded;
}

void ReportKeptWork(bool loaded) {
  const std::string path = NotePath();
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return;
  // Never opened unless a file: a pipe would hold the start up. What stands
  // there is moved aside once, so that the next start finds no note.
  if (const std::string why = WhyNotAFile(path); !why.empty()) {
    LogLineAbout(kNoteSetAside, SetAside(path) + " (" + why + ")");
    return;
  }
  char note[8] = {};
  size_t length = 0;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    length = std::fread(note, 1, sizeof note - 1, file);
    std::fclose(file);
  }
  ForgetKeptWork();
  // Only a note of ours says that work was kept; any other was never written
  // at a forced end.
  const std::string_view said(note, length);
  if (!loaded || (said != kNoteWork && said != kNoteReadCut)) return;
  LogLine(kWorkRestored);
  if (said == kNoteReadCut) LogLine(kRestoredReadCut);
}

void ForgetKeptWork() {
  std::error_code ignored;
  std::filesystem::remove(NotePath(), ignored);
}

void ResetKeptWork() {
  StartupDone = false;
  StartupProjectLoaded = false;
  Underway = 0;
}
