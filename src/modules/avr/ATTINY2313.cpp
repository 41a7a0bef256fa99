// The ATtiny2313 in the socket (DIP20, pin 1 in socket pin 11) by
// high-voltage parallel programming (12 V on /RESET, the bus of
// modules/avr/avr_hv.h). Two of its pins carry two signals each: BS1 is also
// PAGEL, XA1 also BS2. Paged flash and EEPROM, three fuse bytes, the lock byte
// and the two oscillator calibration bytes (4 and 8 MHz). Family key
// ATTINY2313.
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/contract.h"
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

struct Tiny2313Row {
  char name[16];
  AvrHvSupply pins;  // /RESET takes the 12 V
  uint32_t lastCode;
  uint32_t lastEeprom;
  uint32_t eepromPage;
  uint32_t flashPage;  // bytes: 16 words
  const char* configuration;
};

constexpr Tiny2313Row kTiny2313Rows[] = {
    {"Exit", {}, 0, 0, 0, 0, ""},
    {"1: Atiny2313", {.vcc = 30, .gnd = 20, .vpp = 11}, 0x7FF, 0x7F, 4, 32, "atiny2313dip20.bit"},
};
constexpr size_t kTiny2313RowCount = sizeof kTiny2313Rows / sizeof kTiny2313Rows[0];
Tiny2313Row ATTINY2313_Table[kTiny2313RowCount];

constexpr uint64_t kContacts = SocketPins(11, 30);
constexpr int kDip20Code = 30;

// Lines of atiny2313dip20: 2 /OE, 3 /WR, 4 BS1 and PAGEL, 5 XA0, 6 XA1 and
// BS2, 7 XTAL1, 8 /RESET. The chip enters without XTAL1 pulses; the waits
// cover the data sheet's longest cycles (page and fuse 4.5 ms, erase 9 ms).
constexpr AvrHvBus kBus{
    .lines = {.direction = 1, .oe = 2, .wr = 3, .bs1 = 4, .xa0 = 5, .xa1 = 6, .xtal1 = 7, .reset = 8, .pagel = 4,
              .bs2 = 6},
    .settleEveryLine = false,
    .entryXtalPulses = 0,
    .flashPage = {kAvrHvShortWait, 10},
    .eepromPage = {kAvrHvShortWait, 10},
    .fuse = {kAvrHvLongWait, 1},
    .erase = {kAvrHvFusePause, 1},
    .wrLowAtEntry = true,
};

constexpr int32_t kProgramMv = 5000;
constexpr int32_t kVppMv = 12000;
constexpr uint32_t kBlankBlock = 64;
constexpr uint32_t kVerifyBlock = 32;
constexpr int32_t kFuseWord = 0;  // Options [0..2]: fuse low, high, extended
constexpr int32_t kLockWord = 3;
constexpr int32_t kCalibrationWord = 64;  // [64] 4 MHz, [65] 8 MHz
constexpr int32_t kCalibrationBytes = 2;

struct Tiny2313State : FrameState {
  const Tiny2313Row* row = nullptr;
  AvrHvImage image;
  uint8_t config[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // fuse low, high, extended, lock as last read
};
Tiny2313State ATTINY2313_State;

constexpr DeviceKey kTiny2313Keys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},  // the one grid set
};

// --- Texts -------------------------------------------------------------------


const char* const kTiny2313List[] = {"$Fonc:",
                                     "30 Счит.Калиб.",
                                     "21 Стир.",
                                     "22 Пров.",
                                     "23 Зпс. ",
                                     "24 Сверка",
                                     "32 ЗпДанн",
                                     "25 Зп.Фуз",
                                     "26 Защита  ",
                                     "$DisTool:",
                                     "",
                                     "$Radio1:01,Тактовый сигнал",
                                     "Внеш. такт",
                                     "1.н/п",
                                     "2.Вст.RC 4M",
                                     "3.н/п",
                                     "4.Вст.RC 8M",
                                     "5.н/п",
                                     "6.WTD 128K",
                                     "7.н/п",
                                     "8.Внш.квц.рз.",
                                     "9.Внш.квц.рз.",
                                     "a.Внш.квц.рз.",
                                     "b.Внш.квц.рз.",
                                     "c.Внш.квц.рз.",
                                     "d.Внш.квц.рз.",
                                     "e.Внш.квц.рз.",
                                     "f.Внш.квц.рз.",
                                     "$Gridw:Адрес калибровки, 00h или FFFFFh = не исп.",
                                     "Копир. калибр. 4M в :",
                                     "0FFFFF",
                                     "Копир. калибр. 8M в :",
                                     "0FFFFF",
                                     "$end"};

