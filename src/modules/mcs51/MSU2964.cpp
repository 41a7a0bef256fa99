// MSU2964 (64 KB flash 8051), also served as a 32, 16, 8 or 4 KB part, in
// parallel mode in the socket or on the 44-pin adapter. Its ports are swapped
// against the other 40-pin parts: the low address byte goes onto P0 by 0x21,
// data travels on P1 (the programmer's port 0, pins 1 to 8). It speaks the
// JEDEC flash commands: unlock cycles at 0x5555 and 0x2AAA, 0xA0 programs a
// byte, 0x80 then 0x10 erases the chip.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/msu29.h"

namespace {

constexpr MsuRow kMSU2964Rows[] = {
    {"Exit", 0},
    {"1:MSU2964    64K", 0xFFFF},
    {"2:MSU2964as32K 32K", 0x7FFF},
    {"3:MSU2964as16K 16K", 0x3FFF},
    {"4:MSU2964as8K  8K", 0x1FFF},
    {"5:MSU2964as4K  4K", 0x0FFF},
};
constexpr size_t kRowCount = std::size(kMSU2964Rows);
MsuRow MSU2964_Table[kRowCount];
MsuState MSU2964_State;

constexpr int32_t kVppMv = 5000;
constexpr int32_t kVccMv = 5000;
// Port modes of this wiring: 1 releases P1 for the chip to drive, 0 drives it.
constexpr uint8_t kPortModeRead = 1;
constexpr uint8_t kPortModeDrive = 0;
constexpr uint8_t kDataPort = 0;
constexpr uint8_t kCmdSample = 0x01;  // P1 into the next byte of the reply
constexpr uint8_t kCmdPause = 0x00;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kPage = 256;
constexpr int32_t kEraseSteps[] = {100, 200, 300};  // long waits: 1, 2 and 3 s

constexpr uint32_t kUnlock1 = 0x5555;
constexpr uint32_t kUnlock2 = 0x2AAA;
constexpr uint8_t kUnlockData1 = 0xAA;
constexpr uint8_t kUnlockData2 = 0x55;
constexpr uint8_t kProgramData = 0xA0;
constexpr struct {
  uint32_t address;
  uint8_t data;
} kChipErase[] = {{kUnlock1, kUnlockData1}, {kUnlock2, kUnlockData2}, {kUnlock1, 0x80},
                  {kUnlock1, kUnlockData1}, {kUnlock2, kUnlockData2}, {kUnlock1, 0x10}};

const char* const kMSU2964List[] = {"$Fonc:",
                                    "21 Стир.",
                                    "22 Пров.",
                                    "23 Зпс. ",
                                    "24 Сверка",
                                    "26 Защита  ",
                                    "$DisTool:",
                                    "25,28,29,30,31,",
                                    "$Radio1:01,Задержка очистки",
                                    "1 секунда",
                                    "2 секунды",
                                    "3 секунды",
                                    "$end"};

bool MSU2964_Choose(MsuState& s) { return ChooseMsu(s, MSU2964_Table, kMSU2964Rows); }

void MSU2964_Init(MsuState& s) { SetUpMsu(s, kVppMv, kVccMv); }

// Supply on, the mode pins, RST pulsed; false (VPP, VCC off) on a weak supply.
bool MSU2964_PowerUp() {
  LeavePinTestMode();
  SetVccPin(0);
  SetClockPin(Pin51::kXtal1);
  SetPortMode(kPortModeRead);
  SetVccPin(SocketVccPin);
  SetPinHigh(PinMsu::kP37);
  SetPinHigh(PinMsu::kAle);
  SetPinLow(Pin51::kPsen);
  for (int bit = 0; bit <= 3; ++bit) SetPinLow(Pin51::P3(bit));
  for (int bit = 4; bit <= 7; ++bit) SetPinHigh(Pin51::P3(bit));
  Mcs51EaHigh();
  SetPinLow(Pin51::kRst);
  SetPinHigh(Pin51::kRst);
  FlushCommands();
  return Mcs51SupplyHolds();
}

// Bits 8 to 15 on P2, the low byte onto P0.
void MSU2964_SetAddress(MsuState& s, uint32_t a) {
  for (const AddressLine& line : kMsuBits8To15) SetPin(static_cast<int>((a >> line.bit) & 1), line.pin);
  s.addressLow = static_cast<uint8_t>(a);
  PutCmd2(kCmd51DataPort, s.addressLow);
}

void MSU2964_NextAddress(MsuState& s) {
  ++s.addressLow;
  PutCmd2(kCmd51DataPort, s.addressLow);
}

void MSU2964_WriteData(uint8_t b) {
  WritePort(kDataPort, b);
  SetPinLow(PinMsu::kAle);
  SetPinLow(PinMsu::kP37);
  SetPinHigh(PinMsu::kP37);
  SetPinHigh(PinMsu::kAle);
}

void MSU2964_BusWrite(MsuState& s, uint32_t a, uint8_t b) {
  MSU2964_SetAddress(s, a);
  MSU2964_WriteData(b);
}

// Blocks of 64 sampled bytes, one reply each, from 0 to the last address:
// read into the buffer, or compared with 0xFF or the buffer (the first
// difference fails at its address with the chip's byte). Ends with VPP, then
// VCC, off. True when nothing differed.
bool MSU2964_Blocks(MsuState& s, Mcs51Pass pass) {
  for (uint32_t a = 0; a <= s.lastAddress; a += kBlock) {
    ShowProgress(static_cast<int32_t>(a));
    MSU2964_SetAddress(s, a);
    for (uint32_t i = 0; i < kBlock; ++i) {
      PutCmd1(kCmdSample);
      MSU2964_NextAddress(s);
    }
    PutCmd2(kCmdPause, kCmdPause);
    FlushCommands();
    ReadReply64(ReplyBuffer);
    const uint32_t count = std::min(kBlock, s.lastAddress - a + 1);
    if (pass == Mcs51Pass::kRead) {
      std::memcpy(s.buffer + a, ReplyBuffer, count);
      continue;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t expected = pass == Mcs51Pass::kBlankCheck ? 0xFF : s.buffer[a + i];
      if (ReplyBuffer[i] == expected) continue;
      ShowProgress(static_cast<int32_t>(a + i));
      FailAt(a + i, ReplyBuffer[i]);
      return false;
    }
  }
  ShowProgress(-1);
  PowerDown();
  return true;
}

void MSU2964_Read(MsuState& s) {
  if (!MSU2964_PowerUp()) return;
  PutCmd1(kCmd51LongWait);
  SetPinLow(Pin51::kPsen);
  SetPinHigh(PinMsu::kP37);
  SetPinHigh(PinMsu::kAle);
  SetPinLow(PinMsu::kAle);
  Mcs51EaHigh();
  PutCmd1(kCmd51LongWait);
  FlushCommands();
  // The lock makes the code read 0xFF and cannot be read itself.
  Mcs51SayIfLockMayHide(s, Mcs51Pass::kRead, MSU2964_Blocks(s, Mcs51Pass::kRead));
}

bool MSU2964_Compare(MsuState& s, Mcs51Pass pass) {
  if (!MSU2964_PowerUp()) return false;
  s.addressLow = 0;
  SetPinLow(Pin51::kPsen);
  SetPinHigh(PinMsu::kAle);
  SetPinLow(PinMsu::kAle);
  Mcs51EaHigh();
  return MSU2964_Blocks(s, pass);
}

void MSU2964_BlankCheck(MsuState& s) {
  Mcs51SayIfLockMayHide(s, Mcs51Pass::kBlankCheck, MSU2964_Compare(s, Mcs51Pass::kBlankCheck));
}

void MSU2964_Verify(MsuState& s) {
  Mcs51SayIfLockMayHide(s, Mcs51Pass::kVerify, MSU2964_Compare(s, Mcs51Pass::kVerify));
}

// Every byte by its own program command, one bulk write per 256 bytes. The
// code is read back after.
void MSU2964_Write(MsuState& s) {
  if (!MSU2964_PowerUp()) return;
  SetPortMode(kPortModeDrive);
  s.addressLow = 0;
  SetPinLow(Pin51::kPsen);
  for (uint32_t page = 0; page <= s.lastAddress; page += kPage) {
    ShowProgress(static_cast<int32_t>(page));
    const uint32_t end = std::min(page + kPage - 1, s.lastAddress);
    for (uint32_t a = page; a <= end; ++a) {
      SetPinHigh(Pin51::kPsen);
      MSU2964_BusWrite(s, kUnlock1, kUnlockData1);
      MSU2964_BusWrite(s, kUnlock2, kUnlockData2);
      MSU2964_BusWrite(s, kUnlock1, kProgramData);
      MSU2964_BusWrite(s, a, s.buffer[a]);
      SetPinLow(Pin51::kPsen);
    }
    FlushCommands();
  }
  ShowProgress(-1);
  PowerDown();
  MSU2964_Verify(s);
}

// A strobe with P3.0, P3.3 to P3.6 high and VPP on EA, the erase's first step.
bool MSU2964_PreErase(MsuState& s) {
  if (!MSU2964_PowerUp()) return false;
  if (!Mcs51ApplyVpp()) return false;
  for (int pin = 1; pin <= 8; ++pin) SetPinOption(pin, 0);
  WritePort(kDataPort, 0);
  MSU2964_SetAddress(s, 0);
  SetPinHigh(Pin51::P3(0));
  SetPinLow(Pin51::P3(1));
  SetPinLow(Pin51::P3(2));
  for (int bit = 3; bit <= 6; ++bit) SetPinHigh(Pin51::P3(bit));
  SetPinHigh(PinMsu::kAle);
  SetPinHigh(Pin51::kPsen);
  SetPinLow(PinMsu::kAle);
  SetPinLow(PinMsu::kP37);
  PutCmd1(kCmd51ShortWait);
  SetPinHigh(PinMsu::kP37);
  SetPinHigh(PinMsu::kAle);
  SetPinLow(Pin51::kPsen);
  PutCmd1(kCmd51ShortWait);
  PutCmd1(kCmd51ShortWait);
  PowerDown();
  return true;
}

// The chip-erase command, then the chosen number of long waits; the chip is
// read back blank, which also fails a chip still busy.
void MSU2964_Erase(MsuState& s) {
  const int32_t steps = MsuEraseSteps(s, kEraseSteps);
  if (!MSU2964_PreErase(s)) return;
  if (!MSU2964_PowerUp()) return;
  SetPortMode(kPortModeDrive);
  if (!Mcs51ApplyVpp()) return;
  SetPinHigh(Pin51::kPsen);
  for (const auto& cycle : kChipErase) MSU2964_BusWrite(s, cycle.address, cycle.data);
  for (int32_t i = 0; i < steps; ++i) {
    PutCmd1(kCmd51LongWait);
    ShowProgress(static_cast<int32_t>(static_cast<int64_t>(i) * s.lastAddress / steps));
    FlushCommands();
  }
  SetPinLow(Pin51::kPsen);
  FlushCommands();
  ShowProgress(-1);
  PowerDown();
  MSU2964_Compare(s, Mcs51Pass::kBlankCheck);
}

// One fixed lock cycle with XTAL1 held high; the chip has no lock read.
void MSU2964_Lock(MsuState& s) {
  if (!MSU2964_PowerUp()) return;
  SetClockPin(0);
  SetPinOption(Pin51::kXtal1, 0);
  SetPinHigh(Pin51::kXtal1);
  if (!Mcs51ApplyVpp()) return;
  SetPortMode(kPortModeDrive);
  WritePort(kDataPort, 0);
  MSU2964_SetAddress(s, 0);
  SetPinLow(Pin51::P3(0));
  SetPinHigh(Pin51::P3(1));
  SetPinLow(Pin51::P3(2));
  for (int bit = 3; bit <= 6; ++bit) SetPinHigh(Pin51::P3(bit));
  SetPinHigh(PinMsu::kAle);
  SetPinHigh(Pin51::kPsen);
  SetPinLow(PinMsu::kAle);
  SetPinLow(PinMsu::kP37);
  for (int k = 0; k < 3; ++k) PutCmd1(kCmd51Wait19);
  SetPinHigh(PinMsu::kP37);
  SetPinHigh(PinMsu::kAle);
  SetPinLow(Pin51::kPsen);
  PutCmd1(kCmd51LongWait);
  PutCmd1(kCmd51LongWait);
  FlushCommands();
  PowerDown();
  NoteResult(kLockNotChecked);
}

constexpr FamilyOp<MsuState> kMSU2964Ops[] = {
    {kOpErase, MSU2964_Erase},   {kOpBlankCheck, MSU2964_BlankCheck}, {kOpWrite, MSU2964_Write},
    {kOpVerify, MSU2964_Verify}, {kOpProtect, MSU2964_Lock},          {kOpRead, MSU2964_Read},
};
constexpr Family<MsuState> kMSU2964Family{
    .keys = kMsuKeys,
    .choose = MSU2964_Choose,
    .setUp = MSU2964_Init,
    .chip = MsuChip,
    .lists = {.fixedList = kMSU2964List, .configSets = kMsuGrid},
    .ops = kMSU2964Ops,
};

}  // namespace

const FamilyFacts MSU2964_Facts{1, static_cast<int32_t>(kRowCount - 1), kMsuKeys};

int32_t MSU2964_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MSU2964_State, kMSU2964Family, op, buffer, arg, directives);
}
