// The DS87C520 (16 KB EPROM or one-time 8051) in parallel mode, in the socket
// or on the 44-pin adapter (mcs51_eprom.h): 12.5 V on EA/VPP for code, the
// watchdog byte and the lock bits alike, five 100 us pulses per code byte and
// twenty-five for the others, no erase. Three signature bytes decide read and
// write; the watchdog byte sits at 0FCH of the signature space.
//
// Patterns (P2.6, P2.7, P3.6, P3.7) with P3.3: signature LLLL/L, read LLHH/L,
// write LHHH/H, watchdog byte LHLL/H, lock bit 1 HHHH/H, 2 HHLL/H, 3 HLHL/H.
#include <iterator>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_eprom.h"
#include "shell/pictures.h"

namespace {

constexpr Mcs51Row kDS87C520Rows[] = {
    kMcs51ExitRow,
    AtmelRow("1: DS87C520 16Kx8", 0x3FFF, 1),
};
constexpr size_t kRowCount = std::size(kDS87C520Rows);
Mcs51Row DS87C520_Table[kRowCount];
Mcs51State DS87C520_State{kEpromBus};

constexpr DeviceKey kDS87C520Keys[] = {kMcs51GridKey};

constexpr Mcs51Placement kDip40{"p51dip40.bit", Pin51::kGnd, Pin51::kVcc, Pin51::kEa, SocketPins(1, 40)};
constexpr int32_t kVppMv = 12500;
constexpr int32_t kVccMv = 5000;
constexpr uint32_t kSignatureAt[] = {0x30, 0x31, 0x60};
constexpr int kLockBox = 1;
constexpr int32_t kLockItems = 4;  // no protection, then lock bits 1 to 3

struct Mode {
  uint8_t portMode;
  const char* pattern;
  bool p33High;
};
constexpr Mode kSignatureMode{kPortModeRead51, "LLLL", false};
constexpr Mode kReadMode{kPortModeRead51, "LLHH", false};
constexpr Mode kWriteMode{kPortModeDrive51, "LHHH", true};
constexpr Mode kWatchdogMode{kPortModeDrive51, "LHLL", true};

const char* const kDS87C520List[] = {"$Fonc:",
                                     "22 Пров.",
                                     "23 Зпс. ",
                                     "25 Зп.Кфг",
                                     "24 Сверка",
                                     "26 Защита  ",
                                     "$DisTool:",
                                     "21,30,31,",
                                     "$Radio1:02,Защита",
                                     "Без защ.",
                                     "От внешн. MOVC",
                                     "От чтения",
                                     "От внешн. прогр.",
                                     "$end"};
const char* const kDS87C520Grid[] = {"0: (只有一种类型)", "n=WDT(看门狗),l=1,a=0,b=0", "$end"};

bool DS87C520_Choose(Mcs51State& s) {
  return ChooseMcs51Row(s, DS87C520_Table, kDS87C520Rows) && ChooseMcs51Placement(s, kDip40);
}

void DS87C520_Init(Mcs51State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVppLevel(kVppMv);
  SetVccLevel(kVccMv);
}

ChipDescription DS87C520_Chip(const Mcs51State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

// From every pin low to VCC on, the read pattern, RST high, PSEN low, EA high,
// address 0, ALE/PROG high.
void DS87C520_PowerUp(Mcs51State& s) {
  LeavePinTestMode();
  SetVccPin(0);
  SetGndPin(GndPin);
  SetAllPins(0);
  SetPinOption(Pin51::kXtal2, 1);
  SetClockPin(Pin51::kXtal1);
  PutCmd1(kCmd51Wait1C);
  SetPortMode(kPortModeRead51);
  SetVccPin(SocketVccPin);
  EpromPattern(s, "LLLL");
  SetPinHigh(Pin51::kRst);
  SetPinLow(Pin51::kPsen);
  Mcs51EaHigh();
  Mcs51SetAddress(s, 0);
  SetPinHigh(Pin51::kProg);
  FlushCommands();
}

void SetMode(const Mcs51State& s, const Mode& mode) {
  SetPortMode(mode.portMode);
  EpromPattern(s, mode.pattern);
  SetPin(mode.p33High ? 1 : 0, kEpromP33);
}

// The signature into LastReadId and the watchdog byte into `watchdog`; the
// line. False on a weak supply.
bool DS87C520_ReadSignature(Mcs51State& s, uint8_t& watchdog) {
  DS87C520_PowerUp(s);
  SetMode(s, kSignatureMode);
  Mcs51SetAddress(s, 0);
  FlushCommands();
  if (!Mcs51SupplyHolds()) return false;
  ReadReply256(ReplyBuffer);
  PowerDown();
  KeepMcs51Id(ReplyBuffer, kSignatureAt);
  watchdog = ReplyBuffer[kDallasWatchdogAt];
  LogDallasId(watchdog);
  return true;
}

uint8_t LastWatchdog = 0;  // the watchdog byte of the last signature read

bool DS87C520_ReadSignatureOnly(Mcs51State& s) { return DS87C520_ReadSignature(s, LastWatchdog); }

// Before the watchdog byte or a lock bit: the part gives no status and a bus
// no chip drives reads as the byte unprogrammed, so the chip answers its
// signature first (no lock bit hides it).
bool DS87C520_IsTheLines(Mcs51State& s) { return Mcs51ChipIsTheLines(s, DS87C520_ReadSignatureOnly, 3, false); }

void DS87C520_ReadId(Mcs51State& s) { DS87C520_ReadSignatureOnly(s); }

bool DS87C520_CheckId(Mcs51State& s) { return CheckEpromId(s, DS87C520_ReadSignatureOnly, 3, nullptr); }

// The read pattern with EA high; false (everything off) on a weak supply.
bool DS87C520_EnterRead(Mcs51State& s, bool releaseP34) {
  DS87C520_PowerUp(s);
  SetMode(s, kReadMode);
  if (releaseP34) SetPinOption(kEpromP34, 0);
  SetPinHigh(Pin51::kEa);
  SetPinHigh(Pin51::kProg);
  FlushCommands();
  if (!Mcs51SupplyHolds()) return false;
  SetPortMode(kPortModeRead51);
  return true;
}

// Lock bits 2 and 3 make the code read 0xFF and cannot be read themselves: a
// pass that shows only that says the chip may be protected.
void DS87C520_Pass(Mcs51State& s, Mcs51Pass pass, bool releaseP34) {
  if (DS87C520_EnterRead(s, releaseP34)) Mcs51SayIfLockMayHide(s, pass, Mcs51ReadBlocks(s, pass));
}

void DS87C520_Read(Mcs51State& s) {
  if (DS87C520_CheckId(s)) DS87C520_Pass(s, Mcs51Pass::kRead, false);
}

void DS87C520_BlankCheck(Mcs51State& s) { DS87C520_Pass(s, Mcs51Pass::kBlankCheck, true); }
void DS87C520_Verify(Mcs51State& s) { DS87C520_Pass(s, Mcs51Pass::kVerify, true); }

void DS87C520_ProgramByte(Mcs51State&, uint8_t b) { EpromProgramByte(b, kQuickPulses); }

// The part gives no status: the code is read back.
void DS87C520_Write(Mcs51State& s) {
  if (!DS87C520_CheckId(s)) return;
  DS87C520_PowerUp(s);
  SetMode(s, kWriteMode);
  if (!EpromVppOn()) return;
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = DS87C520_ProgramByte});
  if (ErrorFlag == 0) DS87C520_Verify(s);
}

