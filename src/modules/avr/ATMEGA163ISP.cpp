// ATmega162/163-class AVRs by serial programming on the in-circuit cable or in
// the socket (DIP28; the ATmega162 in DIP40 on the 8051 placement, its supply
// on pin 40; the ATmega163 in DIP40): flash in pages, EEPROM byte by byte, two
// fuse bytes, the lock byte in Options [4], one calibration byte. The row names
// the placement and its configuration. Family key ATMEGA163ISP.
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "modules/avr/avr_isp_variant.h"
#include "modules/avr/avr_kit.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

constexpr AvrVariantRow kAtmega163IspRows[] = {
    {"Exit", 0, 0, nullptr},
    {"1: ISP", 21, 0, "at89s52isp.bit"},
    {"2: ??\?-DIP28", 13, 14, "AtIspdip28.bit"},
    {"3: ATMEG162-DIP40 as 51", 40, 20, "at89s52dip40.bit"},
    {"4: ATMEG163-DIP40", 10, 11, "AtIspdip40.bit"},
};
constexpr size_t kAtmega163IspRowCount = sizeof kAtmega163IspRows / sizeof kAtmega163IspRows[0];
AvrVariantRow ATMEGA163ISP_Table[kAtmega163IspRowCount];
AvrVariantState ATMEGA163ISP_State;

constexpr DeviceKey kAtmega163IspKeys[] = {
    {"pkg=", KeyKind::kVariant, 0, 0, 255, false},
    {"len=", KeyKind::kSize, 0, 2, 0x20000, true},  // a word address reaches 128 KiB
    // The write has pages only: without fps= it would not advance.
    {"fps=", KeyKind::kPage, 0, 2, 256, true},
    {"ee=", KeyKind::kVariant, 0, 0, 0x10000, false},
    {"vcc=", KeyKind::kVoltage, 5000, 1800, 5500, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 1, false},
};

const char* const kAtmega163IspList[] = {
    "$Fonc:", "30 Счит.Калиб.", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "32 ЗпДанн", "25 Зп.Фуз",
    "26 Защита  ", "$DisTool:", "", "$Radio1:01,Тактовый сигнал", "Внеш. такт", "Внеш. такт", "2.Внутр.RC",
    "3.Внутр.RC", "4.Внутр.RC", "5.Внеш.RC", "6.Внеш.RC", "7.Внеш.RC", "8.Внеш.малмщ.кврц", "9.Внеш.малмщ.кврц",
    "a.Внеш.кварц", "b.Внеш.кварц", "c.Внеш.кварц", "d.Внеш.кварц", "e.Внеш.кварц", "f.Внеш.кварц",
    "$Gridw:Адрес калибровки, 00h или FFFFFh = не исп.", "Копир. калибр. в :", "0FFFFF", "$end"};

#define ATMEGA163ISP_CKSEL(v0, v1)                                                                    \
  "n=CKSEL0,v=" #v0 ",a=0,b=0,c=1,m=0x01", "n=CKSEL1,v=" #v1 ",a=0,b=1,c=1,m=0x02",                  \
      "n=CKSEL2,v=0,a=0,b=2,c=1,m=0x04", "n=CKSEL3,v=0,a=0,b=3,c=1,m=0x08"
#define ATMEGA163ISP_BOOT "n=BOOTRST,v=1,a=1,b=0", "n=BOOTSZ0,v=0,a=1,b=1", "n=BOOTSZ1,v=0,a=1,b=2"
#define ATMEGA163ISP_LOCK                                                                                \
  "n=LB1,v=0,a=4,b=0", "n=LB2,v=0,a=4,b=1", "n=BLB01,v=0,a=4,b=2", "n=BLB02,v=0,a=4,b=3", "n=BLB11,v=0,a=4,b=4", \
      "n=BLB12,v=0,a=4,b=5"

