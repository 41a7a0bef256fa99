// The DS89C420, DS89C430, DS89C440 and DS89C450 flash 8051s in parallel mode,
// in the socket or on the 44-pin adapter (mcs51_eprom.h), with EA held at a
// logic high instead of a programming voltage: reads by 64 strobes of P2.7
// into one reply, one PROG pulse per byte, a chip erase, three lock levels and
// the watchdog byte at 0FCH of the signature space. The signature and the
// watchdog byte are read in four power cycles into one reply; three signature
// bytes decide erase and write. Not served on models 2004 and 2005.
//
// Patterns (P2.6, P2.7, P3.6, P3.7): signature LLLL (strobe P3.2), read LLHH
// (strobe P2.7), write LHHH, watchdog byte LHLL, erase HLLL then HLLH, lock
// level 1 HHHH, 2 HHLL, 3 HLHL; P3.3 high while programming.
#include <iterator>

#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_eprom.h"
#include "shell/pictures.h"

namespace {

constexpr Mcs51Row kDS89C4X0Rows[] = {
    kMcs51ExitRow,
    AtmelRow("1: DS89C420 16Kx8", 0x3FFF),
    AtmelRow("2: DS89C430 16Kx8", 0x3FFF),
    AtmelRow("3: DS89C440 32Kx8", 0x7FFF),
    AtmelRow("4: DS89C450 64Kx8", 0xFFFF),
};
constexpr size_t kRowCount = std::size(kDS89C4X0Rows);
Mcs51Row DS89C4X0_Table[kRowCount];
Mcs51State DS89C4X0_State{kEpromBus};

constexpr DeviceKey kDS89C4X0Keys[] = {kMcs51GridKey};

constexpr int32_t kVppMv = 5000;
constexpr int32_t kVccMv = 5000;
constexpr int kSignatureStrobe = Pin51::P3(2);
constexpr uint32_t kIdAt[] = {0x30, 0x31, 0x60, kDallasWatchdogAt};
constexpr uint32_t kSignatureAt[] = {0, 1, 2};
constexpr size_t kWatchdogInReply = 3;
constexpr int kEraseSteps = 100;
constexpr int kLockBox = 1;
constexpr int32_t kLockLevels = 4;  // no protection, then levels 1 to 3
constexpr const char* kNotServed = kTextChipNotServed;

// The Go list ends with the watchdog byte: the module has no verify, and
// nothing locks before one.
const char* const kDS89C4X0List[] = {"$Fonc:",
                                     "21 Стир.",
                                     "23 Зпс. ",
                                     "25 Зп.Кфг",
                                     "$DisTool:",
                                     "22,24,30,31,",
                                     "$Radio1:02,Защита",
                                     "Без защиты",
                                     "От MOVC",
                                     "От чтения",
                                     "От внш.программиров.",
                                     "$end"};
const char* const kDS89C4X0Grid[] = {"0: (只有一种类型)", "n=WDT(看门狗),l=1,a=0,b=0", "$end"};

bool DS89C4X0_Choose(Mcs51State& s) {
  // The bitstreams of these models do not serve the part.
  if (Model() == 2004 || Model() == 2005) return Refuse(s, kNotServed);
  return ChooseMcs51Row(s, DS89C4X0_Table, kDS89C4X0Rows) && ChooseMcs51Placement(s);
}

void DS89C4X0_Init(Mcs51State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVppLevel(kVppMv);
  SetVccLevel(kVccMv);
}

ChipDescription DS89C4X0_Chip(const Mcs51State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

// From every pin low: EA high as a logic level, VCC on, RST high, PSEN low,
// address 0, ALE high.
void DS89C4X0_PowerUp(Mcs51State& s) {
  LeavePinTestMode();
  SetVccPin(0);
  SetAllPins(0);
  SetPinOption(Pin51::kXtal2, 1);
  SetClockPin(Pin51::kXtal1);
  PutCmd1(kCmd51LongWait);
  SetPortMode(kPortModeRead51);
  SetPinLow(Pin51::kRst);
  SetPinHigh(SocketVppPin);
  EpromPattern(s, "LLLL");
  SetVccPin(SocketVccPin);
  SetPinHigh(Pin51::kRst);
  SetPinLow(Pin51::kPsen);
  SetPinHigh(Pin51::kEa);
  Mcs51SetAddress(s, 0);
  SetPinHigh(Pin51::kProg);
  PutCmd1(kCmd51LongWait);
  FlushCommands();
}

// Four power cycles, one signature strobe each; the four bytes wait in the
// programmer for one reply. The supply is checked once, before the first strobe.
bool DS89C4X0_ReadIdAndWatchdog(Mcs51State& s, uint8_t& watchdog) {
  for (size_t k = 0; k < std::size(kIdAt); ++k) {
    DS89C4X0_PowerUp(s);
    if (k == 0 && !Mcs51SupplyHolds()) return false;
    Mcs51SetAddress(s, kIdAt[k]);
    EpromPattern(s, "LLLL");
    SetPinLow(kSignatureStrobe);
    PutCmd1(kCmd51Wait19);
    PutCmd1(kCmd51LatchData);
    SetPinHigh(kSignatureStrobe);
    SetVccPin(0);
  }
  ReadReply64(ReplyBuffer);
  PowerDown();
  KeepMcs51Id(ReplyBuffer, kSignatureAt);
  watchdog = ReplyBuffer[kWatchdogInReply];
  return true;
}

uint8_t LastWatchdog = 0;  // the watchdog byte of the last signature read

bool DS89C4X0_ReadSignature(Mcs51State& s) { return DS89C4X0_ReadIdAndWatchdog(s, LastWatchdog); }

// Before the watchdog byte or a lock bit: the part gives no status and a bus
// no chip drives can read as the byte programmed, so the chip answers its
// signature first (no lock bit hides it).
bool DS89C4X0_IsTheLines(Mcs51State& s) { return Mcs51ChipIsTheLines(s, DS89C4X0_ReadSignature, 3, false); }

bool DS89C4X0_CheckId(Mcs51State& s) {
  if (!DS89C4X0_ReadSignature(s)) {
    ErrorFlag = 1;
    return false;
  }
  if (Mcs51IdAccepted(3)) return true;
  FailWith(kEpromWrongChip);
  return false;
}

void DS89C4X0_ShowId(Mcs51State& s) {
  uint8_t watchdog = 0;
  if (DS89C4X0_ReadIdAndWatchdog(s, watchdog)) LogDallasId(watchdog);
}

void DS89C4X0_ReadStrobe(Mcs51State& s) { EpromReadStrobe(s); }
void DS89C4X0_AfterStep(Mcs51State&) {
  PutCmd1(0x00);
  PutCmd1(0x00);
}
constexpr Mcs51Reads kStrobeReads{.blockSize = 64, .strobe = DS89C4X0_ReadStrobe, .afterStep = DS89C4X0_AfterStep};

// The code read pattern; false (everything off) on a weak supply.
bool DS89C4X0_EnterRead(Mcs51State& s) {
  s.addressLow = 0;
  DS89C4X0_PowerUp(s);
  for (int bit = 0; bit <= 3; ++bit) SetPinHigh(Pin51::P3(bit));
  SetPinLow(Pin51::P3(4));
  SetPinLow(Pin51::P3(5));
  EpromPattern(s, "LLHH");
  SetPinLow(Pin51::kPsen);
  SetPinHigh(Pin51::kProg);
  SetPinHigh(SocketVppPin);
  FlushCommands();
  if (!Mcs51SupplyHolds()) return false;
  SetPortMode(kPortModeRead51);
  return true;
}

// Lock bits 2 and 3 make the code read 0xFF and cannot be read themselves: a
// pass that shows only that says the chip may be protected.
void DS89C4X0_Pass(Mcs51State& s, Mcs51Pass pass) {
  if (DS89C4X0_EnterRead(s)) Mcs51SayIfLockMayHide(s, pass, Mcs51ReadBlocks(s, pass, kStrobeReads));
}

void DS89C4X0_Read(Mcs51State& s) { DS89C4X0_Pass(s, Mcs51Pass::kRead); }

// Power-up with the supply checked; false (everything off) when weak.
bool DS89C4X0_StartProgramming(Mcs51State& s) {
  DS89C4X0_PowerUp(s);
  SetPortMode(kPortModeDrive51);
  SetPinHigh(SocketVppPin);
  FlushCommands();
  return Mcs51SupplyHolds();
}

// 0xFF in progress steps of long waits with PROG low.
void DS89C4X0_EraseStep(const Mcs51State& s, const char* pattern) {
  EpromPattern(s, pattern);
  SetPinLow(Pin51::kProg);
  const int32_t step = static_cast<int32_t>(s.lastAddress) / kEraseSteps;
  for (int i = 0; i < kEraseSteps; ++i) {
    ShowProgress(i * step);
    PutCmd1(kCmd51LongWait);
    FlushCommands();
  }
  SetPinHigh(Pin51::kProg);
}

// The part gives no status: every cell is read back.
void DS89C4X0_Erase(Mcs51State& s) {
  if (!DS89C4X0_CheckId(s)) return;
  if (!DS89C4X0_StartProgramming(s)) return;
  Mcs51SetAddress(s, 0);
  DS89C4X0_EraseStep(s, "HLLL");
  DS89C4X0_EraseStep(s, "HLLH");
  ShowProgress(-1);
  FlushCommands();
  PowerDown();
  if (DS89C4X0_EnterRead(s)) Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck, kStrobeReads);
}

void DS89C4X0_ProgramByte(Mcs51State&, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51Wait19);
  SetPinHigh(Pin51::kProg);
  SetPinLow(kEpromP27);
  SetPinHigh(kEpromP27);
}

