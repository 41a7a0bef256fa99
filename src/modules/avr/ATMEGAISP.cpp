// ATmega8/16-class AVRs by serial programming on the in-circuit cable or in the
// socket (DIP28, DIP40): flash in pages, EEPROM byte by byte, two fuse bytes,
// the lock byte in Options [4], four calibration bytes on fixed word-grid rows
// (1, 2, 4, 8 MHz). The row names the placement and its configuration. Family
// key ATMEGAISP.
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "modules/avr/avr_isp_variant.h"
#include "modules/avr/avr_kit.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

// Binds one family of AVR chips to the shared serial-programming handlers, mostly through tables.
// ATMEGAISP_Entry hands each request to RunFamilyEntry with one static state and the family
// description. ATMEGAISP_Choose puts the selected row's pins and configuration into that state,
// then takes the device line's values and grid set. The handlers in the operation table work on
// the same state; the calibration read, the signature read and the EEPROM write go through small
// functions here that supply names and messages.
constexpr AvrVariantRow kAtmegaIspRows[] = {
    {"Exit", 0, 0, nullptr},
    {"1: ISP", 21, 0, "at89s52isp.bit"},
    {"2: ATMEGA8L-DIP28", 13, 14, "AtIspdip28.bit"},
    {"3: ATMEG16L-DIP40", 10, 11, "AtIspdip40.bit"},
};
// Sizes the working table, the SelectRow call and the row range in ATMEGAISP_Facts, so a new row
// needs no other count changed.
constexpr size_t kAtmegaIspRowCount = sizeof kAtmegaIspRows / sizeof kAtmegaIspRows[0];
AvrVariantRow ATMEGAISP_Table[kAtmegaIspRowCount];
AvrVariantState ATMEGAISP_State;

// The upper bound of cfg= is the number of the last set in kAtmegaIspGridSets; a set 3 would need
// it raised.
constexpr DeviceKey kAtmegaIspKeys[] = {
    {"pkg=", KeyKind::kVariant, 0, 0, 255, false},
    {"len=", KeyKind::kSize, 0, 2, 0x20000, true},  // a word address reaches 128 KiB
    // The write has pages only: without fps= it would not advance.
    {"fps=", KeyKind::kPage, 0, 2, 256, true},
    {"ee=", KeyKind::kVariant, 0, 0, 0x10000, false},
    {"vcc=", KeyKind::kVoltage, 5000, 1800, 5500, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 2, false},
};

// The sixteen clock entries stand in CKSEL order, 0 to f, matching the c=1 grid rows whose masks
// 0x01 to 0x08 cover those four bits. Reordering them would pair a label with another clock
// source. The calibration rows start at 0FFFFF, above the largest image the keys allow (0x20000 +
// 0x10000 = 0x30000).
const char* const kAtmegaIspList[] = {
    "$Fonc:", "30 Счит.Калиб.", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "32 ЗпДанн", "25 Зп.Фуз",
    "26 Защита  ", "$DisTool:", "", "$Radio1:01,Тактовый сигнал", "Внеш. такт", "1.Внутр.RC", "2.Внутр.RC",
    "3.Внутр.RC", "4.Внутр.RC", "5.Внеш.RC", "6.Внеш.RC", "7.Внеш.RC", "8.Внеш.RC", "9.Внеш.малмщ.кврц",
    "a.Внеш.кварц", "b.Внеш.кварц", "c.Внеш.кварц", "d.Внеш.кварц", "e.Внеш.кварц", "f.Внеш.кварц",
    "$Gridw:Адрес калибровки, 00h или FFFFFh = не исп.", "Копир. калибр. 1M в :", "0FFFFF",
    "Копир. калибр. 2M в :", "0FFFFF", "Копир. калибр. 4M в :", "0FFFFF", "Копир. калибр. 8M в :", "0FFFFF",
    "$end"};

// Word 0 fuse low, 1 fuse high, 4 lock bits.
#define ATMEGAISP_LOW                                                                                     \
  "n=CKSEL0,v=1,a=0,b=0,c=1,m=0x01", "n=CKSEL1,v=0,a=0,b=1,c=1,m=0x02", "n=CKSEL2,v=0,a=0,b=2,c=1,m=0x04", \
      "n=CKSEL3,v=0,a=0,b=3,c=1,m=0x08", "n=SUT0,v=0,a=0,b=4", "n=SUT1,v=1,a=0,b=5",                    \
      "n=BODEN,v=1,a=0,b=6,l=1", "n=BODLEV,v=1,a=0,b=7"
// Bits 6 and 7 are left out because their meaning differs by set. The six bits here start as 0x19:
// BOOTRST 0x01, EESAVE 0x08 and CKOPT 0x10.
#define ATMEGAISP_HIGH                                                                          \
  "n=BOOTRST,v=1,a=1,b=0", "n=BOOTSZ0,v=0,a=1,b=1", "n=BOOTSZ1,v=0,a=1,b=2", "n=EESAVE,v=1,a=1,b=3", \
      "n=CKOPT,v=1,a=1,b=4", "n=SPIEN(ISP),v=0,a=1,b=5,0=En ISP,1=No ISP"
// The six named bits start at 0, which on an AVR means programmed, so the untouched grid asks for
// a locked chip.
#define ATMEGAISP_LOCK                                                                                   \
  "n=LB1,v=0,a=4,b=0", "n=LB2,v=0,a=4,b=1", "n=BLB01,v=0,a=4,b=2", "n=BLB02,v=0,a=4,b=3", "n=BLB11,v=0,a=4,b=4", \
      "n=BLB12,v=0,a=4,b=5"

