// The P89C51RA2 to RD2 by their own byte method (p89_byte.h), in the socket or
// on the 44-pin adapter, with EA/VPP at 5 V: one byte per 100 us strobe, a
// chip erase of four pulses, the status byte and boot vector after their own
// erase pulse, the reset-address bit, lock bits 1 to 3 and a three-byte
// signature that decides the write.
//
// Patterns (P2.6, P3.7, P3.1, P3.0), with P2.7 / P3.3:
//   read LLLL L/L, signature HHHH L/L, configuration read HLHH L/L,
//   write LLHH H/L, erase LLLH H/L, lock bits LHHL H/L (address 0, 1, 2),
//   status erase HLLL, status byte and vector HLHL (address 0, 1),
//   reset-address bit HHLH (address 1, data 0x80).
#include <cstdio>
#include <iterator>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/p89_byte.h"

namespace {

constexpr size_t kRowCount = std::size(kMcs51PageRows);
Mcs51PageRow PHI89RX2_Table[kRowCount];
P89State PHI89RX2_State;

constexpr DeviceKey kPHI89RX2Keys[] = {kMcs51GridKey};

constexpr int32_t kSelectVppMv = 4500;
constexpr int32_t kVppMv = 5000;
constexpr int32_t kVccMv = 5000;
constexpr P89Strobe kStrobe{kCmd51Wait19, 1, false};
constexpr int kErasePulses = 4;
constexpr int kEraseWaits = 50;
constexpr uint32_t kSignatureAt[] = {0, 1, 2};
constexpr int kResetAddressBit = 3;  // Options[0] bit 3: 1 user code, 0 the boot loader
constexpr uint8_t kResetToBoot = 0x80;

// Reply bytes of the configuration read.
constexpr size_t kLockByte = 0;
constexpr size_t kStatusByte = 1;
constexpr size_t kVectorByte = 2;
constexpr size_t kClockByte = 3;

const char* const kPHI89RX2List[] = {"$Fonc:",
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
                                     "00",
                                     "Вектор сброса:",
                                     "0FC",
                                     "$end"};
const char* const kPHI89RX2Grid[] = {"0: (只有一种类型)",
                                     "n=Lock(加锁),v=1,l=1,b=0",
                                     "n=SB(读加密),v=1,l=1,b=1",
                                     "n=MOVCL(禁止MOVC),v=1,l=1,b=2",
                                     "n=SC0(复位地址),l=1,v=1,a=0,b=3,0=ISP,1=User Code",
                                     "$end"};

bool PHI89RX2_Choose(P89State& s) { return ChooseP89Row(s, PHI89RX2_Table, kMcs51PageRows, P89PageRow); }

void PHI89RX2_Init(P89State& s) { SetUpP89(s, kSelectVppMv, kVccMv); }

void PHI89RX2_EnterMode(P89State& s) {
  LeavePinTestMode();
  SetGndPin(GndPin);
  SetVppLevel(kVppMv);
  SetVccLevel(kVccMv);
  SetPinOption(Pin51::kXtal2, 1);
  SetPinOption(Pin51::kXtal1, 1);
  SetClockPin(Pin51::kXtal1);
  SetPortMode(kPortModeRead51);
  SetVccPin(0);
  SetVccPin(SocketVccPin);
  P89Pattern(s, "LLLL");
  SetPinHigh(Pin51::kPsen);
  SetPinHigh(Pin51::kRst);
  SetPinHigh(Pin51::kEa);
  SetPinLow(Pin51::kPsen);
  Mcs51SetAddress(s, 0);
  SetPinHigh(Pin51::kProg);
  SetPinHigh(kP89P33);
  SetPinLow(kP89P27);
  SetPinHigh(kP89P36);
  FlushCommands();
}

// Power-up, then the entry again: how every operation but the configuration
// read begins.
void PHI89RX2_Start(P89State& s) {
  PHI89RX2_EnterMode(s);
  SetVccPin(SocketVccPin);
  SetPinOption(s.chip->oscA, 0);
  SetPinOption(s.chip->oscB, 1);
  PHI89RX2_EnterMode(s);
}

// Code read mode with EA at 5 V; false (everything off) on a weak supply.
bool PHI89RX2_EnterCodeRead(P89State& s, bool releaseP34) {
  PHI89RX2_Start(s);
  SetPortMode(kPortModeRead51);
  if (releaseP34) SetPinOption(Pin51::P3(4), 0);
  P89Pattern(s, "LLLL");
  SetPinHigh(Pin51::kProg);
  SetPinLow(kP89P27);
  SetPinLow(kP89P33);
  return P89VppOn(SocketVppPin);
}

bool PHI89RX2_Locked(Mcs51State& s, uint8_t& lock);

// A pass that read what a chip with lock bit 2 answers asks the lock byte: a
// locked chip fails with the protection's message.
void PHI89RX2_Pass(P89State& s, Mcs51Pass pass, bool releaseP34) {
  if (!PHI89RX2_EnterCodeRead(s, releaseP34)) return;
  const bool passed = Mcs51ReadBlocks(s, pass);
  Mcs51PassNotLocked(s, Mcs51PassShowsHidden(s, pass, passed), PHI89RX2_Locked);
}

void PHI89RX2_Read(P89State& s) { PHI89RX2_Pass(s, Mcs51Pass::kRead, false); }
void PHI89RX2_BlankCheck(P89State& s) { PHI89RX2_Pass(s, Mcs51Pass::kBlankCheck, true); }
void PHI89RX2_Verify(P89State& s) { PHI89RX2_Pass(s, Mcs51Pass::kVerify, true); }

// The signature into LastReadId and its line; false on a weak supply.
bool PHI89RX2_ReadSignature(P89State& s) {
  PHI89RX2_Start(s);
  SetPortMode(kPortModeRead51);
  P89Pattern(s, "HHHH");
  Mcs51SetAddress(s, 0);
  SetPinLow(kP89P33);
  SetPinLow(kP89P27);
  if (!P89VppOn(SocketVppPin)) return false;
  ReadReply256(ReplyBuffer);
  KeepMcs51Id(ReplyBuffer, kSignatureAt);
  SetPinHigh(kP89P27);
  SetPinHigh(kP89P33);
  PowerDown();
  LogMcs51Id();
  return true;
}

void PHI89RX2_ReadId(P89State& s) { PHI89RX2_ReadSignature(s); }

void PHI89RX2_ProgramByte(Mcs51State&, uint8_t b) { P89ProgramByte(kStrobe, b); }

// The chip gives no status: the written code is read back.
void PHI89RX2_Write(P89State& s) {
  if (!CheckP89Id(s, PHI89RX2_ReadSignature)) return;
  PHI89RX2_EnterMode(s);
  SetPortMode(kPortModeDrive51);
  SetPinHigh(Pin51::kRst);
  SetPinLow(Pin51::kPsen);
  SetPinHigh(Pin51::kProg);
  SetPinHigh(Pin51::kEa);
  Mcs51SetAddress(s, 0);
  SetPinHigh(kP89P27);
  SetPinLow(kP89P33);
  if (!P89VppOn(SocketVppPin)) return;
  P89Pattern(s, "LLHH");
  FlushCommands();
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = PHI89RX2_ProgramByte});
  if (ErrorFlag == 0) PHI89RX2_Verify(s);
}

