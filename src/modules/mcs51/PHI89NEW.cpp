// The P89C51BP to P89C58BP, P89C51RA+ to RD+, P89C51RA2 to RD2 and P89C51X2 to
// P89C58X2 by the byte method (p89_byte.h), in the socket or on the 44-pin
// adapter. EA/VPP carries the programming level from the entry on, once VCC
// holds: 4.5 V, but 12 V for the RA+ parts, which program at 12 V only. One
// 0x18 pause per byte with P3.3 low around it, a chip erase of one 200 ms
// pulse, lock bits 1 to 3 and the 6/12-clock bit (none on the RA+ parts; the
// RA2 parts' own mode for it).
//
// Patterns (P2.6, P3.7, P3.1, P3.0), with P2.7 / P3.3:
//   read LLLL L/L, signature HHHH L/L, configuration read HLHH L/L (for the
//   lock read-back), write LLHH H/L, erase LLLH H/L, lock bits LHHL H/L
//   (address 0, 1, 2), clock bit HLHL (address 0; HHLH at address 1 on RA2).
#include <iterator>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/p89_byte.h"
#include "shell/stamping.h"

namespace {

// The row layout of the page modules and one byte more, set in the X2 rows and
// read by no operation.
struct P89NewRow {
  Mcs51PageRow page;
  uint8_t x2;
};
constexpr P89NewRow NewRow(const char* name, int32_t last, uint8_t x2 = 0) { return {PageRow(name, last), x2}; }
const Mcs51PageRow& PageOf(const P89NewRow& row) { return row.page; }

constexpr P89NewRow kPHI89NEWRows[] = {
    NewRow("Exit", 0),
    NewRow("1: P89C51BP  4Kx8", 0x0FFF),
    NewRow("2: P89C52BP  8Kx8", 0x1FFF),
    NewRow("3: P89C54BP 16Kx8", 0x3FFF),
    NewRow("4: P89C58BP 32Kx8", 0x7FFF),
    NewRow("5: P89C51RA+ 8Kx8", 0x1FFF),
    NewRow("6: P89C51RB+ 16Kx8", 0x3FFF),
    NewRow("7: P89C51RC+ 32Kx8", 0x7FFF),
    NewRow("8: P89C51RD+ 64Kx8", 0xFFFF),
    NewRow("9: P89C51RA2 8Kx8", 0x1FFF),
    NewRow("10:P89C51RB2 16Kx8", 0x3FFF),
    NewRow("11:P89C51RC2 32Kx8", 0x7FFF),
    NewRow("12:P89C51RD2 64Kx8", 0xFFFF),
    NewRow("13: P89C51X2  4Kx8", 0x0FFF, 1),
    NewRow("14: P89C52X2  8Kx8", 0x1FFF, 1),
    NewRow("15: P89C54X2 16Kx8", 0x3FFF, 1),
    NewRow("16: P89C58X2 32Kx8", 0x7FFF, 1),
};
constexpr size_t kRowCount = std::size(kPHI89NEWRows);
P89NewRow PHI89NEW_Table[kRowCount];
P89State PHI89NEW_State;

constexpr DeviceKey kPHI89NEWKeys[] = {kMcs51GridKey};

constexpr int32_t kVppMv = 4500;
constexpr int32_t kVpp12Mv = 12000;
constexpr int32_t kFirstRaPlusRow = 5;
constexpr int32_t kLastRaPlusRow = 8;
constexpr int32_t kFirstRx2Row = 9;
constexpr int32_t kLastRx2Row = 12;
constexpr int32_t kP89C58BPRow = 4;
constexpr uint8_t kClockOnRx2 = 0x80;
constexpr int32_t kVccMv = 5000;
constexpr uint8_t kCmdByteWait = 0x18;
constexpr P89Strobe kStrobe{kCmdByteWait, 1, true};
constexpr uint32_t kSignatureAt[] = {5, 6, 4};
constexpr int kClockBit = 3;
constexpr size_t kLockByte = 0;
constexpr size_t kClockByte = 3;
constexpr uint8_t kClockProgrammed = 0x80;  // reads 0 once programmed

const char* const kPHI89NEWList[] = {"$Fonc:",      "21 Стир.",  "22 Пров.",     "23 Зпс. ", "24 Сверка",
                                     "26 Защита  ", "$DisTool:", "25,29,30,31,", "$end"};
const char* const kPHI89NEWGrid[] = {"0: (只有一种类型)",
                                     "n=Lock(加锁),v=1,l=1,b=0",
                                     "n=SB(读加密),v=1,l=1,b=1",
                                     "n=MOVCL(禁止MOVC),v=1,l=1,b=2",
                                     "n=6/12 Clock,v=1,l=1,b=3",
                                     "$end"};

bool PHI89NEW_Choose(P89State& s) { return ChooseP89Row(s, PHI89NEW_Table, kPHI89NEWRows, PageOf); }

void PHI89NEW_Init(P89State& s) {
  EmptyInitHook();
  SetUpP89(s, 0, 0);
}

// The RA+ parts have no 6/12-clock bit: its grid row does nothing there.
bool HasClockBit() { return ChipIndex < kFirstRaPlusRow || ChipIndex > kLastRaPlusRow; }

int32_t PHI89NEW_VppMv() {
  return ChipIndex >= kFirstRaPlusRow && ChipIndex <= kLastRaPlusRow ? kVpp12Mv : kVppMv;
}

// VPP is routed at the end, once VCC holds; one still routed goes off before VCC.
bool PHI89NEW_EnterMode(P89State& s) {
  LeavePinTestMode();
  SetVppPin(0);
  SetVccPin(0);
  SetGndPin(GndPin);
  if (!SetVppLevel(PHI89NEW_VppMv()) || !SetVccLevel(kVccMv)) return false;
  SetAllPins(0);
  SetPinOption(Pin51::kXtal2, 1);
  SetPinOption(Pin51::kXtal1, 1);
  SetClockPin(Pin51::kXtal1);
  SetPortMode(kPortModeRead51);
  SetVccPin(SocketVccPin);
  P89Pattern(s, "LLLL");
  SetPinHigh(Pin51::kRst);
  SetPinLow(Pin51::kPsen);
  Mcs51EaHigh();
  Mcs51SetAddress(s, 0);
  SetPinHigh(Pin51::kProg);
  SetPinHigh(kP89P33);
  SetPinLow(kP89P27);
  return P89VppOn(SocketVppPin);
}

// Power-up, then the entry again.
bool PHI89NEW_Start(P89State& s) {
  if (!PHI89NEW_EnterMode(s)) return false;
  SetClockPin(0);
  SetPinOption(s.chip->oscA, 0);
  SetPinOption(s.chip->oscB, 1);
  return PHI89NEW_EnterMode(s);
}

bool PHI89NEW_Locked(Mcs51State& s, uint8_t& lock);

// A pass that read what a chip with lock bit 2 answers asks the lock byte: a
// locked chip fails with the protection's message.
void PHI89NEW_Read(P89State& s) {
  if (!PHI89NEW_Start(s)) return;
  P89Pattern(s, "LLLL");
  SetPinLow(kP89P33);
  SetPortMode(kPortModeRead51);
  const bool passed = Mcs51ReadBlocks(s, Mcs51Pass::kRead);
  Mcs51PassNotLocked(s, Mcs51PassShowsHidden(s, Mcs51Pass::kRead, passed), PHI89NEW_Locked);
}

bool PHI89NEW_EnterCheck(P89State& s, bool releaseP34) {
  if (!PHI89NEW_Start(s)) return false;
  SetPortMode(kPortModeRead51);
  if (releaseP34) SetPinOption(Pin51::P3(4), 0);
  P89Pattern(s, "LLLL");
  SetPinHigh(Pin51::kProg);
  SetPinLow(kP89P27);
  SetPinLow(kP89P33);
  return P89VppOn(SocketVppPin);
}

void PHI89NEW_Compare(P89State& s, Mcs51Pass pass, bool releaseP34) {
  if (!PHI89NEW_EnterCheck(s, releaseP34)) return;
  const bool passed = Mcs51ReadBlocks(s, pass);
  Mcs51PassNotLocked(s, Mcs51PassShowsHidden(s, pass, passed), PHI89NEW_Locked);
}

void PHI89NEW_BlankCheck(P89State& s) { PHI89NEW_Compare(s, Mcs51Pass::kBlankCheck, false); }
void PHI89NEW_Verify(P89State& s) { PHI89NEW_Compare(s, Mcs51Pass::kVerify, true); }

bool PHI89NEW_ReadSignature(P89State& s) {
  if (!PHI89NEW_EnterMode(s)) return false;
  P89Pattern(s, "HHHH");
  SetPinLow(kP89P33);
  Mcs51SetAddress(s, 0);
  ReadReply256(ReplyBuffer);
  KeepMcs51Id(ReplyBuffer, kSignatureAt);
  SetPinHigh(kP89P27);
  SetPinHigh(kP89P33);
  PowerDown();
  LogMcs51Id();
  return true;
}

void PHI89NEW_ReadId(P89State& s) { PHI89NEW_ReadSignature(s); }

// The P89C58BP also answers F8 or FE as its third byte.
bool PHI89NEW_AlsoAccepts(const P89State&) {
  return ChipIndex == kP89C58BPRow && LastReadId[0] == ExpectedId[0] && LastReadId[1] == ExpectedId[1] &&
         (LastReadId[2] == 0xF8 || LastReadId[2] == 0xFE);
}

void PHI89NEW_ProgramByte(Mcs51State&, uint8_t b) { P89ProgramByte(kStrobe, b); }

// The chip gives no status: the written code is read back.
void PHI89NEW_Write(P89State& s) {
  if (!CheckP89Id(s, PHI89NEW_ReadSignature, PHI89NEW_AlsoAccepts)) return;
  if (!PHI89NEW_Start(s)) return;
  SetPortMode(kPortModeDrive51);
  Mcs51SetAddress(s, 0);
  SetPinHigh(kP89P27);
  SetPinLow(kP89P33);
  P89Pattern(s, "LLHH");
  if (!P89VppOn(SocketVppPin)) return;
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = PHI89NEW_ProgramByte});
  if (ErrorFlag == 0) PHI89NEW_Verify(s);
}

