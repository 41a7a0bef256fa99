// Atmel AT89S51, AT89S52 and AT89S53 in parallel mode, in the socket or on the
// 44-pin adapter (AT89S5X), and an AT89S51/52-type part whose code size the
// device line gives (P89C5WD, one row, socket only): one design. Both read the
// signature where the row's sheet keeps it, offer a slower write strobe and program
// the lock bits by a three-way choice; they have no identification check
// before writing and no configuration byte.
//
// The AT89S51/52 sheet selects each operation by P2.6, P2.7, P3.3, P3.6 and
// P3.7, one mode per lock bit, and reads the lock bits back in their own mode.
// The AT89S53 follows the older AT89S8252 sheet: the same read and write
// modes, but a 10 ms erase pulse, the lock bits as data on P0 in one mode, a
// 2 ms write cycle and RDY/BSY on P3.4; its row follows that sheet.
#include <cstdio>
#include <iterator>
#include <string>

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

constexpr int32_t kVccMv = 5000;
constexpr int32_t kVppMv = 12000;

// Bits 8 to 13 on P2.0-P2.5, 14 on P3.4, 15 on P3.5.
constexpr AddressLine kS5xAddress[] = {{8, 21}, {9, 22}, {10, 23}, {11, 24}, {12, 25}, {13, 26}, {14, 14}, {15, 15}};
constexpr AddressLine kSizedAddress[] = {{8, 21}, {9, 22}, {10, 23}, {11, 24}, {12, 25}, {13, 26}, {14, 14}};
constexpr Mcs51Bus kS5xBus{kS5xAddress, kAtmelModePins};
// The AT89S53 answers RDY/BSY on P3.4: its 12 KB need no bit 14.
constexpr Mcs51Bus kS53Bus{kMcs51Bits8To13, kAtmelModePins};
constexpr Mcs51Bus kSizedBus{kSizedAddress, kAtmelModePins};

// What the rows' data sheets differ in.
struct S5xSheet {
  const Mcs51Bus* bus;
  int busyPin;            // RDY/BSY
  bool longErasePulse;    // erase is a 10 ms PROG pulse, not a short one starting a self-timed cycle
  uint8_t writeWait;      // after each byte's PROG pulse: its write cycle
  int writeWaits;         // how many at the standard speed
  bool dataLock;          // lock bits as data on P0 in one mode; else one mode per bit
  bool lockRead;          // the lock bits read back in their own mode
  uint32_t signature[3];  // the addresses of the three signature bytes
};
// Write cycle 50 us, erase self-timed (500 ms), lock bits read in their own
// mode, signature at 000H, 100H and 200H.
constexpr S5xSheet kS51Sheet{&kS5xBus, Pin51::P3(0), false, kCmd51Wait19, 1, false, true, {0x000, 0x100, 0x200}};
// The AT89S8252 sheet's 030H and 031H (032H reads erased); the reference table
// has no AT89S53 entry to confirm them.
constexpr S5xSheet kS53Sheet{&kS53Bus, Pin51::P3(4), true, kCmd51ShortWait, 2, true, false, {0x030, 0x031, 0x032}};
// A flash part of the AT89S51/52 sheet: its signature at 000H, 100H and 200H.
constexpr S5xSheet kSizedSheet{&kSizedBus, Pin51::P3(0), false, kCmd51Wait19, 2, false, true, {0x000, 0x100, 0x200}};
// The one-time AT87F parts: the 2 ms write cycle, RDY/BSY on P3.4 and the
// signature at 030H to 032H of the AT89C51 sheet, no erase, no lock read.
constexpr S5xSheet kSizedOneTimeSheet{&kSizedBus, Pin51::P3(4), false, kCmd51ShortWait, 2, false, false,
                                      {0x030, 0x031, 0x032}};

constexpr Mcs51Row kAT89S5XRows[] = {
    kMcs51ExitRow,
    AtmelRow("1: AT89S51", 0x0FFF),
    AtmelRow("2: AT89S52", 0x1FFF),
    AtmelRow("3: AT89S53", 0x2FFF),
};
constexpr size_t kAT89S5XRowCount = std::size(kAT89S5XRows);
Mcs51Row AT89S5X_Table[kAT89S5XRowCount];
constexpr Mcs51Row kSizedRow = AtmelRow("0: AT89/87", 0);
Mcs51Row P89C5WD_Table[1];

struct S5xState : Mcs51State {
  using Mcs51State::Mcs51State;
  const S5xSheet* sheet = &kS51Sheet;
  bool resetPulse = true;  // RST pulsed before the entry
  bool oneTime = false;
};
S5xState AT89S5X_State{kS5xBus};
S5xState P89C5WD_State{kSizedBus};

