// The one-time 87C54 and 87C58 in parallel mode, in the socket or on the 44-pin
// adapter (mcs51_eprom.h), the method that reads by strobes: every read pass
// starts with a dummy read at 0FFH, then 64 strobes of P2.7 fill each reply;
// five 100 us pulses per byte at 12.7 V; one security pattern (lock bit 1). The
// signature (two bytes) decides blank check and write.
//
// Patterns (P2.6, P2.7, P3.6, P3.7) with P3.3: read LLHH (P2.7 the strobe),
// signature LLLL, write LHHH, protect HHHH with P3.1 and P3.3 high.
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

constexpr Mcs51Row kV87C58Rows[] = {
    kMcs51ExitRow,
    AtmelRow("1: 87C54", 0x3FFF, 1),
    AtmelRow("2: 87C58", 0x7FFF, 1),
};
constexpr size_t kRowCount = std::size(kV87C58Rows);
Mcs51Row V87C58_Table[kRowCount];

struct V87c58State : Mcs51State {
  V87c58State() : Mcs51State(kEpromBus) {}
  uint8_t port3 = 0;  // the value last written to programmer port 3
};
V87c58State V87C58_State;

constexpr DeviceKey kV87C58Keys[] = {kMcs51GridKey};

constexpr int32_t kSelectVppMv = 4500;
constexpr int32_t kVccMv = 5000;
constexpr int32_t kVppMv = 12700;
constexpr uint8_t kWritePort3 = 0x34;
constexpr uint32_t kDummyAt = 0xFF;
constexpr uint32_t kSignatureAt[] = {1, 2};  // after the dummy byte
constexpr uint8_t kLockPulses = 25;

const char* const kV87C58List[] = {"$Fonc:",    "22 Пров.", "23 Зпс. ",         "24 Сверка",
                                   "26 Защита  ", "$DisTool:", "21,25,29,30,31,", "$end"};
const char* const kV87C58Grid[] = {"0: (只有一种类型)", "$end"};

bool V87C58_Choose(V87c58State& s) {
  return ChooseMcs51Row(s, V87C58_Table, kV87C58Rows) && ChooseMcs51Placement(s);
}

void V87C58_Init(V87c58State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVppLevel(kSelectVppMv);
  SetVccLevel(kVccMv);
  SetVppLevel(kVppMv);
}

// Ground 20 and socket pins 1 to 40, whatever the package.
ChipDescription V87C58_Chip(const V87c58State& s) { return Mcs51Chip(s, Mcs51Contact::kSocket40); }

void HoldControls() {
  SetPinHigh(Pin51::kRst);
  SetPinLow(Pin51::kPsen);
  SetPinHigh(Pin51::kProg);
  SetPinHigh(Pin51::kEa);
}

void V87C58_EnterMode(V87c58State& s) {
  LeavePinTestMode();
  SetPinOption(Pin51::kXtal2, 1);
  SetPinOption(Pin51::kXtal1, 1);
  SetVccPin(0);
  SetGndPin(GndPin);
  SetVccPin(SocketVccPin);
  SetClockPin(Pin51::kXtal1);
  HoldControls();
  EpromPattern(s, "LLHH");
  SetPinLow(kEpromP33);
  FlushCommands();
}

// One strobe at 0FFH into a reply of its own, which is dropped: the first
// strobe of a pass.
void V87C58_DummyRead(V87c58State& s) {
  Mcs51SetAddress(s, kDummyAt);
  EpromReadStrobe(s);
  ReadReply64(ReplyBuffer);
}

enum class ReadPass { kRead, kBlankCheck, kVerify };

// The code read pattern, the dummy read; false (everything off) on a weak supply.
bool V87C58_EnterRead(V87c58State& s, ReadPass pass) {
  V87C58_EnterMode(s);
  SetPortMode(kPortModeRead51);
  if (pass == ReadPass::kVerify) SetPinOption(kEpromP34, 0);
  HoldControls();
  EpromPattern(s, "LLHH");
  if (pass != ReadPass::kRead) SetPinHigh(kEpromP31);
  SetPinLow(kEpromP33);
  SetPinHigh(kEpromP27);
  FlushCommands();
  if (!Mcs51SupplyHolds()) return false;
  SetPortMode(kPortModeRead51);
  V87C58_DummyRead(s);
  return true;
}

constexpr Mcs51Reads kStrobeReads{.blockSize = 64, .strobe = EpromReadStrobe};

// Lock bits 2 and 3 make the code read 0xFF and cannot be read themselves: a
// pass that shows only that says the chip may be protected.
void V87C58_Read(V87c58State& s) {
  if (V87C58_EnterRead(s, ReadPass::kRead))
    Mcs51SayIfLockMayHide(s, Mcs51Pass::kRead, Mcs51ReadBlocks(s, Mcs51Pass::kRead, kStrobeReads));
}

