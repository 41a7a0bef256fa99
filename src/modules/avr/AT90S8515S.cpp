// The 40-pin AT90S4414, AT90S8515, AT90S4434 and AT90S8535 in the socket by
// high-voltage parallel programming on the generic pin commands alone: every
// signal a named socket pin of the chip's row (modules/avr/
// avr_pin_parallel.h), the data byte on programmer port 0 (the chip's PB0 to
// PB7, socket pins 1 to 8). Port 0 as a bus of its own (port modes 0 and 1)
// and its capture (0x01) are the generic configuration's, loaded at selection:
// a programmer that takes no configuration has neither, and refuses the lines.
// Family key AT90S8515S.
#include <cstdio>

#include "catalogue/device_list.h"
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

namespace {

struct At8515sRow {
  char name[20];
  int vccPin;
  int gndPin;
  int vppPin;  // the chip's /RESET
  AvrPinSignals signals;
  uint32_t lastFlash;
  uint32_t lastEeprom;
  uint8_t fuseBits;  // the fuse bits the chip has: what a fuse write reads back
};

// Signals in the order /RESET, RDY/BSY, /OE, /WR, BS, XA0, XA1, XTAL1. The
// 4434/8535 take their supply on VCC (10) and their clock on XTAL1 (13), and
// have FSTRT (bit 0) beside SPIEN (bit 5).
constexpr At8515sRow kAt8515sRows[] = {
    {"Exit", 0, 0, 0, {}, 0, 0, 0},
    {"1: AT90S4414", 40, 20, 9, {9, 11, 12, 13, 14, 15, 16, 19}, 0xFFF, 0xFF, 0x20},
    {"2: AT90S8515", 40, 20, 9, {9, 11, 12, 13, 14, 15, 16, 19}, 0x1FFF, 0x1FF, 0x20},
    {"3: AT90S4434", 10, 11, 9, {9, 15, 16, 17, 18, 19, 20, 13}, 0xFFF, 0xFF, 0x21},
    {"4: AT90S8535", 10, 11, 9, {9, 15, 16, 17, 18, 19, 20, 13}, 0x1FFF, 0x1FF, 0x21},
};
constexpr size_t kAt8515sRowCount = sizeof kAt8515sRows / sizeof kAt8515sRows[0];
At8515sRow AT90S8515S_Table[kAt8515sRowCount];

constexpr char kConfiguration[] = "vtm2003.bit";
constexpr int32_t kVccMv = 5500;
constexpr int32_t kVppMv = 12000;
constexpr uint8_t kBeforeVpp = 0x19;
constexpr uint8_t kAfterVpp = 0x1C;
constexpr uint32_t kBlankBlock = 64;
constexpr uint32_t kVerifyBlock = 32;
constexpr int32_t kSignatureBytes = 3;
constexpr uint8_t kFuseByte = 0x00;
constexpr int32_t kConfigWord = 0;
constexpr int32_t kLockItemWord = 128;
constexpr int kProtectionBox = 1;
constexpr int32_t kProtectionItems = 4;

struct At8515sState : FrameState {
  const At8515sRow* row = nullptr;
  AvrPinBus bus;
  AvrPinImage image;
};
At8515sState AT90S8515S_State;

constexpr DeviceKey kAt8515sKeys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},  // the one grid set
};

const char* const kAt8515sList[] = {"$Fonc:",     "21 Стир.",  "22 Пров.",          "23 Зпс. ",     "24 Сверка",
                                    "32 ЗпДанн",  "25 Зп.Фуз", "26 Защита  ",       "$DisTool:",    "30,",
                                    "$Radio1:00,Защита", "Чтен.+запись", "Запись", "Н/исп", "Незащ.",
                                    "$end"};

const char* const kAt8515sSets[] = {"0: (只有一种类型)", "$end"};

// --- Selection ---------------------------------------------------------------

bool AT90S8515S_Choose(At8515sState& s) {
  const At8515sRow* row = SelectRow<At8515sRow, kAt8515sRowCount>(s, AT90S8515S_Table, kAt8515sRows);
  if (row == nullptr) return false;
  s.row = row;
  s.bus = {row->signals, AvrPinData::kPort0, false};
  s.image = {nullptr, row->lastFlash + 1, row->lastEeprom + 1};
  s.pins = ChipPins{SocketPins(1, 40), row->gndPin, row->vccPin};
  return true;
}

void Levels(const At8515sRow& row) {
  SetGndPin(row.gndPin);
  SetVccLevel(kVccMv);
  SetVppLevel(kVppMv);
}

void AT90S8515S_Init(At8515sState& s) {
  LoadFpgaBitstream(kConfiguration);
  Levels(*s.row);
}

// No ground pin and no contact mask: the shell runs no contact check.
ChipDescription AT90S8515S_Chip(const At8515sState& s) {
  ChipDescription d;
  d.lastCodeAddress = static_cast<int32_t>(s.row->lastFlash);
  d.dataStart = static_cast<int32_t>(s.image.flashSize);
  d.dataSize = static_cast<int32_t>(s.image.eepromSize);
  return d;
}

// --- Programming mode --------------------------------------------------------

const AvrPinImage& Image(At8515sState& s) {
  s.image.buffer = s.buffer;
  return s.image;
}

void Enter(const At8515sState& s) {
  const AvrPinSignals& p = s.bus.pins;
  Levels(*s.row);
  AvrPinDirection(s.bus, false);
  SetVccPin(s.row->vccPin);
  AvrPinIdleLevels(s.bus);
  AvrPinSet(p.reset, false);
  AvrPinSet(p.bs, false);
  PutCmd1(kBeforeVpp);
  SetVppPin(s.row->vppPin);
  AvrPinSet(p.reset, true);
  PutCmd1(kAfterVpp);
  FlushCommands();
}

