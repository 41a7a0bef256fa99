// ATmega161 (and ATmega162) as a DIP40 in the socket or a PLCC44/QFP44 in the
// 44-pin adapter by high-voltage parallel programming, on the older parallel
// module's handlers (modules/avr/avr_hv_family.h): one fuse byte in Options [0],
// the lock byte read into [2]; writes at 5 V, reads at the supply's low edge; no
// calibration. Family key ATMEGA161.
#include "ground/contract.h"
#include "modules/avr/avr_hv_family.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

constexpr DeviceKey kAtmega161Keys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

const char* const kGoList[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",    "23 Зпс. ", "24 Сверка",
                               "32 ЗпДанн", "25 Зп.Фуз", "26 Защита  ", "$DisTool:", "30,",
                               "$end"};

// Word 0 the fuse byte, word 3 the lock bits.
const char* const kAtmega161GridSets[] = {
    "0: (只有一种类型)", "n=CKSEL0,v=0,a=0,b=0", "n=CKSEL1,v=1,a=0,b=1", "n=CKSEL2,v=0,a=0,b=2",
    "n=SUT,v=1,a=0,b=4", "n=SPIEN(ISP),v=0,a=0,b=5,0=En ISP,1=No ISP", "n=BOOTRST,v=1,a=0,b=6",
    "n=LB1,v=0,a=3,b=0", "n=LB2,v=0,a=3,b=1", "n=BLB01,v=0,a=3,b=2", "n=BLB02,v=0,a=3,b=3",
    "n=BLB11,v=0,a=3,b=4", "n=BLB12,v=0,a=3,b=5", "$end"};

// 0x34 before every line change. The waits: a flash page 30 ms, an EEPROM
// byte 4 ms (three short waits, 3 ms, end inside the data sheet's 3.4 ms byte
// cycle), a fuse or lock byte one long wait, erase 100 ms.
const AvrHvModule kAtmega161{
    .bus = {.lines = {},
            .settleEveryLine = true,
            .entryXtalPulses = 0,
            .flashPage = {kAvrHvShortWait, 30},
            .eepromPage = {kAvrHvShortWait, 4},
            .fuse = {kAvrHvLongWait, 1},
            .erase = {kAvrHvFusePause, 1}},
    .fuses = AvrHvFuseLayout::kOne,
    .lockWord = 3,
    .verifyRaisesSupply = false,
    .calibrationBytes = 0,
    .fuseLine = "Fuse=%02x,Lock=%02x",
    .fixedList = kGoList,
};

constexpr int32_t kWriteMv = 5000;
// The Part's 4400 mV read supply lies below the parallel-programming supply of
// the data sheets (4.5 to 5.5 V): the low edge.
constexpr int32_t kReadMv = 4500;

AvrHvModuleState ATMEGA161_State;
const char* ATMEGA161_Directives[kDirectiveCount];

bool ATMEGA161_Choose(AvrHvModuleState& s) {
  s.module = &kAtmega161;
  s.writeMv = kWriteMv;
  s.readMv = kReadMv;
  return AvrHvChooseMega16x(s, kAtmega161GridSets);
}

const char* const* ATMEGA161_PickList(const AvrHvModuleState& s) {
  return AvrHvModulePickList(s, kAtmega161, ATMEGA161_Directives);
}

const Family<AvrHvModuleState> kAtmega161Family{
    .keys = kAtmega161Keys,
    .choose = ATMEGA161_Choose,
    .setUp = AvrHvModuleInit,
    .chip = AvrHvModuleChip,
    .lists = {},
    .pickList = ATMEGA161_PickList,
    .ops = kAvrHvModuleOps,
};

}  // namespace

const FamilyFacts ATMEGA161_Facts{1, kAvrHvMega16xRows - 1, kAtmega161Keys};

int32_t ATMEGA161_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATMEGA161_State, kAtmega161Family, op, buffer, arg, directives);
}