constexpr DeviceKey kAT89S5XKeys[] = {kMcs51GridKey};
// fla= bytes of code (bits 0 to 14 reach 32 KB), otp=1 for a one-time part.
constexpr DeviceKey kP89C5WDKeys[] = {
    {"fla=", KeyKind::kSize, 0, 256, 0x8000, true},
    {"otp=", KeyKind::kVariant, 0, 0, 1, false},
    kMcs51GridKey,
};

// Pins 10, 21 and 32 untested on the adapter; its high word covers 33-42 and 48.
constexpr Mcs51Placement kS5xAdapter{"vtm2003at51plcc44.bit", Pin51::kGnd, 42, 33, 0x83FF'7FEF'FDFFull};

// Levels of P2.6, P2.7, P3.3, P3.6, P3.7.
constexpr Mcs51Mode kReadMode{kPortModeRead51, "LLLHH", {}};
constexpr Mcs51Mode kSignatureMode{kPortModeRead51, "LLLLL", {}};
constexpr Mcs51Mode kEraseMode{kPortModeRead51, "HLHLL", {}};
constexpr Mcs51Mode kLockMode{kPortModeDrive51, "H-H--", {Pin51::kXtal2, Pin51::kXtal1}};
constexpr Mcs51Mode kLockReadMode{kPortModeRead51, "HHLHL", {}};
// One mode per lock bit (AT89S51/52), and the one mode of the data form (AT89S53).
constexpr const char* kLockBitPins[] = {"HHHHH", "HHHLL", "HLHHL"};
constexpr const char* kLockDataPins = "HLHHL";
constexpr uint8_t kLockBit2Read = 0x08;  // as the lock-bit read shows it (P0.3)

// Choice 0: LB1; 1: LB1 and LB2; 2: all three; one bit per cycle.
constexpr Mcs51LockChoice kLockChoices[] = {{1, {1}}, {2, {1, 2}}, {3, {1, 2, 3}}};

constexpr const char* kBusy = "ИМС не готова: RDY/BSY низкий!*芯片未就绪: RDY/BSY为低!";
constexpr const char* kLockFailed = "Ошибка защиты!*加密失败!";
constexpr const char* kEraseFailed = "Ошибка очистки! Попробуйте снова.*擦除失败!需要重新操作。";
constexpr int kLockAttempts = 5;

const char* const kAT89S5XList[] = {"$Fonc:",        "21 Стир.",      "22 Пров.", "23 Зпс. ",
                                    "24 Сверка",     "26 Защита  ",   "$DisTool:", "25,29,30,31,",
                                    "$Radio1:01,Защита", "От MOVC",   "От считывания", "От внш.программир.",
                                    "$Radio2:00,Скорость", "Стандартная", "Низкая", "$end"};
const char* const kP89C5WDList[] = {"$Fonc:",        "21 Стир.",      "22 Пров.", "23 Зпс. ",
                                    "24 Сверка",     "26 Защита  ",   "$DisTool:", "25,30,31,",
                                    "$Radio1:01,Защита", "От MOVC",   "От считывания", "От внш.прогр.",
                                    "$Radio2:00,Скорость", "Нормальная", "Пониженная", "$end"};
const char* const kS5xGrid[] = {"0: (只有一种类型)", "$end"};

bool AT89S5X_Choose(Mcs51State& base) {
  auto& s = static_cast<S5xState&>(base);
  if (!ChooseMcs51Row(s, AT89S5X_Table, kAT89S5XRows) || !ChooseMcs51Placement(s, kMcs51Dip40, kS5xAdapter))
    return false;
  s.sheet = s.row == &AT89S5X_Table[3] ? &kS53Sheet : &kS51Sheet;
  s.bus = s.sheet->bus;
  return true;
}

// The one row takes its size from fla=; the socket only.
bool P89C5WD_Choose(Mcs51State& base) {
  auto& s = static_cast<S5xState&>(base);
  ChipIndex = 0;
  P89C5WD_Table[0] = kSizedRow;
  P89C5WD_Table[0].lastAddress = s.Key("fla=") - 1;
  P89C5WD_Table[0].oneTime = static_cast<uint8_t>(s.Key("otp="));
  s.row = &P89C5WD_Table[0];
  s.lastAddress = static_cast<uint32_t>(s.row->lastAddress);
  s.oneTime = s.Key("otp=") != 0;
  s.resetPulse = false;
  s.sheet = s.oneTime ? &kSizedOneTimeSheet : &kSizedSheet;
  return ChooseMcs51Placement(s, kMcs51Dip40, kMcs51Dip40);
}

