#include "ground/texts.h"
#include "shell/select_family.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/chosen_device.h"
#include "ground/contract.h"
#include "ground/hex_data_layout.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "shell/apply_chip.h"
#include "shell/jedec.h"
#include "shell/pictures.h"
#include "shell/project_file.h"

namespace {

// Up to two hexadecimal digits at pos; 0 when there are none.
uint8_t IdByte(std::string_view line, size_t pos) {
  if (pos >= line.size() || line[pos] == ' ') return 0;
  return static_cast<uint8_t>(ReadHex(line.substr(pos, 2)));
}

// The Package label's text as the last selection set it; none since start:
// the label's own.
std::optional<std::string> PackageShown;

enum class Selection { kApplied, kNoModule, kRefused };

// SelectFamily; with `showRefused` false a line its module refuses is not
// shown (ApplyChipUnlessRefused) and the caller puts back what it changed.
Selection SelectLine(std::string_view tail, bool showRefused) {
  // The module that stays current on a refusal keeps what its selection set.
  const std::string dataAreaLabel = DataAreaLabel;
  const int32_t addressBase = AddressBase;
  const int32_t hexData = HexDataAddress;
  const int32_t hexStep = HexDataStep;
  const HexConfigLayout hexConfig = HexConfig;
  auto refuse = [&] {
    DataAreaLabel = dataAreaLabel;
    AddressBase = addressBase;
    HexDataAddress = hexData;
    HexDataStep = hexStep;
    HexConfig = hexConfig;
    return Selection::kNoModule;
  };
  DataAreaLabel = "Данн:";
  ShowProgress(-1);
  AddressBase = 0;
  HexDataAddress = 0;
  HexDataStep = kHexDataSpread;
  HexConfig = {};
  if (FirmwareMajor() >= '5') SendParam(0x10, 0);

  std::string line(tail);
  size_t blank = line.find(' ');
  if (blank == std::string::npos) return refuse();
  std::string key = line.substr(0, blank);
  int32_t index = ReadDecimal(std::string_view(line).substr(blank + 1));
  uint8_t id[4] = {};
  size_t hash = line.find('#', blank);
  if (hash != std::string::npos)
    for (size_t i = 0; i < 4; ++i) id[i] = IdByte(line, hash + 1 + 3 * i);

  FamilyEntry entry = EntryOf(key);
  if (entry == nullptr) {
    if (key != kIcTestKey) ShowMsg(kTextChipNotServed);
    return refuse();
  }
  // Only now: a refused line leaves the current module with its own chip.
  ChipIndex = index;
  std::copy(std::begin(id), std::end(id), ExpectedId);
  MakeCurrent(entry);
  if (showRefused) {
    ApplyChip();
  } else if (!ApplyChipUnlessRefused()) {
    return Selection::kRefused;
  }

  if (auto caption = AdapterCaption(line, DeviceName)) {
    ShowPackageCaption(*caption);
    PackageShown = *caption;
  }
  return Selection::kApplied;
}

// Nothing reaches the operator while it is installed.
class QuietUi {
 public:
  QuietUi() : shown_(Ui()) { InstallUiServices(&silent_); }
  ~QuietUi() { InstallUiServices(&shown_); }
  QuietUi(const QuietUi&) = delete;
  QuietUi& operator=(const QuietUi&) = delete;

 private:
  UiServices& shown_;
  UiServices silent_;
};

// The chip of `line` selected again as it was chosen, where a choice undone
// overwrote its module's selection: nothing said or shown (the operator's own
// values come back over it next), and the buffer the operator had stays as it
// is, whatever a set-up puts there.
void SelectAgainQuietly(const std::string& line) {
  const std::vector<uint8_t> buffer(std::begin(CodeBuffer), std::end(CodeBuffer));
  const TextLines jedec = JedecTextLines;
  {
    const QuietUi quiet;
    SelectLine(line, true);
  }
  std::copy(buffer.begin(), buffer.end(), std::begin(CodeBuffer));
  JedecTextLines = jedec;
}

}  // namespace

