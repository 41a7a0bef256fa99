// SyncMOS SM8951A to SM89516 in parallel mode, in the socket or on the 44-pin
// adapter: the operation is chosen on P3.0-P3.2, a byte programs under 12 V on
// EA with ALE and P3.5 low for the pulse of the "Задержка" box, and the chip is
// erased by a row's count of pulses in two passes. The chip gives no status
// and no identification in this mode: the erase is read back blank, and verify
// is the write's check.
#include <iterator>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_frame.h"
#include "modules/mcs51/syncmos_parallel.h"
#include "shell/pictures.h"
#include "shell/stamping.h"

namespace {

struct Sm8951Row {
  char name[16];
  int32_t lastAddress;  // inclusive
  int32_t erasePulses;  // per pass
};
constexpr Sm8951Row Sm8951ChipRow(const char* name, int32_t last, int32_t pulses) {
  Sm8951Row row{};
  CopyName(row.name, name);
  row.lastAddress = last;
  row.erasePulses = pulses;
  return row;
}
constexpr Sm8951Row kSm8951Rows[] = {
    Sm8951ChipRow("Exit", 0, 0),
    Sm8951ChipRow("1: SM8951A 4K", 0x0FFF, 8),
    Sm8951ChipRow("2: SM8952A 8K", 0x1FFF, 8),
    Sm8951ChipRow("3: SM8954C 16K", 0x3FFF, 16),
    Sm8951ChipRow("4: SM8958C  32", 0x7FFF, 32),
    Sm8951ChipRow("5: SM89516  64K", 0xFFFF, 64),
};
constexpr size_t kSm8951RowCount = std::size(kSm8951Rows);
Sm8951Row SM8951_Table[kSm8951RowCount];

constexpr int8_t kSm8951ModePins[] = {Pin51::P3(0), Pin51::P3(1), Pin51::P3(2)};
constexpr Mcs51Bus kSm8951Bus{kSyncmosBits8To15, kSm8951ModePins};

struct Sm8951State : Mcs51State {
  using Mcs51State::Mcs51State;
  const Sm8951Row* chip = nullptr;
};
Sm8951State SM8951_State{kSm8951Bus};

constexpr DeviceKey kSm8951Keys[] = {kMcs51GridKey};

constexpr int32_t kVccMv = 5000;
constexpr int32_t kVppMv = 12000;
constexpr int kP33 = Pin51::P3(3);
constexpr int kP34 = Pin51::P3(4);
constexpr int kP35Strobe = Pin51::P3(5);
constexpr int32_t kPreselectedPulse = 1;
constexpr int kErasePasses = 2;

// Levels of P3.0, P3.1, P3.2.
enum Sm8951Mode : uint8_t { kIdle = 0, kErasePulse = 1, kProgram = 2, kLockBits = 3 };

const char* const kSm8951List[] = {"$Fonc:",   "21 Стир.", "22 Пров.",         "23 Зпс. ",
                                   "24 Сверка", "26 Защита  ", "$DisTool:",     "25,28,29,30,31,",
                                   "$Radio1:01,Задержка", "30µс", "50µс", "100µс", "$end"};
const char* const kSm8951Grid[] = {"0: (只有一种类型)", "$end"};

bool ServesSm8951Row(const Sm8951Row& row) {
  return row.lastAddress > 0 && row.erasePulses > 0 && Mcs51FitsBuffer(static_cast<uint32_t>(row.lastAddress));
}

bool SM8951_Choose(Sm8951State& s) {
  const Sm8951Row* row = SelectRow(s, SM8951_Table, kSm8951Rows, ServesSm8951Row);
  if (row == nullptr) return false;
  s.chip = row;
  s.lastAddress = static_cast<uint32_t>(row->lastAddress);
  return ChooseMcs51Placement(s);
}

void SM8951_Init(Sm8951State& s) {
  EmptyInitHook();
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetGndPin(GndPin);
  SetVccLevel(kVccMv);
  SetVppLevel(kVppMv);
}

ChipDescription SM8951_Chip(const Sm8951State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

void SM8951_SetMode(Mcs51State& s, uint8_t m) {
  const char levels[] = {m & 1 ? 'H' : 'L', m & 2 ? 'H' : 'L', m & 4 ? 'H' : 'L', '\0'};
  SetMcs51ModePins(s, levels);
  PutCmd1(kCmdSyncmosFill);
}

// Clock on XTAL1, port 3 in its idle levels, EA high, then the supply and a
// reset pulse.
void SM8951_PowerUp() {
  LeavePinTestMode();
  SetAllPins(0);
  SetGndPin(GndPin);
  SetVccPin(0);
  SetClockPin(Pin51::kXtal1);
  SetPortMode(kPortModeRead51);
  for (int pin : {Pin51::kProg, Pin51::kPsen, kP35Strobe, Pin51::P3(0), Pin51::P3(1), Pin51::P3(2), kP33, kP34})
    SetPinHigh(pin);
  SetPinLow(Pin51::P3(6));
  SetPinLow(Pin51::P3(7));
  Mcs51EaHigh();
  SetVccPin(SocketVccPin);
  SetPinLow(Pin51::kRst);
  SetPinHigh(Pin51::kRst);
  PutCmd1(kCmd51LongWait);
  PutCmd1(kCmd51LongWait);
  FlushCommands();
}

// 12 V on EA only once the supply holds.
bool SM8951_Vpp() { return Mcs51SupplyHolds() && Mcs51ApplyVpp(); }

void SM8951_ProgramByte(Mcs51State& s, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinHigh(Pin51::P3(1));
  SetPinLow(Pin51::kProg);
  SetPinLow(kP35Strobe);
  PutCmd1(SyncmosPulseCommand(s, kPreselectedPulse));
  SetPinLow(Pin51::P3(1));
  SetPinHigh(Pin51::kProg);
  SetPinLow(Pin51::kProg);
  SetPinHigh(kP35Strobe);
}

bool SM8951_Pass(Sm8951State& s, Mcs51Pass pass) {
  SM8951_PowerUp();
  s.addressLow = 0;
  SetPinHigh(kP35Strobe);
  SetPinHigh(Pin51::kProg);
  SetPinLow(Pin51::kProg);
  SetPinLow(Pin51::kPsen);
  SM8951_SetMode(s, kIdle);
  return Mcs51SupplyHolds() && Mcs51ReadBlocks(s, pass);
}

// The lock cannot be read: a pass that shows only what a locked chip answers
// says it may be protected.
void SM8951_Check(Sm8951State& s, Mcs51Pass pass) { Mcs51SayIfLockMayHide(s, pass, SM8951_Pass(s, pass)); }
void SM8951_Read(Sm8951State& s) { SM8951_Check(s, Mcs51Pass::kRead); }
void SM8951_BlankCheck(Sm8951State& s) { SM8951_Check(s, Mcs51Pass::kBlankCheck); }
void SM8951_Verify(Sm8951State& s) { SM8951_Check(s, Mcs51Pass::kVerify); }

// Two passes of the row's pulses, each pulse flushed on its own; the chip
// says nothing of its erase, so the cells are read back blank.
void SM8951_Erase(Sm8951State& s) {
  SM8951_PowerUp();
  SetPortMode(kPortModeDrive51);
  FlushCommands();
  Mcs51SetAddress(s, 0xFFFF);
  PutCmd2(kCmd51DataPort, 0xFF);
  for (int pin : {kP33, kP34, kP35Strobe, Pin51::kPsen}) SetPinHigh(pin);
  SetPinLow(Pin51::kProg);
  Mcs51EaHigh();
  if (!SM8951_Vpp()) return;
  for (int pass = 0; pass < kErasePasses; ++pass) {
    SetPinLow(kP33);
    SetPinLow(kP35Strobe);
    for (int32_t k = 0; k < s.chip->erasePulses; ++k) {
      SM8951_SetMode(s, kErasePulse);
      PutCmd1(kCmd51LongWait);
      SM8951_SetMode(s, kIdle);
      FlushCommands();
    }
    SetPinHigh(kP33);
    SetPinHigh(kP35Strobe);
  }
  SetVppPin(0);
  SetAllPins(0);
  SetVccPin(0);
  SM8951_Pass(s, Mcs51Pass::kBlankCheck);
}

// Every byte is programmed, 0xFF included, a 256-byte block per bulk write;
// the chip gives no status, so the code is read back.
void SM8951_Write(Sm8951State& s) {
  SM8951_PowerUp();
  SetPinLow(kP35Strobe);
  for (int pin : {Pin51::kPsen, Pin51::kProg, kP33, kP34}) SetPinHigh(pin);
  SetPortMode(kPortModeDrive51);
  s.addressLow = 0;
  Mcs51SetAddress(s, 0);
  SM8951_SetMode(s, kProgram);
  Mcs51EaHigh();
  if (!SM8951_Vpp()) return;
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = SM8951_ProgramByte});
  PutCmd1(kCmd51Wait1C);
  FlushCommands();
  if (ErrorFlag == 0) SM8951_Verify(s);
}

