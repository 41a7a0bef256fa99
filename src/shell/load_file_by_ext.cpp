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

const char kPastTheChipText[] =
    "Внимание: файл длиннее ИМС: данные до %05X, ИМС кончается на %05X!*注意: 文件比芯片大: 数据到%05X, 芯片结束于%05X!";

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

// A file that runs past the chip loads, but only the part that fits is ever
// programmed or verified: the log says so. A module that took configuration
// words from the file keeps them outside its code and data areas, so its files
// are not judged by their end.
void WarnPastTheChip(bool configTaken) {
  if (CurrentEntry == nullptr || configTaken) return;
  int64_t chipEnd = CodeEnd;
  if (ChipInfo[dataStart] > 0 && ChipInfo[dataSize] > 0)
    chipEnd = std::max(chipEnd, int64_t{ChipInfo[dataStart]} + ChipInfo[dataSize] - 1);
  if (LoadedEnd <= chipEnd) return;
  char text[200];
  const unsigned file = unsigned(LoadedEnd), chip = unsigned(chipEnd);
  std::snprintf(text, sizeof text, kPastTheChipText, file, chip, file, chip);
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
  WarnPastTheChip(ConfigFromLoadedBuffer());
  return 1;
}