struct ChosenChipState::Saved {
  std::string line = DeviceLine;
  std::string name = DeviceName;
  int32_t variant = ListVariant;
  RegistrySelection registry = CurrentSelection();
  int32_t chipIndex = ChipIndex;
  uint8_t expectedId[4];
  int32_t addressBase = AddressBase;
  std::string dataAreaLabel = DataAreaLabel;
  int32_t hexData = HexDataAddress;
  int32_t hexStep = HexDataStep;
  HexConfigLayout hexConfig = HexConfig;
  int32_t chipInfo[kDeviceInfoWords];
  const char* directives[kDirectiveCount];
  int32_t codeEnd = CodeEnd;
  int32_t viewStart = ViewStart;
  int32_t viewEnd = ViewEnd;
  int32_t gndPin = GndPin;
  uint64_t pinMask = PinMask;
  int32_t options[kOptionCount];
  ChipWindowState window = ChipWindow;
  ConfigBitRow rows[kConfigGridRows];
  int32_t goList[kGoListSize];
  int32_t goCount = GoCount;
  TFuseMap fuseMap = FuseMap;
  int32_t changes = ProjectChangeFlags;
  PlacementState placement = Placement;
  std::optional<std::string> package = PackageShown;
  SelectionNotes notes;

  Saved() {
    std::copy(std::begin(ExpectedId), std::end(ExpectedId), expectedId);
    std::copy(std::begin(ChipInfo), std::end(ChipInfo), chipInfo);
    std::copy(std::begin(Directives), std::end(Directives), directives);
    std::copy(std::begin(Options), std::end(Options), options);
    std::copy(std::begin(ConfigRows), std::end(ConfigRows), rows);
    std::copy(std::begin(GoList), std::end(GoList), goList);
  }

  void PutBackValues() const {
    DeviceLine = line;
    DeviceName = name;
    ListVariant = variant;
    PutBackSelection(registry);
    ChipIndex = chipIndex;
    std::copy(std::begin(expectedId), std::end(expectedId), ExpectedId);
    AddressBase = addressBase;
    DataAreaLabel = dataAreaLabel;
    HexDataAddress = hexData;
    HexDataStep = hexStep;
    HexConfig = hexConfig;
    std::copy(std::begin(chipInfo), std::end(chipInfo), ChipInfo);
    std::copy(std::begin(directives), std::end(directives), Directives);
    CodeEnd = codeEnd;
    ViewStart = viewStart;
    ViewEnd = viewEnd;
    GndPin = gndPin;
    PinMask = pinMask;
    std::copy(std::begin(options), std::end(options), Options);
    ChipWindow = window;
    std::copy(std::begin(rows), std::end(rows), ConfigRows);
    std::copy(std::begin(goList), std::end(goList), GoList);
    GoCount = goCount;
    FuseMap = fuseMap;
    ProjectChangeFlags = changes;
    Placement = placement;
    notes.PutBack();
  }
};

ChosenChipState::ChosenChipState() : saved_(std::make_unique<Saved>()) {}

ChosenChipState::~ChosenChipState() = default;

void ChosenChipState::PutBack(Undo undo) const {
  const Saved& s = *saved_;
  // A refusal by another module left this one's selection as it was; nothing
  // was sent that would undo its set-up.
  const bool reselect = s.registry.selected != nullptr &&
                        (undo == Undo::kApplied || (undo == Undo::kRefused && SelectedEntry() == s.registry.selected));
  if (reselect) {
    DeviceLine = s.line;
    DeviceName = s.name;
    ListVariant = s.variant;
    SelectAgainQuietly(s.line);
  }
  s.PutBackValues();
  if (undo == Undo::kNoModule) return;  // nothing shown had changed
  if (undo == Undo::kApplied) {
    ShowTypeName(DeviceName);
    ShowDeviceOnStatusBar();
    if (s.package && PackageShown != s.package) ShowPackageCaption(*s.package);
  }
  PackageShown = s.package;
  ChipWindowChanged();
  Ui().ShowPlacement();
  RefreshViews();
}

int32_t SelectFamily(std::string_view tail) { return SelectLine(tail, true) == Selection::kApplied ? 1 : 0; }

ChipChoice ChooseChip(const std::string& name, const std::string& tail, int32_t variant) {
  const ChosenChipState before;
  DeviceName = name;
  DeviceLine = tail;
  ListVariant = variant;
  ProjectChangeFlags |= 8;
  switch (SelectLine(DeviceLine, false)) {
    case Selection::kApplied:
      ShowTypeName(DeviceName);
      ShowDeviceOnStatusBar();
      return ChipChoice::kChosen;
    case Selection::kNoModule:
      before.PutBack(ChosenChipState::Undo::kNoModule);
      return ChipChoice::kNoModule;
    case Selection::kRefused:
      break;
  }
  before.PutBack(ChosenChipState::Undo::kRefused);
  return ChipChoice::kRefused;
}

int32_t ChooseDevice(const std::string& name, const std::string& tail, int32_t variant) {
  return ChooseChip(name, tail, variant) == ChipChoice::kChosen ? 1 : 0;
}