// Every byte is programmed; the part gives no status and the module has no
// verify, so the code is read back.
void DS89C4X0_Write(Mcs51State& s) {
  if (!DS89C4X0_CheckId(s)) return;
  DS89C4X0_PowerUp(s);
  SetPortMode(kPortModeDrive51);
  EpromPattern(s, "LHHH");
  SetPinHigh(kEpromP33);
  SetPinHigh(SocketVppPin);
  FlushCommands();
  if (!Mcs51SupplyHolds()) return;
  Mcs51WriteBytes(s, {.flushEvery = 64, .program = DS89C4X0_ProgramByte});
  if (ErrorFlag == 0) DS89C4X0_Pass(s, Mcs51Pass::kVerify);
}

// One cycle for the level of the protection box; "no protection" would
// program nothing and is refused. The part has no lock read.
void DS89C4X0_Lock(Mcs51State& s) {
  int32_t level = 0;
  if (!ItemChosen(s, kLockBox, kLockLevels, level)) return;
  if (level == 0) return FailWith(kMcs51NoLockChosen);
  if (!DS89C4X0_IsTheLines(s)) return;
  if (!DS89C4X0_StartProgramming(s)) return;
  EpromPattern(s, kEpromLockBit[level - 1]);
  SetPinHigh(kEpromP33);
  DS89C4X0_ProgramByte(s, 0xFF);
  FlushCommands();
  PowerDown();
  NoteResult(kLockNotChecked);
}

