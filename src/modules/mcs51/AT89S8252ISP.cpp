// The AT89S52 by its serial instructions at one fixed, slow serial clock (each
// half bit one 0x18 pause), on a target board at the in-circuit cable (row 1)
// or in the 40-pin socket (row 2): erase, blank check, write and verify in
// 256-byte pages, read, and the lock modes. The twin of AT89S52ISP, whose
// search finds a faster step; this one serves boards whose clock is too slow
// or whose lines too long for it.
//
// The chip takes the AT89S52's published instructions: the four-byte
// Programming Enable (answered 0x69), Chip Erase AC 80 00 00, and the page
// read 30 with the page's high byte, then 256 bytes.
#include <iterator>

#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/mcs51/at89_serial.h"

namespace {

constexpr At89SerialStyle kStyle{.capture = 0x01,
                                 .fixedPause = true,
                                 .resetEachStep = false,
                                 .echoAfter = 4,
                                 .echo = 0x69,
                                 .page = 256,
                                 .pageLowByte = false,
                                 .noAnswer = LogAt89NoContact,
                                 .enter = EnterAt89Serial,
                                 .eraseWaits = 50,
                                 .pace = {.flushEvery = 256, .byteWaits = 2, .pageWaits = 0}};

constexpr size_t kAT89S8252ISPRowCount = std::size(kAt89S52SerialRows);
At89SerialRow AT89S8252ISP_Table[kAT89S8252ISPRowCount];
At89SerialState AT89S8252ISP_State{kStyle};

// Serial programming holds over the AT89S52's whole 4.0 to 5.5 V range.
constexpr int32_t kVccMv = 4400;

constexpr DeviceKey kAT89S8252ISPKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x10000, true},
};

const char* const kAT89S8252ISPList[] = {"$Fonc:",  "21 Стир.",   "22 Пров.",   "23 Зпс. ", "24 Сверка",
                                         "26 Защита  ", "$DisTool:", "25,28,29,30,31,32,", "$Radio1:01,Защита",
                                         "От MOVC", "От считывания", "От внш.прг.", "$end"};

bool AT89S8252ISP_Choose(At89SerialState& s) {
  s.vccMv = kVccMv;
  return ChooseAt89SerialRow(s, AT89S8252ISP_Table, kAt89S52SerialRows, kAT89S8252ISPRowCount);
}

void AT89S8252ISP_Init(At89SerialState& s) {
  SetUpAt89Serial(s, s.row == &AT89S8252ISP_Table[1] ? kAt89CableLegend : nullptr);
}

constexpr FamilyOp<At89SerialState> kAT89S8252ISPOps[] = {
    {kOpErase, At89SerialEraseOp},   {kOpBlankCheck, At89SerialBlankCheckOp}, {kOpWrite, At89SerialWriteOp},
    {kOpVerify, At89SerialVerifyOp}, {kOpProtect, At89SerialLockModes},        {kOpRead, At89SerialReadOp},
};
constexpr Family<At89SerialState> kAT89S8252ISPFamily{
    .keys = kAT89S8252ISPKeys,
    .choose = AT89S8252ISP_Choose,
    .setUp = AT89S8252ISP_Init,
    .chip = At89SerialChip,
    .lists = {.fixedList = kAT89S8252ISPList},
    .ops = kAT89S8252ISPOps,
};

}  // namespace

const FamilyFacts AT89S8252ISP_Facts{1, static_cast<int32_t>(kAT89S8252ISPRowCount - 1), kAT89S8252ISPKeys};

int32_t AT89S8252ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT89S8252ISP_State, kAT89S8252ISPFamily, op, buffer, arg, directives);
}