// Word 0 fuse low, 1 fuse high, 4 lock bits. Set 0 is the ATmega163's layout;
// set 1 the ATmega162's own fuse bits (its low byte holds SUT, CKOUT and
// CKDIV8 where the ATmega163 has SPIEN and BOD: set 0 would write a reserved
// clock and program JTAG, WDTON and EESAVE on it). Both start from the internal
// RC oscillator (CKSEL 0010): an external clock the board may not have would
// leave the chip unreachable.
const char* const kAtmega163IspGridSets[] = {
    "0: ", ATMEGA163ISP_CKSEL(0, 1), "n=SPIEN(ISP),v=0,a=0,b=5,0=En ISP,1=No ISP", "n=BODEN,v=1,a=0,b=6,l=1",
    "n=BODLEV,v=1,a=0,b=7", ATMEGA163ISP_BOOT, ATMEGA163ISP_LOCK,
    "1: ", ATMEGA163ISP_CKSEL(0, 1), "n=SUT0,v=0,a=0,b=4", "n=SUT1,v=1,a=0,b=5", "n=CKOUT,v=1,a=0,b=6",
    "n=CKDIV8,v=0,a=0,b=7", ATMEGA163ISP_BOOT, "n=EESAVE,v=1,a=1,b=3", "n=WDTON,v=1,a=1,b=4",
    "n=SPIEN(ISP),v=0,a=1,b=5,0=En ISP,1=No ISP", "n=JTAGEN,v=0,a=1,b=6", "n=OCDEN,v=1,a=1,b=7", ATMEGA163ISP_LOCK,
    "$end"};

#undef ATMEGA163ISP_CKSEL
#undef ATMEGA163ISP_BOOT
#undef ATMEGA163ISP_LOCK

bool ATMEGA163ISP_Choose(AvrVariantState& s) {
  const AvrVariantRow* row = SelectRow<AvrVariantRow, kAtmega163IspRowCount>(s, ATMEGA163ISP_Table, kAtmega163IspRows);
  if (row == nullptr) return false;
  s.vccPin = row->vccPin;
  s.gndPin = row->gndPin;
  s.configuration = row->configuration;
  s.cableLegend = ChipIndex == 1 && s.Key("pkg=") == 0;
  s.enter = AvrFixedEnter;
  s.readable = AvrFixedReadable;
  // The ATmega163's flash page takes 16 ms, the ATmega162's fuse and lock bytes 16 ms.
  s.pageWaits = 16;
  s.fuseWaitMs = 16;
  return AvrVariantTakeLine(s, kAtmega163IspGridSets);
}

const char* ATMEGA163ISP_Directives[kDirectiveCount];

const char* const* ATMEGA163ISP_PickList(const AvrVariantState& s) {
  AvrVariantList(s, ATMEGA163ISP_Directives, kAtmega163IspList);
  return ATMEGA163ISP_Directives;
}

// One calibration byte, to the one word-grid row.
void ATMEGA163ISP_Calibration(AvrVariantState& s) {
  constexpr int kWordGrid = 64;
  uint8_t byte = 0;
  if (!AvrFixedCalibration(s, 1, &byte)) return;
  char line[128];
  std::snprintf(line, sizeof line, "Чтение калибров.:  0x%02X", byte);
  LogLine(line);
  const int32_t target = s.arg[kWordGrid];
  if (target <= 0 || static_cast<uint32_t>(target) >= s.flashSize + s.eepromSize) return;
  s.buffer[target] = byte;
  std::snprintf(line, sizeof line, "Копия калибровки в буфер:    0x%05X", static_cast<unsigned>(target));
  LogLine(line);
}

void ATMEGA163ISP_WriteData(AvrVariantState& s) { AvrVariantWriteData(s, "Ошибка сверки EE!"); }
void ATMEGA163ISP_ReadId(AvrVariantState& s) { AvrVariantReadId(s, "Ошибка чтения!"); }

constexpr FamilyOp<AvrVariantState> kAtmega163IspOps[] = {
    {kOpErase, AvrVariantErase},         {kOpBlankCheck, AvrVariantBlankCheck},
    {kOpWrite, AvrFixedWrite},           {kOpVerify, AvrVariantVerify},
    {kOpWriteConfig, AvrFixedWriteFuses}, {kOpProtect, AvrFixedLock},
    {kOpRead, AvrVariantRead},           {kOpReadId, ATMEGA163ISP_ReadId},
    {kOpReadConfig, AvrFixedReadFuses},  {kOpReadCalibration, ATMEGA163ISP_Calibration},
    {kOpReadData, AvrVariantReadData},   {kOpWriteData, ATMEGA163ISP_WriteData},
};

constexpr Family<AvrVariantState> kAtmega163IspFamily{
    .keys = kAtmega163IspKeys,
    .choose = ATMEGA163ISP_Choose,
    .setUp = AvrVariantInit,
    .chip = AvrVariantChip,
    .lists = {},
    .pickList = ATMEGA163ISP_PickList,
    .ops = kAtmega163IspOps,
};

}  // namespace

const FamilyFacts ATMEGA163ISP_Facts{1, static_cast<int32_t>(kAtmega163IspRowCount) - 1, kAtmega163IspKeys};

int32_t ATMEGA163ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATMEGA163ISP_State, kAtmega163IspFamily, op, buffer, arg, directives);
}
