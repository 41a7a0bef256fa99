#include "ground/texts.h"
#include "shell/select_family.h"

#include <algorithm>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/hex_data_layout.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "shell/apply_chip.h"

namespace {

// Up to two hexadecimal digits at pos; 0 when there are none.
uint8_t IdByte(std::string_view line, size_t pos) {
  if (pos >= line.size() || line[pos] == ' ') return 0;
  return static_cast<uint8_t>(ReadHex(line.substr(pos, 2)));
}

}  // namespace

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
    if (key != kIcTestKey) ShowMsg(kTextChipNotServed);
    return refuse();
  }
  // Only now: a refused line leaves the current module with its own chip.
  ChipIndex = index;
  std::copy(std::begin(id), std::end(id), ExpectedId);
  MakeCurrent(entry);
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