// Word 0 fuse low, 1 fuse high, 2 extended fuse, 3 lock; the CKSEL rows follow
// the clock box.
const char* const kTiny2313Sets[] = {"0: (只有一种类型)",
                                     "n=LB1,v=0,a=3,b=0",
                                     "n=LB2,v=0,a=3,b=1",
                                     "n=CKSEL0,v=0,a=0,b=0,c=1,m=0x01",
                                     "n=CKSEL1,v=0,a=0,b=1,c=1,m=0x02",
                                     "n=CKSEL2,v=1,a=0,b=2,c=1,m=0x04",
                                     "n=CKSEL3,v=0,a=0,b=3,c=1,m=0x08",
                                     "n=SUT0,v=0,a=0,b=4",
                                     "n=SUT1,v=1,a=0,b=5",
                                     "n=CKOUT,v=1,a=0,b=6",
                                     "n=CKDIV8,v=1,a=0,b=7",
                                     "n=RSTDISBL,v=1,a=1,b=0",
                                     "n=BOTLEVELR0,v=1,a=1,b=1",
                                     "n=BOTLEVELR1,v=1,a=1,b=2",
                                     "n=BOTLEVELR2,v=1,a=1,b=3",
                                     "n=WDTON,v=1,a=1,b=4",
                                     "n=SPIEN,v=0,a=1,b=5",
                                     "n=EESAVE,v=1,a=1,b=6",
                                     "n=DWEN,v=1,a=1,b=7",
                                     "n=SELFPRGEN,v=1,a=2,b=0",
                                     "$end"};

// --- Selection ---------------------------------------------------------------

bool ATTINY2313_Choose(Tiny2313State& s) {
  s.row = SelectRow<Tiny2313Row, kTiny2313RowCount>(s, ATTINY2313_Table, kTiny2313Rows);
  if (s.row == nullptr) return false;
  s.pins = ChipPins{kContacts, s.row->pins.gnd, s.row->pins.vcc};
  s.image = {nullptr, s.row->lastCode + 1, s.row->flashPage, s.row->lastEeprom + 1, s.row->eepromPage};
  return true;
}

void ATTINY2313_Init(Tiny2313State& s) {
  LoadFpgaBitstream(s.row->configuration);
  SetGndPin(s.row->pins.gnd);
  SetVccLevel(kProgramMv);
  SetVppLevel(kVppMv);
  ShowChipByCode(kDip20Code);
}

ChipDescription ATTINY2313_Chip(const Tiny2313State& s) { return AvrHvChipOf(s.image, s.row->pins.gnd, kContacts); }

// --- Operations --------------------------------------------------------------

const AvrHvImage& Image(Tiny2313State& s) {
  s.image.buffer = s.buffer;
  return s.image;
}

bool Enter(const Tiny2313State& s) { return AvrHvEnterChecked(kBus, s.row->pins, kProgramMv); }
// For a step that programs: the chip must be the device line's.
bool EnterLineChip(const Tiny2313State& s) {
  return Enter(s) && AvrSignatureAccepted([](uint8_t* id) { AvrHvReadSignature(kBus, id); }, [&] { return Enter(s); });
}
// For a pass over flash or EEPROM: the lock must not hide them.
bool EnterReadable(const Tiny2313State& s) { return Enter(s) && AvrHvReadable(kBus); }

void ATTINY2313_Read(Tiny2313State& s) {
  if (EnterReadable(s) && AvrHvFlashPass(kBus, Image(s), kBlankBlock, AvrHvPass::kRead)) AvrHvEndOperation();
}

void ATTINY2313_BlankCheck(Tiny2313State& s) {
  if (EnterReadable(s) && AvrHvFlashPass(kBus, Image(s), kBlankBlock, AvrHvPass::kBlankCheck)) AvrHvEndOperation();
}

void ATTINY2313_Verify(Tiny2313State& s) {
  if (EnterReadable(s) && AvrHvFlashPass(kBus, Image(s), kVerifyBlock, AvrHvPass::kVerify)) AvrHvEndOperation();
}

void ATTINY2313_Write(Tiny2313State& s) {
  if (EnterLineChip(s) && AvrHvProgramFlash(kBus, Image(s), kWriteFailed)) AvrHvEndOperation();
}

void ATTINY2313_ReadData(Tiny2313State& s) {
  if (EnterReadable(s) && AvrHvEepromPass(kBus, Image(s), AvrHvPass::kRead)) AvrHvEndOperation();
}

void ATTINY2313_WriteData(Tiny2313State& s) {
  if (EnterLineChip(s) && AvrHvProgramEeprom(kBus, Image(s), kWriteFailed)) AvrHvEndOperation();
}

void ATTINY2313_Erase(Tiny2313State& s) {
  if (EnterLineChip(s) && AvrHvEraseChecked(kBus, kNotErased)) PowerDown();
}

constexpr AvrHvFuse kFuses[] = {AvrHvFuse::kLow, AvrHvFuse::kHigh, AvrHvFuse::kExtended};

