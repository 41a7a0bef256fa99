/*
 * Narrows a device list file in steps: the button gives a category code, the makers come from the
 * lines that start with it, and the devices from those lines that also carry the remembered maker.
 * devices_ and tails_ are filled side by side and share deviceIndex_. Each fill goes through
 * OpenDeviceList, which opens the file if needed and rewinds it, so the lines are filtered afresh.
 * Ok closes the file and hands the chosen name and tail to ChooseDevice.
 */
#include "shell/list_dialog_logic.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "shell/select_family.h"

namespace {

constexpr int kDefaultButton = 2;  // MPU

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
  });
}

// Position of the maker's end (its blank), npos when the line has no maker.
size_t MakerEnd(const std::string& line) {
  // The maker starts at offset 4: in "MPU ATMEL AT89C51,x" the blank found is at 9, so the maker
  // is 5 characters long. A blank at 4 itself means an empty maker.
  if (line.size() < 5) return std::string::npos;
  size_t blank = line.find(' ', 4);
  return blank == 4 ? std::string::npos : blank;
}

// The list dialog reads and chooses from the ordinary list only.
constexpr int32_t kOrdinaryList = 0;

int IndexOf(const std::vector<std::string>& items, const std::string& text) {
  auto at = std::find(items.begin(), items.end(), text);
  return at == items.end() ? -1 : static_cast<int>(at - items.begin());
}

}  // namespace

bool ListDialogLogic::Open() {
  if (preparedMode_ == 1) return false;
  Prepare();
  return true;
}

void ListDialogLogic::Prepare() {
  int previous = buttonIndex_;
  fillAllowed_ = false;
  buttons_.clear();

  int32_t model = Model();
  int initial = kDefaultButton;
  if (model == 159) {
    // The two "-" entries keep MPU and Serial EE at positions 2 and 3 as in the ordinary set,
    // because the position picks the category code.
    buttons_ = {LangText("-"), LangText("-"), LangText("MPU*单片机"), LangText("Serial EE*串口存储器")};
    if (previous >= 2 && previous < int(buttons_.size())) initial = previous;
    preparedMode_ = 2;
  } else if (model == 81 || model == 82) {
    // Both cables' lists hold only in-circuit lines.
    buttons_.assign(7, LangText("..."));
    // The seven fillers put this button at index 7, the highest that SetCategory passes to
    // CategoryCodes.
    buttons_.push_back(LangText("ICP device*在线编程(ICP)"));
    initial = 7;
    preparedMode_ = 2;
  } else {
    buttons_ = {
        LangText("EPROM*紫外擦除存储器"), LangText("EEPROM*电擦除存储器"),    LangText("MPU*单片机"),
        LangText("Serial EE*串口存储器"), LangText("GAL/PLD*可编程逻辑器件"), LangText("Tест SRAM*测试静态SRAM")};
    // Index 7 left over from an in-circuit model is past these six buttons, so the default, 2,
    // stands.
    if (previous >= 0 && previous < int(buttons_.size())) initial = previous;
    preparedMode_ = 1;
  }
  // The button's category step, without filling while the buttons are rebuilt.
  SetCategory(initial);
  // makers_ still holds the previous fill here, so the maker selected there is the one looked for
  // in the new list.
  if (makerIndex_ >= 0) rememberedMaker_ = makers_[size_t(makerIndex_)];

  fillAllowed_ = true;
  FillMakerList();
  if (makerIndex_ >= 0) rememberedMaker_ = makers_[size_t(makerIndex_)];
  if (devicePosition_ >= 0 && devicePosition_ < int(devices_.size())) deviceIndex_ = devicePosition_;
}

void ListDialogLogic::SetCategory(int index) {
  buttonIndex_ = index;
  categoryCode_ = CategoryCodes[std::clamp(index, 0, 7)];
}

void ListDialogLogic::CategoryClick(int index) {
  if (index < 0 || index >= int(buttons_.size())) return;
  SetCategory(index);
  if (fillAllowed_) FillMakerList();
  if (makerIndex_ >= 0) {
    rememberedMaker_ = makers_[size_t(makerIndex_)];
    FillDeviceList();
  }
}

void ListDialogLogic::MakerClick(int index) {
  if (index < 0 || index >= int(makers_.size())) return;
  makerIndex_ = index;
  rememberedMaker_ = makers_[size_t(index)];
  FillDeviceList();
}

void ListDialogLogic::DeviceClick(int index) {
  if (index >= 0 && index < int(devices_.size())) deviceIndex_ = index;
}

void ListDialogLogic::SearchChange(const std::string& text) {
  search_ = text;
  FillMakerList();
  if (makerIndex_ >= 0) {
    rememberedMaker_ = makers_[size_t(makerIndex_)];
    FillDeviceList();
  }
}

bool ListDialogLogic::OpenDeviceList() {
  caption_ = "Выбор устройства " + std::to_string(Model());
  path_ = ::DeviceListPath(Model(), kOrdinaryList);
  if (!file_.is_open() && !OpenCheckedList()) return false;
  file_.clear();  // a read to the end leaves eof set, which would stop the rewind
  file_.seekg(0);
  return true;
}

