/*
 * Derives the program's folders from /proc and environment variables, and the language identifier
 * from the locale variables, with a fallback where a source is missing.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  fs::path folder = ec ? fs::current_path(ec) : exe.parent_path();
  std::string text = folder.string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

std::string ConfigFolder() {
  fs::path base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // Only an absolute XDG_CONFIG_HOME counts; a relative or empty one falls through to HOME.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else if (home && *home) {
    base = fs::path(home) / ".config";
  } else {
    base = fs::temp_directory_path();
  }
  fs::path folder = base / "quolvender";
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder.string() + "/";
}

int SystemDefaultLangId() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // The first variable that is set and not empty decides alone: LC_ALL=C with LANG=ru_RU.UTF-8
  // gives 1033.
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string locale = value;
    if (locale.rfind("zh_CN", 0) == 0) return 2052;
    if (locale.rfind("ru", 0) == 0) return 1049;
    return 1033;
  }
  return 1033;
}