void S5x_Init(Mcs51State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVccLevel(kVccMv);
  SetVppLevel(kVppMv);
}

ChipDescription S5x_Chip(const Mcs51State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

const S5xSheet& Sheet(const Mcs51State& s) { return *static_cast<const S5xState&>(s).sheet; }

// Program mode after a reset pulse, the 10 ms the sheet asks after RST rises,
// then the operation's mode.
bool S5x_Enter(Mcs51State& s, const Mcs51Mode& mode) {
  if (static_cast<const S5xState&>(s).resetPulse) {
    SetGndPin(GndPin);
    SetVccPin(SocketVccPin);
    SetPinHigh(Pin51::kRst);
    SetPinLow(Pin51::kRst);
    FlushCommands();
  }
  if (!Mcs51EnterProgramMode(kVccMv, kVppMv)) return false;
  PutCmd1(kCmd51LongWait);
  SetMcs51Mode(s, mode);
  return true;
}

void S5x_Pass(Mcs51State& s, Mcs51Pass pass);

bool S5x_Ready(Mcs51State& s) {
  if (ReadPin(Sheet(s).busyPin) != 0) return true;
  FailWith(kBusy);
  return false;
}

// The write cycle follows PROG's rising edge: the slow speed adds one more
// 0x19 per byte (the sized module doubles its two), or one more short wait.
void S5x_ProgramByte(Mcs51State& s, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinHigh(Pin51::P2(7));
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51Wait19);
  SetPinHigh(Pin51::kProg);
  const S5xSheet& sheet = Sheet(s);
  const int slow = s.arg[129] != 0 ? 1 : 0;
  const int waits = sheet.writeWait == kCmd51Wait19 ? sheet.writeWaits * (1 + slow) : sheet.writeWaits + slow;
  for (int k = 0; k < waits; ++k) PutCmd1(sheet.writeWait);
  SetPinLow(Pin51::P2(7));
}

void S5x_Write(Mcs51State& s) {
  const Mcs51Mode write{kPortModeDrive51, "LHHHH", {Pin51::kXtal2, Pin51::kXtal1, static_cast<int8_t>(Sheet(s).busyPin)}};
  if (!S5x_Enter(s, write)) return;
  if (!Mcs51ApplyVpp()) return;
  FlushCommands();
  Mcs51WriteBytes(s, {.flushEvery = 32, .program = S5x_ProgramByte, .ready = S5x_Ready});
  // RDY/BSY says only that the last byte ended: the code is read back.
  if (ErrorFlag == 0) S5x_Pass(s, Mcs51Pass::kVerify);
}

// The first byte read at each of the sheet's signature addresses in signature
// mode, into LastReadId; false when the supply was weak.
bool S5x_Signature(Mcs51State& s) {
  if (!S5x_Enter(s, kSignatureMode)) return false;
  uint8_t id[3];
  for (uint32_t k = 0; k < 3; ++k) {
    Mcs51SetAddress(s, Sheet(s).signature[k]);
    ReadReply256(ReplyBuffer);
    id[k] = ReplyBuffer[0];
  }
  PowerDown();
  constexpr uint32_t kFirst[] = {0, 1, 2};
  KeepMcs51Id(id, kFirst);
  return true;
}

// The signature, logged.
bool S5x_ReadSignature(Mcs51State& s) {
  if (!S5x_Signature(s)) return false;
  LogMcs51Id();
  return true;
}

void S5x_ReadId(Mcs51State& s) { S5x_ReadSignature(s); }

// The lock bits as the lock-bit read mode shows them (P0.2 to P0.4, 1 =
// programmed); power stays on.
uint8_t S5x_LockBitsRead(Mcs51State& s) {
  SetMcs51Mode(s, kLockReadMode);
  Mcs51SetAddress(s, 0);
  ReadReply256(ReplyBuffer);
  return ReplyBuffer[0] & 0x1C;
}

// Read, blank check and verify. Lock bit 2 hides the code: where the sheet
// reads the lock bits that is said before the pass; where it does not, what
// the pass read is put to the signature.
void S5x_Pass(Mcs51State& s, Mcs51Pass pass) {
  if (!S5x_Enter(s, kReadMode)) return;
  if (!Sheet(s).lockRead) {
    const bool passed = Mcs51ReadBlocks(s, pass);
    Mcs51SayIfHidden(s, pass, passed, S5x_ReadSignature);
    return;
  }
  const uint8_t bits = S5x_LockBitsRead(s);
  if ((bits & kLockBit2Read) != 0) return FailLocked(bits);
  SetMcs51Mode(s, kReadMode);
  Mcs51ReadBlocks(s, pass);
}

