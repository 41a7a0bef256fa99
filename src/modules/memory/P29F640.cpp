// 8- and 16-bit 29F, 29LV, 39-series and S29GL-type flash on the TSOP48,
// TSOP40, SOP44, DIP32 and DIP34 adapters: chip erase, blank check, word or
// byte program, verify, read, identification, sector protection by the grid
// and the protection register (sector_flash.h).
#include "modules/family_entries.h"
#include "modules/memory/sector_flash.h"

namespace {

// Describes the adapters, device keys and operator lists of a flash family whose chip work is done
// by the shared sector-flash code. P29F640_Entry hands a call to RunFamilyEntry with the kP29F640
// record, which leads to P29F640_Choose for the row and to P29F640_List for the list. Both work on
// P29F640_State, which is static and keeps cfg and msk between calls. Two rows name
// mbm29f008tsop40.bit, so the file name does not identify a row; its position does. The second of
// them, row 10, is the only one with a second VCC pin, 20.
constexpr AdapterBusRow kP29F640Rows[] = {
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}},
    {"tsop48at49f321.bit", 0, 16, 21, 0, 100, 44, 12, 39, Offered(1, 7),
     kTsop48At49},
    {"tsop48p29.bit", 0, 16, 21, 0, 100, 44, 12, 39, Offered(1, 7),
     kTsop48P29},
    {"mbm29f008tsop40.bit", 4, 8, 20, 0, 13, 40, 14, 37, Offered(1, 5), {0, 0, 0, kTsop40F008, kTsop40F008, kTsop40F008}},
    {"sop44p29.bit", 0, 16, 21, 0, 100, 44, 12, 39, Offered(1, 5),
     kSop44P29},
    {"mbm29f080sop44.bit", 0, 8, 21, 0, 20, 48, 27, 3, Offered(1, 5), {}},
    {"Am29lv160sop44.bit", 0, 16, 21, 0, 100, 47, 12, 39, Offered(5, 5), {}},
    {"at29c040dip32.bit", 4, 8, 36, 0, 20, 5, 28, 30, Offered(0, 3),
     {Pins(7, 36), Pins(6, 33) | Pins(35, 36), Pins(6, 36), Pins(6, 36)}},
    {"mbm29f080tsop40.bit", 4, 8, 21, 0, 20, 2, 27, 5, Offered(1, 5),
     {0, 0, 0, 0, Pins(2, 25) | Pins(27, 28) | Pins(31, 40)}},
    {"mbm29f016tsop48.bit", 3, 8, 21, 0, 20, 46, 27, 1, Offered(1, 5), {0, 0, 0, 0, 0, kTsop48F016}},
    {"mbm29f008tsop40.bit", 4, 8, 21, 20, 13, 0, 14, 37, Offered(1, 5),
     {0, 0, 0, 0, Pins(3, 18) | Pins(20, 26) | Pins(29, 39)}},
    {"mbm29f008tsop48.bit", 4, 8, 21, 0, 100, 0, 12, 40, Offered(1, 5), {0, 0, 0, 0, kTsop48F008}},
    {"mbm29f008dip34.bit", 4, 8, 36, 0, 20, 0, 28, 30, Offered(1, 5), {0, 0, 0, 0, Pins(4, 37)}},
    {"sst39xx040dip32.bit", 4, 8, 36, 0, 20, 0, 28, 30, Offered(0, 3),
     {Pins(7, 33) | Pins(35, 36), Pins(6, 33) | Pins(35, 36), Pins(6, 36), Pins(5, 36)}},
    {"tsop48s29gl.bit", 0, 16, 21, 0, 100, 44, 12, 39, Offered(1, 7),
     kTsop48S29gl},
};
// Includes the null row 0: 15 entries, so adapters are rows 1 to 14. Inserting a row in the middle
// renumbers those after it.
constexpr size_t kP29F640RowCount = sizeof kP29F640Rows / sizeof kP29F640Rows[0];

AdapterBusRow P29F640_Table[kP29F640RowCount];
SectorFlashState P29F640_State;