// Four pulses; the chip gives no status, so the code is read back blank.
void PHI89RX2_Erase(P89State& s) {
  ShowProgress(0);
  PHI89RX2_Start(s);
  Mcs51SetAddress(s, 0);
  if (!P89VppOn(SocketVppPin)) return;
  P89Pattern(s, "LLLH");
  const int32_t last = static_cast<int32_t>(s.lastAddress);
  const int32_t between[] = {last / 4, last / 2, last / 4 * 3};
  for (int k = 0; k < kErasePulses; ++k) {
    if (k > 0) ShowProgress(between[k - 1]);
    P89ErasePulse(kCmd51LongWait, kEraseWaits);
    FlushCommands();
  }
  ShowProgress(-1);
  PowerDown();
  if (PHI89RX2_EnterCodeRead(s, true)) Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck);
}

// The configuration block (lock, status, vector, clock bytes) into
// ReplyBuffer; false on a weak supply.
bool PHI89RX2_ReadConfigBlock(P89State& s) {
  PHI89RX2_EnterMode(s);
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

bool PHI89RX2_Locked(Mcs51State& s, uint8_t& lock) {
  if (!PHI89RX2_ReadConfigBlock(static_cast<P89State&>(s))) return false;
  lock = ReplyBuffer[kLockByte];
  return P89LockHides(lock);
}

void PHI89RX2_ReadConfig(P89State& s) {
  if (!PHI89RX2_ReadConfigBlock(s)) return;
  const uint8_t* b = ReplyBuffer;
  char text[64];
  std::snprintf(text, sizeof text, "Lock=%02x,Stat=%02x,Vect=%02x,Clock=%02x", b[kLockByte], b[kStatusByte],
                b[kVectorByte], b[kClockByte]);
  LogLine(text);
  s.arg[kP89OptionStatus] = b[kStatusByte];
  s.arg[kP89OptionVector] = b[kVectorByte];
}

// Status byte and boot vector after their own erase pulse; with SC0 = 0 the
// reset-address bit too. Read back: a byte the chip did not take fails.
void PHI89RX2_WriteConfig(P89State& s) {
  if (!P89ChipAnswers(s, PHI89RX2_ReadSignature)) return;
  PHI89RX2_Start(s);
  if (!P89WriteStatusAndVector(s, kStrobe, kEraseWaits)) return;
  const uint8_t status = P89Option(s, kP89OptionStatus);
  const uint8_t vector = P89Option(s, kP89OptionVector);
  if (!P89Asks(s, kResetAddressBit)) {
    P89Pattern(s, "HHLH");
    Mcs51SetAddress(s, 1);
    P89ProgramByte(kStrobe, kResetToBoot);
  }
  FlushCommands();
  PowerDown();
  if (!PHI89RX2_ReadConfigBlock(s)) return;
  const bool resetBitTook = P89Asks(s, kResetAddressBit) || (ReplyBuffer[kClockByte] & kResetToBoot) == 0;
  if (ReplyBuffer[kStatusByte] != status || ReplyBuffer[kVectorByte] != vector || !resetBitTook) {
    FailWith(kP89ConfigNotTaken);
  }
}

// Lock bits 1 to 3 as Options[0] bits 0 to 2 ask; read back.
void PHI89RX2_Lock(P89State& s) {
  if (!P89ChipAnswers(s, PHI89RX2_ReadSignature)) return;
  if (!PHI89RX2_ReadConfigBlock(s) || !P89LockCanStart(s, ReplyBuffer[kLockByte], false, false)) return;
  PHI89RX2_Start(s);
  if (!P89VppOn(SocketVppPin)) return;
  SetPinHigh(kP89P27);
  SetPinLow(kP89P33);
  P89Pattern(s, "LHHL");
  for (int k = 0; k < 3; ++k) {
    if (!P89Asks(s, k)) continue;
    Mcs51SetAddress(s, static_cast<uint32_t>(k));
    P89ProgramByte(kStrobe, 0xFF);
  }
  FlushCommands();
  PowerDown();
  if (!PHI89RX2_ReadConfigBlock(s)) return;
  if (!P89LocksTook(s, ReplyBuffer[kLockByte], 3)) FailWith(kP89ConfigNotTaken);
}

constexpr FamilyOp<P89State> kPHI89RX2Ops[] = {
    {kOpErase, PHI89RX2_Erase},     {kOpBlankCheck, PHI89RX2_BlankCheck}, {kOpWrite, PHI89RX2_Write},
    {kOpVerify, PHI89RX2_Verify},   {kOpWriteConfig, PHI89RX2_WriteConfig}, {kOpProtect, PHI89RX2_Lock},
    {kOpRead, PHI89RX2_Read},       {kOpReadId, PHI89RX2_ReadId},         {kOpReadConfig, PHI89RX2_ReadConfig},
};
constexpr Family<P89State> kPHI89RX2Family{
    .keys = kPHI89RX2Keys,
    .choose = PHI89RX2_Choose,
    .setUp = PHI89RX2_Init,
    .chip = P89Chip,
    .lists = {.fixedList = kPHI89RX2List, .configSets = kPHI89RX2Grid},
    .ops = kPHI89RX2Ops,
};

}  // namespace

const FamilyFacts PHI89RX2_Facts{1, static_cast<int32_t>(kRowCount - 1), kPHI89RX2Keys};

int32_t PHI89RX2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PHI89RX2_State, kPHI89RX2Family, op, buffer, arg, directives);
}