// 0F7H at 0FCH with the WDT row set, read back; with the row cleared nothing
// is programmed, and the byte read says whether that leaves the watchdog off.
void DS89C4X0_WriteWatchdog(Mcs51State& s) {
  if (!DS89C4X0_IsTheLines(s)) return;
  if ((s.arg[0] & 1) == 0) return DallasWatchdogLeftOff(LastWatchdog);
  if (!DS89C4X0_StartProgramming(s)) return;
  EpromPattern(s, "LHLL");
  SetPinHigh(kEpromP33);
  Mcs51SetAddress(s, kDallasWatchdogAt);
  DS89C4X0_ProgramByte(s, kDallasWatchdogByte);
  FlushCommands();
  PowerDown();
  uint8_t watchdog = 0;
  if (!DS89C4X0_ReadIdAndWatchdog(s, watchdog)) return;
  if (!DallasWatchdogTook(watchdog)) FailWith(kEpromConfigNotTaken);
}

constexpr FamilyOp<Mcs51State> kDS89C4X0Ops[] = {
    {kOpErase, DS89C4X0_Erase},   {kOpWrite, DS89C4X0_Write}, {kOpWriteConfig, DS89C4X0_WriteWatchdog},
    {kOpProtect, DS89C4X0_Lock},  {kOpRead, DS89C4X0_Read},   {kOpReadId, DS89C4X0_ShowId},
    {kOpReadConfig, DS89C4X0_ShowId},
};
constexpr Family<Mcs51State> kDS89C4X0Family{
    .keys = kDS89C4X0Keys,
    .choose = DS89C4X0_Choose,
    .setUp = DS89C4X0_Init,
    .chip = DS89C4X0_Chip,
    .lists = {.fixedList = kDS89C4X0List, .configSets = kDS89C4X0Grid},
    .ops = kDS89C4X0Ops,
};

}  // namespace

const FamilyFacts DS89C4X0_Facts{1, static_cast<int32_t>(kRowCount - 1), kDS89C4X0Keys};

int32_t DS89C4X0_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(DS89C4X0_State, kDS89C4X0Family, op, buffer, arg, directives);
}
