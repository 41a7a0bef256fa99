// The ATtiny26 in the socket by high-voltage parallel programming (12 V on
// /RESET, the bus of modules/avr/avr_hv.h). Its 20 pins share signals (XA1 is
// also BS2, BS1 also PAGEL), so its configurations number the lines their own
// way. Needs firmware 6; model 3100 and up take the chip in the socket's own
// position, the older models turned round. The identification bytes of the
// device line are compared before the chip is read or programmed; the read
// brings the EEPROM along with the flash, and operation 31 reads it alone (the
// shell's Read runs it after 27, the data write's read-back for the operator).
// Family key ATTINY26HI.
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/avr/avr_hv.h"
#include "modules/avr/avr_hv_passes.h"
#include "modules/avr/avr_kit.h"
#include "modules/avr/avr_texts.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

struct Tiny26Row {
  char name[20];
  uint32_t lastCode;
  uint32_t lastEeprom;
  uint32_t flashPage;  // bytes: 16 words
  uint32_t eepromPage;
};

constexpr Tiny26Row kTiny26Rows[] = {
    {"Exit", 0, 0, 0, 0},
    {"1: ATINY26L/V", 0x7FF, 0x7F, 32, 4},
};
constexpr size_t kTiny26RowCount = sizeof kTiny26Rows / sizeof kTiny26Rows[0];
Tiny26Row ATTINY26HI_Table[kTiny26RowCount];

// Where the chip sits: its own position from model 3100 on, turned round (pin
// 1 in socket pin 21) below. The second supply pin 25 is the chip's AVCC in
// its own position and its VCC again when turned.
struct Placement {
  int32_t fromModel;
  const char* configuration;
  AvrHvSupply pins;
  bool turned;
};

constexpr int32_t kNewSocketModel = 3100;
constexpr Placement kPlacements[] = {
    {kNewSocketModel, "atiny26dip20std.bit", {.vcc = 15, .gnd = 26, .vpp = 20, .secondVcc = 25}, false},
    {0, "atiny26dip20.bit", {.vcc = 25, .gnd = 16, .vpp = 30, .secondVcc = 25}, true},
};
constexpr uint64_t kContacts = SocketPins(11, 30);
constexpr int kDip20 = 20;

// Lines of the ATtiny26 configurations: 2 /WR, 3 XA0, 4 XA1 and BS2, 5 BS1
// and PAGEL, 6 XTAL1, 7 /OE, 8 /RESET.
constexpr AvrHvBus kBus{
    .lines = {.direction = 1, .oe = 7, .wr = 2, .bs1 = 5, .xa0 = 3, .xa1 = 4, .xtal1 = 6, .reset = 8, .pagel = 5,
              .bs2 = 4},
    .settleEveryLine = false,
    .entryXtalPulses = 6,
    .flashPage = {kAvrHvLongWait, 1},
    .eepromPage = {kAvrHvLongWait, 2},
    .fuse = {kAvrHvLongWait, 1},
    .erase = {kAvrHvFusePause, 1},
    .wrLowAtEntry = true,
};

constexpr char kFirstFirmware = '6';
// Parallel programming wants 4.5 to 5.5 V.
constexpr int32_t kProgramMv = 5000;
constexpr int32_t kVppMv = 12000;
constexpr uint32_t kBlankBlock = 64;
constexpr uint32_t kVerifyBlock = 32;
constexpr int32_t kSignatureBytes = 3;
constexpr int32_t kCalibrationBytes = 4;
constexpr int32_t kFuseWord = 0;
constexpr int32_t kCalibrationWord = 64;
constexpr uint8_t kLockAll = 0x00;

struct Tiny26State : FrameState {
  const Placement* place = nullptr;
  AvrHvImage image;
};
Tiny26State ATTINY26HI_State;

constexpr DeviceKey kTiny26Keys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},  // the one grid set
};

// --- Texts -------------------------------------------------------------------

constexpr const char* kHardwareTooOld = kTextHardwareTooOld;
constexpr const char* kWrongId = "Ошибка номера устр-ва!*错误的型号,或者放反了方向！";
constexpr const char* kEepromMismatch = "Ошибка сверки ЕЕ!";

// "31," in "$DisTool:" names no tool button.
const char* const kTiny26List[] = {"$Fonc:",     "30 Счит.Калиб.", "21 Стир.",    "22 Пров.",  "23 Зпс. ",
                                   "24 Сверка",  "32 ЗпДанн",      "25 Зп.Фуз",   "26 Защита  ", "$DisTool:",
                                   "31,",        "$Gridw:Опции:",  "Адрес калибр.:", "0000",    "$end"};

