// MSU2951 to MSU2958 (4 KB to 32 KB flash 8051s) in parallel mode, in the
// socket or on the 44-pin adapter: bytes programmed by an ALE/P3.7 strobe, an
// erase pulse whose length the operator chooses, one lock cycle. The chip is
// clocked by toggling XTAL1 from the host, not by the programmer's clock.
#include <iterator>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/msu29.h"

namespace {

constexpr MsuRow kMSU2958Rows[] = {
    {"Exit", 0},
    {"1: MSU2951", 0x0FFF},
    {"2: MSU2952", 0x1FFF},
    {"3: MSU2953", 0x1FFF},
    {"4: MSU2954", 0x3FFF},
    {"5: MSU2955", 0x3FFF},
    {"6: MSU2956", 0x5FFF},
    {"7: MSU2957", 0x5FFF},
    {"8: MSU2958", 0x7FFF},
};
constexpr size_t kRowCount = std::size(kMSU2958Rows);
MsuRow MSU2958_Table[kRowCount];
MsuState MSU2958_State;

constexpr int32_t kVppMv = 0;
constexpr int32_t kVccMv = 5000;
constexpr int kClockCycles = 48;
constexpr uint8_t kCmdPause = 0x00;
constexpr int32_t kEraseSteps[] = {5, 10, 20};  // 0x1C each: 0.5, 1 and 2 s

const char* const kMSU2958List[] = {"$Fonc:",
                                    "21 Стир.",
                                    "22 Пров.",
                                    "23 Зпс. ",
                                    "24 Сверка",
                                    "26 Защита  ",
                                    "$DisTool:",
                                    "25,28,29,30,31,",
                                    "$Radio1:01,Задержка очистки",
                                    "0.5 с.",
                                    "1  с.",
                                    "2  с.",
                                    "$end"};

bool MSU2958_Choose(MsuState& s) { return ChooseMsu(s, MSU2958_Table, kMSU2958Rows); }

void MSU2958_Init(MsuState& s) { SetUpMsu(s, kVppMv, kVccMv); }

// Supply on with RST pulsed and 48 clock cycles from the host; false (VPP,
// VCC off) when the supply is weak.
bool MSU2958_PowerUp() {
  LeavePinTestMode();
  SetVccPin(0);
  SetClockPin(0);
  SetPinOption(Pin51::kXtal2, 1);
  SetPinOption(Pin51::kXtal1, 0);
  SetPinLow(Pin51::kXtal1);
  SetPortMode(kPortModeRead51);
  SetPinLow(Pin51::kXtal1);
  SetVccPin(SocketVccPin);
  SetPinHigh(PinMsu::kP37);
  SetPinHigh(PinMsu::kAle);
  SetPinLow(Pin51::kPsen);
  for (int bit = 0; bit <= 5; ++bit) SetPinLow(Pin51::P3(bit));
  Mcs51EaHigh();
  SetPinLow(Pin51::kRst);
  PutCmd1(kCmdPause);
  SetPinHigh(Pin51::kRst);
  for (int k = 0; k < kClockCycles; ++k) {
    SetPinHigh(Pin51::kXtal1);
    SetPinLow(Pin51::kXtal1);
  }
  FlushCommands();
  return Mcs51SupplyHolds();
}

void StrobeP37() {
  SetPinLow(PinMsu::kP37);
  SetPinHigh(PinMsu::kP37);
}

void MSU2958_ProgramByte(Mcs51State&, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinLow(PinMsu::kAle);
  StrobeP37();
  PutCmd1(kCmdPause);
  SetPinHigh(PinMsu::kAle);
  PutCmd1(kCmd51Wait19);
}

// Read mode: PSEN low, an ALE pulse; false on a weak supply.
bool MSU2958_EnterRead(MsuState& s) {
  if (!MSU2958_PowerUp()) return false;
  s.addressLow = 0;
  SetPinLow(Pin51::kPsen);
  SetPinHigh(PinMsu::kAle);
  SetPinLow(PinMsu::kAle);
  return true;
}

// The lock makes the code read 0xFF and cannot be read itself: a pass that
// shows only that says the chip may be protected.
void MSU2958_Read(MsuState& s) {
  if (!MSU2958_EnterRead(s)) return;
  SetPinHigh(PinMsu::kP37);
  FlushCommands();
  Mcs51SayIfLockMayHide(s, Mcs51Pass::kRead, Mcs51ReadBlocks(s, Mcs51Pass::kRead));
}

bool MSU2958_Compare(MsuState& s, Mcs51Pass pass) { return MSU2958_EnterRead(s) && Mcs51ReadBlocks(s, pass); }

void MSU2958_BlankCheck(MsuState& s) {
  Mcs51SayIfLockMayHide(s, Mcs51Pass::kBlankCheck, MSU2958_Compare(s, Mcs51Pass::kBlankCheck));
}

void MSU2958_Verify(MsuState& s) {
  Mcs51SayIfLockMayHide(s, Mcs51Pass::kVerify, MSU2958_Compare(s, Mcs51Pass::kVerify));
}

// Every byte is programmed, one bulk write per 256. The chip gives no status:
// the code is read back.
void MSU2958_Write(MsuState& s) {
  if (!MSU2958_PowerUp()) return;
  SetPinHigh(Pin51::P3(4));
  SetPinHigh(Pin51::P3(5));
  SetPortMode(kPortModeDrive51);
  s.addressLow = 0;
  SetPinHigh(Pin51::kPsen);
  if (!Mcs51ApplyVpp()) return;
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = MSU2958_ProgramByte});
  if (ErrorFlag == 0) MSU2958_Verify(s);
}

