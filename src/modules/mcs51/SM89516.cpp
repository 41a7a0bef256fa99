// SyncMOS SM8908, SM8954A, SM8958A, SM89516A and two smaller parts in
// parallel mode, in the socket or on the 44-pin adapter. As SM8951, but the
// operation is chosen on all of P3.0-P3.5, ALE alone strobes a byte, the chip
// is erased by one timed wait under 12 V, and reads run at 4.4 V.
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

namespace {

struct Sm89516Row {
  char name[16];
  int32_t lastAddress;  // inclusive
};
constexpr Sm89516Row Sm89516ChipRow(const char* name, int32_t last) {
  Sm89516Row row{};
  CopyName(row.name, name);
  row.lastAddress = last;
  return row;
}
constexpr Sm89516Row kSm89516Rows[] = {
    Sm89516ChipRow("Exit", 0),
    Sm89516ChipRow("1: SMxxx  4K", 0x0FFF),
    Sm89516ChipRow("2: SM8908  8K", 0x1FFF),
    Sm89516ChipRow("3: SMxxx  8K", 0x1FFF),
    Sm89516ChipRow("4: SM8954A  16K", 0x3FFF),
    Sm89516ChipRow("5: SM8958A  32K", 0x7FFF),
    Sm89516ChipRow("6: SM89516A 64K", 0xFFFF),
};
constexpr size_t kSm89516RowCount = std::size(kSm89516Rows);
Sm89516Row SM89516_Table[kSm89516RowCount];

constexpr int8_t kSm89516ModePins[] = {Pin51::P3(0), Pin51::P3(1), Pin51::P3(2),
                                       Pin51::P3(3), Pin51::P3(4), Pin51::P3(5)};
constexpr Mcs51Bus kSm89516Bus{kSyncmosBits8To15, kSm89516ModePins};
Mcs51State SM89516_State{kSm89516Bus};

constexpr DeviceKey kSm89516Keys[] = {kMcs51GridKey};

constexpr int32_t kReadVccMv = 4400;
constexpr int32_t kVccMv = 5000;
constexpr int32_t kVppMv = 12000;
constexpr int32_t kPreselectedPulse = 0;
constexpr int kEraseSteps = 1000;  // progress steps; the wait runs one more

// Levels of P3.0 to P3.5, bit 0 first.
constexpr uint8_t kReadMode = 0xFF;
constexpr uint8_t kEraseMode = 0x1E;
constexpr uint8_t kWriteMode = 0x17;
constexpr uint8_t kLockMode = 0x0F;

const char* const kSm89516List[] = {"$Fonc:",   "21 Стир.", "22 Пров.",         "23 Зпс. ",
                                    "24 Сверка", "26 Защита  ", "$DisTool:",     "25,28,29,30,31,",
                                    "$Radio1:00,Задержка", "30µс", "50µс", "100µс", "$end"};
const char* const kSm89516Grid[] = {"0: (只有一种类型)", "$end"};

bool ServesSm89516Row(const Sm89516Row& row) {
  return row.lastAddress > 0 && Mcs51FitsBuffer(static_cast<uint32_t>(row.lastAddress));
}

bool SM89516_Choose(Mcs51State& s) {
  const Sm89516Row* row = SelectRow(s, SM89516_Table, kSm89516Rows, ServesSm89516Row);
  if (row == nullptr) return false;
  s.lastAddress = static_cast<uint32_t>(row->lastAddress);
  return ChooseMcs51Placement(s);
}

void SM89516_Init(Mcs51State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetGndPin(GndPin);
  SetVccLevel(kVccMv);
  SetVppLevel(kVppMv);
}

ChipDescription SM89516_Chip(const Mcs51State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

void SM89516_SetMode(const Mcs51State& s, uint8_t m) {
  char levels[7] = {};
  for (int bit = 0; bit < 6; ++bit) levels[bit] = (m >> bit) & 1 ? 'H' : 'L';
  SetMcs51ModePins(s, levels);
}

// The supply at `vccMv`, the clock on XTAL1, port 3 all high, EA high, a reset
// pulse; PSEN high and ALE low.
void SM89516_PowerUp(const Mcs51State& s, int32_t vccMv) {
  SetVccLevel(vccMv);
  LeavePinTestMode();
  SetAllPins(0);
  SetPinOption(SocketVccPin, 1);  // the supply pin released: on the adapter pin 40 is P0.6
  SetVccPin(0);
  SetClockPin(0);
  SetPinOption(Pin51::kXtal2, 1);
  SetClockPin(Pin51::kXtal1);
  SetPortMode(kPortModeRead51);
  SM89516_SetMode(s, kReadMode);
  Mcs51EaHigh();
  SetVccPin(SocketVccPin);
  SetPinLow(Pin51::kRst);
  SetPinHigh(Pin51::kRst);
  SetPinHigh(Pin51::kPsen);
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51LongWait);
  FlushCommands();
}

// 12 V on EA only once the supply holds.
bool SM89516_Vpp() { return Mcs51SupplyHolds() && Mcs51ApplyVpp(); }

void SM89516_ProgramByte(Mcs51State& s, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinLow(Pin51::kProg);
  PutCmd1(SyncmosPulseCommand(s, kPreselectedPulse));
  SetPinHigh(Pin51::kProg);
}

bool SM89516_Pass(Mcs51State& s, Mcs51Pass pass) {
  SM89516_PowerUp(s, kReadVccMv);
  SM89516_SetMode(s, kReadMode);
  SetPinLow(Pin51::kPsen);
  return Mcs51SupplyHolds() && Mcs51ReadBlocks(s, pass);
}

// The lock cannot be read: a pass that shows only what a locked chip answers
// says it may be protected.
void SM89516_Check(Mcs51State& s, Mcs51Pass pass) { Mcs51SayIfLockMayHide(s, pass, SM89516_Pass(s, pass)); }
void SM89516_Read(Mcs51State& s) { SM89516_Check(s, Mcs51Pass::kRead); }
void SM89516_BlankCheck(Mcs51State& s) { SM89516_Check(s, Mcs51Pass::kBlankCheck); }
void SM89516_Verify(Mcs51State& s) { SM89516_Check(s, Mcs51Pass::kVerify); }

// One timed wait under 12 V with ALE low, flushed in 1001 short waits so that
// the progress moves; the chip says nothing of its erase, so the cells are
// read back blank.
void SM89516_Erase(Mcs51State& s) {
  SM89516_PowerUp(s, kVccMv);
  SetPortMode(kPortModeDrive51);
  SM89516_SetMode(s, kEraseMode);
  SetPinHigh(Pin51::kPsen);
  Mcs51EaHigh();
  SetPinHigh(Pin51::kProg);
  if (!SM89516_Vpp()) return;
  SetPinLow(Pin51::kProg);
  const int32_t step = static_cast<int32_t>(s.lastAddress) / kEraseSteps;
  for (int32_t i = 0; i <= kEraseSteps; ++i) {
    ShowProgress(i * step);
    PutCmd1(kCmd51ShortWait);
    FlushCommands();
  }
  SetPinHigh(Pin51::kProg);
  FlushCommands();
  PowerDown();
  SM89516_Pass(s, Mcs51Pass::kBlankCheck);
}

// Every byte is programmed, 0xFF included, a 256-byte block per bulk write;
// the chip gives no status, so the code is read back.
void SM89516_Write(Mcs51State& s) {
  SM89516_PowerUp(s, kVccMv);
  SM89516_SetMode(s, kWriteMode);
  SetPinHigh(Pin51::kPsen);
  SetPinHigh(Pin51::kProg);
  SetPortMode(kPortModeDrive51);
  s.addressLow = 0;
  Mcs51SetAddress(s, 0);
  Mcs51EaHigh();
  if (!SM89516_Vpp()) return;
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = SM89516_ProgramByte});
  if (ErrorFlag == 0) SM89516_Verify(s);
}

