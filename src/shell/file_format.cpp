#include "shell/file_format.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "ground/file_check.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "shell/buffer_files.h"
#include "shell/file_names.h"

extern char** environ;

const char* const FormatItems[kFormatItemCount] = {
    ".BIN   binary",     ".HEX   Intel hex", ".JED   GAL jedec", ".CDS   Elan binary",
    ".MHX   Micon hex",  ".SVF   Test ascii", ".S     Motorola",
};

const char* const LaneModeItems[kLaneModeCount] = {
    "Нормальный",    "Непрерывный",   "Четные(1-й из 2)", "Нечетные(2-й из 2)",
    "1-й байт из 4", "2-й байт из 4", "3-й байт из 4",    "4-й байт из 4",
};

TFileFormat FileFormat;
int ConverterWaitRounds = 100;

namespace {

constexpr int kMotorolaItem = 6;

const char kStartOutsideText[] =
    "Стартовый адрес вне буфера (0 - 2000000)!*起始地址超出缓冲区 (0 - 2000000)!";

// Lane mask and lane of each byte-lane item.
constexpr int32_t kLaneTable[kLaneModeCount][2] = {
    {0, 0}, {0, 0}, {1, 0}, {1, 1}, {3, 0}, {3, 1}, {3, 2}, {3, 3},
};

bool ProjectIsVtm() { return FileExtension(ProjectFileName) == ".VTM"; }

// Runs a converter hidden (no terminal input or output) and waits for it to end,
// showing the wait box each round when asked. Returns its exit status, or -1 when
// it could not start, ended by a signal or overran its time and was stopped.
int RunConverter(const std::vector<std::string>& args, bool waitBox) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;

  int status = 0;
  for (int round = 0; round < ConverterWaitRounds; ++round) {
    if (waitBox) ShowWaitBox(100);
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

constexpr int kIntelHexItem = 1;

// The format item a text file's first record names: ':' and a hexadecimal digit
// is Intel HEX, 'S', a type digit and a hexadecimal digit a Motorola record.
// Blank lines and a byte-order mark may come first. -1 for anything else.
int FormatOfContent(const std::string& path) {
  if (KindOfFile(path) != FileKind::kFile) return -1;  // the loader says why
  std::ifstream in(path, std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head - 1);
  std::string_view text(head, size_t(std::max<std::streamsize>(in.gcount(), 0)));
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || text.size() - start < 3) return -1;
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  const char* r = text.data() + start;
  if (r[0] == ':' && hex(r[1]) && hex(r[2])) return kIntelHexItem;
  if ((r[0] == 'S' || r[0] == 's') && r[1] >= '0' && r[1] <= '9' && hex(r[2])) return kMotorolaItem;
  return -1;
}

}  // namespace

std::string FormatExtension(std::string_view item) {
  std::string token(item.substr(0, 4));
  token = token.substr(0, token.find(' '));
  for (char& c : token) {
    if (c >= 'a' && c <= 'z') c = char(c - 0x20);
  }
  return token;
}

void PrepareForFile() {
  TFileFormat& f = FileFormat;
  f.caption = LangText("Формат загрузки");
  f.okText = LangText("OK*确 定");
  f.cancelText = LangText("Отмена*放 弃");
  f.fillCaption = LangText("Режим заполнения");
  f.fillItems[0] = LangText("Без очистки");
  f.fillItems[1] = LangText("Заполнить '00'");
  f.fillItems[2] = LangText("Заполнить 'FF'");
  f.startLabel = LangText("Стартовый адрес (HEX)");

  const std::string ext = UpperExtension(DataFileName);
  if (ext == ".S" || ext == ".S1" || ext == ".S2" || ext == ".S3" || ext == ".S19") {
    f.formatItem = kMotorolaItem;
    f.chosenFormat = FormatItems[kMotorolaItem];
    f.laneListVisible = false;
    return;
  }
  if (ext.size() >= 4) {
    const std::string key = ext.substr(0, 4);
    for (int item = 0; item < kFormatItemCount; ++item) {
      f.chosenFormat = FormatExtension(FormatItems[item]);
      if (f.chosenFormat == key) {
        f.formatItem = item;
        f.laneListVisible = item == 0;
        return;
      }
    }
  }
  // An extension of no format (".eep", ".ihx"): the file's first bytes may tell.
  if (const int item = FormatOfContent(DataFileName); item >= 0) {
    f.formatItem = item;
    f.chosenFormat = FormatExtension(FormatItems[item]);
    f.laneListVisible = false;
    return;
  }
  // A whole item text matches no loader: closing the dialog by its frame loads nothing.
  f.formatItem = 0;
  f.chosenFormat = FormatItems[0];
  f.laneListVisible = true;
}

