#include "catalogue/registry.h"

#include <algorithm>
#include <array>

#include "catalogue/device_list.h"
#include "ground/hex_data_layout.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "shell/apply_chip.h"

FamilyEntry CurrentEntry = nullptr;

namespace {

std::array<FamilyEntry, kFamilyCount> StandIns{};
FamilyEntry Selected = nullptr;
EntryObserver Observer = nullptr;
constexpr uint64_t kEveryOperation = ~uint64_t{0};
uint64_t ServedOperations = kEveryOperation;

int32_t ObservedEntry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  const int32_t result = Selected ? Selected(op, buffer, arg, directives) : 0;
  if (Observer) Observer(op);
  return result;
}

size_t IndexOf(std::string_view key) {
  for (size_t i = 0; i < kFamilyCount; ++i)
    if (key == FamilyTable[i].key) return i;
  return kFamilyCount;
}

struct AdapterMarker {
  const char* marker;
  const char* caption;
};

// Applied in this order; a later hit wins.
constexpr AdapterMarker kAdapterMarkers[] = {
    {"*P44", "Exoda-44"}, {"*Q44", "Exoda-44TQ"}, {"48TSOP", "Exoda-48TS"}, {"40TSOP", "Exoda-40TS"},
    {"44P", "Exoda-44P"}, {"44PS", "Exoda-44PS"}, {"32TSOP", "Exoda-32TS"}, {"32PLCC", "Exoda-32PLCC"},
};

// Up to two hexadecimal digits at pos; 0 when there are none.
uint8_t IdByte(std::string_view line, size_t pos) {
  if (pos >= line.size() || line[pos] == ' ') return 0;
  return static_cast<uint8_t>(ReadHex(line.substr(pos, 2)));
}

}  // namespace

const FamilyRecord* FindFamily(std::string_view key) {
  size_t i = IndexOf(key);
  return i < kFamilyCount ? &FamilyTable[i] : nullptr;
}

FamilyEntry EntryOf(std::string_view key) {
  size_t i = IndexOf(key);
  if (i == kFamilyCount) return nullptr;
  return StandIns[i] ? StandIns[i] : FamilyTable[i].entry;
}

std::optional<std::string> AdapterCaption(std::string_view tail, std::string_view name) {
  constexpr std::string_view kAdapterKey = "adp=";
  size_t at = tail.find(kAdapterKey);
  if (at != std::string_view::npos) return std::string(tail.substr(at + kAdapterKey.size(), 15));
  std::optional<std::string> caption;
  for (const auto& m : kAdapterMarkers)
    if (name.find(m.marker) != std::string_view::npos) caption = m.caption;
  return caption;
}

int32_t SelectFamily(std::string_view tail) {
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
    return 0;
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
    if (key != kIcTestKey) ShowMsg("Эта ИМС не поддерживается!");
    return refuse();
  }
  // Only now: a refused line leaves the current module with its own chip.
  ChipIndex = index;
  std::copy(std::begin(id), std::end(id), ExpectedId);
  Selected = entry;
  CurrentEntry = Observer ? ObservedEntry : entry;
  ServedOperations = kEveryOperation;  // until the new module says
  ApplyChip();

  if (auto caption = AdapterCaption(line, DeviceName)) ShowPackageCaption(*caption);
  return 1;
}

int32_t ChooseDevice(const std::string& name, const std::string& tail, int32_t variant) {
  const std::string line = DeviceLine;
  const std::string shownName = DeviceName;
  const int32_t listVariant = ListVariant;
  const int32_t changes = ProjectChangeFlags;
  DeviceName = name;
  DeviceLine = tail;
  ListVariant = variant;
  ProjectChangeFlags |= 8;
  if (SelectFamily(DeviceLine) == 1) return 1;
  DeviceLine = line;
  DeviceName = shownName;
  ListVariant = listVariant;
  ProjectChangeFlags = changes;
  return 0;
}

bool SetFamilyEntryForTest(std::string_view key, FamilyEntry entry) {
  size_t i = IndexOf(key);
  if (i == kFamilyCount) return false;
  StandIns[i] = entry;
  return true;
}

void SetEntryObserverForTest(EntryObserver observer) { Observer = observer; }

FamilyEntry SelectedEntry() { return CurrentEntry == ObservedEntry ? Selected : CurrentEntry; }

bool CurrentServes(int32_t op) { return op < 0 || op >= 64 || ((ServedOperations >> op) & 1) != 0; }

void NoteServedOperations(uint64_t ops) { ServedOperations = ops; }

void ForgetSelection() {
  CurrentEntry = nullptr;
  Selected = nullptr;
  ServedOperations = kEveryOperation;
}

void ResetRegistryState() {
  CurrentEntry = nullptr;
  Selected = nullptr;
  ServedOperations = kEveryOperation;
  StandIns.fill(nullptr);
}
