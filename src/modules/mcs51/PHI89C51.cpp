// The P89C51Uxx to P89C58Uxx, P89C51RA+ to RD+ and P89C51RA2 to RD2 by the
// byte method (p89_byte.h), in the socket or on the 44-pin adapter, with 12 V
// on EA/VPP while the chip programs (reads run without it): two 0x18 pauses
// per byte, a chip erase of three pulses, lock bits 1 to 3 by a short pulse,
// and on the RA+ and RA2 generations the status byte and boot vector.
//
// Patterns (P2.6, P3.7, P3.1, P3.0), with P2.7 / P3.3:
//   read LLLL L/L, signature HHHH L/L, configuration read HLHH L/L,
//   write LLHH H/L, erase LLLH H/L, lock bits LHHL H/L (address 0, 1, 2),
//   status erase HLLL, status byte and vector HLHL (address 0, 1).
#include <cstdio>
#include <iterator>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/p89_byte.h"

namespace {

constexpr Mcs51PageRow kPHI89C51Rows[] = {
    PageRow("Exit", 0),
    PageRow("1: P89C51Uxx 4Kx8", 0x0FFF),
    PageRow("2: P89C52Uxx 8Kx8", 0x1FFF),
    PageRow("3: P89C54Uxx 16Kx8", 0x3FFF),
    PageRow("4: P89C58Uxx 32Kx8", 0x7FFF),
    PageRow("5: P89C51RA+ 8Kx8", 0x1FFF),
    PageRow("6: P89C51RB+ 16Kx8", 0x3FFF),
    PageRow("7: P89C51RC+ 32Kx8", 0x7FFF),
    PageRow("8: P89C51RD+ 64Kx8", 0xFFFF),
    PageRow("9: P89C51RA2 8Kx8", 0x1FFF),
    PageRow("10:P89C51RB2 16Kx8", 0x3FFF),
    PageRow("11:P89C51RC2 32Kx8", 0x7FFF),
    PageRow("12:P89C51RD2 64Kx8", 0xFFFF),
};
constexpr size_t kRowCount = std::size(kPHI89C51Rows);
Mcs51PageRow PHI89C51_Table[kRowCount];
P89State PHI89C51_State;

constexpr DeviceKey kPHI89C51Keys[] = {kMcs51GridKey};

constexpr int32_t kVppMv = 12000;
constexpr int32_t kVccMv = 5000;
constexpr uint8_t kCmdByteWait = 0x18;
constexpr uint8_t kCmdLockWait = 0x1D;
constexpr P89Strobe kStrobe{kCmdByteWait, 2, false};
constexpr int kErasePulses = 3;
constexpr int kEraseWaits = 50;
constexpr uint32_t kSignatureAt[] = {0, 1, 2};
constexpr int32_t kLastUxxRow = 4;  // the Uxx parts have no status byte or boot vector

constexpr size_t kLockByte = 0;
constexpr size_t kStatusByte = 1;
constexpr size_t kVectorByte = 2;

// List A: the Uxx rows, without the configuration tools.
const char* const kPHI89C51ListA[] = {"$Fonc:",   "21 Стир.",     "22 Пров.",  "23 Зпс. ",     "24 Сверка",
                                      "26 Защита  ", "$DisTool:", "25,29,30,31,", "$end"};
// List B: the status byte and boot vector written before verify.
const char* const kPHI89C51ListB[] = {"$Fonc:",
                                      "21 Стир.",
                                      "22 Пров.",
                                      "23 Зпс. ",
                                      "25 Зп.Кфг",
                                      "24 Сверка",
                                      "26 Защита  ",
                                      "$DisTool:",
                                      "30,31,",
                                      "$Gridw:Опции:",
                                      "Устан. сброса:",
                                      "0FF",
                                      "Вектор сброса:",
                                      "0FC",
                                      "$end"};
const char* const kPHI89C51Grid[] = {"0: (只有一种类型)", "n=Lock(加锁),v=1,l=1,b=0", "n=SB(读加密),v=1,l=1,b=1",
                                     "n=MOVCL(禁止MOVC),v=1,l=1,b=2", "$end"};

bool HasStatusBytes() { return ChipIndex > kLastUxxRow; }

const char* const* PHI89C51_PickList(const P89State&) { return HasStatusBytes() ? kPHI89C51ListB : kPHI89C51ListA; }

bool PHI89C51_Choose(P89State& s) { return ChooseP89Row(s, PHI89C51_Table, kPHI89C51Rows, P89PageRow); }

void PHI89C51_Init(P89State& s) { SetUpP89(s, kVppMv, kVccMv); }

// The entry, then the supply checked before anything is read or programmed.
bool PHI89C51_EnterMode(P89State& s) {
  LeavePinTestMode();
  SetVccPin(0);
  SetGndPin(GndPin);
  SetAllPins(0);
  SetPinOption(Pin51::kXtal2, 1);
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
  FlushCommands();
  return Mcs51SupplyHolds();
}

bool PHI89C51_EnterCodeRead(P89State& s, bool releaseP34, bool eaHigh) {
  if (!PHI89C51_EnterMode(s)) return false;
  SetPortMode(kPortModeRead51);
  if (releaseP34) SetPinOption(Pin51::P3(4), 0);
  P89Pattern(s, "LLLL");
  if (eaHigh) SetPinHigh(Pin51::kEa);
  SetPinHigh(Pin51::kProg);
  SetPinLow(kP89P27);
  SetPinLow(kP89P33);
  FlushCommands();
  return Mcs51SupplyHolds();
}

bool PHI89C51_Locked(Mcs51State& s, uint8_t& lock);

// A pass that read what a chip with lock bit 2 answers asks the lock byte: a
// locked chip fails with the protection's message.
void PHI89C51_Pass(P89State& s, Mcs51Pass pass, bool releaseP34, bool eaHigh) {
  if (!PHI89C51_EnterCodeRead(s, releaseP34, eaHigh)) return;
  const bool passed = Mcs51ReadBlocks(s, pass);
  Mcs51PassNotLocked(s, Mcs51PassShowsHidden(s, pass, passed), PHI89C51_Locked);
}

void PHI89C51_Read(P89State& s) { PHI89C51_Pass(s, Mcs51Pass::kRead, false, true); }
void PHI89C51_BlankCheck(P89State& s) { PHI89C51_Pass(s, Mcs51Pass::kBlankCheck, true, false); }
void PHI89C51_Verify(P89State& s) { PHI89C51_Pass(s, Mcs51Pass::kVerify, true, true); }

bool PHI89C51_ReadSignature(P89State& s) {
  if (!PHI89C51_EnterMode(s)) return false;
  P89Pattern(s, "HHHH");
  SetPinLow(kP89P33);
  Mcs51SetAddress(s, 0);
  ReadReply256(ReplyBuffer);
  KeepMcs51Id(ReplyBuffer, kSignatureAt);
  SetPinHigh(kP89P27);
  SetPinHigh(kP89P33);
  PowerDown();
  char text[48];
  std::snprintf(text, sizeof text, "Manufacturer ID  = %02x,%02x,%02x", LastReadId[0], LastReadId[1], LastReadId[2]);
  LogLine(text);
  return true;
}

void PHI89C51_ReadId(P89State& s) { PHI89C51_ReadSignature(s); }

void PHI89C51_ProgramByte(Mcs51State&, uint8_t b) { P89ProgramByte(kStrobe, b); }

// The chip gives no status: the written code is read back.
void PHI89C51_Write(P89State& s) {
  if (!CheckP89Id(s, PHI89C51_ReadSignature)) return;
  if (!PHI89C51_EnterMode(s)) return;
  SetPortMode(kPortModeDrive51);
  P89Pattern(s, "LLHH");
  FlushCommands();
  SetPinHigh(kP89P27);
  SetPinLow(kP89P33);
  if (!P89VppOn(SocketVppPin)) return;
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = PHI89C51_ProgramByte});
  if (ErrorFlag == 0) PHI89C51_Verify(s);
}