// One 200 ms pulse; the chip gives no status, so the code is read back blank.
void PHI89NEW_Erase(P89State& s) {
  SetPortMode(kPortModeDrive51);
  if (!PHI89NEW_Start(s)) return;
  Mcs51SetAddress(s, 0);
  P89Pattern(s, "LLLH");
  if (!P89VppOn(SocketVppPin)) return;
  SetPinHigh(kP89P27);
  SetPinLow(kP89P33);
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51Wait1C);
  PutCmd1(kCmd51Wait1C);
  SetPinHigh(Pin51::kProg);
  SetPinHigh(kP89P33);
  FlushCommands();
  PowerDown();
  if (PHI89NEW_EnterCheck(s, false)) Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck);
}

// The configuration block (lock byte at 0, clock byte at 3) into ReplyBuffer;
// false on a weak supply.
bool PHI89NEW_ReadConfigBlock(P89State& s) {
  if (!PHI89NEW_EnterMode(s)) return false;
  P89Pattern(s, "HLHH");
  SetPinHigh(Pin51::kProg);
  SetPinLow(kP89P27);
  SetPinLow(kP89P33);
  Mcs51SetAddress(s, 0);
  ReadReply256(ReplyBuffer);
  PowerDown();
  return true;
}

bool PHI89NEW_Locked(Mcs51State& s, uint8_t& lock) {
  if (!PHI89NEW_ReadConfigBlock(static_cast<P89State&>(s))) return false;
  lock = ReplyBuffer[kLockByte];
  return P89LockHides(lock);
}

