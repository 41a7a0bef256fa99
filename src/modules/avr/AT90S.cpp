// The classic AT90S chips in the socket by high-voltage parallel programming,
// every signal a named socket pin of the chip's row (modules/avr/
// avr_pin_parallel.h), the data byte through the generic configuration's data
// port. The 20-pin chips sit with pin 1 in socket pin 11, the 40-pin chips
// fill the socket; ground is socket pin 20 for both. No signature read.
// Family key AT90S.
#include <cstdio>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/avr/avr_kit.h"
#include "modules/avr/avr_pin_parallel.h"
#include "modules/avr/avr_texts.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

struct At90sRow {
  char name[20];
  int vppPin;  // the chip's /RESET
  int vccPin;  // also the picture's placement code
  uint32_t lastCode;
  uint32_t lastEeprom;
  AvrPinSignals signals;
  uint8_t fuseBits;  // the fuse bits the chip has: what a fuse write reads back
};

// Signals in the order /RESET, RDY/BSY, /OE, /WR, BS, XA0, XA1, XTAL1. Fuse
// bits: SPIEN (bit 5) on all, RCEN or FSTRT (bit 0) on the 20-pin chips.
constexpr At90sRow kAt90sRows[] = {
    {"Exit", 0, 0, 0, 0, {}, 0},
    {"1: AT90S1200", 11, 30, 0x03FF, 0x3F, {11, 13, 16, 17, 18, 19, 21, 15}, 0x21},
    {"2: AT90S2312", 11, 30, 0x07FF, 0x7F, {11, 13, 16, 17, 18, 19, 21, 15}, 0x21},
    {"2: AT90S4414", 9, 40, 0x0FFF, 0xFF, {9, 11, 12, 13, 14, 15, 16, 19}, 0x20},
    {"2: AT90S8515", 9, 40, 0x1FFF, 0x1FF, {9, 11, 12, 13, 14, 15, 16, 19}, 0x20},
};
constexpr size_t kAt90sRowCount = sizeof kAt90sRows / sizeof kAt90sRows[0];
At90sRow AT90S_Table[kAt90sRowCount];

constexpr char kConfiguration[] = "vtm2003.bit";
constexpr int kGndPin = 20;
constexpr int kDip20Vcc = 30;
constexpr uint64_t kContacts = SocketPins(11, 30);
constexpr int32_t kVccMv = 5000;
constexpr int32_t kVppMv = 12000;
constexpr uint32_t kBlankBlock = 64;
constexpr uint32_t kVerifyBlock = 32;
constexpr int32_t kFuseWord = 0;
constexpr int32_t kLockItemWord = 128;
constexpr int kProtectionBox = 1;
constexpr int32_t kProtectionItems = 4;

struct At90sState : FrameState {
  const At90sRow* row = nullptr;
  AvrPinBus bus;
  AvrPinImage image;
};
At90sState AT90S_State;

constexpr DeviceKey kAt90sKeys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},  // the one grid set
};

const char* const kAt90sList[] = {"$Fonc:",     "21 Стир.",  "22 Пров.",          "23 Зпс. ",  "24 Сверка",
                                  "32 ЗпДанн",  "25 Зп.Фуз", "26 Защита  ",       "$DisTool:", "28,30,",
                                  "$Radio1:00,Защита", "От чтения", "От записи", "Не исп.",   "Без защиты",
                                  "$end"};

// Word 0 is the fuse byte. SPIEN starts programmed, as shipped: written
// unprogrammed it would shut the chip out of serial programming.
const char* const kAt90sSets[] = {"0: (只有一种类型)", "n=RCEN(内部震荡),v=1,a=0,b=0", "n=ISP(在线装载),v=0,a=0,b=5",
                                  "$end"};

// --- Selection ---------------------------------------------------------------

bool AT90S_Choose(At90sState& s) {
  const At90sRow* row = SelectRow<At90sRow, kAt90sRowCount>(s, AT90S_Table, kAt90sRows);
  if (row == nullptr) return false;
  s.row = row;
  s.bus = {row->signals, AvrPinData::kConfigurationPort, true};
  s.image = {nullptr, row->lastCode + 1, row->lastEeprom + 1};
  const uint64_t occupied = row->vccPin == kDip20Vcc ? kContacts : SocketPins(1, 40);
  s.pins = ChipPins{occupied, kGndPin, row->vccPin};
  return true;
}

// Ground is routed by every mode entry, not here.
void AT90S_Init(At90sState& s) {
  LoadFpgaBitstream(kConfiguration);
  SetVccLevel(kVccMv);
  SetVppLevel(kVppMv);
  ShowChipByCode(s.row->vccPin);
}

// The contact check covers socket pins 11 to 30 for every row.
ChipDescription AT90S_Chip(const At90sState& s) {
  ChipDescription d;
  d.lastCodeAddress = static_cast<int32_t>(s.image.flashSize - 1);
  d.dataStart = static_cast<int32_t>(s.image.flashSize);
  d.dataSize = static_cast<int32_t>(s.image.eepromSize);
  d.gndPin = kGndPin;
  d.contactMask = kContacts;
  return d;
}

