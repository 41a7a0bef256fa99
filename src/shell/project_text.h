// The text part of a project file: everything before its buffer image, read
// whole and checked before any of it is applied. Text lines ended by LF (a CR
// before it goes too): header, data file, list variant, device line, device
// name, option count and words, word-grid count and values, the six texts of the
// settings dialog; then its six check-box bytes. The part ends before the image,
// which starts at kProjectImageOffset: a line that runs into the image, or a file
// that ends first, is a damaged file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern const char kProjectHeader[];  // "Quolvender 77 project file Ver2.65"
constexpr long kProjectImageOffset = 4096;
extern const char kStartupProjectName[];  // "zpstartup_ini.zpj"
constexpr size_t kProjectSettingFields = 6;

// The start-up project in the user's configuration folder.
std::string StartupProjectPath();

struct ProjectText {
  std::string header;
  std::string version;  // the three characters after "Ver"; "500" without one
  std::string dataFile;
  std::string variant;  // list variant line, as it stands
  std::string deviceLine;
  std::string deviceName;
  std::vector<std::string> options;  // every option line the file gives
  std::vector<std::string> words;    // word-grid values
  std::array<std::string, kProjectSettingFields> settings;
  std::array<bool, kProjectSettingFields> checks{};
};

enum class ProjectTextFault {
  kNone,
  kNotAProject,  // its first line is no project header
  kDamaged,      // cut short, or a line runs into the image
};

// Reads the text part from the file's first bytes (at most kProjectImageOffset
// of them; fewer when the file is shorter). A line that is not valid UTF-8 comes
// from an old file in an 8-bit code page: it is decoded by the current language's.
ProjectTextFault ReadProjectText(std::string_view head, ProjectText& text);

// One line from `text` at `at`, without its line end, decoded as above; `at`
// moves past it. False (and `at` unchanged) when no line end follows.
bool TakeProjectLine(std::string_view text, size_t& at, std::string& line);
