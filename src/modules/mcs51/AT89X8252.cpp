// Atmel AT89S8252, AT89LS8252 and AT89LS53 in parallel mode, in the socket or
// on the 44-pin adapter: erase, blank check, write, verify, read, the
// signature, the serial-programming fuse (the configuration byte) and the lock
// bits. The mode pins are those of the data sheets' programming-modes table.
#include <cstdio>
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_frame.h"
#include "shell/pictures.h"

namespace {

constexpr Mcs51Row kAT89X8252Rows[] = {
    kMcs51ExitRow,
    AtmelRow("1: AT89S8252", 0x27FF),  // 8 KB flash and the 2 KB data EEPROM above it
    AtmelRow("2: AT89LS8252", 0x1FFF),
    AtmelRow("3: AT89LS53", 0x2FFF),
};
constexpr size_t kAT89X8252RowCount = std::size(kAT89X8252Rows);
Mcs51Row AT89X8252_Table[kAT89X8252RowCount];

constexpr Mcs51Bus kAT89X8252Bus{kMcs51Bits8To13, kAtmelModePins};
Mcs51State AT89X8252_State{kAT89X8252Bus};

constexpr DeviceKey kAT89X8252Keys[] = {kMcs51GridKey};

constexpr int32_t kSelectedVccMv = 4400;
constexpr int32_t kVccMv = 5000;
constexpr int32_t kVppMv = 12000;
constexpr int kBusyPin = Pin51::P3(4);  // RDY/BSY while a byte or lock bit programs
constexpr uint32_t kSignatureAt[] = {0x30, 0x31, 0x32};

// Levels of P2.6, P2.7, P3.3, P3.6, P3.7.
constexpr Mcs51Mode kReadMode{kPortModeRead51, "LL-HH", {Pin51::kXtal2, Pin51::kXtal1}};
constexpr Mcs51Mode kSignatureMode{kPortModeRead51, "LL-LL", {Pin51::kXtal2, Pin51::kXtal1}};
constexpr Mcs51Mode kConfigReadMode{kPortModeRead51, "HH-LH", {}};
constexpr Mcs51Mode kWriteMode{kPortModeDrive51, "LH-HH", {Pin51::kXtal2, Pin51::kXtal1, kBusyPin}};
constexpr Mcs51Mode kEraseMode{kPortModeDrive51, "HLHLL", {Pin51::kXtal2, Pin51::kXtal1}};
constexpr Mcs51Mode kConfigWriteMode{kPortModeDrive51, "LHHLH", {}};
constexpr Mcs51Mode kLockMode{kPortModeDrive51, "H-H--", {Pin51::kXtal2, Pin51::kXtal1}};
constexpr const char* kLockCyclePins = "HL-HL";

// Lock bits 1, 2 and 3 are programmed by a 0 on P0.7, P0.6 and P0.5; the
// choices of the box are the sheet's modes 2, 3 and 4: LB1, then LB1 and LB2,
// then all three, one bit per cycle.
constexpr uint8_t kLockBit1 = 0x7F;
constexpr uint8_t kLockBit2 = 0xBF;
constexpr uint8_t kLockBit3 = 0xDF;
constexpr Mcs51LockChoice kLockChoices[] = {
    {1, {kLockBit1}},
    {2, {kLockBit1, kLockBit2}},
    {3, {kLockBit1, kLockBit2, kLockBit3}},
};

constexpr const char* kConfigNotTaken = "Ошибка записи конфигурации!*配置写入错误!";
constexpr const char* kBusy = "ИМС не готова: RDY/BSY низкий!*芯片未就绪: RDY/BSY为低!";

const char* const kAT89X8252List[] = {"$Fonc:",
                                      "21 Стир.",
                                      "22 Пров.",
                                      "23 Зпс. ",
                                      "25 Зп.Кфг",
                                      "24 Сверка",
                                      "26 Защита  ",
                                      "$DisTool:",
                                      "30,31,",
                                      "$Radio1:01,Защита",
                                      "От MOVC",
                                      "От чтения",
                                      "От внш.прогр.",
                                      "$end"};
const char* const kAT89X8252Grid[] = {"0: (只有一种类型)", "n=ISP(ISP),v=1,a=0,b=0,0=Рзр.ISP,1=Зпр.ISP", "$end"};

bool AT89X8252_Choose(Mcs51State& s) {
  return ChooseMcs51Row(s, AT89X8252_Table, kAT89X8252Rows) && ChooseMcs51Placement(s);
}

void AT89X8252_Init(Mcs51State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVccLevel(kSelectedVccMv);
  SetVppLevel(kVppMv);
}

ChipDescription AT89X8252_Chip(const Mcs51State& s) { return Mcs51Chip(s, Mcs51Contact::kSocket40); }

// Program mode, the operation's mode and 12 V on EA/VPP, the supply checked
// at each step.
bool AT89X8252_Enter(Mcs51State& s, const Mcs51Mode& mode, bool addressZero = false) {
  if (!Mcs51EnterProgramMode(kVccMv, kVppMv)) return false;
  SetMcs51Mode(s, mode);
  if (addressZero) Mcs51SetAddress(s, 0);
  return Mcs51ApplyVpp();
}

// The signature at 030H-032H into LastReadId, logged; false when the supply was weak.
bool AT89X8252_ReadSignature(Mcs51State& s) {
  if (!AT89X8252_Enter(s, kSignatureMode)) return false;
  Mcs51SetAddress(s, 0);
  ReadReply256(ReplyBuffer);
  SetVppPin(0);
  KeepMcs51Id(ReplyBuffer, kSignatureAt);
  SetAllPins(1);
  SetVccPin(0);
  LogMcs51Id();
  return true;
}

// RDY/BSY high: the last byte or lock bit has been programmed.
bool AT89X8252_Ready(Mcs51State&) {
  if (ReadPin(kBusyPin) != 0) return true;
  FailWith(kBusy);
  return false;
}

void AT89X8252_ProgramByte(Mcs51State&, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinHigh(Pin51::P2(7));
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51Wait19);
  SetPinHigh(Pin51::kProg);
  PutCmd1(kCmd51ShortWait);  // the byte's write cycle
  PutCmd1(kCmd51ShortWait);
  SetPinLow(Pin51::P2(7));
}

