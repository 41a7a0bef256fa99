// The near-copy of P29F640 for the same adapters: one VCC pin per row, the
// erase polls from its first pass, the write switches VCC once more, and one
// fixed list (sector_flash.h).
#include "modules/family_entries.h"
#include "modules/memory/sector_flash.h"

namespace {

// Binds a set of flash adapters to the shared sector-flash code. P29F322X_Entry sends a describe
// call with both pointers set to SectorFlashDescribe and other calls to RunFamilyEntry with the
// kP29F322X record. Through that record P29F322X_Choose brings rows, table and variant together on
// one state, and the shared set-up and handlers work from there. State and table are static, so
// they persist between calls. The masks here take entries 0 to 3 from one list and 4 to 7 from
// another, eight for the eight mem= values.
constexpr std::array<uint64_t, 8> kTsop48P29X = {kTsop48P29[0], kTsop48P29[1], kTsop48P29[2], kTsop48P29[3],
                                                  kTsop48S29gl[4], kTsop48S29gl[5], kTsop48S29gl[6], kTsop48S29gl[7]};
// Used as entry 5 of the mbm29f016tsop48.bit row, whose earlier entries are 0. Of the numbers 1 to
// 48 it leaves out 7 to 10, 29, 31 to 34 and 45.
constexpr uint64_t kTsop48F016X = Pins(1, 6) | Pins(11, 28) | Pin(30) | Pins(35, 44) | Pins(46, 48);

// No second VCC pin on any row.
constexpr AdapterBusRow kP29F322XRows[] = {
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}},
    {"tsop48at49f321.bit", 0, 16, 21, 0, 100, 44, 12, 39, Offered(1, 7), kTsop48At49},
    {"tsop48p29.bit", 0, 16, 21, 0, 100, 44, 12, 39, Offered(1, 7), kTsop48P29X},
    {"mbm29f008tsop40.bit", 4, 8, 21, 0, 13, 40, 14, 37, Offered(1, 5), {0, 0, 0, kTsop40F008, kTsop40F008, kTsop40F008}},
    {"sop44p29.bit", 0, 16, 21, 0, 100, 44, 12, 39, Offered(1, 5), kSop44P29},
    {"mbm29f080sop44.bit", 0, 8, 21, 0, 20, 48, 27, 3, Offered(1, 5), {}},
    {"Am29lv160sop44.bit", 0, 16, 21, 0, 100, 47, 12, 39, Offered(5, 5), {}},
    {"at29c040dip32.bit", 4, 8, 36, 0, 20, 5, 28, 30, Offered(1, 3),
     {Pins(7, 36), Pins(6, 33) | Pins(35, 36), Pins(6, 36), Pins(6, 36)}},
    {"mbm29f080tsop40.bit", 4, 8, 21, 0, 20, 2, 27, 5, Offered(1, 5),
     {0, 0, 0, 0, Pins(2, 25) | Pins(27, 28) | Pins(31, 40)}},
    {"mbm29f016tsop48.bit", 3, 8, 21, 0, 20, 46, 27, 1, Offered(1, 5), {0, 0, 0, 0, 0, kTsop48F016X}},
    {"mbm29f008tsop40.bit", 4, 8, 21, 0, 13, 40, 14, 37, Offered(1, 5),
     {0, 0, 0, 0, Pins(3, 18) | Pins(20, 26) | Pins(29, 39)}},
    {"mbm29f008tsop48.bit", 4, 8, 21, 0, 100, 0, 12, 40, Offered(1, 5), {0, 0, 0, 0, kTsop48F008}},
    {"mbm29f008dip34.bit", 4, 8, 36, 0, 20, 0, 28, 30, Offered(1, 5), {0, 0, 0, 0, Pins(4, 37)}},
    {"sst39xx040dip32.bit", 4, 8, 36, 0, 20, 0, 28, 30, Offered(0, 3),
     {Pins(7, 33) | Pins(35, 36), Pins(6, 33) | Pins(35, 36), Pins(6, 36), Pins(5, 36)}},
};
// Counts the null row 0 as well: 14 entries, so the last adapter is row 13. The table below takes
// its length from this, so a new row lengthens both.
constexpr size_t kP29F322XRowCount = sizeof kP29F322XRows / sizeof kP29F322XRows[0];

AdapterBusRow P29F322X_Table[kP29F322XRowCount];
SectorFlashState P29F322X_State;

// With dataArea off, the key list below has no ext= either; P29F640 has both.
constexpr SectorFlashVariant kP29F322XVariant{.firstPollPass = 0, .switchVccAtWrite = true, .dataArea = false};

// vcc= has no default: a line without it would stop every operation at the
// power check.
constexpr DeviceKey kP29F322XKeys[] = {
    {"mem=", KeyKind::kVariant, 0, 0, 7, false},
    {"cfg=", KeyKind::kVariant, 0, 0, kSectorLayouts - 1, false},
    {"dly=", KeyKind::kDelay, 0, 1, 10000, true},
    {"cm3=", KeyKind::kVariant, 0, 0, 3, false},
    {"ptw=", KeyKind::kVariant, 0, 0, 1000, false},
    {"msk=", KeyKind::kVariant, 0, 0, 15, false},
    {"vcc=", KeyKind::kVoltage, 0, 1800, 5500, true},
};

bool P29F322X_Choose(SectorFlashState& s) {
  return ChooseSectorFlash(s, P29F322X_Table, kP29F322XRows, kP29F322XVariant);
}

// The numbers after $DisTool: are tools switched off, so 25, 26 and 29 stay available although the
// Go list has no item for them.
const char* const kP29F322XList[] = {"$Fonc:",    "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                     "30,31,", "$Radio1:00,Vcc чтения", "Пониж.", "Повыш.", "$end"};

constexpr Family<SectorFlashState> kP29F322X{.keys = kP29F322XKeys,
                                             .choose = P29F322X_Choose,
                                             .setUp = SectorFlashInit,
                                             .chip = SectorFlashChip,
                                             .lists = {.fixedList = kP29F322XList, .addressRange = true},
                                             .ops = kSectorFlashOps};

}  // namespace

// Rows run from 1, which keeps the null row 0 out of reach.
const FamilyFacts P29F322X_Facts{1, kP29F322XRowCount - 1, kP29F322XKeys};

// A describe call lacking either pointer falls through to RunFamilyEntry.
int32_t P29F322X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  if (op == kOpDescribe && arg != nullptr && directives != nullptr) {
    SectorFlashDescribe(P29F322X_State, kP29F322XList, arg, directives);
    return ErrorFlag;
  }
  return RunFamilyEntry(P29F322X_State, kP29F322X, op, buffer, arg, directives);
}