void ModeComboBChange(int item) {
  if (item < 0 || item >= kLaneModeCount) return;
  FileFormat.laneItem = item;
  FileFormat.laneMask = kLaneTable[item][0];
  FileFormat.lane = kLaneTable[item][1];
}

bool suiButtonOKClick() {
  // Read as "%x" reads, but a number too large for 32 bits stays too large.
  const char* text = FileFormat.startText.c_str();
  char* end = nullptr;
  errno = 0;
  const unsigned long long offset = std::strtoull(text, &end, 16);
  if (end != text) {
    if (errno == ERANGE || offset > kCodeBufferSize - 1) {
      ShowMsg(kStartOutsideText);
      return false;
    }
    LoadOffset = static_cast<int32_t>(offset);
  }
  int item = FileFormat.formatItem;
  if (item < 0 || item >= kFormatItemCount) item = 0;
  FileFormat.chosenFormat = FormatExtension(FormatItems[item]);
  return true;
}

void suiButton2Click() { FileFormat.chosenFormat.clear(); }

int CheckElanFile() {
  if (ProjectIsVtm()) return 1;
  if (UpperExtension(DataFileName) != ".CDS") LogLineAbout("Внимание: файл не .CDS формата!", DataFileName);
  return 1;
}

void RunHexToObj() {
  std::string base = ChangeFileExt(DataFileName, "");
  RunConverter({ProgramFolder + "HEX8MOBJ.exe", base}, false);
}

int RunObjToBin() {
  const std::string bin = ChangeFileExt(DataFileName, ".BIN");
  std::error_code ignored;
  std::filesystem::remove(bin, ignored);  // an old binary never counts as a result
  // Waits for the converter to end: a binary that exists may still be half written.
  int status = RunConverter({ProgramFolder + "CP2MDT.exe", ChangeFileExt(DataFileName, ".OBJ"), bin}, true);
  HideWaitBox();
  if (status == 0 && std::filesystem::exists(bin, ignored)) {
    LogLine("Преобразование файла выполнено.");
    return 1;
  }
  ShowMsgAbout("Ошибка преобразования файла!", DataFileName);
  return 0;
}

int ConvertMiconFile() {
  if (ProjectIsVtm()) return 1;
  const std::string ext = UpperExtension(DataFileName);
  if (ext == ".MHX" || ext == ".BIN") return 1;
  ShowProgress(-1);
  if (RefuseNotAFile(DataFileName)) return 0;  // a converter would wait on a pipe to its time-out
  if (ext == ".OBJ" || ext == ".HEX") {
    const char* refused = ext == ".OBJ" ? ".obj-Файл не допускается! " : " .hex-Файл не допускается! ";
    std::string question = LanguageFlag == 1
                               ? std::string(refused) + "\n\nПреобразовать .hex-файл в формат .bin (MICON)?"
                               : std::string("Преобразовать файл?");
    if (AskYesNo(question) != 1) return 0;
    if (ext == ".HEX") RunHexToObj();
    if (RunObjToBin() == 0) return 0;
  } else {
    LogLineAbout("Ошибка формата файла!", DataFileName);
    return 0;
  }
  const std::string source = DataFileName;
  DataFileName = ChangeFileExt(DataFileName, ".BIN");
  const LoadResult loaded = LoadBinaryFile(0, 0);
  if (loaded == LoadResult::kLoaded) {
    SetMainCaption(DataFileName);
    return 1;
  }
  if (loaded != LoadResult::kFailed) ShowMsgAbout("Ошибка исходного файла!", DataFileName);
  DataFileName = source;
  return 0;
}

void ResetFileFormat() {
  FileFormat = TFileFormat{};
  ConverterWaitRounds = 100;
}
