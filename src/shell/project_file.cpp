#include "shell/project_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "catalogue/tree_logic.h"
#include "link/link_state.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/whole_file.h"
#include "shell/apply_chip.h"
#include "shell/file_names.h"
#include "shell/jedec.h"
#include "shell/settings_file.h"
#include "shell/shell_state.h"
#include "shell/stamping.h"
#include "shell/texts.h"
#include "shell/ui_services.h"

const char kProjectHeader[] = "Quolvender 77 project file Ver2.65";
const char kStartupProjectName[] = "zpstartup_ini.zpj";
std::string ProjectVersion = "500";

namespace {

constexpr std::string_view kHeaderStart = "Quolvender 77 ";
// The line a device line is blanked to: no chip.
constexpr char kNoDeviceLine[] = " ";
const char kCannotWrite[] = "Не могу записать файл !*不能写入文件!";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void AppendLine(std::string& out, std::string_view text) {
  out.append(text.substr(0, text.find_first_of("\r\n")));
  out += '\n';
}

// The data area a project keeps, within the buffer: first offset and length.
std::pair<size_t, size_t> DataArea() {
  if (ChipInfo[dataStart] <= 0 || ChipInfo[dataSize] <= 0) return {0, 0};
  size_t start = size_t(ChipInfo[dataStart]);
  if (start >= kCodeBufferSize) return {0, 0};
  return {start, std::min(size_t(ChipInfo[dataSize]), kCodeBufferSize - start)};
}

// Bytes of the code area: 0 to CodeEnd, within the buffer.
size_t CodeAreaLength() {
  if (CodeEnd < 0) return 0;
  return std::min(size_t(CodeEnd) + 1, kCodeBufferSize);
}

// The chip a project names.
struct ProjectChip {
  std::string line;
  std::string name;
  int32_t variant;
};

// A line nobody chose (the one set at start) would be selected when loaded.
ProjectChip ChosenChip() { return {CurrentEntry ? DeviceLine : kNoDeviceLine, DeviceName, ListVariant}; }

// The chip of the last selection that ran to its end, and the project as it
// stood before the selection under way, if one is.
std::optional<ProjectChip> AppliedChip;
struct ProjectImage {
  std::string text;  // everything before the buffer image
  size_t codeLength;
  std::pair<size_t, size_t> dataArea;
  bool jedecText;
};
std::optional<ProjectImage> BeforeSelection;

// Everything before the buffer image, with the data file's name as `dataFile`.
std::string TextPart(const std::string& dataFile, const ProjectChip& chip) {
  std::string out;
  AppendLine(out, kProjectHeader);
  AppendLine(out, dataFile);
  AppendLine(out, std::to_string(chip.variant));
  AppendLine(out, chip.line);
  AppendLine(out, chip.name);
  AppendLine(out, std::to_string(kOptionCount));
  for (int32_t word : Options) AppendLine(out, std::to_string(word));
  AppendLine(out, std::to_string(ChipWindow.words.size()));
  for (const WordGridRow& row : ChipWindow.words) AppendLine(out, row.value);
  for (const std::string* text : SettingTexts()) AppendLine(out, *text);
  for (const bool* check : SettingChecks()) out += char(*check ? 1 : 0);
  return out;
}

// The text part as it fits before the image. The data file's name is kept for
// the reader's information only: one that would not fit, or that holds a line
// break, is stored empty rather than cut or run into the next line.
std::string FittingTextPart(const ProjectChip& chip) {
  const bool oneLine = DataFileName.find_first_of("\r\n") == std::string::npos;
  std::string text = TextPart(oneLine ? DataFileName : "", chip);
  if (text.size() > size_t(kProjectImageOffset)) text = TextPart("", chip);
  return text;
}

// The project of the chip as it is now.
ProjectImage ImageOf(const ProjectChip& chip) {
  return {FittingTextPart(chip), CodeAreaLength(), DataArea(), ChipInfo[bufferKind] == 2};
}

bool WriteImage(std::ostream& out, const ProjectImage& image) {
  if (image.jedecText) {
    for (const std::string& line : JedecTextLines)
      if (!WriteProjectLine(out, line)) return false;
    return true;
  }
  out.write(reinterpret_cast<const char*>(CodeBuffer), std::streamsize(image.codeLength));
  auto [start, length] = image.dataArea;
  out.write(reinterpret_cast<const char*>(CodeBuffer + start), std::streamsize(length));
  return bool(out);
}

// The file is replaced only by a complete new one; a failure is told.
bool WriteProjectFile(const std::string& path, const ProjectImage& image) {
  const bool written = image.text.size() <= size_t(kProjectImageOffset) &&
                       WriteWholeFile(path, [&image](std::ostream& out) {
                         std::string head = image.text;
                         head.resize(size_t(kProjectImageOffset), '\0');
                         out << head;
                         return WriteImage(out, image);
                       });
  if (!written) ShowMsg(kCannotWrite);
  return written;
}

void ReadImage(std::FILE* file) {
  if (ChipInfo[bufferKind] == 2) {
    JedecTextLines.clear();
    std::string line;
    while (ReadProjectLine(line, file)) JedecTextLines.push_back(line);
    return;
  }
  auto read = [file](size_t start, size_t length) {
    size_t got = std::fread(CodeBuffer + start, 1, length, file);
    std::memset(CodeBuffer + start + got, 0xFF, length - got);  // past the end of the file
  };
  read(0, CodeAreaLength());
  auto [start, length] = DataArea();
  read(start, length);
}

int32_t ReadNumberLine(std::FILE* file) {
  std::string text;
  ReadProjectLine(text, file);
  return ReadDecimal(text);
}

// Option words, word grid, settings: onto the chip as it is now.
void ReadSettingsPart(std::FILE* file) {
  std::memset(Options, 0, sizeof Options);
  std::string text;
  const int32_t options = ReadNumberLine(file);
  for (int32_t k = 0; k < options && ReadProjectLine(text, file); ++k)
    if (size_t(k) < kOptionCount) Options[k] = ReadDecimal(text);
  ShowConfigWords();

  const int32_t words = ReadNumberLine(file);
  for (int32_t k = 0; k < words && ReadProjectLine(text, file); ++k)
    if (size_t(k) < ChipWindow.words.size()) ChipWindow.words[size_t(k)].value = text;
  ReadWordGrid();
  ChipWindowChanged();

  for (std::string* field : SettingTexts()) ReadProjectLine(*field, file);
  // A file that ends here leaves the boxes as they were: no stamping switched on by chance.
  for (bool* check : SettingChecks()) {
    int c = std::fgetc(file);
    if (c != EOF) *check = c != 0;
  }
}

struct ChosenDevice {
  std::string line;
  std::string name;
  int32_t variant;
};

ChosenDevice CurrentDevice() { return {DeviceLine, DeviceName, ListVariant}; }

void PutBack(const ChosenDevice& device) {
  DeviceLine = device.line;
  DeviceName = device.name;
  ListVariant = device.variant;
  ForgetDeviceList();  // it may hold the project's list
}

// Selects the project's chip. False when the project is refused: the chip, its
// line and name and the list variant are then as they were.
bool TakeProjectChip(const ChosenDevice& project, bool startup) {
  const ChosenDevice before = CurrentDevice();
  ListVariant = project.variant;
  ForgetDeviceList();
  if (project.line.size() <= 3) {  // the project names no chip: the current one stays
    ListVariant = before.variant;
    return true;
  }
  if (!startup && !FindDeviceLine(project.line, project.variant)) {
    ShowMsg("Ваш программатор не поддерживает ИМС из проектного файла!");
    PutBack(before);
    return false;
  }
  DeviceLine = project.line;
  DeviceName = project.name;
  const int32_t addressBase = AddressBase;
  const std::string dataLabel = DataAreaLabel;
  if (SelectFamily(DeviceLine) == 1) {
    ShowTypeName(DeviceName);
    ShowDeviceOnStatusBar();
    return true;
  }
  // The line's module is not there: the module that stays keeps its own line.
  PutBack(before);
  AddressBase = addressBase;
  DataAreaLabel = dataLabel;
  if (!startup) return false;
  ShowMsg("Ошибка доступа");
  return true;
}

}  // namespace

