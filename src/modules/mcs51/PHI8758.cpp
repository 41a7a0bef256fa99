// The EPROM and one-time 8051s 8751, 87C51 to 87C58, 87C51FA to FC, 87C51RA+
// to RD+ and 97C51 to 97C58 in parallel mode, in the socket or on the 44-pin
// adapter (mcs51_eprom.h): 12.5 V on EA/VPP, five or twenty-five 100 us PROG
// pulses per byte by row, no erase, lock bits 1 to 3 one by one, and on the
// parts with it (clk=6) the 6-clock bit. The signature decides blank check and
// write.
//
// Patterns (P2.6, P2.7, P3.6, P3.7) with P3.1 / P3.3:
//   read, verify LLHH H/L; write LHHH H/H; signature LLLL; configuration read
//   LLHL -/H; clock bit LLLH H/L; lock bit 1 HHHH, 2 HHLL, 3 HLHL, H/H.
#include <cstdio>
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_eprom.h"
#include "shell/pictures.h"

namespace {

struct EpromRow {
  char name[16];
  uint8_t codes[4];      // 13, 19, 0, 1; read by no operation
  uint8_t signature[3];  // the row's chip; the check compares ExpectedId
  int32_t lastAddress;   // inclusive
  uint8_t quickPulse;    // 1: five pulses per byte; 0: twenty-five
};

constexpr EpromRow Row(const char* name, uint8_t s1, uint8_t s2, int32_t last, uint8_t quick) {
  EpromRow row{};
  CopyName(row.name, name);
  row.codes[0] = 13;
  row.codes[1] = 19;
  row.codes[3] = 1;
  row.signature[0] = 0x15;
  row.signature[1] = s1;
  row.signature[2] = s2;
  row.lastAddress = last;
  row.quickPulse = quick;
  return row;
}

// The 87C51RD+ holds 64 KB on the maker's sheet.
constexpr EpromRow kPHI8758Rows[] = {
    EpromRow{"Exit", {}, {}, 0, 0},
    Row("1: 8751", 0x92, 0x92, 0x0FFF, 1),
    Row("2: 87C51", 0x92, 0x92, 0x0FFF, 1),
    Row("3: 8752", 0x97, 0xC0, 0x1FFF, 1),
    Row("4: 87C52", 0x97, 0xC0, 0x1FFF, 1),
    Row("5: 87C54", 0xBB, 0xC1, 0x3FFF, 1),
    Row("6: 87C58", 0xBD, 0xC2, 0x7FFF, 1),
    Row("7: 87C51FA", 0xB1, 0xC0, 0x1FFF, 1),
    Row("8: 87C51FB", 0xB2, 0xC1, 0x3FFF, 1),
    Row("9: 87C51FC", 0xB3, 0xC2, 0x7FFF, 1),
    Row("10: 87C51RA+", 0xCA, 0xC0, 0x1FFF, 1),
    Row("11: 87C51RB+", 0xCB, 0xC1, 0x3FFF, 1),
    Row("12: 87C51RC+", 0xCC, 0xC2, 0x7FFF, 1),
    Row("13: 87C51RD+", 0xCD, 0xC3, 0xFFFF, 1),
    Row("14: 97C51", 0x92, 0x92, 0x0FFF, 0),
    Row("15: 97C52", 0x97, 0xC0, 0x1FFF, 0),
    Row("16: 97C54", 0xBB, 0xC1, 0x3FFF, 0),
    Row("17: 97C58", 0xBD, 0xC2, 0x7FFF, 0),
};
constexpr size_t kRowCount = std::size(kPHI8758Rows);
EpromRow PHI8758_Table[kRowCount];

struct Phi8758State : Mcs51State {
  Phi8758State() : Mcs51State(kEpromBus) {}
  const EpromRow* chip = nullptr;
  bool clockMode = false;  // clk=6: the part has the 6-clock bit
};
Phi8758State PHI8758_State;

constexpr int32_t kClockSix = 6;
constexpr DeviceKey kPHI8758Keys[] = {
    {"clk=", KeyKind::kVariant, 0, 0, 12, false},
    {"vcc=", KeyKind::kVoltage, 5000, 2700, 5500, false},
};

constexpr int32_t kVppMv = 12500;
constexpr uint32_t kSignatureAt[] = {0x30, 0x31, 0x60};
constexpr int kLockBits = 3;
constexpr int kClockBit = 3;  // Options[0] bit 3: 1 leaves the part at 12 clocks
constexpr uint8_t kClockProgrammed = 0x80;  // bit 7 of the configuration read: 0 once the bit is programmed

constexpr const char* kWrongModel = "Ошибка модели!*错误的型号!";

// The grid group is the clock mode: without the bit op 25 has nothing to write.
const char* const kListTwelve[] = {"$Fonc:",
                                   "22 Пров.",
                                   "23 Зпс. ",
                                   "24 Сверка",
                                   "26 Защита  ",
                                   "$DisTool:",
                                   "21,25,30,31,",
                                   "$Grid1:",
                                   "n=Lock(加锁),v=1,l=1,b=0",
                                   "n=SB(读加密),v=1,l=1,b=1",
                                   "n=MOVCL(禁止MOVC),v=1,l=1,b=2",
                                   "$end"};
const char* const kListSix[] = {"$Fonc:",
                                "22 Пров.",
                                "23 Зпс. ",
                                "24 Сверка",
                                "25 Зп.Кфг",
                                "26 Защита  ",
                                "$DisTool:",
                                "21,30,31,",
                                "$Grid1:",
                                "n=Lock(加锁),v=1,l=1,b=0",
                                "n=SB(读加密),v=1,l=1,b=1",
                                "n=MOVCL(禁止MOVC),v=1,l=1,b=2",
                                "n=6/12 Clock,v=1,l=1,b=3",
                                "$end"};

bool PHI8758_Choose(Phi8758State& s) {
  const EpromRow* row = SelectRow(s, PHI8758_Table, kPHI8758Rows);
  if (row == nullptr) return false;
  if (row->lastAddress <= 0 || !Mcs51FitsBuffer(static_cast<uint32_t>(row->lastAddress)))
    return Refuse(s, VariantRefusal(ChipIndex));
  if (!ChooseMcs51Placement(s)) return false;
  s.chip = row;
  s.lastAddress = static_cast<uint32_t>(row->lastAddress);
  s.clockMode = s.Key("clk=") == kClockSix;
  return true;
}

void PHI8758_Init(Phi8758State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVppLevel(kVppMv);
  SetVccLevel(s.Key("vcc="));
}

ChipDescription PHI8758_Chip(const Phi8758State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

const char* const* PHI8758_List(const Phi8758State& s) {
  return s.selected && s.clockMode ? kListSix : kListTwelve;
}

uint8_t Option0(const Phi8758State& s) { return static_cast<uint8_t>(s.arg[0]); }

// Ground, VCC and a reset pulse.
void PHI8758_PowerUp() {
  SetGndPin(GndPin);
  SetVccPin(SocketVccPin);
  SetPinHigh(Pin51::kRst);
  SetPinLow(Pin51::kRst);
}

void PHI8758_EnterMode(Phi8758State& s) {
  LeavePinTestMode();
  SetPinOption(Pin51::kXtal2, 1);
  SetPinOption(Pin51::kXtal1, 1);
  SetVccPin(0);
  SetVccPin(SocketVccPin);
  SetClockPin(Pin51::kXtal1);
  SetPinHigh(Pin51::kRst);
  SetPinLow(Pin51::kPsen);
  SetPinHigh(Pin51::kProg);
  SetPinHigh(Pin51::kEa);
  EpromPattern(s, "LLHH");
  FlushCommands();
}

// RST high, PSEN low, ALE/PROG high, EA high: every phase holds them.
void HoldControls() {
  SetPinHigh(Pin51::kRst);
  SetPinLow(Pin51::kPsen);
  SetPinHigh(Pin51::kProg);
  SetPinHigh(Pin51::kEa);
}

// Power-up, entry and the code read pattern; false (everything off) on a weak
// supply. The blank check reads with VPP on EA.
bool PHI8758_EnterRead(Phi8758State& s, bool withVpp = false) {
  PHI8758_PowerUp();
  PHI8758_EnterMode(s);
  SetPortMode(kPortModeRead51);
  HoldControls();
  EpromPattern(s, "LLHH");
  SetPinHigh(kEpromP31);
  SetPinLow(kEpromP33);
  SetPortMode(kPortModeRead51);
  Mcs51SetAddress(s, 0);
  if (withVpp) return EpromVppOn();
  FlushCommands();
  return Mcs51SupplyHolds();
}

// The signature at 30H, 31H and 60H into LastReadId; false on a weak supply.
bool PHI8758_ReadSignature(Mcs51State& m) {
  auto& s = static_cast<Phi8758State&>(m);
  PHI8758_EnterMode(s);
  SetPortMode(kPortModeRead51);
  HoldControls();
  EpromPattern(s, "LLLL");
  Mcs51SetAddress(s, 0);
  FlushCommands();
  if (!Mcs51SupplyHolds()) return false;
  ReadReply256(ReplyBuffer);
  PowerDown();
  KeepMcs51Id(ReplyBuffer, kSignatureAt);
  LogEpromId(3);
  return true;
}

bool PHI8758_CheckId(Phi8758State& s) {
  PHI8758_PowerUp();
  return CheckEpromId(s, PHI8758_ReadSignature, 2, kWrongModel);
}

void PHI8758_ReadId(Phi8758State& s) { PHI8758_ReadSignature(s); }

// Lock bits 2 and 3 make the code read 0xFF and cannot be read themselves: a
// pass that shows only that says the chip may be protected.
void PHI8758_Pass(Phi8758State& s, Mcs51Pass pass, bool withVpp = false) {
  if (PHI8758_EnterRead(s, withVpp)) Mcs51SayIfLockMayHide(s, pass, Mcs51ReadBlocks(s, pass));
}

void PHI8758_Read(Phi8758State& s) { PHI8758_Pass(s, Mcs51Pass::kRead); }
void PHI8758_Verify(Phi8758State& s) { PHI8758_Pass(s, Mcs51Pass::kVerify); }

void PHI8758_BlankCheck(Phi8758State& s) {
  if (PHI8758_CheckId(s)) PHI8758_Pass(s, Mcs51Pass::kBlankCheck, true);
}

void PHI8758_ProgramByte(Mcs51State& m, uint8_t b) {
  const auto& s = static_cast<const Phi8758State&>(m);
  EpromProgramByte(b, s.chip->quickPulse != 0 ? kQuickPulses : kClassicPulses);
}

// Every byte gets its pulses, 0xFF included; the part gives no status, so the
// code is read back.
void PHI8758_Write(Phi8758State& s) {
  if (!PHI8758_CheckId(s)) return;
  SetPortMode(kPortModeDrive51);
  PHI8758_EnterMode(s);
  HoldControls();
  EpromPattern(s, "LHHH");
  SetPinHigh(kEpromP31);
  SetPinHigh(kEpromP33);
  Mcs51SetAddress(s, 0);
  if (!EpromVppOn()) return;
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = PHI8758_ProgramByte});
  if (ErrorFlag == 0) PHI8758_Verify(s);
}

