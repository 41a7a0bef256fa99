// The P89C51RA2 to RD2 by the address-selected byte method (p89_byte.h): the
// operation is chosen by a pattern and the address, EA/VPP (pin 31 in both
// packages) carries 4.5 V from the entry on, and VCC is the line's vcc=.
// Status byte, boot vector, the 6/12-clock bit and lock bits 1 to 3 each have
// an address of their own:
//   read LLLL, configuration read HHHH (0x0000 status, 0x1000 vector, 0x2000
//   clock, 0x3000 lock; the signature read at 0x5000, 0x6000, 0x4000),
//   write LLLH, erase LHHH, status erase HLLH, cells LLHL (0x0000 status,
//   0x1000 vector, 0x2000 clock bit, 0x3000-0x5000 lock bits 1-3).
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
Mcs51PageRow P89C51RX2XX_Table[kRowCount];
P89State P89C51RX2XX_State;

constexpr DeviceKey kP89C51RX2XXKeys[] = {kMcs51GridKey, {"vcc=", KeyKind::kVoltage, 5000, 4500, 5500, false}};

constexpr int32_t kVppMv = 4500;
constexpr int kVppPin = Pin51::kEa;  // in both packages
// On the adapter VPP still goes to pin 31, which the adapter takes to EA.
constexpr Mcs51Placement kAdapterVpp31{kMcs51Adapter44.configuration, kMcs51Adapter44.gndPin, kMcs51Adapter44.vccPin,
                                       kVppPin, kMcs51Adapter44.contactMask};
constexpr P89Strobe kStrobe{kCmd51Wait19, 1, true};
constexpr int kEraseWaits = 5;
constexpr int kClockBit = 3;  // Options[0] bit 3: the lock programs the 6/12-clock bit

constexpr uint32_t kStatusAt = 0x0000;
constexpr uint32_t kVectorAt = 0x1000;
constexpr uint32_t kClockAt = 0x2000;
constexpr uint32_t kLockAt = 0x3000;
constexpr uint32_t kLockBitAt[] = {0x3000, 0x4000, 0x5000};
constexpr uint32_t kSignatureAt[] = {0x5000, 0x6000, 0x4000};
constexpr uint8_t kClockProgrammed = 0x80;  // reads 0 once programmed

