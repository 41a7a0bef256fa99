// SyncMOS SM59R02G1 and SM59R01G1 (8 KB) in parallel mode, in DIP40 or on the
// 44-pin adapter. Four mode pins (13, 12, 11, 10) choose the operation; every
// byte cycle is a pulse on pin 14; a read latches P0 with 0x22, 64 bytes to a
// reply. Programming mode is entered with 0x55 on P0 at address 0xAA and
// thirty pulses on pin 31. The option bytes at 2 to 8 are the option
// registers of the SM39R in-circuit parts.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

#include "catalogue/device_keys.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_frame.h"
#include "modules/mcs51/syncmos_icp.h"
#include "modules/shared_routines.h"
#include "shell/pictures.h"

namespace {

struct SM59RG1Row {
  const char* name;
};
constexpr SM59RG1Row kSM59RG1Rows[] = {
    {"0: "}, {"1:SM59R02G1 "}, {"2:Sm59R02G1(P44)"}, {"3:Sm59R01G1"}, {"3:Sm59R01G1(P44)"},
};
constexpr size_t kRowCount = std::size(kSM59RG1Rows);
SM59RG1Row SM59RG1_Table[kRowCount];

// Mode pins in the order a, b, c, d of the mode strings.
constexpr int8_t kModePins[] = {13, 12, 11, 10};
constexpr Mcs51Bus kSM59RG1Bus{kMcs51Bits8To13, kModePins};

struct SM59RG1State : Mcs51State {
  SM59RG1State() : Mcs51State(kSM59RG1Bus) {}
  uint32_t skipFrom = 0;  // le1=: 256-byte blocks from here up to le2= are neither written nor compared
  uint32_t skipTo = 0;    // le2=
};
SM59RG1State SM59RG1_State;

constexpr int32_t kVccMv = 5000;
constexpr int kStrobePin = 14;
constexpr int kEntryPin = Pin51::kEa;
constexpr int kEntryPulses = 30;
constexpr uint8_t kEntryData = 0x55;
constexpr uint32_t kEntryAddress = 0xAA;
constexpr uint8_t kCycleWait = 0x18;
constexpr uint8_t kProgramWait = 0x1D;
constexpr uint32_t kBlock = 256;
constexpr uint32_t kReply = 64;
constexpr uint32_t kFirstOption = 2;
constexpr uint32_t kLastOption = 8;

// Levels of pins 13, 12, 11, 10.
constexpr const char* kReadMode = "LHLL";
constexpr const char* kWriteMode = "LLHL";
constexpr const char* kEraseMode = "LLLH";
constexpr const char* kFinishMode = "HLLL";
constexpr const char* kOptionWriteMode = "LHHL";
constexpr const char* kOptionReadMode = "LHHH";
constexpr const char* kEntryMode = "LLLL";

constexpr DeviceKey kSM59RG1Keys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x4000, true},
    {"le1=", KeyKind::kVariant, 0, 0, 0x4000, false},
    {"le2=", KeyKind::kVariant, 0, 0, 0x4000, false},
    {"pkg=", KeyKind::kVariant, 0, 0, 44, false},
    kMcs51GridKey,
};

// The configuration is written by its own item, after verify.
const char* const kSM59RG1List[] = {
    "$Fonc:",         "21 Стир.",        "22 Пров.",       "23 Зпс. ",       "24 Сверка",
    "25 Зп.Кфг",      "$DisTool:",       "26,28,30,31,",   "$Radio1:00,Сист.такт.Ч.", "(22.1184MГц)",
    "(22.1184/16MГц)", "(22.1184/8MГц)", "(22.1184/4MГц)", "(22.1184/2MГц)", "XTAL1=Osc,2=IO",
    "XTAL1/2=Osc",    "$Radio2:00,MAX810 reset time", "0: 4мс", "1: 8мс",     "2: 16мс",
    "3: 50мс",        "4: 100мс",        "5: 200мс",       "6: 25мс",        "$Radio3:00,ISP адрес",
    "0: НетISP",      "1:$1F00~$1FFF",   "2:$1E00~$1FFF",  "3:$1D00~$1FFF",  "4:$1C00~$1FFF",
    "$end"};

