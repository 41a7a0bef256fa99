// HN58C1001-type EEPROMs on their address-register configurations: the
// X28HC256 module with byte writes, each given the chip's longest write time
// (adapter_eeprom.h).
#include "catalogue/device_list.h"
#include "modules/family_entries.h"
#include "modules/memory/adapter_eeprom.h"

namespace {

// Describes a group of parallel EEPROMs to the shared adapter EEPROM code, which does the writing,
// verifying and reading. The entry passes one static state and the family description to
// RunFamilyEntry, and the description names the functions for choosing, set-up and operations.
// Protection removal alone is filtered here, by the global ChipIndex, so inserting or reordering
// rows means revising HN58C65Row as well.
constexpr AdapterEepromRow kHN58C1001Rows[] = {
    AdapterEepromTableRow(nullptr, 0),
    AdapterEepromTableRow("Hn58c1001p28.bit", 1),
    AdapterEepromTableRow("Hn58c1001p28.bit", 2),
    AdapterEepromTableRow("Hn58c1001p32.bit", 3),
    AdapterEepromTableRow("Hn58c1001p32.bit", 4),
    AdapterEepromTableRow("hn58c1001dip32.bit", 5),
    AdapterEepromTableRow("x28c020dip32.bit", 6),
};
constexpr size_t kHN58C1001RowCount = std::size(kHN58C1001Rows);

AdapterEepromRow HN58C1001_Table[kHN58C1001RowCount];
AdapterEepromState HN58C1001_State;

constexpr AdapterEepromVariant kHN58C1001Variant{.byteWrites = true};

// Sizes run from 1 to 0x40000, which is 262144 bytes or 256 KiB.
constexpr DeviceKey kHN58C1001Keys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x40000, true},
    kOneGridSetKey,
};

bool HN58C1001_Choose(AdapterEepromState& s) {
  return ChooseAdapterEeprom(s, HN58C1001_Table, kHN58C1001Rows, kHN58C1001Variant);
}

const char* const kHN58C1001List[] = {"$Fonc:",    "20 Сн.Защиту", "23 Зпс. ", "24 Сверка",
                                      "$DisTool:", "21,22,25,26,28,29,30,31,", "$end"};

// The HN58C65 has no software data protection: to it the protection-off
// sequence is three data writes, so its rows neither offer nor send it.
bool HN58C65Row() { return ChipIndex == 1 || ChipIndex == 3; }

// Differs from the list above only in code 20, moved from the $Fonc: entries to the $DisTool:
// ones.
const char* const kHN58C65List[] = {"$Fonc:", "23 Зпс. ", "24 Сверка", "$DisTool:", "20,21,22,25,26,28,29,30,31,",
                                    "$end"};

const char* const* HN58C1001_PickList(const AdapterEepromState&) {
  return HN58C65Row() ? kHN58C65List : kHN58C1001List;
}

void HN58C1001_Unprotect(AdapterEepromState& s) {
  // The list only changes what is offered; this test stops the operation itself, before any
  // protection-off sequence goes out. Both use HN58C65Row, so they cannot disagree about a row.
  if (HN58C65Row()) {
    FailNotSupported();
    return;
  }
  AdapterEepromUnprotect(s);
}

constexpr FamilyOp<AdapterEepromState> kHN58C1001Ops[] = {
    {kOpUnprotect, HN58C1001_Unprotect},
    {kOpWrite, AdapterEepromWrite},
    {kOpVerify, AdapterEepromVerify},
    {kOpRead, AdapterEepromRead},
};

constexpr Family<AdapterEepromState> kHN58C1001{
    .keys = kHN58C1001Keys,
    .choose = HN58C1001_Choose,
    .setUp = AdapterEepromInit,
    .chip = AdapterEepromChip,
    .lists = {.fixedList = kHN58C1001List, .configSets = kOneEmptyGridSet},
    .pickList = HN58C1001_PickList,
    .ops = kHN58C1001Ops};

}  // namespace

// Row 0 is an empty placeholder, so the seven entries give 1 and 6 here.
const FamilyFacts HN58C1001_Facts{1, kHN58C1001RowCount - 1, kHN58C1001Keys};

int32_t HN58C1001_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(HN58C1001_State, kHN58C1001, op, buffer, arg, directives);
}