// The entry of a lock or clock cycle: the pattern with the data port at 0xFF,
// then VPP on a checked supply.
bool PHI8758_EnterCycle(Phi8758State& s, const char* pattern, bool p33High) {
  PHI8758_EnterMode(s);
  SetVccPin(SocketVccPin);
  HoldControls();
  PutCmd2(kCmd51DataPort, 0xFF);
  FlushCommands();
  EpromPattern(s, pattern);
  SetPinHigh(kEpromP31);
  SetPin(p33High ? 1 : 0, kEpromP33);
  Mcs51SetAddress(s, 0);
  return EpromVppOn();
}

// Before a lock or clock cycle: the part gives no status and the clock byte
// of a bus no chip drives reads unprogrammed, so the chip answers its
// signature first (no lock bit hides it).
bool PHI8758_IsTheLines(Phi8758State& s) {
  PHI8758_PowerUp();
  return Mcs51ChipIsTheLines(s, PHI8758_ReadSignature, 2, false);
}

// Lock bits 3, 2, 1 as Options[0] bits 2, 1, 0 ask, each in a cycle of its
// own; a weak supply stops the lock there. The part has no lock read.
void PHI8758_Lock(Phi8758State& s) {
  const uint8_t asked = Option0(s);
  if ((asked & ((1u << kLockBits) - 1)) == 0) return FailWith(kMcs51NoLockChosen);
  if (!PHI8758_IsTheLines(s)) return;
  for (int bit = kLockBits - 1; bit >= 0; --bit) {
    if (((asked >> bit) & 1) == 0) continue;
    if (!PHI8758_EnterCycle(s, kEpromLockBit[bit], true)) return;
    PutCmd1(kCmd51LongWait);
    EpromPulses(kClassicPulses);
    FlushCommands();
    PowerDown();
  }
  NoteResult(kLockNotChecked);
}

