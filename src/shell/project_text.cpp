/*
 * Turns the leading bytes of a project file into a filled ProjectText, or a fault saying why not.
 * ReadProjectText moves one offset through the bytes, and TakeProjectLine advances it a line at a
 * time, so fields must be read in file order. Fields read before a fault stay written; use the
 * result only on kNone.
 */
#include "shell/project_text.h"

#include "catalogue/device_list.h"
#include "ground/texts.h"
#include "platform/codepage.h"
#include "platform/folders.h"

const char kProjectHeader[] = "Quolvender 77 project file Ver2.65";
const char kStartupProjectName[] = "zpstartup_ini.zpj";

namespace {

constexpr std::string_view kHeaderStart = "Quolvender 77 ";

}  // namespace

std::string StartupProjectPath() { return ConfigFolder() + kStartupProjectName; }

bool TakeProjectLine(std::string_view text, size_t& at, std::string& line) {
  const size_t end = text.find('\n', at);
  if (end == std::string_view::npos) return false;
  line.assign(text.substr(at, end - at));
  at = end + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Bytes already valid as UTF-8 are kept; otherwise a nonzero LanguageFlag picks the Chinese code
  // page, zero the Russian one.
  if (!IsValidUtf8(line)) line = FromCodePage(line, LanguageFlag ? kCodePageChinese : kCodePageRussian);
  return true;
}

ProjectTextFault ReadProjectText(std::string_view head, ProjectText& text) {
  // Without this cut, a line feed inside the image could end an unfinished text line.
  head = head.substr(0, size_t(kProjectImageOffset));
  if (!head.starts_with(kHeaderStart)) return ProjectTextFault::kNotAProject;
  size_t at = 0;
  auto line = [&](std::string& out) { return TakeProjectLine(head, at, out); };
  // A count line: its lines follow. More lines than the part can hold mean a damaged file.
  auto lines = [&](std::vector<std::string>& out) {
    std::string count;
    if (!line(count)) return false;
    const int32_t n = ReadDecimal(count);
    out.clear();
    // A count of zero or less reads no lines and leaves the list empty.
    for (int32_t k = 0; k < n; ++k) {
      if (!line(out.emplace_back())) return false;
    }
    return true;
  };
  if (!line(text.header)) return ProjectTextFault::kDamaged;
  const size_t ver = text.header.find("Ver");
  // "Ver2.65" gives "2.6".
  text.version = ver == std::string::npos ? "500" : text.header.substr(ver + 3, 3);
  if (!line(text.dataFile) || !line(text.variant) || !line(text.deviceLine) || !line(text.deviceName) ||
      !lines(text.options) || !lines(text.words)) {
    return ProjectTextFault::kDamaged;
  }
  for (std::string& field : text.settings)
    if (!line(field)) return ProjectTextFault::kDamaged;
  // The check-box bytes, then zeros up to the image: the file must reach the image.
  if (head.size() < size_t(kProjectImageOffset) || head.size() - at < kProjectSettingFields) {
    return ProjectTextFault::kDamaged;
  }
  for (size_t k = 0; k < kProjectSettingFields; ++k) text.checks[k] = head[at + k] != 0;
  return ProjectTextFault::kNone;
}
