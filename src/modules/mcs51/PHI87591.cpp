// The one-time 87C591 in parallel mode, in the socket or on the 44-pin adapter
// (mcs51_eprom.h): RST held low in every operation, reads by 64 strobes of
// P2.7 into one 64-byte reply, five 100 us pulses per byte at 12.5 V, lock
// bits 1 to 3 one by one, no erase and no configuration byte. The signature
// decides blank check and write.
//
// Patterns (P2.6, P2.7, P3.6, P3.7): read and write LHHH (P2.7 the read strobe),
// signature LHLL, lock bit 1 HHHH, 2 HHLL, 3 HLHL with P3.1 and P3.3 high.
#include <iterator>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_eprom.h"
#include "shell/pictures.h"

namespace {

constexpr Mcs51Row kPHI87591Rows[] = {
    kMcs51ExitRow,
    AtmelRow("1: 87c591", 0x3FFF, 1),
};
constexpr size_t kRowCount = std::size(kPHI87591Rows);
Mcs51Row PHI87591_Table[kRowCount];

struct Phi87591State : Mcs51State {
  Phi87591State() : Mcs51State(kEpromBus) {}
  uint8_t port3 = 0;  // the value last written to programmer port 3
};
Phi87591State PHI87591_State;

constexpr DeviceKey kPHI87591Keys[] = {kMcs51GridKey};

constexpr int32_t kVppMv = 12500;
constexpr int32_t kVccMv = 5000;
constexpr uint8_t kWritePort3 = 0x34;
constexpr int kLockBits = 3;
constexpr uint32_t kSignatureAt[] = {0, 1, 2};
constexpr const char* kWrongModel = "Ошибка модели!*错误的型号!";

const char* const kPHI87591List[] = {"$Fonc:",    "22 Пров.", "23 Зпс. ",         "24 Сверка",
                                     "26 Защита  ", "$DisTool:", "21,25,29,30,31,", "$end"};
const char* const kPHI87591Grid[] = {"0: (只有一种类型)", "n=Lock(加锁),v=1,l=1,b=0", "n=SB(读加密),v=1,l=1,b=1",
                                     "n=MOVCL(禁止MOVC),v=1,l=1,b=2", "$end"};

bool PHI87591_Choose(Phi87591State& s) {
  return ChooseMcs51Row(s, PHI87591_Table, kPHI87591Rows) && ChooseMcs51Placement(s);
}

// Ground is routed at each entry.
void PHI87591_Init(Phi87591State& s) {
  ShowPackage51();
  LoadFpgaBitstream(s.placement.configuration);
  GndPin = s.placement.gndPin;
  SocketVccPin = s.placement.vccPin;
  SocketVppPin = s.placement.vppPin;
  PinMask = s.placement.contactMask;
  SetVppLevel(kVppMv);
  SetVccLevel(kVccMv);
}

ChipDescription PHI87591_Chip(const Phi87591State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

// RST low, PSEN low, ALE/PROG high, EA high, and the code pattern.
void HoldControls(const Phi87591State& s) {
  SetPinLow(Pin51::kRst);
  SetPinLow(Pin51::kPsen);
  SetPinHigh(Pin51::kProg);
  SetPinHigh(Pin51::kEa);
  EpromPattern(s, "L-HH");
  SetPinHigh(kEpromP27);
}

void PHI87591_EnterMode(Phi87591State& s) {
  LeavePinTestMode();
  SetPinOption(Pin51::kXtal2, 1);
  SetPinOption(Pin51::kXtal1, 1);
  SetGndPin(GndPin);
  SetVccPin(0);
  SetVccPin(SocketVccPin);
  SetClockPin(Pin51::kXtal1);
  HoldControls(s);
  FlushCommands();
}

// The read set-up; false (everything off) on a weak supply.
bool PHI87591_EnterRead(Phi87591State& s, bool releaseP34) {
  PHI87591_EnterMode(s);
  SetPortMode(kPortModeRead51);
  if (releaseP34) SetPinOption(kEpromP34, 0);
  HoldControls(s);
  FlushCommands();
  SetPortMode(kPortModeRead51);
  FlushCommands();
  return Mcs51SupplyHolds();
}

constexpr Mcs51Reads kStrobeReads{.blockSize = 64, .strobe = EpromReadStrobe};

// Lock bits 2 and 3 make the code read 0xFF and cannot be read themselves: a
// pass that shows only that says the chip may be protected.
void PHI87591_Pass(Phi87591State& s, Mcs51Pass pass, bool releaseP34) {
  if (PHI87591_EnterRead(s, releaseP34)) Mcs51SayIfLockMayHide(s, pass, Mcs51ReadBlocks(s, pass, kStrobeReads));
}

void PHI87591_Read(Phi87591State& s) { PHI87591_Pass(s, Mcs51Pass::kRead, false); }
void PHI87591_Verify(Phi87591State& s) { PHI87591_Pass(s, Mcs51Pass::kVerify, true); }

// The signature bytes at 30H, 31H and 60H by three strobes; false on a weak supply.
bool PHI87591_ReadSignature(Mcs51State& m) {
  auto& s = static_cast<Phi87591State&>(m);
  PHI87591_EnterMode(s);
  SetPortMode(kPortModeRead51);
  HoldControls(s);
  EpromPattern(s, "L-LL");
  FlushCommands();
  if (!Mcs51SupplyHolds()) return false;
  Mcs51SetAddress(s, 0x30);
  EpromReadStrobe(s);
  Mcs51NextAddress(s);
  EpromReadStrobe(s);
  Mcs51SetAddress(s, 0x60);
  EpromReadStrobe(s);
  ReadReply64(ReplyBuffer);
  PowerDown();
  KeepMcs51Id(ReplyBuffer, kSignatureAt);
  LogEpromId(3);
  return true;
}

void PHI87591_ReadId(Phi87591State& s) { PHI87591_ReadSignature(s); }

bool PHI87591_CheckId(Phi87591State& s) { return CheckEpromId(s, PHI87591_ReadSignature, 2, kWrongModel); }

void PHI87591_BlankCheck(Phi87591State& s) {
  if (PHI87591_CheckId(s)) PHI87591_Pass(s, Mcs51Pass::kBlankCheck, true);
}

void PHI87591_ProgramByte(Mcs51State&, uint8_t b) { EpromProgramByte(b, kQuickPulses); }

// The part gives no status: the code is read back.
void PHI87591_Write(Phi87591State& s) {
  if (!PHI87591_CheckId(s)) return;
  s.port3 = kWritePort3;
  WritePort(3, s.port3);
  SetPortMode(kPortModeDrive51);
  PHI87591_EnterMode(s);
  if (!EpromVppOn()) return;
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = PHI87591_ProgramByte});
  if (ErrorFlag == 0) PHI87591_Verify(s);
}