// The configuration byte into ReplyBuffer; false on a weak supply.
bool PHI8758_ReadConfigByte(Phi8758State& s) {
  PHI8758_EnterMode(s);
  SetPortMode(kPortModeRead51);
  HoldControls();
  EpromPattern(s, "LLHL");
  SetPinHigh(kEpromP33);
  Mcs51SetAddress(s, 0);
  FlushCommands();
  if (!Mcs51SupplyHolds()) return false;
  ReadReply256(ReplyBuffer);
  PowerDown();
  return true;
}

void PHI8758_ReadConfig(Phi8758State& s) {
  if (!PHI8758_ReadConfigByte(s)) return;
  char text[16];
  std::snprintf(text, sizeof text, "config=%02x", ReplyBuffer[0]);
  LogLine(text);
}

// The 6-clock bit, when the part has it and the grid row is cleared; read
// back: a part left at the other clock than asked fails.
void PHI8758_WriteConfig(Phi8758State& s) {
  if (!s.clockMode) return FailNotSupported();
  if (!PHI8758_IsTheLines(s)) return;
  const bool six = ((Option0(s) >> kClockBit) & 1) == 0;
  if (six) {
    if (!PHI8758_EnterCycle(s, "LLLH", false)) return;
    PutCmd1(kCmd51LongWait);
    EpromPulses(kQuickPulses);
    FlushCommands();
    PowerDown();
  }
  if (!PHI8758_ReadConfigByte(s)) return;
  const bool programmed = (ReplyBuffer[0] & kClockProgrammed) == 0;
  if (programmed != six) FailWith(kEpromConfigNotTaken);
}

constexpr FamilyOp<Phi8758State> kPHI8758Ops[] = {
    {kOpBlankCheck, PHI8758_BlankCheck}, {kOpWrite, PHI8758_Write}, {kOpVerify, PHI8758_Verify},
    {kOpWriteConfig, PHI8758_WriteConfig}, {kOpProtect, PHI8758_Lock}, {kOpRead, PHI8758_Read},
    {kOpReadId, PHI8758_ReadId},         {kOpReadConfig, PHI8758_ReadConfig},
};
constexpr Family<Phi8758State> kPHI8758Family{
    .keys = kPHI8758Keys,
    .choose = PHI8758_Choose,
    .setUp = PHI8758_Init,
    .chip = PHI8758_Chip,
    .lists = {.fixedList = kListTwelve},
    .pickList = PHI8758_List,
    .ops = kPHI8758Ops,
};

}  // namespace

const FamilyFacts PHI8758_Facts{1, static_cast<int32_t>(kRowCount - 1), kPHI8758Keys};

int32_t PHI8758_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PHI8758_State, kPHI8758Family, op, buffer, arg, directives);
}