// The chip has no lock read: what a read or verify shows is put to the
// signature, which lock bit 2 hides as it hides the code.
void AT89X8252_Read(Mcs51State& s) {
  if (!AT89X8252_Enter(s, kReadMode)) return;
  Mcs51SayIfHidden(s, Mcs51Pass::kRead, Mcs51ReadBlocks(s, Mcs51Pass::kRead), AT89X8252_ReadSignature);
}

void AT89X8252_Verify(Mcs51State& s) {
  if (!AT89X8252_Enter(s, kReadMode)) return;
  Mcs51SayIfHidden(s, Mcs51Pass::kVerify, Mcs51ReadBlocks(s, Mcs51Pass::kVerify), AT89X8252_ReadSignature);
}

void AT89X8252_BlankCheck(Mcs51State& s) {
  if (!AT89X8252_ReadSignature(s)) return;
  // No chip answers, or lock bit 2 hides it.
  if (LastReadId[0] == 0xFF && LastReadId[1] == 0xFF) return FailWith(kMaybeLocked);
  if (AT89X8252_Enter(s, kReadMode)) Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck);
}

// RDY/BSY says only that the last byte ended: the code is read back.
void AT89X8252_Write(Mcs51State& s) {
  if (!CheckMcs51Id(s, AT89X8252_ReadSignature)) return;
  if (!AT89X8252_Enter(s, kWriteMode, true)) return;
  Mcs51WriteBytes(s, {.flushEvery = 16, .program = AT89X8252_ProgramByte, .ready = AT89X8252_Ready});
  if (ErrorFlag == 0) AT89X8252_Verify(s);
}

// Lock bit 2 hides the signature and only the erase clears it: a chip that
// reads FF FF is erased all the same, and its signature compared after.
void AT89X8252_Erase(Mcs51State& s) {
  bool compareAfter = false;
  if (!CheckMcs51IdBeforeErase(s, AT89X8252_ReadSignature, 2, &compareAfter)) return;
  if (!AT89X8252_Enter(s, kEraseMode)) return;
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51LongWait);
  SetPinHigh(Pin51::kProg);
  PutCmd1(kCmd51Wait1C);
  // The chip gives no status for its erase: the cells are read back instead.
  SetMcs51Mode(s, kReadMode);
  if (Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck) && compareAfter)
    Mcs51IdAcceptedAfterErase(s, AT89X8252_ReadSignature, 2);
}

