// The 89C1051, 89C2051 and 89C4051 at the socket's foot by their 12 V
// parallel method: RST/VPP on chip pin 1, the internal address counter cleared
// when RST rises and advanced by a pulse on XTAL1, P3.2 the program strobe, the
// mode on P3.3, P3.4, P3.5 and P3.7, data on P1. Chip erase, lock bits 1 and 2,
// and the two signature bytes at addresses 0 and 1 (logged, not compared).
#include <cstdio>
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_20pin.h"
#include "shell/pictures.h"

namespace {

constexpr Mcs51Row20 kP2051Rows[] = {
    Row20("Exit", 0),
    Row20("1: 89C1051 (1k)", 0x03FF),
    Row20("2: 89C2051 (2k)", 0x07FF),
    Row20("3: 89C4051 (4k)", 0x0FFF),
};
constexpr size_t kP2051RowCount = std::size(kP2051Rows);
Mcs51Row20 P2051_Table[kP2051RowCount];
Mcs51State20 P2051_State;

constexpr DeviceKey kP2051Keys[] = {kMcs51GridKey};

constexpr int32_t kVccMv = 5000;
// The data sheet's 12 V +/- 0.5 V on RST while programming.
constexpr int32_t kVppMv = 12000;
constexpr int kLockBox = 1;
constexpr int kSpeedBox = 2;
constexpr int32_t kSpeedItems = 3;  // 2, 4 or 6 ms after each byte's strobe
constexpr int32_t kLockItems = 3;

// Levels of P3.3, P3.4, P3.5, P3.7.
constexpr const char* kReadMode = "LLHH";
constexpr const char* kWriteMode = "LHHH";
constexpr const char* kEraseMode = "HLLL";
constexpr const char* kSignatureMode = "LLLL";
constexpr const char* kLockBit1Mode = "HHHH";
constexpr const char* kLockBit2Mode = "HHLL";

const char* const kP2051List[] = {"$Fonc:",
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
                                  "2 мс",
                                  "4 мс ",
                                  "6 мс ",
                                  "$end"};
const char* const kP2051Grid[] = {"0: (只有一种类型)", "$end"};

// --- Selection -----------------------------------------------------------------

bool P2051_Choose(Mcs51State20& s) { return ChooseMcs51Row20(s, P2051_Table, kP2051Rows); }

void P2051_Init(Mcs51State20& s) {
  SetUpMcs51Placement(s);
  SetClockPin(0);
  SetVccLevel(kVccMv);
  SetVppLevel(kVppMv);
  ShowChipByCode(30);
}

ChipDescription P2051_Chip(const Mcs51State20& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

// --- Program mode ----------------------------------------------------------------

// RST and XTAL1 low while VCC comes up, then RST high: the chip's address
// counter starts at 0. False (VPP, VCC off, ErrorFlag 1) on a weak supply.
bool P2051_PowerUp() {
  LeavePinTestMode();
  SetPortMode(kPortModeDrive20);
  SetClockPin(0);
  SetPortMode(kPortModeRelease20);
  SetPinOption(Pin20::kXtal2, 1);
  SetPinOption(Pin20::kXtal1, 0);
  SetPinLow(Pin20::kRst);
  SetPinLow(Pin20::kXtal1);
  SetPinHigh(Pin20::kP32);
  FlushCommands();
  SetVccPin(Pin20::kVcc);
  PutCmd1(kCmd51LongWait);
  PutCmd1(kCmd51LongWait);
  SetPinHigh(Pin20::kRst);
  SetPinHigh(Pin20::kP32);
  FlushCommands();
  return Mcs51SupplyHolds();
}

void P2051_Sample(Mcs51State20&, uint32_t) {
  PutCmd1(kCmd20SampleP1);
  Clock20(Pin20::kXtal1);
}

bool P2051_Compare(Mcs51State20& s, Mcs51Pass pass) {
  if (!P2051_PowerUp()) return false;
  SetMode20(kReadMode);
  SetPortMode(kPortModeRelease20);
  FlushCommands();
  return Read20Blocks(s, pass, P2051_Sample);
}

// --- Operations ------------------------------------------------------------------

// Lock bit 2 makes the code read 0xFF and cannot be read itself: a pass that
// shows only that says the chip may be protected.
void P2051_BlankCheck(Mcs51State20& s) {
  Mcs51SayIfLockMayHide(s, Mcs51Pass::kBlankCheck, P2051_Compare(s, Mcs51Pass::kBlankCheck));
}

void P2051_Verify(Mcs51State20& s) {
  Mcs51SayIfLockMayHide(s, Mcs51Pass::kVerify, P2051_Compare(s, Mcs51Pass::kVerify));
}

void P2051_Read(Mcs51State20& s) {
  if (!P2051_PowerUp()) return;
  SetPortMode(kPortModeRelease20);
  SetMode20(kReadMode);
  Mcs51SayIfLockMayHide(s, Mcs51Pass::kRead, Read20Blocks(s, Mcs51Pass::kRead, P2051_Sample));
}

// One flush per byte. The byte cycle is timed by the waits of the speed box;
// the chip is read back afterwards, which is what says the bytes took.
void P2051_Write(Mcs51State20& s) {
  int32_t speed;
  if (!ItemChosen(s, kSpeedBox, kSpeedItems, speed)) return;
  if (!P2051_PowerUp()) return;
  SetPortMode(kPortModeDrive20);
  SetPinOption(Pin20::kP31, 1);
  SetMode20(kWriteMode);
  SetPinHigh(Pin20::kP32);
  FlushCommands();
  if (!Vpp20On()) return;
  for (uint32_t a = 0; a <= s.lastAddress; ++a) {
    PutCmd2(kCmd20DriveP1, s.buffer[a]);
    SetPinLow(Pin20::kP32);
    PutCmd1(kCmd51Wait19);
    SetPinHigh(Pin20::kP32);
    for (int32_t k = 0; k <= speed; ++k) {
      PutCmd1(kCmd51ShortWait);
      PutCmd1(kCmd51ShortWait);
    }
    Clock20(Pin20::kXtal1);
    ShowProgress(static_cast<int32_t>(a));
    FlushCommands();
  }
  SetPinLow(Pin20::kRst);
  FlushCommands();
  PowerDown();
  ShowProgress(-1);
  P2051_Verify(s);
}

// The chip tells nothing of its erase: the array is read back blank.
void P2051_Erase(Mcs51State20& s) {
  if (!P2051_PowerUp()) return;
  SetMode20(kEraseMode);
  SetPinHigh(Pin20::kP32);
  FlushCommands();
  if (!Vpp20On()) return;
  SetPinLow(Pin20::kP32);
  for (int k = 0; k < 3; ++k) PutCmd1(kCmd51LongWait);
  SetPinHigh(Pin20::kP32);
  FlushCommands();
  PowerDown();
  P2051_Compare(s, Mcs51Pass::kBlankCheck);
}

// One power cycle per lock bit.
bool P2051_LockBit(const char* mode) {
  if (!P2051_PowerUp()) return false;
  SetMode20(mode);
  SetPinHigh(Pin20::kP32);
  if (!Vpp20On()) return false;
  SetPinLow(Pin20::kP32);
  PutCmd1(kCmd51Wait19);
  SetPinHigh(Pin20::kP32);
  PutCmd1(kCmd51Wait1C);
  FlushCommands();
  PowerDown();
  return true;
}

// The signature bytes at 0 and 1 into LastReadId; false on a weak supply.
bool P2051_ReadSignature(Mcs51State&) {
  if (!P2051_PowerUp()) return false;
  SetPortMode(kPortModeRelease20);
  SetMode20(kSignatureMode);
  PutCmd1(kCmd20SampleP1);
  Clock20(Pin20::kXtal1);
  PutCmd1(kCmd20SampleP1);
  ReadReply64(ReplyBuffer);
  const uint32_t at[] = {0, 1};
  KeepMcs51Id(ReplyBuffer, at);
  LastReadId[2] = 0xFF;
  PowerDown();
  return true;
}

// Item 0 programs lock bit 1; the others lock bits 1 and 2. The chip has no
// lock read and its cycle no status: it answers its signature first (no lock
// bit hides it).
void P2051_Lock(Mcs51State20& s) {
  int32_t item;
  if (!ItemChosen(s, kLockBox, kLockItems, item)) return;
  if (!Mcs51ChipIsTheLines(s, P2051_ReadSignature, 2, false)) return;
  if (!P2051_LockBit(kLockBit1Mode)) return;
  if (item != 0 && !P2051_LockBit(kLockBit2Mode)) return;
  NoteResult(kLockNotChecked);
}

void P2051_ReadId(Mcs51State20& s) {
  if (!P2051_ReadSignature(s)) return;
  char text[16];
  std::snprintf(text, sizeof text, "%02x,%02x", LastReadId[0], LastReadId[1]);
  LogLine(text);
}

constexpr FamilyOp<Mcs51State20> kP2051Ops[] = {
    {kOpErase, P2051_Erase}, {kOpBlankCheck, P2051_BlankCheck}, {kOpWrite, P2051_Write},   {kOpVerify, P2051_Verify},
    {kOpProtect, P2051_Lock}, {kOpRead, P2051_Read},            {kOpReadId, P2051_ReadId},
};
constexpr Family<Mcs51State20> kP2051Family{
    .keys = kP2051Keys,
    .choose = P2051_Choose,
    .setUp = P2051_Init,
    .chip = P2051_Chip,
    .lists = {.fixedList = kP2051List, .configSets = kP2051Grid},
    .ops = kP2051Ops,
};

}  // namespace

const FamilyFacts P2051_Facts{1, static_cast<int32_t>(kP2051RowCount - 1), kP2051Keys};

int32_t P2051_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P2051_State, kP2051Family, op, buffer, arg, directives);
}