// The list file is checked once as it is opened: a refused list is closed again.
bool ListDialogLogic::OpenCheckedList() {
  DeviceListFile list = OpenDeviceListFile(path_);
  if (list.status == DeviceListFile::kRead) {
    errno = 0;
    file_.open(path_, std::ios::binary);
    // A file that passed the check can still fail to open here; the status is replaced so that the
    // message below gives this open's errno.
    if (!file_.is_open()) list = {DeviceListFile::kCannotOpen, false, errno, {}};
  }
  if (list.status == DeviceListFile::kCannotOpen) ShowMsgAbout("Не найден .lst файл!", path_, list.error);
  if (TakeDeviceList(list, path_)) return true;
  file_.close();
  return false;
}

// The device lines of the category, each cut at its first byte outside 0x20..0x7F.
std::vector<std::string> ListDialogLogic::ReadCategoryLines() {
  std::vector<std::string> lines = ReadDeviceList(file_);
  std::erase_if(lines, [this](const std::string& line) { return !line.starts_with(categoryCode_); });
  return lines;
}

bool ListDialogLogic::LineMatchesSearch(const std::string& line) const {
  if (search_.empty()) return true;
  // Only the text up to and including the first comma is searched, so tails do not match, and a
  // search for "c51," finds "AT89C51," as the end of a name.
  size_t comma = line.find(',');
  std::string text = line.substr(0, comma == std::string::npos ? std::string::npos : comma + 1);
  return Upper(text).find(Upper(search_)) != std::string::npos;
}

void ListDialogLogic::FillMakerList() {
  if (!OpenDeviceList()) return;
  makers_.clear();
  makerIndex_ = -1;
  for (const auto& line : ReadCategoryLines()) {
    if (!LineMatchesSearch(line)) continue;
    size_t end = MakerEnd(line);
    if (end == std::string::npos) continue;
    std::string maker = line.substr(4, end - 4);
    if (IndexOf(makers_, maker) < 0) makers_.push_back(std::move(maker));
  }
  // The list box is sorted; equal texts in other letter cases keep file order.
  std::stable_sort(makers_.begin(), makers_.end(), LessIgnoringCase);

  if (makers_.empty()) {
    // Without makers FillDeviceList is not reached, so the device rows are emptied here.
    // rememberedMaker_ stays, and a later fill that lists it again selects it again.
    devices_.clear();
    tails_.clear();
    deviceIndex_ = -1;
    return;
  }
  SelectRememberedMaker();
  FillDeviceList();
  int chosen = IndexOf(devices_, selectedDeviceName_);
  if (chosen >= 0) deviceIndex_ = chosen;
}

void ListDialogLogic::SelectRememberedMaker() {
  makerIndex_ = IndexOf(makers_, rememberedMaker_);
  if (makerIndex_ < 0 && !makers_.empty()) {
    // The remembered name has to follow the index, because FillDeviceList filters by the name.
    makerIndex_ = 0;
    rememberedMaker_ = makers_[0];
  }
}

void ListDialogLogic::FillDeviceList() {
  if (!OpenDeviceList() || !fillAllowed_) return;
  SelectRememberedMaker();
  devices_.clear();
  tails_.clear();
  deviceIndex_ = -1;

  const std::string key = " " + rememberedMaker_ + " ";
  for (const auto& line : ReadCategoryLines()) {
    if (line.find(key) == std::string::npos || !LineMatchesSearch(line)) continue;
    size_t comma = line.find(',');
    // The search starts at 5, past the maker's first character. In "MPU ATMEL AT89C51,x" it finds
    // the blank at 9, the name runs from 10 up to the comma at 17, and the tail is "x".
    size_t blank = line.find(' ', 5);
    size_t nameStart = blank == std::string::npos ? line.size() : blank + 1;
    size_t nameEnd = comma == std::string::npos ? line.size() : comma;
    // A line without a name still adds an empty entry, which keeps devices_ and tails_ the same
    // length.
    devices_.push_back(nameStart < nameEnd ? line.substr(nameStart, nameEnd - nameStart) : std::string());
    tails_.push_back(comma == std::string::npos ? "---" : line.substr(comma + 1));
  }
  if (!devices_.empty()) deviceIndex_ = 0;
}

bool ListDialogLogic::Ok() {
  if (deviceIndex_ < 0 || deviceIndex_ >= int(devices_.size())) return false;
  const std::string& name = devices_[size_t(deviceIndex_)];
  // A row whose name starts with '-' is listed but cannot be chosen; the dialog and its file stay
  // open.
  if (name.starts_with('-')) return false;

  const std::string tail = tails_[size_t(deviceIndex_)];
  Close();
  // A line the registry or its module refuses leaves the chip chosen before,
  // and the dialog shows that one at its next opening.
  if (ChooseDevice(name, tail, kOrdinaryList) == 1) {
    selectedDeviceName_ = name;
    devicePosition_ = deviceIndex_;
  }
  // True after a refused device as well, since the dialog has closed by then.
  return true;
}

void ListDialogLogic::Close() {
  if (file_.is_open()) file_.close();
}

namespace {
std::unique_ptr<ListDialogLogic> TheTypeDlg;
}

ListDialogLogic& TypeDlgLogic() {
  // Made at first use and again after a reset, which leaves references handed out earlier
  // dangling.
  if (!TheTypeDlg) TheTypeDlg = std::make_unique<ListDialogLogic>();
  return *TheTypeDlg;
}

void ResetTypeDlgLogic() { TheTypeDlg.reset(); }