// Three pulses in the lock mode; the lock cannot be read in this mode.
void SM89516_Lock(Mcs51State& s) {
  SM89516_PowerUp(s, kVccMv);
  Mcs51SetAddress(s, 0);
  SetPortMode(kPortModeDrive51);
  SM89516_SetMode(s, kLockMode);
  SetPinHigh(Pin51::kPsen);
  SetPinHigh(Pin51::kProg);
  if (!SM89516_Vpp()) return;
  SetPinLow(Pin51::kProg);
  for (int k = 0; k < 3; ++k) PutCmd1(kCmd51Wait19);
  SetPinHigh(Pin51::kProg);
  FlushCommands();
  PowerDown();
  NoteResult(kLockNotChecked);
}

constexpr FamilyOp<Mcs51State> kSm89516Ops[] = {
    {kOpErase, SM89516_Erase},   {kOpBlankCheck, SM89516_BlankCheck}, {kOpWrite, SM89516_Write},
    {kOpVerify, SM89516_Verify}, {kOpProtect, SM89516_Lock},          {kOpRead, SM89516_Read},
};
constexpr Family<Mcs51State> kSm89516Family{
    .keys = kSm89516Keys,
    .choose = SM89516_Choose,
    .setUp = SM89516_Init,
    .chip = SM89516_Chip,
    .lists = {.fixedList = kSm89516List, .configSets = kSm89516Grid},
    .ops = kSm89516Ops,
};

}  // namespace

const FamilyFacts SM89516_Facts{1, static_cast<int32_t>(kSm89516RowCount - 1), kSm89516Keys};

int32_t SM89516_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SM89516_State, kSm89516Family, op, buffer, arg, directives);
}
