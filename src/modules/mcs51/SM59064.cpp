// SyncMOS SM59064 (and the smaller parts of its writer) in parallel mode, in
// the socket or on the 44-pin adapter: ALE/PROG frames each cycle, the
// operation is a six-bit mode on P3.5-P3.0, P3.7 strobes. No high voltage. Its
// configuration is a four-bit fuse value, erased before each write of it and
// read back. The 128 KB row is not this writer's: its address bit 16 would sit
// on the cycle pin (SM59128 serves that part).
#include <cstdio>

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

// Mode bit 0 on P3.5 up to bit 5 on P3.0.
constexpr int8_t kSm59064ModePins[] = {Pin51::P3(5), Pin51::P3(4), Pin51::P3(3),
                                       Pin51::P3(2), Pin51::P3(1), Pin51::P3(0)};
constexpr Mcs51Bus kSm59064Bus{kSyncmosBits8To15, kSm59064ModePins};
Sm59State SM59064_State{kSm59064Bus};

constexpr DeviceKey kSm59064Keys[] = {kMcs51GridKey};

constexpr int32_t kReadVccMv = 4400;
constexpr int32_t kVccMv = 5000;
constexpr int kCycle = Pin51::kProg;  // low around each cycle and during reads
constexpr int kStrobe = Pin51::P3(7);
constexpr uint32_t kFuseReadAt = 0xFFFF;
constexpr int kErasePasses = 2;
constexpr int kEraseSteps = 100;

enum Sm59064Mode : uint8_t {
  kRead = 0,
  kLockBits = 2,
  kEraseCode = 3,
  kEraseFuse = 7,
  kWriteFuse = 0x37,
};

constexpr const char* kFuseNotTaken = "Ошибка зап. фуза!";

const char* const kSm59064List[] = {"$Fonc:",    "21 Стир.",    "22 Пров.",  "23 Зпс. ", "24 Сверка",
                                    "25 Зп.Конф.", "26 Защита  ", "$DisTool:", "28,30,31,", "$Radio1:02,ISP блок",
                                    SM59_ISP_ITEMS, "$end"};
const char* const kSm59064Grid[] = {"0: (只有一种类型)",
                                    "n=Fuse0,v=0,a=0,b=0,c=1,m=0x01",
                                    "n=Fuse1,v=0,a=0,b=1,c=1,m=0x02",
                                    "n=Fuse2,v=0,a=0,b=2,c=1,m=0x04",
                                    "n=Fuse3,v=0,a=0,b=3,c=1,m=0x08",
                                    "$end"};

bool SM59064_Choose(Sm59State& s) { return ChooseSm59(s, kSm59064Bus, nullptr); }

void SM59064_Init(Sm59State& s) {
  ShowPackage51();
  SetUpSm59(s, 0);
}