void S5x_Read(Mcs51State& s) { S5x_Pass(s, Mcs51Pass::kRead); }
void S5x_BlankCheck(Mcs51State& s) { S5x_Pass(s, Mcs51Pass::kBlankCheck); }
void S5x_Verify(Mcs51State& s) { S5x_Pass(s, Mcs51Pass::kVerify); }

// The lock bits a choice programs, as the lock-bit read shows them.
uint8_t ChosenLockBits(const Mcs51State& s) {
  const int32_t item = s.arg[128];
  return static_cast<uint8_t>(((1u << (item + 1)) - 1) << 2);
}

bool S5x_EnterLock(Mcs51State& s) {
  if (!S5x_Enter(s, kLockMode)) return false;
  SetPinOption(Sheet(s).busyPin, 1);  // RDY/BSY answers; on the sized parts it is also address bit 14
  Mcs51SetAddress(s, 0);
  return true;
}

// One lock bit (1 to 3): its mode, or its 0 on P0 in the lock mode of the
// older sheet; 12 V, the PROG pulse and its write cycle.
bool S5x_LockCycle(Mcs51State& s, uint8_t bit) {
  const bool data = Sheet(s).dataLock;
  if (data) {
    PutCmd2(kCmd51DataPort, static_cast<uint8_t>(~(0x80u >> (bit - 1))));
    SetMcs51ModePins(s, kLockDataPins);
  } else {
    SetMcs51ModePins(s, kLockBitPins[bit - 1]);
  }
  if (!Mcs51ApplyVpp()) return false;
  PutCmd1(kCmd51LongWait);
  SetPinLow(Pin51::kProg);
  PutCmd1(data ? kCmd51LongWait : kCmd51Wait19);
  SetPinHigh(Pin51::kProg);
  PutCmd1(kCmd51LongWait);
  SetVppPin(0);
  return true;
}

// Whether every chosen lock bit reads programmed. Sheets without a lock read:
// RDY/BSY says the last cycle ended.
bool S5x_LockBitsTaken(Mcs51State& s) {
  if (!Sheet(s).lockRead) return S5x_Ready(s);
  return (S5x_LockBitsRead(s) & ChosenLockBits(s)) == ChosenLockBits(s);
}

bool S5x_LockTaken(Mcs51State& s) {
  if (S5x_LockBitsTaken(s)) return true;
  if (Sheet(s).lockRead) FailWith(kLockFailed);
  return false;
}

// The chip answers its signature first: an empty bus could read as
// programmed lock bits, and RDY/BSY as ready (lock bit 2 hides the signature).
bool S5x_IsTheLines(Mcs51State& s) { return Mcs51ChipIsTheLines(s, S5x_Signature, 2, true); }

void AT89S5X_Lock(Mcs51State& s) {
  const bool done = RunMcs51Lock(s, {.choices = kLockChoices,
                                     .enter = S5x_EnterLock,
                                     .cycle = S5x_LockCycle,
                                     .ready = S5x_LockTaken,
                                     .chipFirst = S5x_IsTheLines});
  if (done && !Sheet(s).lockRead) NoteResult(kLockNotChecked);
}

// One PROG pulse in erase mode: short where it starts the self-timed erase,
// 10 ms on the older sheet.
bool S5x_ErasePulse(Mcs51State& s) {
  if (!S5x_Enter(s, kEraseMode) || !Mcs51ApplyVpp()) return false;
  SetPinLow(Pin51::kProg);
  if (Sheet(s).longErasePulse) PutCmd1(kCmd51LongWait);
  SetPinHigh(Pin51::kProg);
  return true;
}

// The erase gives no status: the cells are read back.
void S5x_EraseReadBack(Mcs51State& s) {
  SetVppPin(0);
  SetMcs51Mode(s, kReadMode);
  Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck);
}

// One erase pulse, a second of waiting in 100 steps of progress, the read-back.
void AT89S5X_Erase(Mcs51State& s) {
  if (!S5x_ErasePulse(s)) return;
  const int32_t q = static_cast<int32_t>(s.lastAddress / 100);
  for (int32_t k = 0; k < 100; ++k) {
    ShowProgress(k * q);
    PutCmd1(kCmd51LongWait);
    FlushCommands();
  }
  S5x_EraseReadBack(s);
}