// The three fuse bytes, each after the programmer's pause; only the bits the
// grid names are compared (the extended fuse's others read as 1).
void ATTINY2313_WriteFuses(Tiny2313State& s) {
  const std::span<const char* const> rows = AvrGridSet(kTiny2313Sets, 0);
  uint8_t values[3];
  uint8_t named[3];
  for (int32_t f = 0; f < 3; ++f) {
    values[f] = static_cast<uint8_t>(s.arg[kFuseWord + f]);
    named[f] = static_cast<uint8_t>(AvrGridBits(rows, kFuseWord + f));
  }
  if (EnterLineChip(s) && AvrHvProgramFuses(kBus, kFuses, values, named, true, kWriteFailed)) PowerDown();
}

void ATTINY2313_Lock(Tiny2313State& s) {
  if (EnterLineChip(s) && AvrHvProgramLock(kBus, static_cast<uint8_t>(s.arg[kLockWord]), kLockNotWritten)) PowerDown();
}

// All four bytes go to Options [0..3]: a write configuration that follows
// writes back the three fuse bytes read.
void ATTINY2313_ReadFuses(Tiny2313State& s) {
  if (!Enter(s)) return;
  for (AvrHvFuse f : {AvrHvFuse::kLow, AvrHvFuse::kHigh, AvrHvFuse::kExtended, AvrHvFuse::kLock})
    AvrHvQueueFuseRead(kBus, f);
  ReadReply64(ReplyBuffer);
  PowerDown();
  char line[64];
  std::snprintf(line, sizeof line, "Fuse low=%02x,Fuse Hi=%02x,Fuse Ext=%02x,Lock=%02x", ReplyBuffer[0],
                ReplyBuffer[1], ReplyBuffer[2], ReplyBuffer[3]);
  LogLine(line);
  for (int32_t k = 0; k < 4; ++k) {
    s.config[k] = ReplyBuffer[k];
    s.arg[kFuseWord + k] = ReplyBuffer[k];
  }
}

void ATTINY2313_ReadId(Tiny2313State& s) {
  if (Enter(s)) AvrHvReadId(kBus);
}

// The 4 MHz and 8 MHz bytes, each copied to its word-grid address when that
// lies from 1 to the last code address plus the last EEPROM address.
void ATTINY2313_Calibration(Tiny2313State& s) {
  if (!Enter(s)) return;
  for (uint8_t n = 0; n < kCalibrationBytes; ++n) AvrHvQueueSignatureRead(kBus, n, true);
  ReadReply64(ReplyBuffer);
  PowerDown();
  const uint8_t bytes[kCalibrationBytes] = {ReplyBuffer[0], ReplyBuffer[1]};
  char line[96];
  std::snprintf(line, sizeof line, "Чтение калибровки: 4M=0x%02X, 8M=0x%02X", bytes[0], bytes[1]);
  LogLine(line);
  const char* const names[kCalibrationBytes] = {"4MГц", "8MГц"};
  const int64_t limit = int64_t{s.row->lastCode} + s.row->lastEeprom;
  for (int32_t j = 0; j < kCalibrationBytes; ++j) {
    const int32_t p = s.arg[kCalibrationWord + j];
    if (p < 1 || p > limit) continue;
    s.buffer[p] = bytes[j];
    std::snprintf(line, sizeof line, "Копир. калибровки  %s в буфер  :0x%05X", names[j], p);
    LogLine(line);
  }
}

constexpr FamilyOp<Tiny2313State> kTiny2313Ops[] = {
    {kOpErase, ATTINY2313_Erase},           {kOpBlankCheck, ATTINY2313_BlankCheck},
    {kOpWrite, ATTINY2313_Write},           {kOpVerify, ATTINY2313_Verify},
    {kOpWriteConfig, ATTINY2313_WriteFuses}, {kOpProtect, ATTINY2313_Lock},
    {kOpRead, ATTINY2313_Read},             {kOpReadId, ATTINY2313_ReadId},
    {kOpReadConfig, ATTINY2313_ReadFuses},  {kOpReadCalibration, ATTINY2313_Calibration},
    {kOpReadData, ATTINY2313_ReadData},     {kOpWriteData, ATTINY2313_WriteData},
};

constexpr Family<Tiny2313State> kTiny2313Family{
    .keys = kTiny2313Keys,
    .choose = ATTINY2313_Choose,
    .setUp = ATTINY2313_Init,
    .chip = ATTINY2313_Chip,
    .lists = {.fixedList = kTiny2313List, .addressRange = false, .configSets = kTiny2313Sets},
    .pickList = nullptr,
    .ops = kTiny2313Ops,
};

}  // namespace

const FamilyFacts ATTINY2313_Facts{1, static_cast<int32_t>(kTiny2313RowCount) - 1, kTiny2313Keys};

int32_t ATTINY2313_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATTINY2313_State, kTiny2313Family, op, buffer, arg, directives);
}