std::string StartupProjectPath() { return ConfigFolder() + kStartupProjectName; }

bool WriteProjectLine(std::ostream& out, const std::string& text) {
  std::string line;
  AppendLine(line, text);
  out << line;
  return bool(out);
}

bool ReadProjectLine(std::string& out, std::FILE* file) {
  out.clear();
  int c = std::fgetc(file);
  if (c == EOF) {
    out = "0";
    return false;
  }
  for (; c != EOF && c != '\n'; c = std::fgetc(file)) out += char(c);
  if (!out.empty() && out.back() == '\r') out.pop_back();
  if (!IsValidUtf8(out)) out = FromCodePage(out, LanguageFlag ? kCodePageChinese : kCodePageRussian);
  return true;
}

bool SaveProject(const std::string& path) {
  if (!WriteProjectFile(path, ImageOf(ChosenChip()))) return false;
  if (path != StartupProjectPath()) {
    SetMainCaption(path);
    AddRecentFile(path);
  }
  DataFileName.clear();
  ProjectChangeFlags = 0;
  return true;
}

bool LoadProject(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    ShowMsg("Не могу открыть этот файл!");
    return false;
  }
  std::string header;
  ReadProjectLine(header, file.get());
  if (header.compare(0, kHeaderStart.size(), kHeaderStart) != 0) {
    ShowMsg("Недопустимый формат файла!");
    return false;
  }
  size_t ver = header.find("Ver");
  ProjectVersion = ver == std::string::npos ? "500" : header.substr(ver + 3, 3);

  std::string dataFile, variant;
  ChosenDevice project;
  ReadProjectLine(dataFile, file.get());  // not used
  ReadProjectLine(variant, file.get());
  ReadProjectLine(project.line, file.get());
  ReadProjectLine(project.name, file.get());
  // Our own header carries the variant too, though its version sorts below "600".
  project.variant = ProjectVersion >= "600" || header == kProjectHeader ? ReadDecimal(variant) : 0;
  if (Model() < 853) project.variant = 1;

  const bool startup = path == StartupProjectPath();
  if (!TakeProjectChip(project, startup)) return false;
  ReadSettingsPart(file.get());
  std::fseek(file.get(), kProjectImageOffset, SEEK_SET);
  ReadImage(file.get());
  file.reset();

  ProjectChangeFlags = 0;
  ViewStart = 0;
  RefreshViews();
  if (!startup) {
    SetMainCaption(path + "    [" + DeviceName + "]");
    AddRecentFile(path);
    DataFileName.clear();
    ProjectFileName = path;
  }
  return true;
}

