#include "catalogue/registry.h"

#include <algorithm>
#include <vector>

#include "catalogue/device_list.h"

FamilyEntry CurrentEntry = nullptr;

namespace {

// A view only: the installed array must outlive its use here.
std::span<const FamilyRecord> Table;
std::vector<FamilyEntry> StandIns;  // one for each record of Table
FamilyEntry Selected = nullptr;
EntryObserver Observer = nullptr;
constexpr uint64_t kEveryOperation = ~uint64_t{0};
uint64_t ServedOperations = kEveryOperation;

int32_t ObservedEntry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  // The observer runs after the module and cannot alter its result.
  const int32_t result = Selected ? Selected(op, buffer, arg, directives) : 0;
  if (Observer) Observer(op);
  return result;
}

size_t IndexOf(std::string_view key) {
  for (size_t i = 0; i < Table.size(); ++i)
    if (key == Table[i].key) return i;
  // The table's size means "not found"; callers test for it before indexing.
  return Table.size();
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

}  // namespace

void InstallFamilyTable(std::span<const FamilyRecord> table) {
  Table = table;
  StandIns.assign(table.size(), nullptr);
}

const FamilyRecord* FindFamily(std::string_view key) {
  size_t i = IndexOf(key);
  return i < Table.size() ? &Table[i] : nullptr;
}

FamilyEntry EntryOf(std::string_view key) {
  size_t i = IndexOf(key);
  if (i == Table.size()) return nullptr;
  return StandIns[i] ? StandIns[i] : Table[i].entry;
}

std::optional<std::string> AdapterCaption(std::string_view tail, std::string_view name) {
  constexpr std::string_view kAdapterKey = "adp=";
  size_t at = tail.find(kAdapterKey);
  // Takes fewer than 15 characters when the tail ends sooner.
  if (at != std::string_view::npos) return std::string(tail.substr(at + kAdapterKey.size(), 15));
  std::optional<std::string> caption;
  // A name with "44PS" also matches "44P"; the later entry makes it "Exoda-44PS".
  for (const auto& m : kAdapterMarkers)
    if (name.find(m.marker) != std::string_view::npos) caption = m.caption;
  return caption;
}

void MakeCurrent(FamilyEntry entry) {
  Selected = entry;
  // The observer is looked at here, so one set afterwards waits for the next selection.
  CurrentEntry = Observer ? ObservedEntry : entry;
  ServedOperations = kEveryOperation;  // until the new module says
}

bool SetFamilyEntryForTest(std::string_view key, FamilyEntry entry) {
  size_t i = IndexOf(key);
  if (i == Table.size()) return false;
  StandIns[i] = entry;
  return true;
}

void SetEntryObserverForTest(EntryObserver observer) { Observer = observer; }

FamilyEntry SelectedEntry() { return CurrentEntry == ObservedEntry ? Selected : CurrentEntry; }

// Codes without a bit in the mask count as served, which also keeps the shift below 64.
bool CurrentServes(int32_t op) { return op < 0 || op >= 64 || ((ServedOperations >> op) & 1) != 0; }

void NoteServedOperations(uint64_t ops) { ServedOperations = ops; }

void ForgetSelection() {
  CurrentEntry = nullptr;
  Selected = nullptr;
  ServedOperations = kEveryOperation;
}

RegistrySelection CurrentSelection() { return {CurrentEntry, Selected, ServedOperations}; }

void PutBackSelection(const RegistrySelection& selection) {
  // Not done through MakeCurrent, which would reset the served mask.
  CurrentEntry = selection.current;
  Selected = selection.selected;
  ServedOperations = selection.served;
}

void ResetRegistryState() {
  CurrentEntry = nullptr;
  Selected = nullptr;
  ServedOperations = kEveryOperation;
  StandIns.assign(Table.size(), nullptr);
}
