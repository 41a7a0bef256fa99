// UV-erased 16-bit EPROMs up to 4 MiB (27C1024 to 27C322 and 27V320) on their
// address-register configurations: one or two program pulses a word, chosen in
// option box 1; no erase (adapter_eprom.h).
#include "modules/family_entries.h"
#include "modules/memory/adapter_eprom.h"

namespace {

constexpr uint64_t kDip42Mask = SocketPins(1, 41) | SocketPins(48, 48);

// Rows 2 to 5 are Atmel's 27C1024/2048 and 27C4096; rows 1, 6 and 7 ST's
// 42- and 44-pin parts, whose levels no source gives.
constexpr AdapterEpromRow kI27CXRows[] = {
    kWordEpromRows[0],
    kWordEpromRows[1],
    WithAtmelLevels(kWordEpromRows[2]),
    WithAtmelLevels(kWordEpromRows[3]),
    WithAtmelLevels(kWordEpromRows[4]),
    WithAtmelLevels(kWordEpromRows[5]),
    {{"m27c322dip42.bit", 0, 16, 21, 0, 100, 12, 0, 0, 0, {0, 0, 0, 0, 0, 0, kDip42Mask, kDip42Mask}},
     2, 0, WordEpromSizes(6, 7), "DIP42.bmp", 42},
    {{"m27v320sop44.bit", 0, 16, 21, 0, 100, 12, 0, 0, 0, {0, 0, 0, 0, 0, 0, kDip42Mask, kDip42Mask}},
     2, 0, WordEpromSizes(6, 7), "SOP44.bmp", 44},
};
constexpr size_t kI27CXRowCount = std::size(kI27CXRows);

AdapterEpromRow I27CX_Table[kI27CXRowCount];
AdapterEpromState I27CX_State;

constexpr AdapterEpromVariant kI27CXVariant{
    .settleWait = kCmdWait1C, .erases = false, .pulseBox = true, .evenStart = true, .progressStep = 4096};

constexpr DeviceKey kI27CXKeys[] = {
    {"mem=", KeyKind::kVariant, 0, 0, 7, true},
    {"vcc=", KeyKind::kVoltage, 0, 2700, 6500, true},
    kOneGridSetKey,
};

bool I27CX_Choose(AdapterEpromState& s) { return ChooseAdapterEprom(s, I27CX_Table, kI27CXRows, kI27CXVariant); }

const char* const kI27CXList[] = {"$Fonc:",     "22 Пров.",  "23 Зпс. ",  "24 Сверка", "$DisTool:",
                                  "21,25,26,28,29,30,31,", "$Radio1:00,Задержка", "1-кратн.", "2-кратн.",
                                  "$end"};

constexpr FamilyOp<AdapterEpromState> kI27CXOps[] = {
    {kOpBlankCheck, AdapterEpromBlankCheck},
    {kOpWrite, AdapterEpromWrite},
    {kOpVerify, AdapterEpromVerify},
    {kOpRead, AdapterEpromRead},
};

constexpr Family<AdapterEpromState> kI27CX{
    .keys = kI27CXKeys,
    .choose = I27CX_Choose,
    .setUp = AdapterEpromInit,
    .chip = AdapterEpromChip,
    .lists = {.fixedList = kI27CXList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kI27CXOps};

}  // namespace

const FamilyFacts I27CX_Facts{1, kI27CXRowCount - 1, kI27CXKeys};

int32_t I27CX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(I27CX_State, kI27CX, op, buffer, arg, directives);
}