// --- Programming mode --------------------------------------------------------

const AvrPinImage& Image(At90sState& s) {
  s.image.buffer = s.buffer;
  return s.image;
}

// VCC goes to the row's own supply pin only: the 40-pin chips have an output
// at socket pin 30.
void Enter(const At90sState& s) {
  const AvrPinSignals& p = s.bus.pins;
  SetAllPins(0xFF);
  AvrPinDirection(s.bus, false);
  SetGndPin(kGndPin);
  AvrPinIdleLevels(s.bus);
  SetVccPin(s.row->vccPin);
  AvrPinSet(p.reset, false);
  AvrPinSet(p.bs, false);
  SetVppPin(s.row->vppPin);
  AvrPinSet(p.reset, true);
}

bool EnterChecked(At90sState& s) {
  Enter(s);
  return AvrPinPowerGood();
}

// For a step that programs: the chip must be the device line's.
bool EnterLineChip(At90sState& s) {
  return EnterChecked(s) &&
         AvrSignatureAccepted([&](uint8_t* id) { AvrPinReadSignature(s.bus, id); }, [&] { return EnterChecked(s); });
}

// For a pass over flash or EEPROM: the lock must not hide them.
bool EnterReadable(At90sState& s) { return EnterChecked(s) && AvrPinReadable(s.bus); }

void End() {
  ShowProgress(-1);
  PowerDown();
}

// --- Operations --------------------------------------------------------------

void AT90S_Read(At90sState& s) {
  if (EnterReadable(s) && AvrPinFlashPass(s.bus, Image(s), kBlankBlock, AvrPinPass::kRead)) End();
}

void AT90S_BlankCheck(At90sState& s) {
  if (EnterReadable(s) && AvrPinFlashPass(s.bus, Image(s), kBlankBlock, AvrPinPass::kBlankCheck)) End();
}

void AT90S_Verify(At90sState& s) {
  if (EnterReadable(s) && AvrPinFlashPass(s.bus, Image(s), kVerifyBlock, AvrPinPass::kVerify)) End();
}

void AT90S_Write(At90sState& s) {
  if (EnterLineChip(s) && AvrPinProgramFlash(s.bus, Image(s))) End();
}

void AT90S_Erase(At90sState& s) {
  if (EnterLineChip(s) && AvrPinEraseChecked(s.bus, Image(s))) PowerDown();
}

void AT90S_Lock(At90sState& s) {
  int32_t item = 0;
  if (!ItemChosen(s, kProtectionBox, kProtectionItems, item) || !EnterLineChip(s)) return;
  if (AvrPinProgramLock(s.bus, item)) PowerDown();
}

void AT90S_WriteFuses(At90sState& s) {
  const auto fuse = static_cast<uint8_t>(s.arg[kFuseWord]);
  if (EnterLineChip(s) && AvrPinProgramFuse(s.bus, fuse, s.row->fuseBits)) PowerDown();
}

void AT90S_ReadFuses(At90sState& s) {
  if (!EnterChecked(s)) return;
  const uint8_t byte = AvrPinReadFuseLock(s.bus);
  PowerDown();
  s.arg[kLockItemWord] = AvrPinLockItem(byte);
  char line[24];
  std::snprintf(line, sizeof line, "Config=%02x", byte);
  LogLine(line);
  s.arg[kFuseWord] = byte;
}

void AT90S_ReadData(At90sState& s) {
  if (EnterReadable(s) && AvrPinEepromPass(s.bus, Image(s), AvrPinPass::kRead)) End();
}

void AT90S_WriteData(At90sState& s) {
  if (!EnterLineChip(s) || !AvrPinProgramEeprom(s.bus, Image(s))) return;
  ShowProgress(static_cast<int32_t>(s.row->lastEeprom));
  PowerDown();
}

constexpr FamilyOp<At90sState> kAt90sOps[] = {
    {kOpErase, AT90S_Erase},         {kOpBlankCheck, AT90S_BlankCheck}, {kOpWrite, AT90S_Write},
    {kOpVerify, AT90S_Verify},       {kOpWriteConfig, AT90S_WriteFuses}, {kOpProtect, AT90S_Lock},
    {kOpRead, AT90S_Read},           {kOpReadConfig, AT90S_ReadFuses},  {kOpReadData, AT90S_ReadData},
    {kOpWriteData, AT90S_WriteData},
};

constexpr Family<At90sState> kAt90sFamily{
    .keys = kAt90sKeys,
    .choose = AT90S_Choose,
    .setUp = AT90S_Init,
    .chip = AT90S_Chip,
    .lists = {.fixedList = kAt90sList, .addressRange = false, .configSets = kAt90sSets},
    .pickList = nullptr,
    .ops = kAt90sOps,
};

}  // namespace

const FamilyFacts AT90S_Facts{1, static_cast<int32_t>(kAt90sRowCount) - 1, kAt90sKeys};

int32_t AT90S_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT90S_State, kAt90sFamily, op, buffer, arg, directives);
}
