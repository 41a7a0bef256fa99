// Atmel's 12-volt flash 8051s AT89C51, AT89LV51, AT89C52, AT89LV52, AT89C55,
// the AT80F51/52 and the one-time AT87F51/52 in parallel mode, in the socket or
// on the 44-pin adapter. The signature decides the write (its own refusal, no
// R=/S= line); a blank check of a chip whose signature reads FF FF says it may
// be locked. Lock bits by the three-way choice; a slower write speed.
//
// Their sheets select each operation by P2.6, P2.7, P3.6 and P3.7 (P3.3 is
// driven as the other Atmel modules drive it and read by none of these
// chips); address bit 14 of the AT89C55 is on P3.0; RDY/BSY on P3.4. A byte
// is written by one PROG pulse with the write mode already set, then its 2 ms
// write cycle. Chip erase is a PROG pulse of at least 10 ms; the one-time parts
// ignore it. There is no lock-bit read mode.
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

constexpr Mcs51Row kP89C51Rows[] = {
    kMcs51ExitRow,
    AtmelRow("1: AT89C51", 0x0FFF),
    AtmelRow("2: AT89LV51", 0x0FFF),
    AtmelRow("3: AT89C52", 0x1FFF),
    AtmelRow("4: AT89LV52", 0x1FFF),
    AtmelRow("5: AT89C55", 0x4FFF),
    AtmelRow("6: AT80F51", 0x0FFF),
    AtmelRow("7: AT80F52", 0x1FFF),
    AtmelRow("8: AT87F51(OTP)", 0x0FFF, 1),
    AtmelRow("9: AT87F52(OTP)", 0x1FFF, 1),
};
constexpr size_t kP89C51RowCount = std::size(kP89C51Rows);
Mcs51Row P89C51_Table[kP89C51RowCount];

// Bits 8 to 13 on P2.0-P2.5, bit 14 on P3.0.
constexpr AddressLine kP89C51Address[] = {{8, 21}, {9, 22}, {10, 23}, {11, 24}, {12, 25}, {13, 26}, {14, 10}};
constexpr Mcs51Bus kP89C51Bus{kP89C51Address, kAtmelModePins};
Mcs51State P89C51_State{kP89C51Bus};

constexpr DeviceKey kP89C51Keys[] = {kMcs51GridKey};

constexpr int32_t kVccMv = 5000;
constexpr int32_t kVppMv = 12000;
constexpr int kBusyPin = Pin51::P3(4);
constexpr uint32_t kSignatureAt[] = {0x30, 0x31, 0x32};

// Levels of P2.6, P2.7, P3.3, P3.6, P3.7.
constexpr Mcs51Mode kReadMode{kPortModeRead51, "LL-HH", {}};
constexpr Mcs51Mode kSignatureMode{kPortModeRead51, "LL-LL", {Pin51::kXtal2, Pin51::kXtal1}};
constexpr Mcs51Mode kWriteMode{kPortModeDrive51, "LH-HH", {Pin51::kXtal2, Pin51::kXtal1, kBusyPin}};
constexpr Mcs51Mode kEraseMode{kPortModeDrive51, "HLHLL", {Pin51::kXtal2, Pin51::kXtal1}};
constexpr Mcs51Mode kLockMode{kPortModeDrive51, "HLH--", {Pin51::kXtal2, Pin51::kXtal1}};
// P2.7, P3.6 and P3.7 of lock bits 1, 2 and 3.
constexpr const char* kLockBitPins[] = {"-H-HH", "-H-LL", "-L-HL"};
constexpr Mcs51LockChoice kLockChoices[] = {{1, {1}}, {2, {1, 2}}, {3, {1, 2, 3}}};

constexpr const char* kWrongChip = "Ошибка модели!*错误的型号!";
constexpr const char* kBusy = "ИМС не готова: RDY/BSY низкий!*芯片未就绪: RDY/BSY为低!";

const char* const kP89C51List[] = {"$Fonc:",
                                   "21 Стир.",
                                   "22 Пров.",
                                   "23 Зпс. ",
                                   "24 Сверка",
                                   "26 Защита  ",
                                   "$DisTool:",
                                   "25,29,30,31,",
                                   "$Radio1:01,Защита",
                                   "От MOVC",
                                   "От считывания",
                                   "От внш.прогр.",
                                   "$Radio2:00,Скорость",
                                   "Нормальная",
                                   "Пониженная",
                                   "$end"};
const char* const kP89C51Grid[] = {"0: (只有一种类型)", "$end"};

bool P89C51_Choose(Mcs51State& s) {
  return ChooseMcs51Row(s, P89C51_Table, kP89C51Rows) && ChooseMcs51Placement(s);
}

void P89C51_Init(Mcs51State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVccLevel(kVccMv);
  SetVppLevel(kVppMv);
}

ChipDescription P89C51_Chip(const Mcs51State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

bool P89C51_Enter(Mcs51State& s, const Mcs51Mode& mode) {
  if (!Mcs51EnterProgramMode(kVccMv, kVppMv)) return false;
  SetMcs51Mode(s, mode);
  Mcs51SetAddress(s, 0);
  return true;
}

// The signature at 030H-032H into LastReadId, no VPP; false when the supply was weak.
bool P89C51_ReadSignature(Mcs51State& s) {
  if (!P89C51_Enter(s, kSignatureMode)) return false;
  ReadReply256(ReplyBuffer);
  PowerDown();
  KeepMcs51Id(ReplyBuffer, kSignatureAt);
  return true;
}

void P89C51_ShowId(Mcs51State& s) {
  if (P89C51_ReadSignature(s)) LogMcs51Id();
}

bool P89C51_Ready(Mcs51State&) {
  if (ReadPin(kBusyPin) != 0) return true;
  FailWith(kBusy);
  return false;
}

// The write mode stands before PROG falls (P2.7 high); the slow speed adds a
// millisecond to the 2 ms write cycle.
void P89C51_ProgramByte(Mcs51State& s, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51Wait19);
  SetPinHigh(Pin51::kProg);
  const int waits = 2 + (s.arg[129] != 0 ? 1 : 0);
  for (int k = 0; k < waits; ++k) PutCmd1(kCmd51ShortWait);
}