// Lock bits 1 to 3 and the clock bit as Options[0] bits 0 to 3 ask, read back
// through the configuration read.
void PHI89NEW_Lock(P89State& s) {
  if (!PHI89NEW_ReadConfigBlock(s) ||
      !P89LockCanStart(s, ReplyBuffer[kLockByte], HasClockBit(), (ReplyBuffer[kClockByte] & kClockProgrammed) == 0))
    return;
  if (!PHI89NEW_Start(s)) return;
  SetPortMode(kPortModeDrive51);
  if (!P89VppOn(SocketVppPin)) return;
  SetPinHigh(kP89P27);
  SetPinLow(kP89P33);
  P89Pattern(s, "LHHL");
  for (int k = 0; k < 3; ++k) {
    if (!P89Asks(s, k)) continue;
    Mcs51SetAddress(s, static_cast<uint32_t>(k));
    P89ProgramByte(kStrobe, 0xFF);
  }
  if (HasClockBit() && P89Asks(s, kClockBit)) {
    // The RA2 parts program the bit in a mode of their own; in theirs the BP
    // and X2 pattern writes the status byte.
    const bool rx2 = ChipIndex >= kFirstRx2Row && ChipIndex <= kLastRx2Row;
    P89Pattern(s, rx2 ? "HHLH" : "HLHL");
    Mcs51SetAddress(s, rx2 ? 1 : 0);
    P89ProgramByte(kStrobe, rx2 ? kClockOnRx2 : 0xFF);
  }
  FlushCommands();
  PowerDown();
  if (!PHI89NEW_ReadConfigBlock(s)) return;
  const bool clockTook =
      !HasClockBit() || !P89Asks(s, kClockBit) || (ReplyBuffer[kClockByte] & kClockProgrammed) == 0;
  if (!P89LocksTook(s, ReplyBuffer[kLockByte], 3) || !clockTook) FailWith(kP89ConfigNotTaken);
}

constexpr FamilyOp<P89State> kPHI89NEWOps[] = {
    {kOpErase, PHI89NEW_Erase},   {kOpBlankCheck, PHI89NEW_BlankCheck}, {kOpWrite, PHI89NEW_Write},
    {kOpVerify, PHI89NEW_Verify}, {kOpProtect, PHI89NEW_Lock},          {kOpRead, PHI89NEW_Read},
    {kOpReadId, PHI89NEW_ReadId},
};
constexpr Family<P89State> kPHI89NEWFamily{
    .keys = kPHI89NEWKeys,
    .choose = PHI89NEW_Choose,
    .setUp = PHI89NEW_Init,
    .chip = P89Chip,
    .lists = {.fixedList = kPHI89NEWList, .configSets = kPHI89NEWGrid},
    .ops = kPHI89NEWOps,
};

}  // namespace

const FamilyFacts PHI89NEW_Facts{1, static_cast<int32_t>(kRowCount - 1), kPHI89NEWKeys};

int32_t PHI89NEW_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PHI89NEW_State, kPHI89NEWFamily, op, buffer, arg, directives);
}