const char* const kP89C51RX2XXList[] = {"$Fonc:",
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
const char* const kP89C51RX2XXGrid[] = {"0: (只有一种类型)",
                                        "n=Lock(加锁),v=1,l=1,b=0",
                                        "n=SB(读加密),v=1,l=1,b=1",
                                        "n=MOVCL(禁止MOVC),v=1,l=1,b=2",
                                        "n=6/12 Clock,v=1,l=1,b=3",
                                        "$end"};

bool P89C51RX2XX_Choose(P89State& s) {
  return ChooseP89Row(s, P89C51RX2XX_Table, kMcs51PageRows, P89PageRow, kAdapterVpp31);
}

void P89C51RX2XX_Init(P89State& s) { SetUpP89(s, kVppMv, s.Key("vcc=")); }

// VPP is routed here, once VCC has been checked; a VPP still routed goes off
// before VCC does.
bool P89C51RX2XX_EnterMode(P89State& s) {
  LeavePinTestMode();
  SetGndPin(GndPin);
  SetClockPin(Pin51::kXtal1);
  SetPortMode(kPortModeRead51);
  SetPinOption(Pin51::kXtal2, 1);
  SetPinOption(Pin51::kXtal1, 1);
  SetVppPin(0);
  SetVccPin(0);
  SetVccPin(SocketVccPin);
  Mcs51SetAddress(s, 0);
  SetPinHigh(Pin51::kProg);
  SetPinHigh(kP89P33);
  SetPinLow(kP89P27);
  SetPinHigh(kP89P36);
  P89Pattern(s, "LLLL");
  SetPinHigh(Pin51::kPsen);
  SetPinHigh(Pin51::kRst);
  SetPinHigh(Pin51::kEa);
  if (!P89VppOn(kVppPin)) return false;
  PutCmd1(kCmd51Wait19);
  SetPinLow(Pin51::kPsen);
  FlushCommands();
  return true;
}

bool P89C51RX2XX_Start(P89State& s) {
  if (!P89C51RX2XX_EnterMode(s)) return false;
  SetVccPin(SocketVccPin);
  SetPinOption(s.chip->oscA, 0);
  SetPinOption(s.chip->oscB, 1);
  return P89C51RX2XX_EnterMode(s);
}

bool P89C51RX2XX_EnterCodeRead(P89State& s, bool releaseP34) {
  if (!P89C51RX2XX_Start(s)) return false;
  SetPortMode(kPortModeRead51);
  if (releaseP34) SetPinOption(Pin51::P3(4), 0);
  P89Pattern(s, "LLLL");
  SetPinHigh(Pin51::kProg);
  SetPinLow(kP89P27);
  SetPinLow(kP89P33);
  FlushCommands();
  return Mcs51SupplyHolds();
}

bool P89C51RX2XX_Locked(Mcs51State& s, uint8_t& lock);

// A pass that read what a chip with lock bit 2 answers asks the lock byte: a
// locked chip fails with the protection's message.
void P89C51RX2XX_Pass(P89State& s, Mcs51Pass pass, bool releaseP34) {
  if (!P89C51RX2XX_EnterCodeRead(s, releaseP34)) return;
  const bool passed = Mcs51ReadBlocks(s, pass);
  Mcs51PassNotLocked(s, Mcs51PassShowsHidden(s, pass, passed), P89C51RX2XX_Locked);
}

void P89C51RX2XX_Read(P89State& s) { P89C51RX2XX_Pass(s, Mcs51Pass::kRead, false); }
void P89C51RX2XX_BlankCheck(P89State& s) { P89C51RX2XX_Pass(s, Mcs51Pass::kBlankCheck, true); }
void P89C51RX2XX_Verify(P89State& s) { P89C51RX2XX_Pass(s, Mcs51Pass::kVerify, false); }

// Byte 0 of the reply at each address, in the configuration-read pattern,
// power left on.
void P89C51RX2XX_ReadCells(P89State& s, std::span<const uint32_t> at, uint8_t* out) {
  for (size_t k = 0; k < at.size(); ++k) {
    Mcs51SetAddress(s, at[k]);
    ReadReply256(ReplyBuffer);
    out[k] = ReplyBuffer[0];
  }
}

bool P89C51RX2XX_ReadSignature(P89State& s) {
  if (!P89C51RX2XX_Start(s)) return false;
  P89Pattern(s, "HHHH");
  SetPinLow(kP89P33);
  SetPinLow(kP89P27);
  uint8_t id[3];
  P89C51RX2XX_ReadCells(s, kSignatureAt, id);
  const uint32_t offsets[] = {0, 1, 2};
  KeepMcs51Id(id, offsets);
  SetPinHigh(kP89P27);
  SetPinHigh(kP89P33);
  PowerDown();
  LogMcs51Id();
  return true;
}

void P89C51RX2XX_ReadId(P89State& s) { P89C51RX2XX_ReadSignature(s); }

void P89C51RX2XX_ProgramByte(Mcs51State&, uint8_t b) { P89ProgramByte(kStrobe, b); }

void P89C51RX2XX_Write(P89State& s) {
  if (!CheckP89Id(s, P89C51RX2XX_ReadSignature)) return;
  if (!P89C51RX2XX_Start(s)) return;
  SetPinHigh(kP89P27);
  SetPinHigh(kP89P33);
  if (!P89VppOn(kVppPin)) return;
  P89Pattern(s, "LLLH");
  SetPortMode(kPortModeDrive51);
  SetPinOption(Pin51::kXtal2, 1);
  FlushCommands();
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = P89C51RX2XX_ProgramByte});
  if (ErrorFlag == 0) P89C51RX2XX_Verify(s);
}

void P89C51RX2XX_Erase(P89State& s) {
  if (!P89C51RX2XX_Start(s)) return;
  Mcs51SetAddress(s, 0);
  if (!P89VppOn(kVppPin)) return;
  P89Pattern(s, "LHHH");
  P89ErasePulse(kCmd51Wait1C, kEraseWaits);
  FlushCommands();
  PowerDown();
  if (P89C51RX2XX_EnterCodeRead(s, true)) Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck);
}

// Status, vector, clock and lock bytes; false on a weak supply.
bool P89C51RX2XX_ReadConfigCells(P89State& s, uint8_t (&cells)[4]) {
  if (!P89C51RX2XX_EnterMode(s)) return false;
  P89Pattern(s, "HHHH");
  SetPinHigh(Pin51::kProg);
  SetPinLow(kP89P27);
  SetPinLow(kP89P33);
  const uint32_t at[] = {kStatusAt, kVectorAt, kClockAt, kLockAt};
  P89C51RX2XX_ReadCells(s, at, cells);
  PowerDown();
  return true;
}

bool P89C51RX2XX_Locked(Mcs51State& s, uint8_t& lock) {
  uint8_t cells[4];
  if (!P89C51RX2XX_ReadConfigCells(static_cast<P89State&>(s), cells)) return false;
  lock = cells[3];
  return P89LockHides(lock);
}