constexpr FamilyOp<Mcs51State> kAT89S5XOps[] = {
    {kOpErase, AT89S5X_Erase}, {kOpBlankCheck, S5x_BlankCheck}, {kOpWrite, S5x_Write},
    {kOpVerify, S5x_Verify},   {kOpProtect, AT89S5X_Lock},      {kOpRead, S5x_Read},
    {kOpReadId, S5x_ReadId},
};
constexpr Family<Mcs51State> kAT89S5XFamily{
    .keys = kAT89S5XKeys,
    .choose = AT89S5X_Choose,
    .setUp = S5x_Init,
    .chip = S5x_Chip,
    .lists = {.fixedList = kAT89S5XList, .configSets = kS5xGrid},
    .ops = kAT89S5XOps,
};

// --- The sized module --------------------------------------------------------

// Erase of a one-time part would do nothing: refused. Otherwise one pulse, the
// self-timed erase waited out in four steps of progress, the lock bits read
// (still programmed: the erase failed), then the cells.
void P89C5WD_Erase(Mcs51State& s) {
  if (static_cast<const S5xState&>(s).oneTime) return FailNotSupported();
  if (!S5x_ErasePulse(s)) return;
  const int32_t q = static_cast<int32_t>(s.lastAddress / 4);
  for (int32_t p = 1; p <= 4; ++p) {
    ShowProgress(q * p);
    PutCmd1(kCmd51Wait1C);
    PutCmd1(kCmd51LongWait);
    PutCmd1(kCmd51LongWait);
    PutCmd1(kCmd51LongWait);
    PutCmd1(kCmd51LongWait);
    PutCmd1(kCmd51LongWait);
    FlushCommands();
  }
  SetVppPin(0);
  if (S5x_LockBitsRead(s) != 0) {
    PowerDown();
    FailWith(kEraseFailed);
    return;
  }
  S5x_EraseReadBack(s);
}

// Up to five attempts, each read back; a late success says on which attempt.
void P89C5WD_Lock(Mcs51State& s) {
  int32_t item;
  if (!ItemChosen(s, 1, static_cast<int32_t>(std::size(kLockChoices)), item)) return;
  const Mcs51LockChoice& choice = kLockChoices[item];
  if (!S5x_IsTheLines(s)) return;
  for (int n = 0; n < kLockAttempts; ++n) {
    if (!S5x_EnterLock(s)) return;
    for (size_t k = 0; k < choice.count; ++k) {
      if (!S5x_LockCycle(s, choice.patterns[k])) return;
    }
    const bool taken = S5x_LockBitsTaken(s);
    PowerDown();
    if (taken) {
      if (n > 0) LogLine(std::to_string(n));
      if (!Sheet(s).lockRead) NoteResult(kLockNotChecked);
      return;
    }
    // Without a lock read there is nothing to try again on: RDY/BSY said why.
    if (!Sheet(s).lockRead) return;
  }
  FailWith(kLockFailed);
}

void P89C5WD_ReadLockBits(Mcs51State& s) {
  if (!Sheet(s).lockRead) return FailNotSupported();
  if (!S5x_Enter(s, kLockReadMode)) return;
  const uint8_t bits = S5x_LockBitsRead(s);
  PowerDown();
  char text[16];
  std::snprintf(text, sizeof text, "Lock= %02x", bits);
  LogLine(text);
}

constexpr FamilyOp<Mcs51State> kP89C5WDOps[] = {
    {kOpErase, P89C5WD_Erase}, {kOpBlankCheck, S5x_BlankCheck}, {kOpWrite, S5x_Write},
    {kOpVerify, S5x_Verify},   {kOpProtect, P89C5WD_Lock},      {kOpRead, S5x_Read},
    {kOpReadId, S5x_ReadId},   {kOpReadConfig, P89C5WD_ReadLockBits},
};
constexpr Family<Mcs51State> kP89C5WDFamily{
    .keys = kP89C5WDKeys,
    .choose = P89C5WD_Choose,
    .setUp = S5x_Init,
    .chip = S5x_Chip,
    .lists = {.fixedList = kP89C5WDList, .configSets = kS5xGrid},
    .ops = kP89C5WDOps,
};

}  // namespace

const FamilyFacts AT89S5X_Facts{1, static_cast<int32_t>(kAT89S5XRowCount - 1), kAT89S5XKeys};
const FamilyFacts P89C5WD_Facts{0, 0, kP89C5WDKeys};

int32_t AT89S5X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry<Mcs51State>(AT89S5X_State, kAT89S5XFamily, op, buffer, arg, directives);
}

int32_t P89C5WD_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry<Mcs51State>(P89C5WD_State, kP89C5WDFamily, op, buffer, arg, directives);
}
