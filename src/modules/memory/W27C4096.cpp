// 16-bit EPROMs on their address-register configurations: the electrically
// erasable 27C4096 (erased with A9 and VPP at 14 V) and the one-time and
// UV-erased 27C1024 to 27C160 kinds, which the erase leaves alone
// (adapter_eprom.h).
#include "modules/family_entries.h"
#include "modules/memory/adapter_eprom.h"

namespace {

constexpr size_t kW27C4096RowCount = std::size(kWordEpromRows);

AdapterEpromRow W27C4096_Table[kW27C4096RowCount];
AdapterEpromState W27C4096_State;

constexpr AdapterEpromVariant kW27C4096Variant{
    .settleWait = kCmdLongWait, .erases = true, .pulseBox = false, .evenStart = false, .progressStep = 4096};

constexpr DeviceKey kW27C4096Keys[] = {
    {"mem=", KeyKind::kVariant, 0, 0, 7, true},
    {"vcc=", KeyKind::kVoltage, 0, 2700, 6500, true},
    kOneGridSetKey,
};

bool W27C4096_Choose(AdapterEpromState& s) {
  return ChooseAdapterEprom(s, W27C4096_Table, kWordEpromRows, kW27C4096Variant);
}

const char* const kErasable[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",           "23 Зпс. ",
                                 "24 Сверка", "$DisTool:", "25,26,28,29,30,31,", "$end"};
// A part the erase cannot reach: no erase offered.
const char* const kNotErasable[] = {"$Fonc:",    "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                    "21,25,26,28,29,30,31,", "$end"};

const char* const* W27C4096_List(const AdapterEpromState& s) {
  return AdapterEpromErasable(s) ? kErasable : kNotErasable;
}

constexpr Family<AdapterEpromState> kW27C4096{.keys = kW27C4096Keys,
                                              .choose = W27C4096_Choose,
                                              .setUp = AdapterEpromInit,
                                              .chip = AdapterEpromChip,
                                              .lists = {.addressRange = true, .configSets = kOneEmptyGridSet},
                                              .pickList = W27C4096_List,
                                              .ops = kAdapterEpromOps};

}  // namespace

const FamilyFacts W27C4096_Facts{1, kW27C4096RowCount - 1, kW27C4096Keys};

int32_t W27C4096_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(W27C4096_State, kW27C4096, op, buffer, arg, directives);
}
