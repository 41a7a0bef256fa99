// Atmel AT89S8253 by its serial instructions, on a target board at the
// in-circuit cable (row 1) or in the 40-pin socket (row 2): erase, blank
// check, write, verify and read in 64-byte pages, the signature, the user
// fuses and the lock bits from the configuration grid. Every operation but the
// signature read first checks that an Atmel part answers, then enters
// programming mode again; each entry searches the speed step at which the chip
// echoes Programming Enable.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/at89_serial.h"

namespace {

void LogHints() {
  if (LanguageFlag == 1) {
    LogLine("Ошибка! Возм. причины:");
    LogLine("1 Неконтакт пина; 2 Ошиб. настройки CKSEL; 3 ISP-режим запр.(SPIEN=0 см.справ.докум.)");
  } else {
    LogLine("Неконтакт пинов!(Нужно записывать фузе с   CKSEL=Внутренн.RC генератор, и   SPIEN=0)");
  }
}

bool EnterChecked(At89SerialState& s);

// The chip echoes 0x53 during the third byte of Programming Enable.
constexpr At89SerialStyle kStyle{.capture = 0x02,
                                 .fixedPause = false,
                                 .resetEachStep = false,
                                 .echoAfter = 3,
                                 .echo = 0x53,
                                 .page = 64,
                                 .pageLowByte = true,
                                 .noAnswer = LogHints,
                                 .enter = EnterChecked,
                                 .eraseWaits = 10,
                                 .pace = {.flushEvery = 64, .byteWaits = 0, .pageWaits = 1}};

constexpr At89SerialRow kAT89S8253ISPRows[] = {kAt89SerialExitRow, At89CableRow(),
                                               At89SocketRow("2: AT89S53DIP40")};
constexpr size_t kAT89S8253ISPRowCount = std::size(kAT89S8253ISPRows);
At89SerialRow AT89S8253ISP_Table[kAT89S8253ISPRowCount];
At89SerialState AT89S8253ISP_State{kStyle};

constexpr DeviceKey kAT89S8253ISPKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x10000, true},
    // Without vcc= the chip would be run at 0 mV.
    {"vcc=", KeyKind::kVoltage, 5000, 2700, 5500, false},
};

constexpr uint8_t kAtmel = 0x1E;
constexpr uint8_t kSignatureAt[] = {0x30, 0x31, 0x32};
constexpr uint8_t kReadFuses = 0x21;
constexpr uint8_t kWriteFuses = 0x10;  // + the four fuse bits
constexpr uint8_t kFuseBits = 0x0E;    // Clock, UsrRowPrgEn, Ext Clock En; the ISP bit stays 0
constexpr uint8_t kFuseMask = 0x0F;
constexpr uint8_t kLockBits = 0x07;
constexpr const char* kNoAtmel = "Неконтакт пинов!";
constexpr int kLockReadBit0 = 2;
constexpr const char* kLockFailed = "Ошибка защиты!*加密失败!";
constexpr const char* kFuseNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

// The fuses are written before verify; the lock bits, which can hide the
// cells from verify, stay last.
const char* const kAT89S8253ISPList[] = {"$Fonc:",    "21 Стир.",    "22 Пров.",  "23 Зпс. ", "25 Зп.Кфг",
                                         "24 Сверка", "26 Защита  ", "$DisTool:", "30,31,",   "$end"};
const char* const kAT89S8253ISPGrid[] = {"0: (只有一种类型)",
                                         "n=LB1(加密方式),v=0,a=1,b=0",
                                         "n=LB2(加密方式),v=0,a=1,b=1",
                                         "n=LB3(加密方式),v=1,a=1,b=2",
                                         "n=ISP(必须允许!),v=0,a=0,b=0,0=Рзр.ISP,1=Зпр.ISP",
                                         "n=Clock,v=1,a=0,b=1,0=6 Clock,1=12 Clock",
                                         "n=UsrRowPrgEn,v=1,a=0,b=2",
                                         "n=Ext Clock En,v=1,a=0,b=3",
                                         "$end"};

bool AT89S8253ISP_Choose(At89SerialState& s) {
  s.vccMv = s.Key("vcc=");
  return ChooseAt89SerialRow(s, AT89S8253ISP_Table, kAT89S8253ISPRows, kAT89S8253ISPRowCount);
}

void AT89S8253ISP_Init(At89SerialState& s) {
  SetUpAt89Serial(s, s.row == &AT89S8253ISP_Table[1] ? kAt89CableLegend : nullptr);
  SetPinTestMode(0);
}

// The three signature bytes into LastReadId, power off; the first, or 0 when
// the chip did not answer.
uint8_t ReadSignature(At89SerialState& s) {
  if (!EnterAt89Serial(s)) return 0;
  for (uint8_t a : kSignatureAt) {
    At89SpiSend(s, {kAt89ReadSignature, 0xFF, a});
    At89SpiRead(s);
  }
  ReadReply64(ReplyBuffer);
  std::copy(ReplyBuffer, ReplyBuffer + 3, LastReadId);
  LastReadId[3] = 0;
  PowerDown();
  return LastReadId[0];
}

void NotAtmel(const At89SerialState& s) {
  if (!s.supplyWeak) FailWith(kNoAtmel);
  ErrorFlag = 1;
}