// Word 0 fuse low, word 1 fuse high; the lock byte is always written 0x00.
const char* const kTiny26Sets[] = {"0: (只有一种类型)",
                                   "n=CKSEL0,v=1,a=0,b=0",
                                   "n=CKSEL1,v=0,a=0,b=1",
                                   "n=CKSEL2,v=0,a=0,b=2",
                                   "n=CKSEL3,v=0,a=0,b=3",
                                   "n=SUT0,v=0,a=0,b=4",
                                   "n=SUT1,v=1,a=0,b=5",
                                   "n=CKOPT,v=1,a=0,b=6",
                                   "n=PLLCK,v=1,a=0,b=7",
                                   "n=BODEN,v=1,a=1,b=0",
                                   "n=BODLEVER,v=1,a=1,b=1",
                                   "n=EESAVE,v=1,a=1,b=2",
                                   "n=SPIEN,v=0,a=1,b=3",
                                   "n=RSTDIS,v=1,a=1,b=4",
                                   "$end"};

// --- Selection ---------------------------------------------------------------

// Below firmware 6 the programmer has no configuration for this wiring.
bool ATTINY26HI_Choose(Tiny26State& s) {
  const Tiny26Row* row = SelectRow<Tiny26Row, kTiny26RowCount>(s, ATTINY26HI_Table, kTiny26Rows);
  if (row == nullptr) return false;
  if (FirmwareMajor() < kFirstFirmware) return Refuse(s, kHardwareTooOld);
  s.place = Model() >= kNewSocketModel ? &kPlacements[0] : &kPlacements[1];
  s.pins = ChipPins{kContacts, s.place->pins.gnd, s.place->pins.vcc};
  s.image = {nullptr, row->lastCode + 1, row->flashPage, row->lastEeprom + 1, row->eepromPage};
  return true;
}

void ATTINY26HI_Init(Tiny26State& s) {
  LoadFpgaBitstream(s.place->configuration);
  if (s.place->turned) {
    ShowChipInSocket(11, kDip20, 0, 1);
  } else {
    ShowChipPins(kDip20);
  }
  SetGndPin(s.place->pins.gnd);
  SetVccLevel(kProgramMv);
  SetVppLevel(kVppMv);
}

ChipDescription ATTINY26HI_Chip(const Tiny26State& s) { return AvrHvChipOf(s.image, s.place->pins.gnd, kContacts); }

// --- Programming mode --------------------------------------------------------

const AvrHvImage& Image(Tiny26State& s) {
  s.image.buffer = s.buffer;
  return s.image;
}

bool Enter(const Tiny26State& s) { return AvrHvEnterChecked(kBus, s.place->pins, kProgramMv); }

// The signature bytes in the mode just entered (one reply).
void ReadSignature(uint8_t* out) {
  for (int32_t n = 0; n < kSignatureBytes; ++n) AvrHvQueueSignatureRead(kBus, static_cast<uint8_t>(n), false);
  ReadReply64(ReplyBuffer);
  for (int32_t n = 0; n < kSignatureBytes; ++n) out[n] = ReplyBuffer[n];
}

// The chip of the device line, or none named (ExpectedId [0] 0): another chip,
// or this one turned, is neither read nor programmed.
bool IdMatches() {
  if (ExpectedId[0] == 0) return true;
  ReadSignature(LastReadId);
  if (LastReadId[0] == ExpectedId[0] && LastReadId[1] == ExpectedId[1] && LastReadId[2] == ExpectedId[2])
    return true;
  PowerDown();
  ShowProgress(-1);
  FailWith(kWrongId);
  return false;
}

bool EnterChecked(const Tiny26State& s) { return Enter(s) && IdMatches(); }
// For a pass over flash or EEPROM: the lock must not hide them.
bool EnterReadable(const Tiny26State& s) { return EnterChecked(s) && AvrHvReadable(kBus); }

// --- Operations --------------------------------------------------------------

void ATTINY26HI_Read(Tiny26State& s) {
  const AvrHvImage& image = Image(s);
  if (EnterReadable(s) && AvrHvFlashPass(kBus, image, kBlankBlock, AvrHvPass::kRead) &&
      AvrHvEepromPass(kBus, image, AvrHvPass::kRead))
    AvrHvEndOperation();
}

void ATTINY26HI_ReadData(Tiny26State& s) {
  if (EnterReadable(s) && AvrHvEepromPass(kBus, Image(s), AvrHvPass::kRead)) AvrHvEndOperation();
}

void ATTINY26HI_BlankCheck(Tiny26State& s) {
  if (EnterReadable(s) && AvrHvFlashPass(kBus, Image(s), kBlankBlock, AvrHvPass::kBlankCheck)) AvrHvEndOperation();
}

void ATTINY26HI_Verify(Tiny26State& s) {
  if (EnterReadable(s) && AvrHvFlashPass(kBus, Image(s), kVerifyBlock, AvrHvPass::kVerify)) AvrHvEndOperation();
}

