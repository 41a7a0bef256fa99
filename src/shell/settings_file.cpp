/*
 * Keeps the recent files, the program folder and the option ticks between runs as NUL-ended
 * strings followed by tick characters. LoadSettingsFrom and SaveSettingsFile must agree on the
 * order: four names, tag, folder, ticks. Loading fills RecordedFolder while saving writes
 * ProgramFolder, which lets start-up notice that the program has moved.
 */
#include "shell/settings_file.h"

#include <cerrno>
#include <cstring>

#include "ground/file_check.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "platform/whole_file.h"
#include "shell/project_file.h"
#include "shell/stamping.h"

// Compared as a whole on loading, so changing this text makes settings files already written count
// as damaged.
const char kSettingsTag[] = "Zelmor Ver2.65";
const char kSettingsFileName[] = "quolvender.cfg";

bool OptionTicks[kOptionItems] = {true, true, true, true};
std::string SettingsPath;
std::string RecordedFolder = "c:/quolvende77";
std::string RecentFiles[kRecentFileSlots] = {" ", " ", " ", " ", " ", " ", " ", " "};
std::string RecentCaptions[kRecentFilesShown] = {"f1", "f2", "f3", "f4"};

namespace {

const char kDamagedText[] = "Битый .cfg!";
const char kCannotReadText[] = "Не могу прочитать файл настроек!*无法读取设置文件!";

void ShowRecentCaptions() {
  for (int i = 0; i < kRecentFilesShown; ++i) RecentCaptions[i] = RecentFiles[i];
}

// ProgramFolder's first doubled separator, left by a recorded folder that already
// ended with one, is reduced before it is recorded again.
void ReduceDoubledSeparator(std::string& folder) {
  size_t at = folder.find("//");
  if (at != std::string::npos) folder.erase(at, 1);
}

}  // namespace

// The end of the file and a NUL look the same to the caller: a file that is too short gives empty
// strings, and an empty tag is then refused.
void ReadSettingsString(std::string& out, std::FILE* file) {
  out.clear();
  for (size_t n = 0; n < kSettingsStringLimit; ++n) {
    // Narrowed only after the EOF test; as a char, the byte 0xFF could not be told from EOF where
    // char is signed.
    int c = std::fgetc(file);
    if (c == EOF || c == 0) return;
    out += char(c);
  }
}

// The extra byte is the NUL that c_str() guarantees, so "f1" adds three bytes. A NUL inside the
// text would read back as two strings and shift all that follows.
void WriteSettingsString(std::string& out, const std::string& text) { out.append(text.c_str(), text.size() + 1); }

void LoadSettingsFile(const std::string& path) {
  // Never opened unless a file: a pipe would hold the start up.
  if (const std::string why = WhyNotAFile(path); !why.empty()) {
    LogLineAbout(kCannotReadText, path + ": " + why);
    return;
  }
  // Cleared so that the value tested after fopen comes from that call.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    // No file is a first start; a file that is there and cannot be read is said.
    if (errno != ENOENT) LogLineAbout(kCannotReadText, path + ": " + std::strerror(errno));
    return;
  }
  LoadSettingsFrom(file, path);
  std::fclose(file);
}

void LoadSettingsFrom(std::FILE* file, const std::string& path) {
  for (int i = 0; i < kRecentFilesShown; ++i) ReadSettingsString(RecentFiles[i], file);
  std::string tag;
  ReadSettingsString(tag, file);
  bool tagOk = tag == kSettingsTag;
  if (tagOk) {
    ReadSettingsString(RecordedFolder, file);
    int ticks[kOptionItems];
    for (int& tick : ticks) {
      int c = std::fgetc(file);
      // The low bit serves for the characters: '1' is 0x31 and gives 1, '0' is 0x30 and gives 0. A
      // missing byte counts as ticked.
      tick = c == EOF ? 1 : (c & 1);
    }
    // All four ticks are read, but only this one is taken over; the others keep their present
    // values.
    OptionTicks[kOptionKeepProject] = ticks[kOptionKeepProject] != 0;
  }
  if (tagOk) {
    ShowRecentCaptions();
  } else if (path.empty()) {
    LogLine(kDamagedText);
  } else {
    // The file, and why it could not be read where the system says.
    const int error = std::ferror(file) ? errno : 0;
    LogLineAbout(kDamagedText, error ? path + ": " + std::strerror(error) : path);
  }
}

bool SaveSettingsFile(const std::string& path) {
  ReduceDoubledSeparator(ProgramFolder);
  std::string bytes;
  for (int i = 0; i < kRecentFilesShown; ++i) WriteSettingsString(bytes, RecentFiles[i]);
  WriteSettingsString(bytes, kSettingsTag);
  WriteSettingsString(bytes, ProgramFolder);
  for (bool tick : OptionTicks) bytes += tick ? '1' : '0';
  // The loader stops after the fourth tick and does not read these two closing bytes.
  bytes += '\n';
  bytes += '\0';
  int error = 0;
  if (WriteWholeFile(path, bytes, &error)) return true;
  ShowMsgAbout("Не могу сохранить файл настроек!*无法保存设置文件!", path, error);
  return false;
}

void AddRecentFile(const std::string& name) {
  if (name == RecentFiles[0]) return;
  if (name == StartupProjectPath()) return;
  // Runs from the last shown slot down so that each name is copied before it is overwritten: A, B,
  // C, D become A, B, C, D in slots 1 to 4, leaving slot 0 for the new name.
  for (int i = kRecentFilesShown - 1; i >= 0; --i) RecentFiles[i + 1] = RecentFiles[i];
  RecentFiles[0] = name;
  ShowRecentCaptions();
}

// Sets the dialog's box together with the flag, because SettingOkClick copies the box back into
// the flag and a stale box would undo this click.
void CheckListBox2ClickCheck() {
  SettingFields.CheckBox4 = OptionTicks[kOptionPinTest];
  ContactCheckEnabled = OptionTicks[kOptionPinTest] ? 1 : 0;
}

// Repeats the initial values of the definitions above; the two must be changed together.
void ResetSettingsState() {
  for (bool& tick : OptionTicks) tick = true;
  SettingsPath.clear();
  RecordedFolder = "c:/quolvende77";
  for (auto& name : RecentFiles) name = " ";
  for (int i = 0; i < kRecentFilesShown; ++i) RecentCaptions[i] = "f" + std::to_string(i + 1);
}