const char* const kSM59RG1Grid[] = {"0: ",
                                    "n=Protect(代码保护),v=1,a=2,b=0",
                                    "n=Wdten(看门狗) ,v=1,a=3,b=7",
                                    "n=LVRS ,v=1,a=3,b=0,1=2.1V,0=3.5V",
                                    "n=P4_4,v=1,a=5,b=0,1=NC,0=I/O Pin",
                                    "n=ALE,v=1,a=5,b=1,1=ALE Pin,0=I/O Pin",
                                    "n=P4_6,v=1,a=5,b=2,1=NC,0=I/O Pin",
                                    "n=RESET,v=1,a=5,b=3,1=Reset Pin,0=I/O Pin",
                                    "n=Pin function,v=1,a=5,b=4,1=disable,0=enable",
                                    "n=OP8[7],v=1,a=8,b=7",
                                    "n=OP8[6],v=1,a=8,b=6",
                                    "n=OP8[5],v=1,a=8,b=5",
                                    "n=OP8[4],v=1,a=8,b=4",
                                    "n=OP8[3],v=1,a=8,b=3",
                                    "n=OP8[2],v=1,a=8,b=2",
                                    "n=OP8[1],v=1,a=8,b=1",
                                    "n=OP8[0],v=1,a=8,b=0",
                                    "$end"};

constexpr uint8_t kClockCodes[] = {0xFF, 0xFC, 0xFB, 0xFA, 0xF9, 0xE7, 0xF7};
constexpr SmOptionLayout kOptionLayout{kClockCodes, SmPinFunction::kChosenNibble, 2, 3, false};

// --- Selection ---------------------------------------------------------------

bool Serves(const SM59RG1Row& row) { return row.name[0] != '0'; }

bool SM59RG1_Choose(SM59RG1State& s) {
  if (SelectRow(s, SM59RG1_Table, kSM59RG1Rows, Serves) == nullptr) return false;
  s.lastAddress = static_cast<uint32_t>(s.Key("len=") - 1);
  s.skipFrom = static_cast<uint32_t>(s.Key("le1="));
  s.skipTo = static_cast<uint32_t>(s.Key("le2="));
  return ChooseMcs51Placement(s);
}

void SM59RG1_Init(SM59RG1State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  if (s.Key("pkg=") == 40) ShowChipPins(40);
  SetVccPin(0);
  SetVccLevel(kVccMv);
}

// Ground 20 and pins 1 to 40, on the adapter too.
ChipDescription SM59RG1_Chip(const SM59RG1State& s) { return Mcs51Chip(s, Mcs51Contact::kSocket40); }

// --- Cycles --------------------------------------------------------------------

void PowerOff() {
  PowerDown();
  SetClockPin(0);
}

// Supply and clock on, then the entry: 0x55 on P0 at address 0xAA while pin 31
// pulses thirty times. False (all off, ErrorFlag 1) when the supply is weak.
bool Enter(SM59RG1State& s) {
  LeavePinTestMode();
  SetPinOption(Pin51::kPsen, 1);
  SetClockPin(Pin51::kXtal1);
  QueueVccPin(SocketVccPin);
  // P0 driven, or the entry's 0x55 would not reach the chip.
  SetPortMode(kPortModeDrive51);
  // The strobe at rest before any mode is set: a mode change while it is high
  // would be a pulse of the wrong mode.
  SetPinLow(kStrobePin);
  SetMcs51ModePins(s, kEntryMode);
  PutCmd2(kCmd51DataPort, kEntryData);
  Mcs51SetAddress(s, kEntryAddress);
  for (int i = 0; i < kEntryPulses; ++i) {
    SetPinLow(kEntryPin);
    PutCmd1(kCycleWait);
    SetPinHigh(kEntryPin);
    PutCmd1(kCycleWait);
  }
  WaitSteps(200);
  if (!Mcs51SupplyHolds()) {
    SetClockPin(0);
    return false;
  }
  Mcs51SetAddress(s, 0);
  return true;
}