// The erase starts polling at pass 5, where P29F322X starts at 0. dataArea goes with the ext= key,
// which only this one of the two families accepts.
constexpr SectorFlashVariant kP29F640Variant{.firstPollPass = 5, .switchVccAtWrite = false,
                                             .dataArea = true};

// The upper bound of cfg= follows kSectorLayouts, so a new layout is accepted without an edit
// here. For ext= the 0 in third place lies below the lowest accepted value, 1, so it cannot be
// confused with a size given on the line.
constexpr DeviceKey kP29F640Keys[] = {
    {"mem=", KeyKind::kVariant, 0, 0, 7, false},
    {"cfg=", KeyKind::kVariant, 0, 0, kSectorLayouts - 1, false},
    {"dly=", KeyKind::kDelay, 0, 1, 10000, true},
    {"cm3=", KeyKind::kVariant, 0, 0, 3, false},
    {"ptw=", KeyKind::kVariant, 0, 0, 1000, false},
    {"msk=", KeyKind::kVariant, 0, 0, 15, false},
    {"ext=", KeyKind::kSize, 0, 1, 0x100000, false},
    kParallelVccKey,
};

bool P29F640_Choose(SectorFlashState& s) {
  return ChooseSectorFlash(s, P29F640_Table, kP29F640Rows, kP29F640Variant);
}

// Go list and boxes. A protect with no sector map protects nothing, so only
// the list of a line with cfg= offers it.
const char* const kListA[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                              "25,26,29,30,31,", "$Radio1:00,Vcc чтения", "Пониж.", "Повыш.",
                              "$Radio2:01,Врем. защита", "Выключить", "Включить", "$end"};
// Differs from list A only in leaving tools 26 and 29 switched on.
const char* const kListB[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                              "25,30,31,", "$Radio1:00,Vcc чтения", "Пониж.", "Повыш.",
                              "$Radio2:01,Врем. защита", "Выключить", "Включить", "$end"};
// The protection-register write locks nothing, but the Go list never writes
// it: list C's item is left out.
const char* const kListC[] = {"$Fonc:",    "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                              "30,31,", "$Radio1:00,Vcc чтения", "Пониж.", "Повыш.", "$end"};
// List B with item 26 added to the Go list and $Radio2 at 00 instead of 01.
const char* const kListD[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "26 Защита ", "$DisTool:",
                              "25,30,31,", "$Radio1:00,Vcc чтения", "Пониж.", "Повыш.",
                              "$Radio2:00,Врем. защита", "Выключить", "Включить", "$end"};

// The order of the tests decides when several apply. A non-zero cfg wins over any msk; with cfg 0,
// msk 12 has bits 8 and 4 set and gives list C, msk 4 gives B, and msk 3 gives A because the two
// low bits are not looked at.
const char* const* P29F640_List(const SectorFlashState& s) {
  if (s.cfg != 0) return kListD;
  if ((s.msk & 8) != 0) return kListC;
  if ((s.msk & 4) != 0) return kListB;
  return kListA;
}

constexpr Family<SectorFlashState> kP29F640{.keys = kP29F640Keys,
                                            .choose = P29F640_Choose,
                                            .setUp = SectorFlashInit,
                                            .chip = SectorFlashChip,
                                            .lists = {.addressRange = true},
                                            .pickList = P29F640_List,
                                            .ops = kSectorFlashOps};

}  // namespace

const FamilyFacts P29F640_Facts{1, kP29F640RowCount - 1, kP29F640Keys};

// For a describe call the list is picked from the state as it stands on entry, before
// SectorFlashDescribe runs. If either pointer is null, the call goes to RunFamilyEntry instead.
int32_t P29F640_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  if (op == kOpDescribe && arg != nullptr && directives != nullptr) {
    SectorFlashDescribe(P29F640_State, P29F640_List(P29F640_State), arg, directives);
    return ErrorFlag;
  }
  return RunFamilyEntry(P29F640_State, kP29F640, op, buffer, arg, directives);
}
