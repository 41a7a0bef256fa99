// Settings file: any bytes. The recent files and the recorded folder are read
// within the string limit, none holds a NUL, and the tag decides what is taken.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "shell/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetSettingsState();
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;  // fmemopen refuses an empty buffer
  LoadSettingsFrom(file);
  std::fclose(file);
  for (int i = 0; i < kRecentFilesShown; ++i) {
    FUZZ_REQUIRE(RecentFiles[i].size() <= kSettingsStringLimit);
    FUZZ_REQUIRE(RecentFiles[i].find('\0') == std::string::npos);
  }
  FUZZ_REQUIRE(RecordedFolder.size() <= kSettingsStringLimit);
  return 0;
}