// One fixed lock cycle of three pulses; the pulse box plays no part. The lock
// cannot be read in this mode.
void SM8951_Lock(Sm8951State& s) {
  SM8951_PowerUp();
  Mcs51SetAddress(s, 0);
  SetPortMode(kPortModeDrive51);
  PutCmd2(kCmd51DataPort, 0xFF);
  if (!SM8951_Vpp()) return;
  for (int pin : {Pin51::kPsen, kP33, kP34}) SetPinHigh(pin);
  SetPinLow(Pin51::kProg);
  SetPinLow(kP35Strobe);
  SM8951_SetMode(s, kLockBits);
  for (int k = 0; k < 3; ++k) PutCmd1(kCmd51Wait19);
  SM8951_SetMode(s, kIdle);
  SetPinHigh(Pin51::kProg);
  SetPinHigh(kP35Strobe);
  FlushCommands();
  PowerDown();
  NoteResult(kLockNotChecked);
}

constexpr FamilyOp<Sm8951State> kSm8951Ops[] = {
    {kOpErase, SM8951_Erase},   {kOpBlankCheck, SM8951_BlankCheck}, {kOpWrite, SM8951_Write},
    {kOpVerify, SM8951_Verify}, {kOpProtect, SM8951_Lock},          {kOpRead, SM8951_Read},
};
constexpr Family<Sm8951State> kSm8951Family{
    .keys = kSm8951Keys,
    .choose = SM8951_Choose,
    .setUp = SM8951_Init,
    .chip = SM8951_Chip,
    .lists = {.fixedList = kSm8951List, .configSets = kSm8951Grid},
    .ops = kSm8951Ops,
};

}  // namespace

const FamilyFacts SM8951_Facts{1, static_cast<int32_t>(kSm8951RowCount - 1), kSm8951Keys};

int32_t SM8951_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SM8951_State, kSm8951Family, op, buffer, arg, directives);
}
