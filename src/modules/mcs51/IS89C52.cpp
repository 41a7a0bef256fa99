// ISSI IS89C51A, IS89C52A and their 3.3 V versions IS89LV51A and IS89LV52A in
// parallel mode, in the socket or on the 44-pin adapter. The chip is driven by
// command bytes: each one is put on P0 and latched by a low pulse on P2.6;
// then ALE/PROG strobes the data of a program or erase command. No signature,
// no configuration byte; the three security bits come from the grid.
#include <iterator>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_frame.h"
#include "shell/pictures.h"

namespace {

struct IssiRow {
  char name[30];
  int32_t lastAddress;  // inclusive
  int32_t vccMv;        // from selection on
};

constexpr IssiRow kIS89C52Rows[] = {
    {"Exit", 0, 0},
    {"IS89C51A", 0x0FFF, 5000},
    {"IS89C52A", 0x1FFF, 5000},
    {"IS89LV51A 3.3v", 0x0FFF, 3300},
    {"IS89LV52A 3.3v", 0x1FFF, 3300},
};
constexpr size_t kRowCount = std::size(kIS89C52Rows);
IssiRow IS89C52_Table[kRowCount];

// Bits 8 to 12 of the 8 KB parts on P2.0 to P2.4: with bit 12 left off the
// upper 4 KB would land on the lower.
constexpr Mcs51Bus kIS89C52Bus{kMcs51Bits8To13, {}};

struct IssiState : Mcs51State {
  IssiState() : Mcs51State(kIS89C52Bus) {}
  const IssiRow* issiRow = nullptr;
};
IssiState IS89C52_State;

constexpr DeviceKey kIS89C52Keys[] = {kMcs51GridKey};

constexpr Mcs51Placement kDip40{"p51dip40.bit", Pin51::kGnd, Pin51::kVcc, Pin51::kEa, SocketPins(1, 40)};
constexpr Mcs51Placement kAdapter44{"p51plcc44.bit", Pin51::kGnd, 42, 33, 0xFF'7FEF'FDFFull};
constexpr int32_t kVppMv = 5000;

constexpr int kLatchPin = Pin51::P2(6);  // a low pulse latches the command on P0
constexpr int kModePin = Pin51::P2(7);

// Command bytes.
constexpr uint8_t kCmdRead = 0xC0;
constexpr uint8_t kCmdProgram = 0x40;
constexpr uint8_t kCmdErase = 0x20;
constexpr uint8_t kCmdConfirm = 0xD0;
constexpr uint8_t kCmdEraseEnd = 0xA0;
constexpr uint8_t kCmdSecurity[] = {0x60, 0x70, 0x80};  // SB1, SB2, SB3
constexpr int kProgramPulseWaits = 5;                   // 0x19 each

const char* const kIS89C52List[] = {"$Fonc:",    "21 Стир.",    "22 Пров.", "23 Зпс. ",         "24 Сверка",
                                    "26 Защита  ", "$DisTool:", "25,28,29,30,31,", "$end"};
const char* const kIS89C52Grid[] = {"0: (只有一种类型)", "n=SB1(加密位1),v=1,l=1,b=0", "n=SB2(加密位2),v=1,l=1,b=1",
                                    "n=SB3(加密位3),v=1,l=1,b=2", "$end"};

bool ServesIssiRow(const IssiRow& row) { return row.lastAddress > 0; }

bool IS89C52_Choose(IssiState& s) {
  const IssiRow* row = SelectRow(s, IS89C52_Table, kIS89C52Rows, ServesIssiRow);
  if (row == nullptr) return false;
  s.issiRow = row;
  s.lastAddress = static_cast<uint32_t>(row->lastAddress);
  return ChooseMcs51Placement(s, kDip40, kAdapter44);
}

void IS89C52_Init(IssiState& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVccLevel(s.issiRow->vccMv);
  SetVppLevel(kVppMv);
}

// No ground pin and no mask: the shell skips the contact check.
ChipDescription IS89C52_Chip(const IssiState& s) { return Mcs51Chip(s, Mcs51Contact::kNone); }

// The chip from unpowered to command mode: the supply is checked before
// anything else reaches it.
bool IS89C52_PowerUp(IssiState&) {
  LeavePinTestMode();
  SetVccPin(0);
  SetPinLow(SocketVccPin);
  SetClockPin(Pin51::kXtal1);
  SetPortMode(kPortModeDrive51);
  SetPinOption(Pin51::kXtal2, 1);
  SetPinOption(Pin51::kXtal1, 1);
  SetVppPin(0);
  SetPinHigh(Pin51::kRst);
  SetPinLow(Pin51::kPsen);
  SetPinHigh(Pin51::kProg);
  Mcs51EaHigh();
  SetPinHigh(Pin51::P3(6));
  SetPinHigh(Pin51::P3(7));
  PutCmd1(kCmd51LongWait);
  SetPinHigh(kLatchPin);
  SetPinHigh(Pin51::kProg);
  SetPinLow(kModePin);
  SetVccPin(SocketVccPin);
  FlushCommands();
  return Mcs51SupplyHolds();
}

void Command(uint8_t code, bool pulseWait = false) {
  PutCmd2(kCmd51DataPort, code);
  SetPinLow(kLatchPin);
  if (pulseWait) PutCmd1(kCmd51Wait19);
  SetPinHigh(kLatchPin);
}

// Command mode, the read command, P0 released; false (everything off) on a weak supply.
bool IS89C52_EnterRead(IssiState& s) {
  if (!IS89C52_PowerUp(s)) return false;
  SetPinHigh(kModePin);
  Command(kCmdRead);
  SetPinLow(kModePin);
  SetPortMode(kPortModeRead51);
  Mcs51SetAddress(s, 0);
  return true;
}

// SB2 makes the code read 0xFF and cannot be read itself: a pass that shows
// only that says the chip may be protected.
void IS89C52_Pass(IssiState& s, Mcs51Pass pass) {
  if (IS89C52_EnterRead(s)) Mcs51SayIfLockMayHide(s, pass, Mcs51ReadBlocks(s, pass));
}

void IS89C52_Read(IssiState& s) { IS89C52_Pass(s, Mcs51Pass::kRead); }
void IS89C52_BlankCheck(IssiState& s) { IS89C52_Pass(s, Mcs51Pass::kBlankCheck); }
void IS89C52_Verify(IssiState& s) { IS89C52_Pass(s, Mcs51Pass::kVerify); }

void IS89C52_ProgramByte(Mcs51State&, uint8_t b) {
  Command(kCmdProgram);
  PutCmd2(kCmd51DataPort, b);
  SetPinLow(Pin51::kProg);
  for (int k = 0; k < kProgramPulseWaits; ++k) PutCmd1(kCmd51Wait19);
  SetPinHigh(Pin51::kProg);
}

// Pages of 256 program commands, one bulk write each. The chip gives no
// status: the code is read back.
void IS89C52_Write(IssiState& s) {
  if (!IS89C52_PowerUp(s)) return;
  Mcs51SetAddress(s, 0);
  SetPinHigh(SocketVppPin);
  SetPinHigh(kModePin);
  if (!Mcs51ApplyVpp()) return;
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = IS89C52_ProgramByte});
  if (ErrorFlag == 0) IS89C52_Verify(s);
}