// Three pulses; the chip gives no status, so the code is read back blank.
void PHI89C51_Erase(P89State& s) {
  if (!PHI89C51_EnterMode(s)) return;
  if (!P89VppOn(SocketVppPin)) return;
  Mcs51SetAddress(s, 0);
  ShowProgress(static_cast<int32_t>(s.lastAddress / 3));
  for (int k = 0; k < kErasePulses; ++k) {
    P89Pattern(s, "LLLH");
    P89ErasePulse(kCmd51LongWait, kEraseWaits);
    FlushCommands();
  }
  ShowProgress(-1);
  PowerDown();
  if (PHI89C51_EnterCodeRead(s, true, false)) Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck);
}

// Lock, status and vector bytes into ReplyBuffer; false on a weak supply.
bool PHI89C51_ReadConfigBlock(P89State& s) {
  if (!PHI89C51_EnterMode(s)) return false;
  P89Pattern(s, "HLHH");
  SetPinHigh(Pin51::kProg);
  SetPinLow(kP89P27);
  SetPinLow(kP89P33);
  SetPortMode(kPortModeRead51);
  if (!P89VppOn(SocketVppPin)) return false;
  Mcs51SetAddress(s, 0);
  ReadReply256(ReplyBuffer);
  PowerDown();
  return true;
}

