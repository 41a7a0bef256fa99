// X28HC256-type EEPROMs in 28- and 32-pin packages and the X28C010 and
// X28C020 on their address-register configurations: pages of pag= bytes, each
// a protected write, with the page wait chosen in option box 1; protection off
// by the JEDEC sequence (adapter_eeprom.h).
#include "modules/family_entries.h"
#include "modules/memory/adapter_eeprom.h"

namespace {

constexpr AdapterEepromRow kX28HC256Rows[] = {
    AdapterEepromTableRow(nullptr, 0),
    AdapterEepromTableRow("x28hc256p28.bit", 1),
    AdapterEepromTableRow("x28hc256p28.bit", 2),
    AdapterEepromTableRow("x28hc256p32.bit", 3),
    AdapterEepromTableRow("x28hc256p32.bit", 4),
    AdapterEepromTableRow("x28c010dip32.bit", 5),
    AdapterEepromTableRow("x28c020dip32.bit", 6),
};
constexpr size_t kX28HC256RowCount = std::size(kX28HC256Rows);

AdapterEepromRow X28HC256_Table[kX28HC256RowCount];
AdapterEepromState X28HC256_State;

constexpr AdapterEepromVariant kX28HC256Variant{.byteWrites = false};

constexpr DeviceKey kX28HC256Keys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x40000, true},
    {"pag=", KeyKind::kPage, 0, 1, 256, true},
    kOneGridSetKey,
};

bool X28HC256_Choose(AdapterEepromState& s) {
  return ChooseAdapterEeprom(s, X28HC256_Table, kX28HC256Rows, kX28HC256Variant);
}

// Erase, blank check and the identification read do nothing on these chips:
// disabled.
const char* const kX28HC256List[] = {"$Fonc:",   "20 Сн.Защиту", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                     "21,22,25,26,28,29,30,31,", "$Radio1:03,Задержка страницы",
                                     "2 мс",     "3 мс",         "4 мс",     "5 мс",      "6 мс",
                                     "7 мс",     "8 мс",         "$end"};

constexpr Family<AdapterEepromState> kX28HC256{
    .keys = kX28HC256Keys,
    .choose = X28HC256_Choose,
    .setUp = AdapterEepromInit,
    .chip = AdapterEepromChip,
    .lists = {.fixedList = kX28HC256List, .configSets = kOneEmptyGridSet},
    .ops = kAdapterEepromOps};

}  // namespace

const FamilyFacts X28HC256_Facts{1, kX28HC256RowCount - 1, kX28HC256Keys};

int32_t X28HC256_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(X28HC256_State, kX28HC256, op, buffer, arg, directives);
}