// The sheets have no lock read: what a read or verify shows is put to the
// signature, which lock bit 2 hides as it hides the code.
void P89C51_Read(Mcs51State& s) {
  if (!P89C51_Enter(s, kReadMode)) return;
  Mcs51SayIfHidden(s, Mcs51Pass::kRead, Mcs51ReadBlocks(s, Mcs51Pass::kRead), P89C51_ReadSignature);
}

void P89C51_Verify(Mcs51State& s) {
  if (!P89C51_Enter(s, kReadMode)) return;
  Mcs51SayIfHidden(s, Mcs51Pass::kVerify, Mcs51ReadBlocks(s, Mcs51Pass::kVerify), P89C51_ReadSignature);
}

// A signature of FF FF: no chip, or lock bit 2 hides its cells.
void P89C51_BlankCheck(Mcs51State& s) {
  if (!P89C51_ReadSignature(s)) return;
  if (LastReadId[0] == 0xFF && LastReadId[1] == 0xFF) return FailWith(kMaybeLocked);
  if (P89C51_Enter(s, kReadMode)) Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck);
}

// RDY/BSY says only that the last byte ended: the code is read back.
void P89C51_Write(Mcs51State& s) {
  if (!CheckMcs51Id(s, P89C51_ReadSignature, {.bytes = 2, .logPairs = false, .refusal = kWrongChip})) return;
  if (!P89C51_Enter(s, kWriteMode) || !Mcs51ApplyVpp()) return;
  FlushCommands();
  Mcs51WriteBytes(s, {.flushEvery = 16, .program = P89C51_ProgramByte, .ready = P89C51_Ready});
  if (ErrorFlag == 0) P89C51_Verify(s);
}

// A 110 ms PROG pulse; the chip gives no status, and a one-time part ignores
// it: the cells are read back. Lock bit 2 hides the signature and only the
// erase clears it: a chip that reads FF FF is erased all the same, and its
// signature compared after.
void P89C51_Erase(Mcs51State& s) {
  bool compareAfter = false;
  if (!CheckMcs51IdBeforeErase(s, P89C51_ReadSignature, 2, &compareAfter)) return;
  if (!P89C51_Enter(s, kEraseMode) || !Mcs51ApplyVpp()) return;
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51LongWait);
  PutCmd1(kCmd51Wait1C);
  FlushCommands();
  SetPinHigh(Pin51::kProg);
  SetVppPin(0);
  SetMcs51Mode(s, kReadMode);
  if (Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck) && compareAfter) Mcs51IdAcceptedAfterErase(s, P89C51_ReadSignature, 2);
}

bool P89C51_EnterLock(Mcs51State& s) { return P89C51_Enter(s, kLockMode); }

// One lock bit (1 to 3) by its mode: 12 V, a 10 ms PROG pulse, the write cycle.
bool P89C51_LockCycle(Mcs51State& s, uint8_t bit) {
  SetMcs51ModePins(s, kLockBitPins[bit - 1]);
  FlushCommands();
  if (!Mcs51ApplyVpp()) return false;
  PutCmd1(kCmd51ShortWait);
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51LongWait);
  SetPinHigh(Pin51::kProg);
  for (int k = 0; k < 4; ++k) PutCmd1(kCmd51ShortWait);
  SetVppPin(0);
  return true;
}

// RDY/BSY reads ready where no chip drives it: the chip answers its signature
// first (lock bit 2 hides it).
bool P89C51_IsTheLines(Mcs51State& s) { return Mcs51ChipIsTheLines(s, P89C51_ReadSignature, 2, true); }

// The sheets have no lock read: RDY/BSY says the last cycle ended, and the
// result line says the lock could not be read back.
void P89C51_Lock(Mcs51State& s) {
  if (RunMcs51Lock(s, {.choices = kLockChoices, .enter = P89C51_EnterLock, .cycle = P89C51_LockCycle,
                       .ready = P89C51_Ready, .chipFirst = P89C51_IsTheLines}))
    NoteResult(kLockNotChecked);
}

constexpr FamilyOp<Mcs51State> kP89C51Ops[] = {
    {kOpErase, P89C51_Erase},   {kOpBlankCheck, P89C51_BlankCheck}, {kOpWrite, P89C51_Write},
    {kOpVerify, P89C51_Verify}, {kOpProtect, P89C51_Lock},          {kOpRead, P89C51_Read},
    {kOpReadId, P89C51_ShowId},
};
constexpr Family<Mcs51State> kP89C51Family{
    .keys = kP89C51Keys,
    .choose = P89C51_Choose,
    .setUp = P89C51_Init,
    .chip = P89C51_Chip,
    .lists = {.fixedList = kP89C51List, .configSets = kP89C51Grid},
    .ops = kP89C51Ops,
};

}  // namespace

const FamilyFacts P89C51_Facts{1, static_cast<int32_t>(kP89C51RowCount - 1), kP89C51Keys};

int32_t P89C51_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P89C51_State, kP89C51Family, op, buffer, arg, directives);
}