void P89C51RX2XX_ReadConfig(P89State& s) {
  uint8_t cells[4];
  if (!P89C51RX2XX_ReadConfigCells(s, cells)) return;
  char text[64];
  std::snprintf(text, sizeof text, "Status=%02x,Vect=%02x,Config=%02x,Lock=%02x", cells[0], cells[1], cells[2],
                cells[3]);
  LogLine(text);
  s.arg[kP89OptionStatus] = cells[0];
  s.arg[kP89OptionVector] = cells[1];
}

// Status byte and boot vector after their own erase; read back. The clock bit
// is left to the lock, which programs it when its row is set.
void P89C51RX2XX_WriteConfig(P89State& s) {
  if (!P89C51RX2XX_Start(s)) return;
  SetPortMode(kPortModeDrive51);
  SetPinOption(Pin51::kXtal2, 1);
  if (!P89VppOn(kVppPin)) return;
  SetPinHigh(kP89P27);
  SetPinHigh(kP89P33);
  P89Pattern(s, "HLLH");
  P89ErasePulse(kCmd51Wait1C, kEraseWaits);
  P89Pattern(s, "LLHL");
  const uint8_t status = P89Option(s, kP89OptionStatus);
  const uint8_t vector = P89Option(s, kP89OptionVector);
  Mcs51SetAddress(s, kStatusAt);
  P89ProgramByte(kStrobe, status);
  Mcs51SetAddress(s, kVectorAt);
  P89ProgramByte(kStrobe, vector);
  FlushCommands();
  PowerDown();
  uint8_t cells[4];
  if (!P89C51RX2XX_ReadConfigCells(s, cells)) return;
  if (cells[0] != status || cells[1] != vector) FailWith(kP89ConfigNotTaken);
}

// Lock bits 1 to 3 and the clock bit as Options[0] bits 0 to 3 ask; read back.
void P89C51RX2XX_Lock(P89State& s) {
  uint8_t before[4];
  if (!P89C51RX2XX_ReadConfigCells(s, before) ||
      !P89LockCanStart(s, before[3], true, (before[2] & kClockProgrammed) == 0))
    return;
  if (!P89C51RX2XX_Start(s)) return;
  if (!P89VppOn(kVppPin)) return;
  SetPinHigh(kP89P27);
  SetPinHigh(kP89P33);
  P89Pattern(s, "LLHL");
  for (int k = 0; k < 3; ++k) {
    if (!P89Asks(s, k)) continue;
    Mcs51SetAddress(s, kLockBitAt[k]);
    P89ProgramByte(kStrobe, 0xFF);
  }
  if (P89Asks(s, kClockBit)) {
    Mcs51SetAddress(s, kClockAt);
    P89ProgramByte(kStrobe, 0xFF);
  }
  FlushCommands();
  PowerDown();
  uint8_t cells[4];
  if (!P89C51RX2XX_ReadConfigCells(s, cells)) return;
  const bool clockTook = !P89Asks(s, kClockBit) || (cells[2] & kClockProgrammed) == 0;
  if (!P89LocksTook(s, cells[3], 3) || !clockTook) FailWith(kP89ConfigNotTaken);
}

constexpr FamilyOp<P89State> kP89C51RX2XXOps[] = {
    {kOpErase, P89C51RX2XX_Erase},
    {kOpBlankCheck, P89C51RX2XX_BlankCheck},
    {kOpWrite, P89C51RX2XX_Write},
    {kOpVerify, P89C51RX2XX_Verify},
    {kOpWriteConfig, P89C51RX2XX_WriteConfig},
    {kOpProtect, P89C51RX2XX_Lock},
    {kOpRead, P89C51RX2XX_Read},
    {kOpReadId, P89C51RX2XX_ReadId},
    {kOpReadConfig, P89C51RX2XX_ReadConfig},
};
constexpr Family<P89State> kP89C51RX2XXFamily{
    .keys = kP89C51RX2XXKeys,
    .choose = P89C51RX2XX_Choose,
    .setUp = P89C51RX2XX_Init,
    .chip = P89Chip,
    .lists = {.fixedList = kP89C51RX2XXList, .configSets = kP89C51RX2XXGrid},
    .ops = kP89C51RX2XXOps,
};

}  // namespace

const FamilyFacts P89C51RX2XX_Facts{1, static_cast<int32_t>(kRowCount - 1), kP89C51RX2XXKeys};

int32_t P89C51RX2XX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P89C51RX2XX_State, kP89C51RX2XXFamily, op, buffer, arg, directives);
}
