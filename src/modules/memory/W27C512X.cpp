// The electrically erasable W27C512 (64 KiB, 8-bit) on its address-register
// configurations for the 28-pin DIP and the 32-pin package: byte writes by
// port 3, erase with VPP on OE/VPP and A9 at 14 V (adapter_eprom.h).
#include "modules/family_entries.h"
#include "modules/memory/adapter_eprom.h"

namespace {

// Fills one slot and leaves the others 0: OneSize(1) gives 0, 0xFFFF, 0 and so on. The index must
// be below kAdapterMemSizes; in the constexpr table a larger one fails to compile.
constexpr std::array<uint32_t, kAdapterMemSizes> OneSize(int mem) {
  std::array<uint32_t, kAdapterMemSizes> sizes{};
  sizes[static_cast<size_t>(mem)] = 0xFFFF;
  return sizes;
}

// In each usable row the contact mask sits in the same slot as the size, 1 for the first and 2 for
// the second, so move them together. Both masks cover 28 contacts: 7 to 34, or 6 to 36 without 16,
// 21 and 30.
constexpr AdapterEpromRow kW27C512XRows[] = {
    {{nullptr, 0, 8, 0, 0, 0, 0, 0, 0, 0, {}}, 0, 0, {}, nullptr, 0},
    {{"w27c512dip28.bit", 0, 8, 34, 0, 20, 28, 0, 0, 0, {0, SocketPins(7, 34)}}, 2, 30, OneSize(1), nullptr, 28},
    {{"w27c512dip32.bit", 0, 8, 36, 0, 20, 29, 0, 0, 0,
      {0, 0, SocketPins(6, 15) | SocketPins(17, 20) | SocketPins(22, 29) | SocketPins(31, 36)}},
     2, 32, OneSize(2), nullptr, 32},
};
constexpr size_t kW27C512XRowCount = std::size(kW27C512XRows);

AdapterEpromRow W27C512X_Table[kW27C512XRowCount];
AdapterEpromState W27C512X_State;

constexpr AdapterEpromVariant kW27C512XVariant{
    .settleWait = kCmdLongWait, .erases = true, .pulseBox = false, .evenStart = false, .progressStep = 512};

// The mem= range is wider than the table: only 1 has a size in the first usable row and only 2 in
// the second.
constexpr DeviceKey kW27C512XKeys[] = {
    {"mem=", KeyKind::kVariant, 0, 0, 7, true},
    {"vcc=", KeyKind::kVoltage, 0, 4500, 6500, true},
    kOneGridSetKey,
};

bool W27C512X_Choose(AdapterEpromState& s) {
  return ChooseAdapterEprom(s, W27C512X_Table, kW27C512XRows, kW27C512XVariant);
}

// One fixed list is enough, as the erase is offered for both configurations.
const char* const kW27C512XList[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",           "23 Зпс. ",
                                     "24 Сверка", "$DisTool:", "25,26,28,29,30,31,", "$end"};

constexpr Family<AdapterEpromState> kW27C512X{
    .keys = kW27C512XKeys,
    .choose = W27C512X_Choose,
    .setUp = AdapterEpromInit,
    .chip = AdapterEpromChip,
    .lists = {.fixedList = kW27C512XList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kAdapterEpromOps};

}  // namespace

// Rows 1 to 2; the placeholder row 0 is left out.
const FamilyFacts W27C512X_Facts{1, kW27C512XRowCount - 1, kW27C512XKeys};

int32_t W27C512X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(W27C512X_State, kW27C512X, op, buffer, arg, directives);
}