// The low byte starts as 0xE1 in each set: CKSEL 0001, SUT1, BODEN and BODLEV. The high byte
// starts as 0xD9 in set 0 (0x19 + 0x40 + 0x80) and as 0x99 in sets 1 and 2, where JTAGEN starts at
// 0, programmed.
const char* const kAtmegaIspGridSets[] = {
    "0: ", ATMEGAISP_LOW, ATMEGAISP_HIGH, "n=WDTON,v=1,a=1,b=6", "n=RSTDISBL,v=1,a=1,b=7", ATMEGAISP_LOCK,
    "1: ", ATMEGAISP_LOW, ATMEGAISP_HIGH, "n=JTAGEN,v=0,a=1,b=6", "n=OCDEN),v=1,a=1,b=7", ATMEGAISP_LOCK,
    "2: ", ATMEGAISP_LOW, ATMEGAISP_HIGH, "n=JTAGEN,v=0,a=1,b=6", "n=S8515/35/4414(兼容),v=1,a=1,b=7", ATMEGAISP_LOCK,
    "$end"};

#undef ATMEGAISP_LOW
#undef ATMEGAISP_HIGH
#undef ATMEGAISP_LOCK

bool ATMEGAISP_Choose(AvrVariantState& s) {
  const AvrVariantRow* row = SelectRow<AvrVariantRow, kAtmegaIspRowCount>(s, ATMEGAISP_Table, kAtmegaIspRows);
  if (row == nullptr) return false;
  s.vccPin = row->vccPin;
  s.gndPin = row->gndPin;
  s.configuration = row->configuration;
  // Needs both the cable row and no package code: a nonzero pkg= turns the legend off even on row
  // 1.
  s.cableLegend = ChipIndex == 1 && s.Key("pkg=") == 0;
  s.enter = AvrFixedEnter;
  s.readable = AvrFixedReadable;
  // The row's pins and configuration are already in the state here, so a refused line leaves them
  // set although the selection fails.
  return AvrVariantTakeLine(s, kAtmegaIspGridSets);
}

// Static because ATMEGAISP_PickList returns a pointer into it; the next call overwrites the list.
const char* ATMEGAISP_Directives[kDirectiveCount];

const char* const* ATMEGAISP_PickList(const AvrVariantState& s) {
  AvrVariantList(s, ATMEGAISP_Directives, kAtmegaIspList);
  return ATMEGAISP_Directives;
}

// Bytes 0 to 3 are the 1, 2, 4 and 8 MHz values, each to its own row.
void ATMEGAISP_Calibration(AvrVariantState& s) {
  // The order follows the chip's calibration bytes, as do the log line below and the grid rows;
  // all three must change together.
  static const char* const kNames[kAvrMostCalibrationBytes] = {"1MГц", "2MГц", "4MГц", "8MГц"};
  static const AvrCalibrationCopy kCopy{false, "Копир. калибровки  %s в буфер  :0x%05X", kNames};
  uint8_t bytes[kAvrMostCalibrationBytes] = {};
  // A failed read ends here, so the zeros in bytes are neither logged nor copied into the image.
  if (!AvrFixedCalibration(s, kAvrMostCalibrationBytes, bytes)) return;
  char line[128];
  std::snprintf(line, sizeof line, "Чтение калибровки: 1M=0x%02X, 2M=0x%02X, 4M=0x%02X, 8M=0x%02X", bytes[0],
                bytes[1], bytes[2], bytes[3]);
  LogLine(line);
  // The limit is the size of flash plus EEPROM: 0x2000 and 0x200 give 0x2200, far below the grid's
  // starting 0xFFFFF.
  AvrCopyCalibration(s, bytes, kAvrMostCalibrationBytes, s.flashSize + s.eepromSize, kCopy);
}

// An operation handler takes the state alone, so this wrapper supplies the message the shared
// function also needs.
void ATMEGAISP_WriteData(AvrVariantState& s) { AvrVariantWriteData(s, "Ошибка сверки EE!"); }
void ATMEGAISP_ReadId(AvrVariantState& s) { AvrVariantReadId(s, "Ошибка чтения!"); }

constexpr FamilyOp<AvrVariantState> kAtmegaIspOps[] = {
    {kOpErase, AvrVariantErase},         {kOpBlankCheck, AvrVariantBlankCheck},
    {kOpWrite, AvrFixedWrite},           {kOpVerify, AvrVariantVerify},
    {kOpWriteConfig, AvrFixedWriteFuses}, {kOpProtect, AvrFixedLock},
    {kOpRead, AvrVariantRead},           {kOpReadId, ATMEGAISP_ReadId},
    {kOpReadConfig, AvrFixedReadFuses},  {kOpReadCalibration, ATMEGAISP_Calibration},
    {kOpReadData, AvrVariantReadData},   {kOpWriteData, ATMEGAISP_WriteData},
};

constexpr Family<AvrVariantState> kAtmegaIspFamily{
    .keys = kAtmegaIspKeys,
    .choose = ATMEGAISP_Choose,
    .setUp = AvrVariantInit,
    .chip = AvrVariantChip,
    .lists = {},
    .pickList = ATMEGAISP_PickList,
    .ops = kAtmegaIspOps,
};

}  // namespace

// Row 0, "Exit", is no chip: with four rows the selectable range is 1 to 3.
const FamilyFacts ATMEGAISP_Facts{1, static_cast<int32_t>(kAtmegaIspRowCount) - 1, kAtmegaIspKeys};

int32_t ATMEGAISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATMEGAISP_State, kAtmegaIspFamily, op, buffer, arg, directives);
}
