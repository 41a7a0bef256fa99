// The ATmega163 in a DIP40 socket position by high-voltage parallel programming,
// on the older parallel module's handlers (modules/avr/avr_hv_family.h): turned
// round on programmers before model 3100 (row 3), in its standard position from
// 3100 on (row 13); EEPROM byte by byte, one calibration byte, each fuse byte in
// its own power cycle. Family key ATMEGA163.
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "link/link_state.h"
#include "modules/avr/avr_hv_family.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

constexpr uint64_t kDip40 = SocketPins(1, 40);
constexpr AvrHvChipRow kNoChip = {"", nullptr, {0, 0, 0}, 0, 0, 0, 0, 0, 0};

// Pins are {VCC, GND, /RESET}. The ATmega163 enters programming without XTAL1
// pulses: /RESET and BS1 at 0, then 12 V.
constexpr AvrHvChipRow kAtmega163Rows[] = {
    {"Exit", nullptr, {0, 0, 0}, 0, 0, 0, 0, 0, 0},
    kNoChip, kNoChip,
    {"  ATmega163 8kx16", "at90s8535dip40.bit", {30, 31, 29}, 0x3FFF, 0x1FF, 0, 128, kDip40, 0},
    kNoChip, kNoChip, kNoChip, kNoChip, kNoChip, kNoChip, kNoChip, kNoChip, kNoChip,
    {"  ATmega163 8kx16", "at90s8535dip40std.bit", {10, 11, 9}, 0x3FFF, 0x1FF, 0, 128, kDip40, 0},
};
constexpr size_t kAtmega163RowCount = sizeof kAtmega163Rows / sizeof kAtmega163Rows[0];
AvrHvChipRow ATMEGA163_Table[kAtmega163RowCount];

// Rows 3 and 13 on models 3100 and up: the chip in its standard position.
constexpr RowRule kRowRule{.firstRow = 1, .shiftFromModel = 3100, .shiftBelow = 10, .shiftBy = 10};
constexpr int32_t kStandardRows = 10;  // ChipIndex from here: the standard position

// The Part's 4400 mV lies below the parallel-programming supply of the data
// sheet (4.5 to 5.5 V): the low edge.
constexpr int32_t kSupplyMv = 4500;

constexpr DeviceKey kAtmega163Keys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

const char* const kGoList[] = {
    "$Fonc:", "30 Счит.Калиб.", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "32 ЗпДанн", "25 Зп.Фуз",
    "26 Защита  ", "$DisTool:", " ", "$Radio1:01,Тактовый сигнал", "Внеш. такт", "Внеш. такт", "2.Внутр.RC",
    "3.Внутр.RC", "4.Внутр.RC", "5.Внеш.RC", "6.Внеш.RC", "7.Внеш.RC", "8.Внеш.малмщ.кврц",
    "9.Внеш.малмщ.кврц", "a.Внеш.кварц", "b.Внеш.кварц", "c.Внеш.кварц", "d.Внеш.кварц", "e.Внеш.кварц",
    "f.Внеш.кварц", "$Gridw:Адрес калибровки, 00h или FFFFFh = не исп.", "Копир. калибр. в :", "0FFFFF",
    "$end"};

// Word 0 fuse low, 1 fuse high, 3 the lock bits. The clock starts from the
// internal RC oscillator (CKSEL 0010), as shipped: an external clock the board
// may not have would stop the chip.
const char* const kAtmega163GridSets[] = {
    "0: (只有一种类型)", "n=CKSEL0,v=0,a=0,b=0,c=1,m=0x01", "n=CKSEL1,v=1,a=0,b=1,c=1,m=0x02",
    "n=CKSEL2,v=0,a=0,b=2,c=1,m=0x04", "n=CKSEL3,v=0,a=0,b=3,c=1,m=0x08",
    "n=SPIEN(ISP),v=0,a=0,b=5,0=En ISP,1=No ISP", "n=BODEN,v=1,a=0,b=6", "n=BODLEV,v=1,a=0,b=7",
    "n=BOOTRST,v=1,a=1,b=0", "n=BOOTSZ0,v=0,a=1,b=1", "n=BOOTSZ1,v=0,a=1,b=2", "n=LB1,v=0,a=3,b=0",
    "n=LB2,v=0,a=3,b=1", "n=BLB01,v=0,a=3,b=2", "n=BLB02,v=0,a=3,b=3", "n=BLB11,v=0,a=3,b=4",
    "n=BLB12,v=0,a=3,b=5", "$end"};

// 0x34 before every line change. The waits: a flash page 60 ms, an EEPROM
// byte 4 ms (three short waits, 3 ms, end inside the data sheet's 3.4 ms byte
// cycle), a fuse or lock byte one long wait, erase 100 ms.
const AvrHvModule kAtmega163{
    .bus = {.lines = {},
            .settleEveryLine = true,
            .entryXtalPulses = 0,
            .flashPage = {kAvrHvShortWait, 60},
            .eepromPage = {kAvrHvShortWait, 4},
            .fuse = {kAvrHvLongWait, 1},
            .erase = {kAvrHvFusePause, 1}},
    .fuses = AvrHvFuseLayout::kLowHighApart,
    .lockWord = 3,
    .verifyRaisesSupply = true,
    .calibrationBytes = 1,
    .fuseLine = "Fuse low=%02x,Fuse Hi=%02x,Lock=%02x",
    .fixedList = kGoList,
};

AvrHvModuleState ATMEGA163_State;
const char* ATMEGA163_Directives[kDirectiveCount];

bool Serves(const AvrHvChipRow& row) { return row.configuration != nullptr; }

void ShowTurned() { ShowChipInSocket(1, 40, 0, 1); }
void ShowStandard() { ShowChipByCode(40); }

bool ATMEGA163_Choose(AvrHvModuleState& s) {
  s.module = &kAtmega163;
  const AvrHvChipRow* row =
      SelectRow<AvrHvChipRow, kAtmega163RowCount>(s, ATMEGA163_Table, kAtmega163Rows, Serves, kRowRule);
  if (row == nullptr) return false;
  AvrHvTakeRow(s, *row);
  s.showPicture = ChipIndex < kStandardRows ? ShowTurned : ShowStandard;
  s.writeMv = s.readMv = kSupplyMv;
  return AvrHvTakeGridSet(s, kAtmega163GridSets);
}

const char* const* ATMEGA163_PickList(const AvrHvModuleState& s) {
  return AvrHvModulePickList(s, kAtmega163, ATMEGA163_Directives);
}

const Family<AvrHvModuleState> kAtmega163Family{
    .keys = kAtmega163Keys,
    .choose = ATMEGA163_Choose,
    .setUp = AvrHvModuleInit,
    .chip = AvrHvModuleChip,
    .lists = {},
    .pickList = ATMEGA163_PickList,
    .ops = kAvrHvModuleOps,
};

}  // namespace

const FamilyFacts ATMEGA163_Facts{1, static_cast<int32_t>(kAtmega163RowCount) - 1, kAtmega163Keys};

int32_t ATMEGA163_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATMEGA163_State, kAtmega163Family, op, buffer, arg, directives);
}