// 0F7H at 0FCH with the WDT row set, read back; with the row cleared nothing
// is programmed, and the byte read says whether that leaves the watchdog off.
void DS87C520_WriteWatchdog(Mcs51State& s) {
  if (!DS87C520_IsTheLines(s)) return;
  if ((s.arg[0] & 1) == 0) return DallasWatchdogLeftOff(LastWatchdog);
  DS87C520_PowerUp(s);
  SetMode(s, kWatchdogMode);
  if (!EpromVppOn()) return;
  Mcs51SetAddress(s, kDallasWatchdogAt);
  EpromProgramByte(kDallasWatchdogByte, kClassicPulses);
  FlushCommands();
  PowerDown();
  uint8_t watchdog = 0;
  if (!DS87C520_ReadSignature(s, watchdog)) return;
  if (!DallasWatchdogTook(watchdog)) FailWith(kEpromConfigNotTaken);
}

// One lock bit by the item of the protection box, at VPP as the code is;
// "no protection" would program nothing and is refused. The part has no lock
// read.
void DS87C520_Lock(Mcs51State& s) {
  int32_t item = 0;
  if (!ItemChosen(s, kLockBox, kLockItems, item)) return;
  if (item == 0) return FailWith(kMcs51NoLockChosen);
  if (!DS87C520_IsTheLines(s)) return;
  DS87C520_PowerUp(s);
  SetPortMode(kPortModeDrive51);
  SetPinHigh(Pin51::kEa);
  EpromPattern(s, kEpromLockBit[item - 1]);
  SetPinHigh(kEpromP33);
  if (!EpromVppOn()) return;
  EpromProgramByte(0xFF, kClassicPulses);
  FlushCommands();
  PowerDown();
  NoteResult(kLockNotChecked);
}

constexpr FamilyOp<Mcs51State> kDS87C520Ops[] = {
    {kOpBlankCheck, DS87C520_BlankCheck},
    {kOpWrite, DS87C520_Write},
    {kOpVerify, DS87C520_Verify},
    {kOpWriteConfig, DS87C520_WriteWatchdog},
    {kOpProtect, DS87C520_Lock},
    {kOpRead, DS87C520_Read},
    {kOpReadId, DS87C520_ReadId},
    {kOpReadConfig, DS87C520_ReadId},
};
constexpr Family<Mcs51State> kDS87C520Family{
    .keys = kDS87C520Keys,
    .choose = DS87C520_Choose,
    .setUp = DS87C520_Init,
    .chip = DS87C520_Chip,
    .lists = {.fixedList = kDS87C520List, .configSets = kDS87C520Grid},
    .ops = kDS87C520Ops,
};

}  // namespace

const FamilyFacts DS87C520_Facts{1, static_cast<int32_t>(kRowCount - 1), kDS87C520Keys};

int32_t DS87C520_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(DS87C520_State, kDS87C520Family, op, buffer, arg, directives);
}