ChipDescription SM59064_Chip(const Sm59State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

void SM59064_SetMode(const Mcs51State& s, uint8_t m) {
  char levels[7] = {};
  for (int bit = 0; bit < 6; ++bit) levels[bit] = (m >> bit) & 1 ? 'H' : 'L';
  SetMcs51ModePins(s, levels);
}

// All pins low, the supply at `vccMv`, the clock on XTAL1, a reset pulse; EA
// ends low.
void SM59064_PowerUp(int32_t vccMv) {
  SetVccLevel(vccMv);
  LeavePinTestMode();
  SetAllPins(0);
  SetClockPin(Pin51::kXtal1);
  SetPortMode(kPortModeRead51);
  SyncmosEa(1);
  SetPinHigh(kCycle);
  SetPinHigh(Pin51::kPsen);
  SetPinHigh(kStrobe);
  for (int bit = 0; bit < 4; ++bit) SetPinLow(Pin51::P3(bit));
  SetVccPin(SocketVccPin);
  SetPinLow(Pin51::kRst);
  SetPinHigh(Pin51::kRst);
  PutCmd1(kCmd51LongWait);
  SyncmosEa(0);
  FlushCommands();
}

// The clock stopped, every pin low, then the supply off.
void SM59064_PowerOff() {
  SetClockPin(0);
  SetAllPins(0);
  PowerDown();
}

void SM59064_ProgramByte(Mcs51State&, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinLow(kCycle);
  SetPinLow(kStrobe);
  SetPinHigh(kStrobe);
  PutCmd1(kCmdSyncmosPulse);
  SetPinHigh(kCycle);
}

// Read mode: the cycle pin and PSEN low; false (everything off) on a weak supply.
bool SM59064_EnterRead(Sm59State& s) {
  SM59064_PowerUp(kReadVccMv);
  SetPinLow(kCycle);
  SetPinLow(Pin51::kPsen);
  SetVppPin(0);
  SM59064_SetMode(s, kRead);
  if (!Mcs51SupplyHolds()) {
    SM59064_PowerOff();
    return false;
  }
  FlushCommands();
  return true;
}

bool SM59064_Pass(Sm59State& s, Mcs51Pass pass) {
  if (!SM59064_EnterRead(s)) return false;
  const bool passed = Mcs51ReadBlocks(s, pass);
  SM59064_PowerOff();
  return passed;
}

// The lock cannot be read: a pass that shows only what a locked chip answers
// says it may be protected.
void SM59064_Check(Sm59State& s, Mcs51Pass pass) { Mcs51SayIfLockMayHide(s, pass, SM59064_Pass(s, pass)); }
void SM59064_Read(Sm59State& s) { SM59064_Check(s, Mcs51Pass::kRead); }
void SM59064_BlankCheck(Sm59State& s) { SM59064_Check(s, Mcs51Pass::kBlankCheck); }
void SM59064_Verify(Sm59State& s) { SM59064_Check(s, Mcs51Pass::kVerify); }

// The start of a programming cycle: data port driven with 0xFF at `address`,
// PSEN and the strobe high, the cycle pin low, the mode; false (everything
// off) on a weak supply.
bool SM59064_EnterCycle(Sm59State& s, uint32_t address, uint8_t mode) {
  SM59064_PowerUp(kVccMv);
  SetPortMode(kPortModeDrive51);
  Mcs51SetAddress(s, address);
  PutCmd2(kCmd51DataPort, 0xFF);
  SetPinHigh(kStrobe);
  SetPinHigh(Pin51::kPsen);
  SetPinLow(kCycle);
  SM59064_SetMode(s, mode);
  if (Mcs51SupplyHolds()) return true;
  SM59064_PowerOff();
  return false;
}

void SM59064_Strobe() {
  SetPinLow(kStrobe);
  SetPinHigh(kStrobe);
}

// The fuse value erased: the first step of erase and of a fuse write.
bool SM59064_EraseFuse(Sm59State& s) {
  if (!SM59064_EnterCycle(s, kSm59ConfigBase, kEraseFuse)) return false;
  SM59064_Strobe();
  PutCmd1(kCmd51LongWait);
  FlushCommands();
  SetPinHigh(kCycle);
  SM59064_PowerOff();
  return true;
}

// The fuse value the chip holds; false (everything off) on a weak supply.
bool SM59064_ReadFuse(Sm59State& s, uint8_t& fuse) {
  SM59064_PowerUp(kReadVccMv);
  SetPinLow(kCycle);
  SetPinLow(Pin51::kPsen);
  SetVppPin(0);
  Mcs51SetAddress(s, kFuseReadAt);
  SM59064_SetMode(s, kLockBits);
  if (!Mcs51SupplyHolds()) {
    SM59064_PowerOff();
    return false;
  }
  FlushCommands();
  ReadReply256(ReplyBuffer);
  fuse = ReplyBuffer[0];
  SetPinHigh(kCycle);
  SM59064_PowerOff();
  char text[16];
  std::snprintf(text, sizeof text, "FUSE=%02x", fuse);
  LogLine(text);
  return true;
}

// Every byte is programmed, a 256-byte block per bulk write; the chip gives
// no status, so the code is read back.
void SM59064_Write(Sm59State& s) {
  SM59064_PowerUp(kVccMv);
  SetPinHigh(Pin51::kPsen);
  SetPortMode(kPortModeDrive51);
  Mcs51SetAddress(s, 0);
  SM59064_SetMode(s, kRead);
  if (!Mcs51SupplyHolds()) {
    SM59064_PowerOff();
    return;
  }
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = SM59064_ProgramByte});
  SM59064_PowerOff();
  if (ErrorFlag == 0) SM59064_Verify(s);
}