// The erase command and its confirmation under one long ALE/PROG pulse. The
// chip gives no status: the cells are read back blank.
void IS89C52_Erase(IssiState& s) {
  SetAllPins(0);
  if (!IS89C52_PowerUp(s)) return;
  Mcs51SetAddress(s, 0);
  SetPinHigh(SocketVppPin);
  SetPinHigh(kModePin);
  SetPinHigh(kModePin);
  SetPortMode(kPortModeDrive51);
  Command(kCmdErase, true);
  PutCmd2(kCmd51DataPort, kCmdConfirm);
  if (!Mcs51ApplyVpp()) return;
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51Wait1C);
  PutCmd1(kCmd51Wait1C);
  SetPinHigh(Pin51::kProg);
  PutCmd1(kCmd51ShortWait);
  SetVppPin(0);
  Command(kCmdEraseEnd, true);
  SetPinLow(kModePin);
  SetPortMode(kPortModeRead51);
  FlushCommands();
  PowerDown();
  if (IS89C52_EnterRead(s)) Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck);
}

void IS89C52_SecurityCommand(uint8_t code) {
  Command(code);
  PutCmd2(kCmd51DataPort, kCmdConfirm);
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51ShortWait);
  SetPinHigh(Pin51::kProg);
}

// The security bits the grid asks for (Options[0] bits 0 to 2), in order; a
// grid that asks for none would program nothing. The chip has no security-bit
// read.
void IS89C52_Lock(IssiState& s) {
  if ((s.arg[0] & 0x07) == 0) return FailWith(kMcs51NoLockChosen);
  if (!IS89C52_PowerUp(s)) return;
  if (!Mcs51ApplyVpp()) return;
  SetPinHigh(kModePin);
  for (size_t k = 0; k < std::size(kCmdSecurity); ++k) {
    if ((s.arg[0] >> k) & 1) IS89C52_SecurityCommand(kCmdSecurity[k]);
  }
  SetClockPin(0);
  PowerDown();
  NoteResult(kLockNotChecked);
}

constexpr FamilyOp<IssiState> kIS89C52Ops[] = {
    {kOpErase, IS89C52_Erase},   {kOpBlankCheck, IS89C52_BlankCheck}, {kOpWrite, IS89C52_Write},
    {kOpVerify, IS89C52_Verify}, {kOpProtect, IS89C52_Lock},          {kOpRead, IS89C52_Read},
};
constexpr Family<IssiState> kIS89C52Family{
    .keys = kIS89C52Keys,
    .choose = IS89C52_Choose,
    .setUp = IS89C52_Init,
    .chip = IS89C52_Chip,
    .lists = {.fixedList = kIS89C52List, .configSets = kIS89C52Grid},
    .ops = kIS89C52Ops,
};

}  // namespace

const FamilyFacts IS89C52_Facts{1, static_cast<int32_t>(kRowCount - 1), kIS89C52Keys};

int32_t IS89C52_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(IS89C52_State, kIS89C52Family, op, buffer, arg, directives);
}