void ATTINY26HI_Write(Tiny26State& s) {
  if (EnterChecked(s) && AvrHvProgramFlash(kBus, Image(s), kWriteFailed)) AvrHvEndOperation();
}

void ATTINY26HI_WriteData(Tiny26State& s) {
  if (EnterChecked(s) && AvrHvProgramEeprom(kBus, Image(s), kEepromMismatch)) AvrHvEndOperation();
}

void ATTINY26HI_Erase(Tiny26State& s) {
  if (EnterChecked(s) && AvrHvEraseChecked(kBus, kNotErased)) PowerDown();
}

constexpr AvrHvFuse kFuses[] = {AvrHvFuse::kLow, AvrHvFuse::kHigh};

void ATTINY26HI_WriteFuses(Tiny26State& s) {
  const uint8_t values[2] = {static_cast<uint8_t>(s.arg[kFuseWord]), static_cast<uint8_t>(s.arg[kFuseWord + 1])};
  // Only the bits the grid names are compared: the others read as 1.
  const std::span<const char* const> rows = AvrGridSet(kTiny26Sets, 0);
  const uint8_t named[2] = {static_cast<uint8_t>(AvrGridBits(rows, kFuseWord)),
                            static_cast<uint8_t>(AvrGridBits(rows, kFuseWord + 1))};
  if (EnterChecked(s) && AvrHvProgramFuses(kBus, kFuses, values, named, false, kWriteFailed)) PowerDown();
}

// Every lock bit programmed, whatever the grid holds.
void ATTINY26HI_Lock(Tiny26State& s) {
  if (EnterChecked(s) && AvrHvProgramLock(kBus, kLockAll, kLockNotWritten)) PowerDown();
}

void ATTINY26HI_ReadFuses(Tiny26State& s) {
  if (!EnterChecked(s)) return;
  for (AvrHvFuse f : kFuses) AvrHvQueueFuseRead(kBus, f);
  ReadReply64(ReplyBuffer);
  PowerDown();
  s.arg[kFuseWord] = ReplyBuffer[0];
  s.arg[kFuseWord + 1] = ReplyBuffer[1];
}

void ATTINY26HI_ReadId(Tiny26State& s) {
  if (!Enter(s)) return;
  ReadSignature(LastReadId);
  PowerDown();
  char line[40];
  std::snprintf(line, sizeof line, "ID: %02x,%02x,%02x", LastReadId[0], LastReadId[1], LastReadId[2]);
  LogLine(line);
}

// Byte 0 (1 MHz) goes to the word grid's address when that lies in the flash.
void ATTINY26HI_Calibration(Tiny26State& s) {
  if (!Enter(s)) return;
  for (int32_t n = 0; n < kCalibrationBytes; ++n) AvrHvQueueSignatureRead(kBus, static_cast<uint8_t>(n), true);
  ReadReply64(ReplyBuffer);
  PowerDown();
  const uint8_t byte = ReplyBuffer[0];
  const int32_t target = s.arg[kCalibrationWord];
  char line[96];
  if (target >= 1 && static_cast<uint32_t>(target) < s.image.flashSize) {
    s.buffer[target] = byte;
    std::snprintf(line, sizeof line, "Калибровочн.0x%02X сохранен в буфере с адр:%04X", byte, target);
  } else {
    std::snprintf(line, sizeof line, "Калибровочн.:  0x%02X", byte);
  }
  LogLine(line);
}

constexpr FamilyOp<Tiny26State> kTiny26Ops[] = {
    {kOpErase, ATTINY26HI_Erase},           {kOpBlankCheck, ATTINY26HI_BlankCheck},
    {kOpWrite, ATTINY26HI_Write},           {kOpVerify, ATTINY26HI_Verify},
    {kOpWriteConfig, ATTINY26HI_WriteFuses}, {kOpProtect, ATTINY26HI_Lock},
    {kOpRead, ATTINY26HI_Read},             {kOpReadId, ATTINY26HI_ReadId},
    {kOpReadConfig, ATTINY26HI_ReadFuses},  {kOpReadCalibration, ATTINY26HI_Calibration},
    {kOpReadData, ATTINY26HI_ReadData},     {kOpWriteData, ATTINY26HI_WriteData},
};

constexpr Family<Tiny26State> kTiny26Family{
    .keys = kTiny26Keys,
    .choose = ATTINY26HI_Choose,
    .setUp = ATTINY26HI_Init,
    .chip = ATTINY26HI_Chip,
    .lists = {.fixedList = kTiny26List, .addressRange = false, .configSets = kTiny26Sets},
    .pickList = nullptr,
    .ops = kTiny26Ops,
};

}  // namespace

const FamilyFacts ATTINY26HI_Facts{1, static_cast<int32_t>(kTiny26RowCount) - 1, kTiny26Keys};

int32_t ATTINY26HI_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATTINY26HI_State, kTiny26Family, op, buffer, arg, directives);
}
