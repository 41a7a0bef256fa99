// The settings file: the four most recent files, the program folder of the last
// run and the ticks of the options list, kept between runs. Also the recent-file
// list and the options list themselves.
#pragma once

#include <cstdio>
#include <string>

constexpr int kRecentFileSlots = 8;   // 0..3 shown and stored, 4 takes the one that drops out
constexpr int kRecentFilesShown = 4;
// Longest string read back: a path as long as the system allows comes back whole
// (a shorter limit would split it and misread the rest of the file).
constexpr size_t kSettingsStringLimit = 4096;
extern const char kSettingsTag[];     // "Zelmor Ver2.65"
extern const char kSettingsFileName[];

// Items of the options list (CheckListBox2).
enum OptionItem { kOptionPinTest = 0, kOptionVccTest = 1, kOptionSound = 2, kOptionKeepProject = 3 };
constexpr int kOptionItems = 4;
extern bool OptionTicks[kOptionItems];

extern std::string SettingsPath;
// The program folder recorded at the last close; a default that matches no folder before.
extern std::string RecordedFolder;
// Most recent first; " " until the settings file is read.
extern std::string RecentFiles[kRecentFileSlots];
// Captions of the recent-file commands Nf1..Nf4.
extern std::string RecentCaptions[kRecentFilesShown];

// Reads the file; a missing file leaves every default, a wrong tag logs "Битый .cfg!"
// with the file (and the system's reason when it could not be read) and keeps
// the four names already read. A file that is there but cannot be opened, and
// what is no file (never opened), is logged with the reason.
void LoadSettingsFile(const std::string& path);
// The same from a file open for reading; `path` names it in the log.
void LoadSettingsFrom(std::FILE* file, const std::string& path = "");

// Bytes up to and including a NUL, at most kSettingsStringLimit, stopping at the end of the file;
// `out` = the bytes before the NUL.
void ReadSettingsString(std::string& out, std::FILE* file);
// The text's characters and one NUL, added to the file's bytes.
void WriteSettingsString(std::string& out, const std::string& text);

// Writes recent files, tag, ProgramFolder (its first "//" reduced to "/" in place)
// and the option ticks. The old file is replaced only by a complete new one; a
// failure is shown to the operator and gives false.
bool SaveSettingsFile(const std::string& path);

// Puts a name at the head of the list unless it is the start-up project or already first.
void AddRecentFile(const std::string& name);

// The options list was clicked: item 0 switches the contact check and the
// settings dialog's box of it.
void CheckListBox2ClickCheck();

// Back to the start-up values (tests).
void ResetSettingsState();