void V87C58_Verify(V87c58State& s) {
  if (V87C58_EnterRead(s, ReadPass::kVerify))
    Mcs51SayIfLockMayHide(s, Mcs51Pass::kVerify, Mcs51ReadBlocks(s, Mcs51Pass::kVerify, kStrobeReads));
}

// The dummy byte and the signature at 30H and 31H in one reply; false on a
// weak supply.
bool V87C58_ReadSignature(Mcs51State& m) {
  auto& s = static_cast<V87c58State&>(m);
  V87C58_EnterMode(s);
  SetPortMode(kPortModeRead51);
  HoldControls();
  EpromPattern(s, "LLLL");
  SetPinLow(kEpromP33);
  SetPinHigh(kEpromP27);
  FlushCommands();
  if (!Mcs51SupplyHolds()) return false;
  Mcs51SetAddress(s, kDummyAt);
  EpromReadStrobe(s);
  Mcs51SetAddress(s, 0x30);
  EpromReadStrobe(s);
  Mcs51NextAddress(s);
  EpromReadStrobe(s);
  ReadReply64(ReplyBuffer);
  KeepMcs51Id(ReplyBuffer, kSignatureAt);
  LogEpromId(2);
  PowerDown();
  FlushCommands();
  return true;
}

void V87C58_ReadId(V87c58State& s) { V87C58_ReadSignature(s); }

bool V87C58_CheckId(V87c58State& s) { return CheckEpromId(s, V87C58_ReadSignature, 2, kEpromWrongChip); }

void V87C58_BlankCheck(V87c58State& s) {
  if (!V87C58_CheckId(s)) return;
  if (V87C58_EnterRead(s, ReadPass::kBlankCheck))
    Mcs51SayIfLockMayHide(s, Mcs51Pass::kBlankCheck, Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck, kStrobeReads));
}

void V87C58_ProgramByte(Mcs51State&, uint8_t b) { EpromProgramByte(b, kQuickPulses); }

// Every byte gets its pulses, 0xFF included; the part gives no status, so the
// code is read back.
void V87C58_Write(V87c58State& s) {
  if (!V87C58_CheckId(s)) return;
  s.port3 = kWritePort3;
  WritePort(3, s.port3);
  SetPortMode(kPortModeDrive51);
  V87C58_EnterMode(s);
  SetVppLevel(kVppMv);
  HoldControls();
  EpromPattern(s, "LHHH");
  SetPinHigh(kEpromP31);
  SetPinLow(kEpromP33);
  if (!EpromVppOn()) return;
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = V87C58_ProgramByte});
  if (ErrorFlag == 0) V87C58_Verify(s);
}

// Lock bit 1: the data byte as one command, 25 pulses of 100 us, then the
// long pause. The part has no lock read and gives no status, so the chip
// answers its signature first (no lock bit hides it).
void V87C58_Protect(V87c58State& s) {
  if (!Mcs51ChipIsTheLines(s, V87C58_ReadSignature, 2, false)) return;
  V87C58_EnterMode(s);
  SetVppLevel(kVppMv);
  SetVccPin(SocketVccPin);
  HoldControls();
  PutCmd2(kCmd51DataPort, 0xFF);
  EpromPattern(s, kEpromLockBit[0]);
  SetPinHigh(kEpromP31);
  SetPinHigh(kEpromP33);
  Mcs51SetAddress(s, 0);
  if (!EpromVppOn()) return;
  EpromPulses(kLockPulses);
  PutCmd1(kCmd51Wait1C);
  FlushCommands();
  PowerDown();
  FlushCommands();
  NoteResult(kLockNotChecked);
}

constexpr FamilyOp<V87c58State> kV87C58Ops[] = {
    {kOpBlankCheck, V87C58_BlankCheck}, {kOpWrite, V87C58_Write}, {kOpVerify, V87C58_Verify},
    {kOpProtect, V87C58_Protect},       {kOpRead, V87C58_Read},   {kOpReadId, V87C58_ReadId},
};
constexpr Family<V87c58State> kV87C58Family{
    .keys = kV87C58Keys,
    .choose = V87C58_Choose,
    .setUp = V87C58_Init,
    .chip = V87C58_Chip,
    .lists = {.fixedList = kV87C58List, .configSets = kV87C58Grid},
    .ops = kV87C58Ops,
};

}  // namespace

const FamilyFacts V87C58_Facts{1, static_cast<int32_t>(kRowCount - 1), kV87C58Keys};

int32_t V87C58_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(V87C58_State, kV87C58Family, op, buffer, arg, directives);
}