// Before the fuse or the lock bits: the fuse reads back 1 and RDY/BSY ready
// where no chip drives the bus, so the chip answers its signature first
// (which lock bit 2 hides).
bool AT89X8252_IsTheLines(Mcs51State& s) { return Mcs51ChipIsTheLines(s, AT89X8252_ReadSignature, 2, true); }

void AT89X8252_WriteConfig(Mcs51State& s) {
  if (!AT89X8252_IsTheLines(s)) return;
  if (!AT89X8252_Enter(s, kConfigWriteMode)) return;
  PutCmd2(kCmd51DataPort, static_cast<uint8_t>(s.arg[0]));
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51LongWait);
  SetPinHigh(Pin51::kProg);
  // The fuse gives no status: read it back, a write that did not take is no success.
  SetMcs51Mode(s, kConfigReadMode);
  Mcs51SetAddress(s, 0);
  ReadReply256(ReplyBuffer);
  PowerDown();
  if (((ReplyBuffer[0] ^ s.arg[0]) & 1) != 0) FailWith(kConfigNotTaken);
}

void AT89X8252_ReadConfig(Mcs51State& s) {
  if (!AT89X8252_Enter(s, kConfigReadMode)) return;
  Mcs51SetAddress(s, 0);
  ReadReply256(ReplyBuffer);
  s.arg[0] = ReplyBuffer[0];
  PowerDown();
  char text[24];
  std::snprintf(text, sizeof text, "ISP Config = %02x", ReplyBuffer[0]);
  LogLine(text);
}

void AT89X8252_ReadId(Mcs51State& s) { AT89X8252_ReadSignature(s); }

bool AT89X8252_EnterLock(Mcs51State& s) {
  if (!Mcs51EnterProgramMode(kVccMv, kVppMv)) return false;
  SetMcs51Mode(s, kLockMode);
  Mcs51SetAddress(s, 0);
  return true;
}

// One lock bit: its pattern on P0, 12 V, a 20 ms PROG pulse and the write cycle.
bool AT89X8252_WriteLockBits(Mcs51State& s, uint8_t pattern) {
  PutCmd2(kCmd51DataPort, pattern);
  PutCmd1(kCmd51Wait19);
  SetMcs51ModePins(s, kLockCyclePins);
  if (!Mcs51ApplyVpp()) return false;
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51LongWait);
  PutCmd1(kCmd51LongWait);
  SetPinHigh(Pin51::kProg);
  PutCmd1(kCmd51ShortWait);
  PutCmd1(kCmd51ShortWait);
  SetVppPin(0);
  return true;
}

// The sheet gives no lock read: RDY/BSY says the last cycle ended, and the
// result line says the lock could not be read back.
void AT89X8252_Lock(Mcs51State& s) {
  if (RunMcs51Lock(s, {.choices = kLockChoices,
                       .enter = AT89X8252_EnterLock,
                       .cycle = AT89X8252_WriteLockBits,
                       .ready = AT89X8252_Ready,
                       .chipFirst = AT89X8252_IsTheLines}))
    NoteResult(kLockNotChecked);
}

constexpr FamilyOp<Mcs51State> kAT89X8252Ops[] = {
    {kOpErase, AT89X8252_Erase},   {kOpBlankCheck, AT89X8252_BlankCheck}, {kOpWrite, AT89X8252_Write},
    {kOpVerify, AT89X8252_Verify}, {kOpWriteConfig, AT89X8252_WriteConfig}, {kOpProtect, AT89X8252_Lock},
    {kOpRead, AT89X8252_Read},     {kOpReadId, AT89X8252_ReadId},         {kOpReadConfig, AT89X8252_ReadConfig},
};
constexpr Family<Mcs51State> kAT89X8252Family{
    .keys = kAT89X8252Keys,
    .choose = AT89X8252_Choose,
    .setUp = AT89X8252_Init,
    .chip = AT89X8252_Chip,
    .lists = {.fixedList = kAT89X8252List, .configSets = kAT89X8252Grid},
    .ops = kAT89X8252Ops,
};

}  // namespace

const FamilyFacts AT89X8252_Facts{1, static_cast<int32_t>(kAT89X8252RowCount - 1), kAT89X8252Keys};

int32_t AT89X8252_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT89X8252_State, kAT89X8252Family, op, buffer, arg, directives);
}
