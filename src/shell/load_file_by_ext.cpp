// Opening a buffer file by its extension, the main window's Open: the format
// dialog, the loader, and what a loaded file changes beside the buffer.
#include <algorithm>
#include <cstdio>
#include <string>

#include "catalogue/registry.h"
#include "ground/file_check.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "shell/buffer_files.h"
#include "shell/file_format.h"
#include "shell/file_names.h"
#include "shell/operations.h"
#include "shell/project_file.h"
#include "shell/settings_file.h"

namespace {

const char kOutsideTheChipText[] =
    "Внимание: %lld байт файла вне областей ИМС, с %05llX по %05llX: они не будут записаны!*"
    "注意: 文件中有%lld字节不在芯片的存储区内(从%05llX到%05llX), 不会被写入!";

// Loads DataFileName in the format of extension ext (upper-cased), after the
// file-format dialog where the format needs it. True when the buffer took the file.
bool LoadByFormat(const std::string& ext, int32_t offset) {
  FileFormatExt = ext;
  if (ext == ".JED") return LoadJedecOrSvf();
  if (ext == ".SVF") return false;

  PrepareForFile();
  char start[16];
  std::snprintf(start, sizeof start, "%05X", static_cast<unsigned>(offset));
  FileFormat.startText = start;
  ShowFileFormatDialog();
  FileFormatExt = FileFormat.chosenFormat;

  const std::string& f = FileFormatExt;
  if (f == ".HEX" || f == ".MHX") return LoadHexFile();
  if (f == ".BIN") return LoadBinary(FileFormat.laneMask, FileFormat.lane);
  if (f == ".CDS") return LoadCdsFile();
  if (f == ".S" || f == ".S1" || f == ".S2" || f == ".S3" || f == ".S19") return LoadSRecordFile();
  return false;  // cancelled, or a format with no loader
}

// A file with bytes outside every area the chip takes (code, data, and the
// configuration and ID words where its module took them from the file) loads,
// but only the part inside is ever programmed or verified: the log says so.
void WarnOutsideTheChip(bool configTaken) {
  if (CurrentEntry == nullptr) return;
  const StoredBytes outside = LoadedOutsideTheChip(configTaken);
  if (outside.count == 0) return;
  char text[320];
  const auto count = static_cast<long long>(outside.count);
  const auto first = static_cast<unsigned long long>(outside.first);
  const auto last = static_cast<unsigned long long>(outside.last);
  std::snprintf(text, sizeof text, kOutsideTheChipText, count, first, last, count, first, last);
  LogLineAbout(text, DataFileName);
}

}  // namespace

int LoadFileByExt(const std::string& path, int32_t offset) {
  const std::string ext = UpperExtension(path);
  // A project is no data file; it joins the recent files itself when it loads.
  if (ext == ".ZPJ") {
    FileFormatExt = ext;
    LoadProject(path);
    return 1;
  }
  if (RefuseNotAFile(path)) return 1;  // before the format dialog asks about it
  const std::string before = DataFileName;
  DataFileName = path;  // what the dialog and the loaders read
  if (!LoadByFormat(ext, offset)) {
    DataFileName = before;
    return 1;
  }
  if (ext == ".JED") return 1;
  SetMainCaption(path);
  AddRecentFile(path);
  ProjectChangeFlags = 1;
  WarnOutsideTheChip(ConfigFromLoadedBuffer());
  return 1;
}
