// Atmel AT89S51/52 by their serial instructions, on a target board at the
// in-circuit cable (row 1) or in the 40-pin socket (row 2): erase, blank
// check, write and verify in 256-byte pages, read, the lock modes and the
// signature. Every operation searches the speed step at which the chip
// answers Programming Enable, so a board with a slow crystal is served at a
// slower step.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "modules/mcs51/at89_serial.h"

namespace {

// The chip answers 0x69 on the fourth byte of Programming Enable whatever its
// lock bits hide.
constexpr At89SerialStyle kStyle{.capture = 0x01,
                                 .fixedPause = false,
                                 .resetEachStep = true,
                                 .echoAfter = 4,
                                 .echo = 0x69,
                                 .page = 256,
                                 .pageLowByte = false,
                                 .noAnswer = LogAt89NoContact,
                                 .enter = EnterAt89Serial,
                                 .eraseWaits = 50,
                                 .pace = {.flushEvery = 16, .byteWaits = 2, .pageWaits = 0}};

constexpr size_t kAT89S52ISPRowCount = std::size(kAt89S52SerialRows);
At89SerialRow AT89S52ISP_Table[kAT89S52ISPRowCount];
At89SerialState AT89S52ISP_State{kStyle};

constexpr int32_t kVccMv = 5000;
constexpr int32_t kDataAreaLast = 0x400;  // above 0xFC00 the buffer's 64 KiB end

constexpr DeviceKey kAT89S52ISPKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x10000, true},
    {"ee=", KeyKind::kSize, 0, 1, kDataAreaLast, false},
    {"pkg=", KeyKind::kVariant, 0, 0, 255, false},
};

const char* const kAT89S52ISPList[] = {"$Fonc:",  "21 Стир.",   "22 Пров.",   "23 Зпс. ", "24 Сверка",
                                       "26 Защита  ", "$DisTool:", "25,29,30,31,32,", "$Radio1:01,Защита",
                                       "От MOVC", "От считывания", "От внш.прг.", "$end"};

bool AT89S52ISP_Choose(At89SerialState& s) {
  s.vccMv = kVccMv;
  return ChooseAt89SerialRow(s, AT89S52ISP_Table, kAt89S52SerialRows, kAT89S52ISPRowCount);
}

void AT89S52ISP_Init(At89SerialState& s) {
  const bool cable = s.row == &AT89S52ISP_Table[1];
  SetUpAt89Serial(s, cable && s.Key("pkg=") == 0 ? kAt89CableLegend : nullptr);
}

ChipDescription AT89S52ISP_Chip(const At89SerialState& s) {
  ChipDescription chip = At89SerialChip(s);
  chip.dataSize = s.Key("ee=");
  return chip;
}

// The three signature bytes and the lock bits, logged; the entry's failure is
// the operation's.
void AT89S52ISP_ReadId(At89SerialState& s) {
  if (!EnterAt89Serial(s)) {
    LogLine("Ошибка чтения!*读错误!");
    return;
  }
  for (uint8_t n = 0; n < 3; ++n) {
    At89SpiSend(s, {kAt89ReadSignature, n, 0x00});
    At89SpiRead(s);
  }
  At89SpiSend(s, {kAt89ReadLock, 0x00, 0x00, 0x00});
  PutCmd1(kStyle.capture);
  ReadReply64(ReplyBuffer);
  PowerDown();
  std::copy(ReplyBuffer, ReplyBuffer + 3, LastReadId);
  LastReadId[3] = 0;
  if (LastReadId[0] == 0) {
    LogLine("Ошибка чтения!*读错误!");
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "MFA=%02x,%02x,%02x,", LastReadId[0], LastReadId[1], LastReadId[2]);
  LogLine(text);
}

constexpr FamilyOp<At89SerialState> kAT89S52ISPOps[] = {
    {kOpErase, At89SerialEraseOp},   {kOpBlankCheck, At89SerialBlankCheckOp}, {kOpWrite, At89SerialWriteOp},
    {kOpVerify, At89SerialVerifyOp}, {kOpProtect, At89SerialLockModes},      {kOpRead, At89SerialReadOp},
    {kOpReadId, AT89S52ISP_ReadId},
};
constexpr Family<At89SerialState> kAT89S52ISPFamily{
    .keys = kAT89S52ISPKeys,
    .choose = AT89S52ISP_Choose,
    .setUp = AT89S52ISP_Init,
    .chip = AT89S52ISP_Chip,
    .lists = {.fixedList = kAT89S52ISPList},
    .ops = kAT89S52ISPOps,
};

}  // namespace

const FamilyFacts AT89S52ISP_Facts{1, static_cast<int32_t>(kAT89S52ISPRowCount - 1), kAT89S52ISPKeys};

int32_t AT89S52ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT89S52ISP_State, kAT89S52ISPFamily, op, buffer, arg, directives);
}