// The fuse value, then two timed passes; the chip says nothing of its erase,
// so the cells are read back blank.
void SM59064_Erase(Sm59State& s) {
  if (!SM59064_EraseFuse(s)) return;
  for (int pass = 0; pass < kErasePasses; ++pass) {
    if (!SM59064_EnterCycle(s, 0xFFFF, kEraseCode)) return;
    SM59064_Strobe();
    for (int j = 1; j <= kEraseSteps; ++j) {
      ShowProgress(static_cast<int32_t>(s.lastAddress) / kEraseSteps * j);
      PutCmd1(kCmd51LongWait);
      FlushCommands();
    }
    SetPinHigh(kCycle);
    SM59064_PowerOff();
  }
  ShowProgress(-1);
  SM59064_Pass(s, Mcs51Pass::kBlankCheck);
}

// Three lock pulses; the lock cannot be read in this mode.
void SM59064_Lock(Sm59State& s) {
  if (!SM59064_EnterCycle(s, 0, kLockBits)) return;
  SM59064_Strobe();
  for (int k = 0; k < 3; ++k) PutCmd1(kCmd51Wait19);
  SetPinHigh(kCycle);
  FlushCommands();
  SM59064_PowerOff();
  NoteResult(kLockNotChecked);
}

void SM59064_ReadConfig(Sm59State& s) {
  uint8_t fuse;
  if (SM59064_ReadFuse(s, fuse)) s.arg[0] = fuse & 0x0F;
}

// The fuse value f of Options [0] is programmed at 0x100 + 2f after an erase
// of the old one, and read back.
void SM59064_WriteConfig(Sm59State& s) {
  const uint8_t f = static_cast<uint8_t>(s.arg[0] & 0x0F);
  if (!SM59064_EraseFuse(s)) return;
  if (!SM59064_EnterCycle(s, kSm59ConfigBase, kWriteFuse)) return;
  Mcs51SetAddress(s, kSm59ConfigBase + 2u * f);
  SM59064_Strobe();
  PutCmd1(kCmd51Wait19);
  PutCmd1(kCmd51ShortWait);
  SetPinHigh(kCycle);
  FlushCommands();
  SM59064_PowerOff();
  uint8_t fuse;
  if (!SM59064_ReadFuse(s, fuse)) return;
  s.arg[0] = fuse & 0x0F;
  if (fuse != f) FailWith(kFuseNotTaken);
}

constexpr FamilyOp<Sm59State> kSm59064Ops[] = {
    {kOpErase, SM59064_Erase},   {kOpBlankCheck, SM59064_BlankCheck},   {kOpWrite, SM59064_Write},
    {kOpVerify, SM59064_Verify}, {kOpWriteConfig, SM59064_WriteConfig}, {kOpProtect, SM59064_Lock},
    {kOpRead, SM59064_Read},     {kOpReadConfig, SM59064_ReadConfig},
};
constexpr Family<Sm59State> kSm59064Family{
    .keys = kSm59064Keys,
    .choose = SM59064_Choose,
    .setUp = SM59064_Init,
    .chip = SM59064_Chip,
    .lists = {.fixedList = kSm59064List, .configSets = kSm59064Grid},
    .ops = kSm59064Ops,
};

}  // namespace

const FamilyFacts SM59064_Facts{1, static_cast<int32_t>(kSm59RowCount - 1), kSm59064Keys};

int32_t SM59064_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SM59064_State, kSm59064Family, op, buffer, arg, directives);
}