bool SaveStartupProject() {
  if (BeforeSelection) return WriteProjectFile(StartupProjectPath(), *BeforeSelection);
  return SaveProject(StartupProjectPath());
}

void NoteSelectionStarts() {
  const ProjectChip none{kNoDeviceLine, "", 0};
  BeforeSelection = ImageOf(AppliedChip.value_or(none));
}

void NoteSelectionEnded() {
  BeforeSelection.reset();
  AppliedChip.reset();
  if (CurrentEntry) AppliedChip = ChosenChip();
}

bool ChipApplied() { return AppliedChip.has_value(); }

std::string SavePrjPresetName() {
  if (!ProjectFileName.empty()) return ProjectFileName;
  if (!DataFileName.empty()) return ChangeFileExt(DataFileName, ".zpj");
  return "_Noname.zpj";
}

bool SavePrjExecute(const std::string& chosen) {
  const std::string path = ChangeFileExt(chosen, ".zpj");
  if (!SaveProject(path)) return false;
  ProjectFileName = path;
  return true;
}

bool OpenPrjExecute(const std::string& chosen) {
  if (!LoadProject(chosen)) return false;
  ProjectFileName = chosen;
  ProjectChangeFlags = 0;
  return true;
}

void ClosePrjExecute() {
  DataFileName.clear();
  ProjectFileName.clear();
  ProjectChangeFlags = 0;
  SetMainCaption("Нет *.zpj");
  ChipWindow.runEnabled = false;
  ChipWindowChanged();
}

void ResetProjectFiles() {
  ProjectVersion = "500";
  AppliedChip.reset();
  BeforeSelection.reset();
}