// A byte of 0x00 strobed at address 0 with PSEN high, the erase's first step.
bool MSU2958_PreErase(MsuState& s) {
  if (!MSU2958_PowerUp()) return false;
  Mcs51SetAddress(s, 0);
  SetPortMode(kPortModeDrive51);
  PutCmd2(kCmd51DataPort, 0x00);
  SetPinHigh(Pin51::kPsen);
  SetPinLow(PinMsu::kAle);
  StrobeP37();
  PutCmd1(kCmd51ShortWait);
  SetPinHigh(PinMsu::kAle);
  SetPinLow(Pin51::kPsen);
  FlushCommands();
  return true;
}

// The erase pulse lasts the chosen number of 0x1C waits. The chip gives no
// status: the cells are read back blank.
void MSU2958_Erase(MsuState& s) {
  const int32_t steps = MsuEraseSteps(s, kEraseSteps);
  if (!MSU2958_PreErase(s)) return;
  if (!MSU2958_PowerUp()) return;
  Mcs51SetAddress(s, 0);
  SetPortMode(kPortModeDrive51);
  PutCmd2(kCmd51DataPort, 0xFF);
  SetPinHigh(Pin51::kPsen);
  SetPinLow(PinMsu::kAle);
  StrobeP37();
  const uint32_t step = s.lastAddress / static_cast<uint32_t>(steps);
  for (int32_t i = 0; i < steps; ++i) {
    PutCmd1(kCmd51Wait1C);
    ShowProgress(static_cast<int32_t>(static_cast<uint32_t>(i) * step));
    FlushCommands();
  }
  SetPinHigh(PinMsu::kAle);
  SetPinLow(Pin51::kPsen);
  ShowProgress(-1);
  FlushCommands();
  PowerDown();
  MSU2958_Compare(s, Mcs51Pass::kBlankCheck);
}

// One fixed lock cycle; the chip has no lock read.
void MSU2958_Lock(MsuState& s) {
  if (!MSU2958_PowerUp()) return;
  if (!Mcs51ApplyVpp()) return;
  SetPortMode(kPortModeDrive51);
  PutCmd2(kCmd51DataPort, 0xFF);
  Mcs51SetAddress(s, 0);
  for (int bit : {0, 1, 2, 3, 6, 4}) SetPinLow(Pin51::P3(bit));
  SetPinHigh(Pin51::P3(5));
  SetPinHigh(Pin51::kPsen);
  SetPinLow(PinMsu::kAle);
  StrobeP37();
  for (int k = 0; k < 3; ++k) PutCmd1(kCmd51Wait19);
  SetPinHigh(PinMsu::kAle);
  SetPinHigh(Pin51::kPsen);
  PutCmd1(kCmd51LongWait);
  PutCmd1(kCmd51LongWait);
  PowerDown();
  NoteResult(kLockNotChecked);
}

constexpr FamilyOp<MsuState> kMSU2958Ops[] = {
    {kOpErase, MSU2958_Erase},   {kOpBlankCheck, MSU2958_BlankCheck}, {kOpWrite, MSU2958_Write},
    {kOpVerify, MSU2958_Verify}, {kOpProtect, MSU2958_Lock},          {kOpRead, MSU2958_Read},
};
constexpr Family<MsuState> kMSU2958Family{
    .keys = kMsuKeys,
    .choose = MSU2958_Choose,
    .setUp = MSU2958_Init,
    .chip = MsuChip,
    .lists = {.fixedList = kMSU2958List, .configSets = kMsuGrid},
    .ops = kMSU2958Ops,
};

}  // namespace

const FamilyFacts MSU2958_Facts{1, static_cast<int32_t>(kRowCount - 1), kMsuKeys};

int32_t MSU2958_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MSU2958_State, kMSU2958Family, op, buffer, arg, directives);
}