// Lock bits 3, 2, 1 as Options[0] bits 2, 1, 0 ask, each in a cycle of its
// own. The part has no lock read and gives no status, so it answers its
// signature first (no lock bit hides it).
void PHI87591_Lock(Phi87591State& s) {
  const auto asked = static_cast<uint8_t>(s.arg[0]);
  if ((asked & ((1u << kLockBits) - 1)) == 0) return FailWith(kMcs51NoLockChosen);
  if (!Mcs51ChipIsTheLines(s, PHI87591_ReadSignature, 2, false)) return;
  for (int bit = kLockBits - 1; bit >= 0; --bit) {
    if (((asked >> bit) & 1) == 0) continue;
    PHI87591_EnterMode(s);
    SetVccPin(SocketVccPin);
    HoldControls(s);
    PutCmd2(kCmd51DataPort, 0xFF);
    EpromPattern(s, kEpromLockBit[bit]);
    SetPinHigh(kEpromP31);
    SetPinHigh(kEpromP33);
    Mcs51SetAddress(s, 0);
    if (!EpromVppOn()) return;
    EpromPulses(kClassicPulses);
    FlushCommands();
    PowerDown();
  }
  NoteResult(kLockNotChecked);
}

constexpr FamilyOp<Phi87591State> kPHI87591Ops[] = {
    {kOpBlankCheck, PHI87591_BlankCheck}, {kOpWrite, PHI87591_Write}, {kOpVerify, PHI87591_Verify},
    {kOpProtect, PHI87591_Lock},          {kOpRead, PHI87591_Read},   {kOpReadId, PHI87591_ReadId},
};
constexpr Family<Phi87591State> kPHI87591Family{
    .keys = kPHI87591Keys,
    .choose = PHI87591_Choose,
    .setUp = PHI87591_Init,
    .chip = PHI87591_Chip,
    .lists = {.fixedList = kPHI87591List, .configSets = kPHI87591Grid},
    .ops = kPHI87591Ops,
};

}  // namespace

const FamilyFacts PHI87591_Facts{1, static_cast<int32_t>(kRowCount - 1), kPHI87591Keys};

int32_t PHI87591_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PHI87591_State, kPHI87591Family, op, buffer, arg, directives);
}