void ProgramByte(Mcs51State&, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinHigh(kStrobePin);
  PutCmd1(kProgramWait);
  SetPinLow(kStrobePin);
  PutCmd1(kProgramWait);
}

void Strobe() {
  SetPinHigh(kStrobePin);
  for (int i = 0; i < 3; ++i) PutCmd1(kCycleWait);
  SetPinLow(kStrobePin);
}

void ReadStrobe(Mcs51State&) {
  SetPinHigh(kStrobePin);
  PutCmd1(kCycleWait);
  PutCmd1(kCycleWait);
  PutCmd1(kCmd51LatchData);
  SetPinLow(kStrobePin);
  PutCmd1(kCycleWait);
  PutCmd1(kCycleWait);
}

// 256 bytes from the address on the pins into `out`.
void Read256(SM59RG1State& s, uint8_t* out) {
  for (uint32_t group = 0; group < kBlock / kReply; ++group) {
    for (uint32_t i = 0; i < kReply; ++i) {
      ReadStrobe(s);
      Mcs51NextAddress(s);
    }
    ReadReply64(out + group * kReply);
  }
}

// A block whose 256-byte block starts in le1=..le2= moves on to the first block
// past it.
void SkipGap(Mcs51State& base, Mcs51Block& block) {
  const auto& s = static_cast<const SM59RG1State&>(base);
  const uint32_t start = block.buffer & ~(kBlock - 1);
  if (start >= s.skipFrom && start < s.skipTo) block.buffer = (s.skipTo + kBlock - 1) & ~(kBlock - 1);
}

void EnterReadMode(SM59RG1State& s) {
  SetMcs51ModePins(s, kReadMode);
  Mcs51SetAddress(s, 0);
  FlushCommands();
  SetPortMode(kPortModeRead51);
}

// --- Operations ----------------------------------------------------------------

void ReadOptionBytes(SM59RG1State& s, uint8_t* out);

// Option byte 2 with bit 0 clear protects the code, which then reads 0x00.
bool Protected(Mcs51State& base, uint8_t& option) {
  auto& s = static_cast<SM59RG1State&>(base);
  if (!Enter(s)) return false;
  uint8_t bytes[kBlock];
  ReadOptionBytes(s, bytes);
  PowerOff();
  option = bytes[kFirstOption];
  return (option & 1) == 0;
}

constexpr uint8_t kProtectedRead = 0x00;

// A pass that read what the protection answers asks the option byte: a
// protected chip fails with the protection's message.
void SM59RG1_Read(SM59RG1State& s) {
  if (!Enter(s)) return;
  EnterReadMode(s);
  const bool passed = Mcs51ReadBlocks(s, Mcs51Pass::kRead, {.blockSize = kReply, .strobe = ReadStrobe});
  SetClockPin(0);
  Mcs51PassNotLocked(s, Mcs51PassShowsHidden(s, Mcs51Pass::kRead, passed, kProtectedRead), Protected);
}

void Compare(SM59RG1State& s, Mcs51Pass pass) {
  if (!Enter(s)) return;
  EnterReadMode(s);
  const bool passed = Mcs51ReadBlocks(s, pass, {.blockSize = kReply, .strobe = ReadStrobe, .atBlock = SkipGap});
  SetClockPin(0);
  Mcs51PassNotLocked(s, Mcs51PassShowsHidden(s, pass, passed, kProtectedRead), Protected);
}
void SM59RG1_BlankCheck(SM59RG1State& s) { Compare(s, Mcs51Pass::kBlankCheck); }
void SM59RG1_Verify(SM59RG1State& s) { Compare(s, Mcs51Pass::kVerify); }

