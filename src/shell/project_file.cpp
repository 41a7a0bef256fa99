#include "shell/project_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/file_check.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/whole_file.h"
#include "shell/apply_chip.h"
#include "shell/file_names.h"
#include "shell/jedec.h"
#include "shell/select_family.h"
#include "shell/settings_file.h"
#include "shell/stamping.h"
#include "shell/tree_logic.h"

std::string ProjectVersion = "500";

namespace {

// The line a device line is blanked to: no chip.
constexpr char kNoDeviceLine[] = " ";
const char kCannotWrite[] = "Не могу записать файл !*不能写入文件!";
const char kCannotOpen[] = "Не могу открыть этот файл!*无法打开此文件!";
const char kNotAProject[] = "Недопустимый формат файла!*文件格式无效!";
const char kChipNotInList[] = "Ваш программатор не поддерживает ИМС из проектного файла!*您的编程器不支持项目文件中的芯片!";
const char kChipNotChosen[] = "ИМС проекта не выбрана; проект не загружен:*项目的芯片未能选择; 项目未装入:";
const char kChipNotSaved[] =
    "Выбранная ИМС не работает с этим программатором: её образ не сохранить.*所选芯片不能用于此编程器: 无法保存其映像.";
const char kDamaged[] = "Файл проекта повреждён или неполон:*项目文件已损坏或不完整:";
const char kTextTooLong[] = "Тексты проекта не помещаются перед образом буфера.*项目文本太长, 放不下.";
const char kSetAside[] = "Проект запуска повреждён и не загружен; он сохранён как*启动项目已损坏, 未装入; 已另存为";
const char kUnreadableSetAside[] =
    "Проект запуска не прочитан и не загружен; он сохранён как*启动项目无法读取, 未装入; 已另存为";
const char kStartupHeld[] =
    "Проект запуска не загружен: его ИМС не работает с этим программатором; файл оставлен как есть:*"
    "启动项目未装入: 其芯片不能用于此编程器; 文件保持原样:";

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

// What a close would have written over a start-up project this start did not
// load (its chip refused by the programmer, or a file named on the command
// line): while the operator's work still reads the same, the file stays as it is.
std::optional<std::string> HeldStartup;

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

bool WriteProject(std::ostream& out, const ProjectImage& image) {
  std::string head = image.text;
  head.resize(size_t(kProjectImageOffset), '\0');
  out << head;
  return WriteImage(out, image);
}

std::string ProjectBytes(const ProjectImage& image) {
  std::ostringstream out;
  WriteProject(out, image);
  return std::move(out).str();
}

// The file is replaced only by a complete new one; a failure is told with the
// file and the reason.
bool WriteProjectFile(const std::string& path, const ProjectImage& image) {
  if (image.text.size() > size_t(kProjectImageOffset)) {
    ShowMsgAbout(kCannotWrite, path + "\n" + LangText(kTextTooLong));
    return false;
  }
  int error = 0;
  const bool written = WriteWholeFile(
      path, [&image](std::ostream& out) { return WriteProject(out, image); }, &error);
  if (!written) ShowMsgAbout(kCannotWrite, path, error);
  return written;
}

// The image a project holds for the chip chosen now, read whole before any of
// it is used: the JEDEC text of a JTAG device, else the code area and the data area.
struct ImagePart {
  TextLines jedecText;
  std::vector<uint8_t> code;
  std::vector<uint8_t> data;
};

// False when the file is too short for the chip or cannot be read.
bool ReadImagePart(std::FILE* file, ImagePart& image) {
  if (std::fseek(file, kProjectImageOffset, SEEK_SET) != 0) return false;
  if (ChipInfo[bufferKind] == 2) {
    std::string line;
    while (ReadProjectLine(line, file)) image.jedecText.push_back(line);
    return !std::ferror(file);
  }
  auto read = [file](std::vector<uint8_t>& bytes, size_t length) {
    bytes.resize(length);
    return std::fread(bytes.data(), 1, length, file) == length;
  };
  return read(image.code, CodeAreaLength()) && read(image.data, DataArea().second);
}

void PutImage(ImagePart& image) {
  if (ChipInfo[bufferKind] == 2) {
    JedecTextLines = std::move(image.jedecText);
    return;
  }
  std::copy(image.code.begin(), image.code.end(), CodeBuffer);
  std::copy(image.data.begin(), image.data.end(), CodeBuffer + DataArea().first);
}

// Option words, word grid, settings: onto the chip as it is now.
void PutSettingsPart(const ProjectText& text) {
  std::memset(Options, 0, sizeof Options);
  for (size_t k = 0; k < text.options.size() && k < kOptionCount; ++k) Options[k] = ReadDecimal(text.options[k]);
  ShowConfigWords();
  for (size_t k = 0; k < text.words.size() && k < ChipWindow.words.size(); ++k)
    ChipWindow.words[k].value = text.words[k];
  ReadWordGrid();
  ChipWindowChanged();
  for (size_t k = 0; k < kProjectSettingFields; ++k) {
    *SettingTexts()[k] = text.settings[k];
    *SettingChecks()[k] = text.checks[k];
  }
}

struct ChosenDevice {
  std::string line;
  std::string name;
  int32_t variant;
};

ChosenDevice CurrentDevice() { return {DeviceLine, DeviceName, ListVariant}; }

void PutBackDevice(const ChosenDevice& device) {
  DeviceLine = device.line;
  DeviceName = device.name;
  ListVariant = device.variant;
  ForgetDeviceList();  // it may hold the project's list
}

enum class ProjectLoad {
  kLoaded,
  kRefused,      // its chip is not in the programmer's list, or has no module
  kChipRefused,  // the programmer's module refused its chip
  kUnreadable,   // no regular file, or one that cannot be opened
  kDamaged,
};

// Selects the project's chip: kLoaded when it is chosen or the project names
// none; else the chip, its line and name and the list variant are as they were.
ProjectLoad TakeProjectChip(const ChosenDevice& project, bool startup, const std::string& path) {
  const ChosenDevice before = CurrentDevice();
  ListVariant = project.variant;
  ForgetDeviceList();
  if (project.line.size() <= 3) {  // the project names no chip: the current one stays
    ListVariant = before.variant;
    return ProjectLoad::kLoaded;
  }
  if (!startup && !FindDeviceLine(project.line, project.variant)) {
    ShowMsgAbout(kChipNotInList, path);
    PutBackDevice(before);
    return ProjectLoad::kRefused;
  }
  const ChipChoice choice = ChooseChip(project.name, project.line, project.variant);
  if (choice == ChipChoice::kChosen) return ProjectLoad::kLoaded;
  PutBackDevice(before);
  if (!startup) {
    LogLineAbout(kChipNotChosen, path);
    return choice == ChipChoice::kRefused ? ProjectLoad::kChipRefused : ProjectLoad::kRefused;
  }
  // Its module said why; the file stays for a programmer that serves the chip.
  if (choice == ChipChoice::kRefused) return ProjectLoad::kChipRefused;
  ShowMsg("Ошибка доступа");
  return ProjectLoad::kLoaded;
}

// Opens a project; nullptr with the reason when it cannot. Only a regular file
// is opened: a pipe would hold the program up and a device may never end.
File OpenProject(const std::string& path, std::string& why) {
  why = WhyNotAFile(path);
  if (!why.empty()) return nullptr;
  errno = 0;
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) why = std::strerror(errno != 0 ? errno : EIO);
  return file;
}

