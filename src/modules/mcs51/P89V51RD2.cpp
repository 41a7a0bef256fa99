// SST's two-block flash 8051s by the bank method (sst89.h), in the socket or on
// the 44-pin adapter: the signature read at every entry (a first byte other
// than 0xBF is a warning; before an erase, a write, a configuration write or a
// protect, another maker's chip is named and the operator asked), the 564RD's
// second block behind the block select at buffer 0x10000-0x11FFF, security
// bits SB1-SB3, and on the RC/RD parts SC0 and the clock bit written and read.
// The device-list key SST89E564 selects this module too.
#include <cstdio>
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/sst89.h"

namespace {

constexpr Sst89Row kP89V51RD2Rows[] = {
    MakeSst89Row("Exit", 0, 0),
    MakeSst89Row("1: SST89C54", 0x3FFF, 0xF000, false, false),
    MakeSst89Row("2: SST89C58", 0x7FFF, 0xF000, false, false),
    MakeSst89Row("3: SST89E554RC", 0x7FFF, 0xE000),
    MakeSst89Row("4: SST89E564RD", 0xFFFF, 0x8000),
    MakeSst89Row("5: SST89V554RC", 0x7FFF, 0xE000, true),
    MakeSst89Row("6: SST89V564RD", 0xFFFF, 0x8000, true),
};
constexpr size_t kRowCount = std::size(kP89V51RD2Rows);
Sst89Row P89V51RD2_Table[kRowCount];

constexpr int32_t kVccMv = 5000;
constexpr int32_t kVccMv3200 = 4200;
constexpr int32_t kModel3200 = 3200;
constexpr uint8_t kSstMaker = 0xBF;
constexpr uint32_t kScByte = 0x60;     // bit 3: SC0 programmed
constexpr uint32_t kClockByte = 0x61;  // bit 1: the clock bit programmed
constexpr int kSc0Bit = 3;
constexpr int kClockBit = 4;

// The erase cycle runs up to 150 ms from the pulse's end; power must stay on
// until it is over.
constexpr uint8_t kEraseInPulse[] = {kCmd51LongWait};
constexpr uint8_t kEraseAfter[] = {kCmd51LongWait, kCmd51LongWait, kCmd51LongWait, kCmd51LongWait,
                                   kCmd51LongWait, kCmd51LongWait, kCmd51LongWait, kCmd51LongWait,
                                   kCmd51LongWait, kCmd51LongWait, kCmd51LongWait, kCmd51LongWait,
                                   kCmd51LongWait, kCmd51LongWait, kCmd51LongWait, kCmd51LongWait};

constexpr Sst89ConfigBit kConfigBits[] = {
    {kSc0Bit, sst89_mode::kSelect, 0x5A00, kScByte, 0x08},
    {kClockBit, sst89_mode::kClock, 0x5500, kClockByte, 0x02},
};

constexpr const char* kNotSst = "Внимание! Ошибка ИМС!*提醒: 不能进入编程!";

constexpr DeviceKey kP89V51RD2Keys[] = {kMcs51GridKey, kSst89VccKey};

// Write is verified before the configuration and the security bits.
const char* const kP89V51RD2List[] = {"$Fonc:",    "21 Стир.",  "22 Пров.", "23 Зпс. ", "24 Сверка",
                                      "25 Зп.Кфг", "26 Защ.",   "$DisTool:", "30,31,",   "$end"};
// The C5x parts have no SC0 nor clock bit.
const char* const kP89V51RD2C5xList[] = {"$Fonc:",  "21 Стир.",  "22 Пров.",     "23 Зпс. ", "24 Сверка",
                                         "26 Защ.", "$DisTool:", "25,29,30,31,", "$end"};
const char* const kP89V51RD2Grid[] = {"0: (只有一种类型)",
                                      "n=SB1(加密位1),l=1,v=1,a=0,b=0",
                                      "n=SB2(加密位2),l=1,v=1,a=0,b=1",
                                      "n=SB3(加密位3),l=1,v=1,a=0,b=2",
                                      "n=SC0(复位地址),l=1,v=1,a=0,b=3,0=ISP,1=User Code",
                                      "n=Clock(时钟数),l=1,v=0,a=0,b=4,0=12 Clock,1=6 Clock",
                                      "$end"};

// Power-up and the signature read; a chip that does not answer SST's code is
// named in the log and the operation goes on.
bool P89V51RD2_PowerUp(Sst89State& s) {
  SetVccLevel(s.vccMv);
  LeavePinTestMode();
  ShowProgress(0);
  SetPortMode(kPortModeRead51);
  SetAllPins(0);
  SetPinOption(Pin51::P3(3), 1);
  SetPinHigh(Pin51::kPsen);
  SetClockPin(Pin51::kXtal1);
  SetPinLow(SocketVccPin);
  SetVccPin(SocketVccPin);
  SetPinLow(Pin51::kRst);
  Mcs51EaHigh();
  SetPinHigh(Pin51::kProg);
  SetPinHigh(Pin51::kRst);
  SetPinLow(Pin51::kPsen);
  FlushCommands();
  if (!Mcs51SupplyHolds()) return false;
  Sst89SignatureStep(s);
  if (LastReadId[0] != kSstMaker) LogLine(kNotSst);
  return true;
}

// The lines carry no identification, but SST's maker code is known: another
// maker's chip that answers is not changed unless the operator goes on. One
// that answers nothing is left to the step's own read-back.
bool P89V51RD2_MakerAccepted(Sst89State& s) {
  if (!P89V51RD2_PowerUp(s)) return false;
  PowerDown();
  if (LastReadId[0] == kSstMaker || !Mcs51MakerAnswered()) return true;
  constexpr uint8_t kSst[] = {kSstMaker};
  return WrongChipGoesOn(kSst, LastReadId, 1);
}

constexpr Sst89Way kP89V51RD2Way{
    .signatureAddress = 0,
    .banks = true,
    .writeGroup = 256,
    .readShown = Sst89Shown::kLow16,
    .blankShown = Sst89Shown::kLow16,
    .verifyShown = Sst89Shown::kLow16,
    .writeShown = Sst89Shown::kLow16,
    .enter = P89V51RD2_PowerUp,
};
Sst89State P89V51RD2_State{kP89V51RD2Way};

bool P89V51RD2_Choose(Sst89State& s) {
  if (!ChooseSst89Row(s, P89V51RD2_Table, kP89V51RD2Rows, RowRule{})) return false;
  return ChooseSst89Supply(s, Model() == kModel3200 ? kVccMv3200 : kVccMv) && ChooseMcs51Placement(s);
}

const char* const* P89V51RD2_PickList(const Sst89State& s) {
  return s.selected && s.chip != nullptr && !s.chip->configBits ? kP89V51RD2C5xList : kP89V51RD2List;
}

void P89V51RD2_Read(Sst89State& s) { Sst89Pass(s, Mcs51Pass::kRead); }
void P89V51RD2_BlankCheck(Sst89State& s) { Sst89Pass(s, Mcs51Pass::kBlankCheck); }
void P89V51RD2_Verify(Sst89State& s) { Sst89Pass(s, Mcs51Pass::kVerify); }
void P89V51RD2_Erase(Sst89State& s) {
  if (!P89V51RD2_MakerAccepted(s)) return;
  Sst89Erase(s, {.inPulse = kEraseInPulse, .after = kEraseAfter, .addressZero = true});
}
void P89V51RD2_Write(Sst89State& s) {
  if (P89V51RD2_MakerAccepted(s)) Sst89Write(s);
}
// A choice of no security bit is refused before the chip is asked anything.
void P89V51RD2_Lock(Sst89State& s) {
  constexpr int32_t kSecurityBits = 0x7;
  if ((s.arg[0] & kSecurityBits) != 0 && !P89V51RD2_MakerAccepted(s)) return;
  Sst89Protect(s, nullptr, 0);
}

// On the C5x parts these addresses would program the reserved bits instead.
void P89V51RD2_WriteConfig(Sst89State& s) {
  if (!s.chip->configBits) return FailNotSupported();
  if (!P89V51RD2_MakerAccepted(s)) return;
  Sst89WriteConfig(s, kConfigBits, std::size(kConfigBits));
}

void P89V51RD2_ReadConfig(Sst89State& s) {
  if (!s.chip->configBits) return FailNotSupported();
  if (!P89V51RD2_PowerUp(s)) return;
  const uint8_t sc = Sst89SignatureByte(s, kScByte);
  const uint8_t clock = Sst89SignatureByte(s, kClockByte);
  PowerDown();
  char text[32];
  std::snprintf(text, sizeof text, "0x60=%02x,0x61=%02x", sc, clock);
  LogLine(text);
  int32_t word = s.arg[0] & ~((1 << kSc0Bit) | (1 << kClockBit));
  if ((sc & 0x08) != 0) word |= 1 << kSc0Bit;
  if ((clock & 0x02) != 0) word |= 1 << kClockBit;
  s.arg[0] = word;
}

constexpr FamilyOp<Sst89State> kP89V51RD2Ops[] = {
    {kOpErase, P89V51RD2_Erase},   {kOpBlankCheck, P89V51RD2_BlankCheck}, {kOpWrite, P89V51RD2_Write},
    {kOpVerify, P89V51RD2_Verify}, {kOpWriteConfig, P89V51RD2_WriteConfig}, {kOpProtect, P89V51RD2_Lock},
    {kOpRead, P89V51RD2_Read},     {kOpReadId, Sst89ReadId},               {kOpReadConfig, P89V51RD2_ReadConfig},
};
constexpr Family<Sst89State> kP89V51RD2Family{
    .keys = kP89V51RD2Keys,
    .choose = P89V51RD2_Choose,
    .setUp = SetUpSst89,
    .chip = Sst89Chip,
    .lists = {.fixedList = kP89V51RD2List, .configSets = kP89V51RD2Grid},
    .pickList = P89V51RD2_PickList,
    .ops = kP89V51RD2Ops,
};

}  // namespace

const FamilyFacts P89V51RD2_Facts{1, static_cast<int32_t>(kRowCount - 1), kP89V51RD2Keys};

int32_t P89V51RD2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P89V51RD2_State, kP89V51RD2Family, op, buffer, arg, directives);
}