// The chip gives no status: the code is read back.
void SM59RG1_Write(SM59RG1State& s) {
  if (!Enter(s)) return;
  SetPortMode(kPortModeDrive51);
  SetMcs51ModePins(s, kWriteMode);
  FlushCommands();
  Mcs51SetAddress(s, 0);
  Mcs51WriteBytes(s, {.flushEvery = kBlock, .program = ProgramByte, .atBlock = SkipGap});
  SetClockPin(0);
  if (ErrorFlag == 0) SM59RG1_Verify(s);
}

// The closing cycle of an erase or an option write.
void Finish(SM59RG1State& s) {
  SetMcs51ModePins(s, kFinishMode);
  Mcs51SetAddress(s, 0);
  PutCmd2(kCmd51DataPort, 0x00);
  Strobe();
}

// The erase gives no status: every cell is read back.
void SM59RG1_Erase(SM59RG1State& s) {
  if (!Enter(s)) return;
  SetPortMode(kPortModeDrive51);
  SetMcs51ModePins(s, kEraseMode);
  Mcs51SetAddress(s, 0);
  PutCmd2(kCmd51DataPort, 0x00);
  Strobe();
  WaitSteps(100);
  Finish(s);
  WaitSteps(1);
  WaitSteps(10);
  EnterReadMode(s);
  if (!Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck, {.blockSize = kReply, .strobe = ReadStrobe}))
    LogLine(kSmEraseFailed);
  SetClockPin(0);
}

// The option bytes from 0 into `out` (256 bytes).
void ReadOptionBytes(SM59RG1State& s, uint8_t* out) {
  SetPortMode(kPortModeRead51);
  SetMcs51ModePins(s, kOptionReadMode);
  Mcs51SetAddress(s, 0);
  Strobe();
  Read256(s, out);
}

// Each option byte at its own address: one not written (the protection, when
// the Protect row is 1) is stepped over. The bytes are read back: one the chip
// did not take fails.
void SM59RG1_WriteConfig(SM59RG1State& s) {
  const std::vector<SmOption> options = SmOptionValues(s.arg, kOptionLayout);
  if (!Enter(s)) return;
  SetMcs51ModePins(s, kOptionWriteMode);
  FlushCommands();
  ShowProgress(0);
  Mcs51SetAddress(s, kFirstOption);
  for (uint32_t a = kFirstOption; a <= kLastOption; ++a) {
    for (const SmOption& o : options) {
      if (o.reg == a) ProgramByte(s, o.value);
    }
    Mcs51NextAddress(s);
  }
  Finish(s);
  WaitSteps(1);
  uint8_t bytes[kBlock];
  ReadOptionBytes(s, bytes);
  ShowProgress(-1);
  PowerOff();
  SmOptionsTaken(bytes, options);
}

void SM59RG1_ReadConfig(SM59RG1State& s) {
  if (!Enter(s)) return;
  uint8_t bytes[kBlock];
  ReadOptionBytes(s, bytes);
  PowerOff();
  SmLogOptions("", bytes, static_cast<int>(kLastOption + 1));
}

constexpr FamilyOp<SM59RG1State> kSM59RG1Ops[] = {
    {kOpErase, SM59RG1_Erase},   {kOpBlankCheck, SM59RG1_BlankCheck},   {kOpWrite, SM59RG1_Write},
    {kOpVerify, SM59RG1_Verify}, {kOpWriteConfig, SM59RG1_WriteConfig}, {kOpRead, SM59RG1_Read},
    {kOpReadConfig, SM59RG1_ReadConfig},
};
constexpr Family<SM59RG1State> kSM59RG1Family{
    .keys = kSM59RG1Keys,
    .choose = SM59RG1_Choose,
    .setUp = SM59RG1_Init,
    .chip = SM59RG1_Chip,
    .lists = {.fixedList = kSM59RG1List, .configSets = kSM59RG1Grid},
    .ops = kSM59RG1Ops,
};

}  // namespace

const FamilyFacts SM59RG1_Facts{1, static_cast<int32_t>(kRowCount - 1), kSM59RG1Keys};

int32_t SM59RG1_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SM59RG1_State, kSM59RG1Family, op, buffer, arg, directives);
}