// LoadProject, telling the kinds of refusal apart. `showDamage`: a file that
// cannot be read, a damaged or a foreign file gets its message box.
ProjectLoad ReadProjectFile(const std::string& path, bool showDamage, std::string& why) {
  File file = OpenProject(path, why);
  if (!file) {
    if (showDamage) ShowMsgAbout(kCannotOpen, path + "\n" + why);
    return ProjectLoad::kUnreadable;
  }
  // The text part lies before the image: no more is read to judge it, however
  // long the file (a file without line breaks is no project).
  std::string head(size_t(kProjectImageOffset), '\0');
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  if (std::ferror(file.get())) {
    why = std::strerror(errno != 0 ? errno : EIO);
    if (showDamage) ShowMsgAbout(kCannotOpen, path + "\n" + why);
    return ProjectLoad::kUnreadable;
  }
  ProjectText text;
  switch (ReadProjectText(head, text)) {
    case ProjectTextFault::kNone:
      break;
    case ProjectTextFault::kNotAProject:
      if (showDamage) ShowMsgAbout(kNotAProject, path);
      return ProjectLoad::kDamaged;
    case ProjectTextFault::kDamaged:
      if (showDamage) ShowMsgAbout(kDamaged, path);
      return ProjectLoad::kDamaged;
  }
  ProjectVersion = text.version;
  // Our own header carries the variant too, though its version sorts below "600".
  ChosenDevice project{text.deviceLine, text.deviceName,
                       ProjectVersion >= "600" || text.header == kProjectHeader ? ReadDecimal(text.variant) : 0};
  if (Model() < 853) project.variant = 1;

  const bool startup = path == StartupProjectPath();
  const ChosenChipState before;
  // Refused, the chip there was stays, and the file is not read into a shape
  // the chip does not have here.
  const ProjectLoad taken = TakeProjectChip(project, startup, path);
  if (taken != ProjectLoad::kLoaded) return taken;
  ImagePart image;
  if (!ReadImagePart(file.get(), image)) {
    before.PutBack(project.line.size() > 3 ? ChosenChipState::Undo::kApplied : ChosenChipState::Undo::kNoModule);
    ForgetDeviceList();  // it may hold the project's list
    if (showDamage) ShowMsgAbout(kDamaged, path);
    return ProjectLoad::kDamaged;
  }
  file.reset();
  PutSettingsPart(text);
  PutImage(image);

  ProjectChangeFlags = 0;
  ViewStart = 0;
  RefreshViews();
  if (!startup) {
    SetMainCaption(path + "    [" + DeviceName + "]");
    AddRecentFile(path);
    DataFileName.clear();
    ProjectFileName = path;
  }
  return ProjectLoad::kLoaded;
}