// A signature that reads 0xFF throughout from a chip that answered: lock bit 2
// hides it as it hides the code. True when the lock bits say so (the
// protection's message, power off) or the entry for them failed.
bool LockHidesSignature(At89SerialState& s) {
  constexpr uint8_t kLockBit2Read = 1 << (kLockReadBit0 + 1);
  if (ErrorFlag != 0 || LastReadId[0] != 0xFF || LastReadId[1] != 0xFF || LastReadId[2] != 0xFF) return false;
  if (!EnterAt89Serial(s)) return true;
  At89SpiSend(s, {kAt89ReadLock, 0xFF, 0xFF});
  At89SpiRead(s);
  const uint8_t read = ReadReply64(ReplyBuffer);
  if ((read & kLockBit2Read) != 0) {
    FailLocked(read);
    return true;
  }
  PowerDown();
  return false;
}

// An Atmel part answers; then programming mode for the operation.
bool EnterChecked(At89SerialState& s) {
  if (ReadSignature(s) != kAtmel) {
    if (!LockHidesSignature(s)) NotAtmel(s);
    return false;
  }
  return EnterAt89Serial(s);
}

// A chip whose lock bits hide its signature (it reads 0xFF throughout) answers
// only the erase, which clears them.
void AT89S8253ISP_Erase(At89SerialState& s) {
  const uint8_t first = ReadSignature(s);
  const bool locked = ErrorFlag == 0 && first == 0xFF && LastReadId[1] == 0xFF && LastReadId[2] == 0xFF;
  if (first != kAtmel && !locked) {
    NotAtmel(s);
    return;
  }
  if (EnterAt89Serial(s)) At89SerialErase(s);
}

uint8_t ReadFuses(const At89SerialState& s) {
  At89SpiSend(s, {kReadFuses, 0xFF, 0xFF});
  At89SpiRead(s);
  return ReadReply64(ReplyBuffer);
}

// The grid's fuse bits, read back: a write that did not take is no success.
void AT89S8253ISP_WriteFuses(At89SerialState& s) {
  if (!EnterChecked(s)) return;
  const uint8_t fuses = static_cast<uint8_t>((s.arg[0] & kFuseBits) | kWriteFuses);
  At89SpiSend(s, {kAt89Programming, fuses, 0xFF, 0xFF});
  PutCmd1(kAt89LongWait);
  const uint8_t read = ReadFuses(s);
  PowerDown();
  if (((read ^ fuses) & kFuseMask) != 0) FailWith(kFuseNotTaken);
}

// The grid's lock bits (bit n-1: lock bit n, 0 programs it), read back: each
// one chosen must read programmed (lock bit n on bit n + 1, 1 = programmed).
void AT89S8253ISP_Lock(At89SerialState& s) {
  if (!EnterChecked(s)) return;
  const uint8_t lock = static_cast<uint8_t>(s.arg[1] & kLockBits);
  At89SpiSend(s, {kAt89Programming, static_cast<uint8_t>(lock | kAt89WriteLock), 0xFF, 0xFF});
  PutCmd1(kAt89LongWait);
  At89SpiSend(s, {kAt89ReadLock, 0xFF, 0xFF});
  At89SpiRead(s);
  const uint8_t read = ReadReply64(ReplyBuffer);
  PowerDown();
  const uint8_t wanted = static_cast<uint8_t>((~lock & kLockBits) << kLockReadBit0);
  if ((read & wanted) != wanted) FailWith(kLockFailed);
}

void AT89S8253ISP_ReadId(At89SerialState& s) {
  if (ReadSignature(s) == 0) return;
  char text[32];
  std::snprintf(text, sizeof text, "MFA=%02x,%02x,%02x,", LastReadId[0], LastReadId[1], LastReadId[2]);
  LogLine(text);
}

// The fuse byte into the grid's word, and the step the chip answered at.
void AT89S8253ISP_ReadFuses(At89SerialState& s) {
  if (!EnterChecked(s)) return;
  const uint8_t fuses = ReadFuses(s);
  PowerDown();
  s.arg[0] = fuses;
  char text[32];
  std::snprintf(text, sizeof text, "MPU run cycle: %d", s.step);
  LogLine(text);
}

constexpr FamilyOp<At89SerialState> kAT89S8253ISPOps[] = {
    {kOpErase, AT89S8253ISP_Erase},     {kOpBlankCheck, At89SerialBlankCheckOp},  {kOpWrite, At89SerialWriteOp},
    {kOpVerify, At89SerialVerifyOp}, {kOpWriteConfig, AT89S8253ISP_WriteFuses}, {kOpProtect, AT89S8253ISP_Lock},
    {kOpRead, At89SerialReadOp},     {kOpReadId, AT89S8253ISP_ReadId},          {kOpReadConfig, AT89S8253ISP_ReadFuses},
};
constexpr Family<At89SerialState> kAT89S8253ISPFamily{
    .keys = kAT89S8253ISPKeys,
    .choose = AT89S8253ISP_Choose,
    .setUp = AT89S8253ISP_Init,
    .chip = At89SerialChip,
    .lists = {.fixedList = kAT89S8253ISPList, .configSets = kAT89S8253ISPGrid},
    .ops = kAT89S8253ISPOps,
};

}  // namespace

const FamilyFacts AT89S8253ISP_Facts{1, static_cast<int32_t>(kAT89S8253ISPRowCount - 1), kAT89S8253ISPKeys};

int32_t AT89S8253ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT89S8253ISP_State, kAT89S8253ISPFamily, op, buffer, arg, directives);
}