bool EnterChecked(At8515sState& s) {
  Enter(s);
  return AvrPinPowerGood();
}

// For a step that programs: the chip must be the device line's.
bool EnterLineChip(At8515sState& s) {
  return EnterChecked(s) &&
         AvrSignatureAccepted([&](uint8_t* id) { AvrPinReadSignature(s.bus, id); }, [&] { return EnterChecked(s); });
}

// For a pass over flash or EEPROM: the lock must not hide them.
bool EnterReadable(At8515sState& s) { return EnterChecked(s) && AvrPinReadable(s.bus); }

void End() {
  ShowProgress(-1);
  PowerDown();
}

// The fuse and lock byte in the mode entered; the protection item it shows
// goes back into the option box.
uint8_t ReadFuseLock(At8515sState& s) {
  const uint8_t byte = AvrPinReadFuseLock(s.bus);
  s.arg[kLockItemWord] = AvrPinLockItem(byte);
  return byte;
}

// --- Operations --------------------------------------------------------------

void AT90S8515S_Read(At8515sState& s) {
  if (!EnterReadable(s) || !AvrPinFlashPass(s.bus, Image(s), kBlankBlock, AvrPinPass::kRead)) return;
  ShowProgress(-1);
  ReadFuseLock(s);
  PowerDown();
}

void AT90S8515S_BlankCheck(At8515sState& s) {
  if (EnterReadable(s) && AvrPinFlashPass(s.bus, Image(s), kBlankBlock, AvrPinPass::kBlankCheck)) End();
}

void AT90S8515S_Verify(At8515sState& s) {
  if (EnterReadable(s) && AvrPinFlashPass(s.bus, Image(s), kVerifyBlock, AvrPinPass::kVerify)) End();
}

void AT90S8515S_Write(At8515sState& s) {
  if (EnterLineChip(s) && AvrPinProgramFlash(s.bus, Image(s))) End();
}

void AT90S8515S_Erase(At8515sState& s) {
  if (EnterLineChip(s) && AvrPinEraseChecked(s.bus, Image(s))) PowerDown();
}

void AT90S8515S_WriteFuses(At8515sState& s) {
  if (EnterLineChip(s) && AvrPinProgramFuse(s.bus, kFuseByte, s.row->fuseBits)) PowerDown();
}

void AT90S8515S_Lock(At8515sState& s) {
  int32_t item = 0;
  if (!ItemChosen(s, kProtectionBox, kProtectionItems, item) || !EnterLineChip(s)) return;
  if (AvrPinProgramLock(s.bus, item)) PowerDown();
}

void AT90S8515S_ReadId(At8515sState& s) {
  if (!EnterChecked(s)) return;
  for (int32_t n = 0; n < kSignatureBytes; ++n) AvrPinQueueSignatureRead(s.bus, static_cast<uint8_t>(n));
  ReadReply64(ReplyBuffer);
  PowerDown();
  for (int32_t n = 0; n < kSignatureBytes; ++n) LastReadId[n] = ReplyBuffer[n];
  char line[40];
  std::snprintf(line, sizeof line, "ID: %02x,%02x,%02x", LastReadId[0], LastReadId[1], LastReadId[2]);
  LogLine(line);
}

void AT90S8515S_ReadConfig(At8515sState& s) {
  if (!EnterChecked(s)) return;
  const uint8_t byte = ReadFuseLock(s);
  PowerDown();
  char line[24];
  std::snprintf(line, sizeof line, "Config=%02x", byte);
  LogLine(line);
  s.arg[kConfigWord] = byte;
}

void AT90S8515S_ReadData(At8515sState& s) {
  if (!EnterReadable(s) || !AvrPinEepromPass(s.bus, Image(s), AvrPinPass::kRead)) return;
  ShowProgress(static_cast<int32_t>(s.row->lastEeprom));
  PowerDown();
}

void AT90S8515S_WriteData(At8515sState& s) {
  if (!EnterLineChip(s) || !AvrPinProgramEeprom(s.bus, Image(s))) return;
  ShowProgress(static_cast<int32_t>(s.row->lastEeprom));
  PowerDown();
}

constexpr FamilyOp<At8515sState> kAt8515sOps[] = {
    {kOpErase, AT90S8515S_Erase},          {kOpBlankCheck, AT90S8515S_BlankCheck},
    {kOpWrite, AT90S8515S_Write},          {kOpVerify, AT90S8515S_Verify},
    {kOpWriteConfig, AT90S8515S_WriteFuses}, {kOpProtect, AT90S8515S_Lock},
    {kOpRead, AT90S8515S_Read},            {kOpReadId, AT90S8515S_ReadId},
    {kOpReadConfig, AT90S8515S_ReadConfig}, {kOpReadData, AT90S8515S_ReadData},
    {kOpWriteData, AT90S8515S_WriteData},
};

constexpr Family<At8515sState> kAt8515sFamily{
    .keys = kAt8515sKeys,
    .choose = AT90S8515S_Choose,
    .setUp = AT90S8515S_Init,
    .chip = AT90S8515S_Chip,
    .lists = {.fixedList = kAt8515sList, .addressRange = false, .configSets = kAt8515sSets},
    .pickList = nullptr,
    .ops = kAt8515sOps,
};

}  // namespace

const FamilyFacts AT90S8515S_Facts{1, static_cast<int32_t>(kAt8515sRowCount) - 1, kAt8515sKeys};

int32_t AT90S8515S_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT90S8515S_State, kAt8515sFamily, op, buffer, arg, directives);
}