// A name beside `path` that nothing has yet: its name with ".damaged" before
// the extension.
std::string SetAsideName(const std::string& path) {
  const std::string base = ChangeFileExt(path, ""), ext = FileExtension(path);
  std::error_code ec;
  for (int n = 1;; ++n) {
    const std::string name = base + (n == 1 ? ".damaged" : ".damaged-" + std::to_string(n)) + ext;
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec)) || n >= 1000) return name;
  }
}

}  // namespace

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
  // Its image would have the refused chip's empty shape: the file would never
  // load on a programmer that serves the chip.
  if (ChipRefused()) {
    ShowMsgAbout(kCannotWrite, path + "\n" + LangText(kChipNotSaved));
    return false;
  }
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
  std::string why;
  return ReadProjectFile(path, true, why) == ProjectLoad::kLoaded;
}

bool LoadStartupProject() {
  HeldStartup.reset();
  const std::string path = StartupProjectPath();
  std::string why;
  const ProjectLoad load = ReadProjectFile(path, false, why);
  if (load == ProjectLoad::kChipRefused) {
    HoldStartupProject();
    LogLineAbout(kStartupHeld, path);
    return false;
  }
  if (load != ProjectLoad::kDamaged && load != ProjectLoad::kUnreadable) return load == ProjectLoad::kLoaded;
  // Kept for a look, out of the way of the project the next close writes.
  const std::string named = SetAside(path);
  if (load == ProjectLoad::kDamaged) {
    LogLineAbout(kSetAside, named);
  } else {
    LogLineAbout(kUnreadableSetAside, named + " (" + why + ")");
  }
  return false;
}

bool SaveStartupProject() {
  const std::optional<ProjectImage> before = BeforeSelection;
  if (HeldStartup) {
    if (ProjectBytes(before ? *before : ImageOf(ChosenChip())) == *HeldStartup) return true;
    HeldStartup.reset();  // the operator's work since replaces it
  }
  if (before) return WriteProjectFile(StartupProjectPath(), *before);
  return SaveProject(StartupProjectPath());
}

std::string SetAside(const std::string& path) {
  const std::string aside = SetAsideName(path);
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  return ec ? path : aside;
}

void HoldStartupProject() { HeldStartup = ProjectBytes(ImageOf(ChosenChip())); }

bool StartupProjectHeld() { return HeldStartup.has_value(); }

void NoteSelectionStarts() {
  if (BeforeSelection) return;  // the chip chosen now was refused: the project is still the one before it
  const ProjectChip none{kNoDeviceLine, "", 0};
  BeforeSelection = ImageOf(AppliedChip.value_or(none));
}

void NoteSelectionEnded() {
  // A chip its module refused holds nothing of the operator's: what a close
  // keeps stays the project as it stood before it.
  if (ChipRefused()) return;
  BeforeSelection.reset();
  AppliedChip.reset();
  if (CurrentEntry) AppliedChip = ChosenChip();
}

bool ChipApplied() { return AppliedChip.has_value(); }

struct SelectionNotes::Notes {
  std::optional<ProjectChip> applied = AppliedChip;
  std::optional<ProjectImage> beforeSelection = BeforeSelection;
};

SelectionNotes::SelectionNotes() : notes_(std::make_unique<Notes>()) {}

SelectionNotes::~SelectionNotes() = default;

void SelectionNotes::PutBack() const {
  AppliedChip = notes_->applied;
  BeforeSelection = notes_->beforeSelection;
}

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
  HeldStartup.reset();
}