bool PHI89C51_Locked(Mcs51State& s, uint8_t& lock) {
  if (!PHI89C51_ReadConfigBlock(static_cast<P89State&>(s))) return false;
  lock = ReplyBuffer[kLockByte];
  return P89LockHides(lock);
}

void PHI89C51_ReadConfig(P89State& s) {
  if (!HasStatusBytes()) return FailNotSupported();
  if (!PHI89C51_ReadConfigBlock(s)) return;
  const uint8_t* b = ReplyBuffer;
  char text[48];
  std::snprintf(text, sizeof text, "Lock=%02x,Stat=%02x,Vect=%02x", b[kLockByte], b[kStatusByte], b[kVectorByte]);
  LogLine(text);
  s.arg[kP89OptionStatus] = b[kStatusByte];
  s.arg[kP89OptionVector] = b[kVectorByte];
}

// Status byte and boot vector after their own erase pulse; read back.
void PHI89C51_WriteConfig(P89State& s) {
  if (!HasStatusBytes()) return FailNotSupported();
  if (!P89ChipAnswers(s, PHI89C51_ReadSignature)) return;
  if (!PHI89C51_EnterMode(s)) return;
  if (!P89WriteStatusAndVector(s, kStrobe, kEraseWaits)) return;
  const uint8_t status = P89Option(s, kP89OptionStatus);
  const uint8_t vector = P89Option(s, kP89OptionVector);
  PowerDown();
  if (!PHI89C51_ReadConfigBlock(s)) return;
  if (ReplyBuffer[kStatusByte] != status || ReplyBuffer[kVectorByte] != vector) FailWith(kP89ConfigNotTaken);
}

// Lock bits 1 to 3 as Options[0] bits 0 to 2 ask, one short pulse each, no
// data; read back.
void PHI89C51_Lock(P89State& s) {
  if (!P89ChipAnswers(s, PHI89C51_ReadSignature)) return;
  if (!PHI89C51_ReadConfigBlock(s) || !P89LockCanStart(s, ReplyBuffer[kLockByte], false, false)) return;
  if (!PHI89C51_EnterMode(s)) return;
  SetPinHigh(kP89P27);
  SetPinLow(kP89P33);
  if (!P89VppOn(SocketVppPin)) return;
  for (int k = 0; k < 3; ++k) {
    if (!P89Asks(s, k)) continue;
    P89Pattern(s, "LHHL");
    Mcs51SetAddress(s, static_cast<uint32_t>(k));
    SetPinLow(Pin51::kProg);
    PutCmd1(kCmdLockWait);
    SetPinHigh(Pin51::kProg);
    FlushCommands();
  }
  PowerDown();
  if (!PHI89C51_ReadConfigBlock(s)) return;
  if (!P89LocksTook(s, ReplyBuffer[kLockByte], 3)) FailWith(kP89ConfigNotTaken);
}

constexpr FamilyOp<P89State> kPHI89C51Ops[] = {
    {kOpErase, PHI89C51_Erase},     {kOpBlankCheck, PHI89C51_BlankCheck},   {kOpWrite, PHI89C51_Write},
    {kOpVerify, PHI89C51_Verify},   {kOpWriteConfig, PHI89C51_WriteConfig}, {kOpProtect, PHI89C51_Lock},
    {kOpRead, PHI89C51_Read},       {kOpReadId, PHI89C51_ReadId},           {kOpReadConfig, PHI89C51_ReadConfig},
};
constexpr Family<P89State> kPHI89C51Family{
    .keys = kPHI89C51Keys,
    .choose = PHI89C51_Choose,
    .setUp = PHI89C51_Init,
    .chip = P89Chip,
    .lists = {.fixedList = kPHI89C51ListB, .configSets = kPHI89C51Grid},
    .pickList = PHI89C51_PickList,
    .ops = kPHI89C51Ops,
};

}  // namespace

const FamilyFacts PHI89C51_Facts{1, static_cast<int32_t>(kRowCount - 1), kPHI89C51Keys};

int32_t PHI89C51_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PHI89C51_State, kPHI89C51Family, op, buffer, arg, directives);
}
