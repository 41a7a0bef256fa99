// ATmega162 (and ATmega161) as a DIP40 in the socket or a PLCC44/QFP44 in the
// 44-pin adapter by high-voltage parallel programming, on the older parallel
// module's handlers (modules/avr/avr_hv_family.h): the three fuse bytes packed
// in one Options word, each written in its own power cycle; no calibration.
// Family key ATMEGA162.
#include "ground/contract.h"
#include "modules/avr/avr_hv_family.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

constexpr DeviceKey kAtmega162Keys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

const char* const kGoList[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",    "23 Зпс. ", "24 Сверка",
                               "32 ЗпДанн", "25 Зп.Фуз", "26 Защита  ", "$DisTool:", "30,",
                               "$end"};

// Word 0: fuse low (bits 0-7), high (8-15), extended (16-23); word 3 the lock bits.
const char* const kAtmega162GridSets[] = {
    "0: only one", "n=CKSEL0,v=0,a=0,b=0", "n=CKSEL1,v=1,a=0,b=1", "n=CKSEL2,v=0,a=0,b=2",
    "n=CKSEL3,v=0,a=0,b=3", "n=SUT0,v=0,a=0,b=4", "n=SUT1,v=1,a=0,b=5", "n=CKOUT,v=1,a=0,b=6",
    "n=CKDIV8,v=1,a=0,b=7", "n=BOOTRST,v=1,a=0,b=8", "n=BOOTSZ0,v=0,a=0,b=9", "n=BOOTSZ1,v=0,a=0,b=10",
    "n=EESAVE,v=1,a=0,b=11", "n=WDTON,v=1,a=0,b=12", "n=SPIEN(ISP),v=0,a=0,b=13,0=En ISP,1=No ISP",
    "n=JTAGEN,v=0,a=0,b=14", "n=OCDEN,v=1,a=0,b=15", "n=BODLEVER0,v=1,a=0,b=17", "n=BODLEVER1,v=1,a=0,b=18",
    "n=BODLEVER2,v=1,a=0,b=19", "n=M161C,v=1,a=0,b=20", "n=LB1,v=0,a=3,b=0", "n=LB2,v=0,a=3,b=1",
    "n=BLB01,v=0,a=3,b=2", "n=BLB02,v=0,a=3,b=3", "n=BLB11,v=0,a=3,b=4", "n=BLB12,v=0,a=3,b=5", "$end"};

// 0x34 before every line change. The waits: a flash page 30 ms, an EEPROM
// byte or page, a fuse or lock byte two long waits, erase 100 ms.
const AvrHvModule kAtmega162{
    .bus = {.lines = {},
            .settleEveryLine = true,
            .entryXtalPulses = 0,
            .flashPage = {kAvrHvShortWait, 30},
            .eepromPage = {kAvrHvLongWait, 1},
            .fuse = {kAvrHvLongWait, 2},
            .erase = {kAvrHvFusePause, 1}},
    .fuses = AvrHvFuseLayout::kPacked,
    .lockWord = 3,
    .verifyRaisesSupply = false,
    .calibrationBytes = 0,
    .fuseLine = "Fuse low=%02x,Fuse Hi=%02x,Lock=%02x,Ext Fuse=%02x",
    .fixedList = kGoList,
};

constexpr int32_t kSupplyMv = 5000;

AvrHvModuleState ATMEGA162_State;
const char* ATMEGA162_Directives[kDirectiveCount];

bool ATMEGA162_Choose(AvrHvModuleState& s) {
  s.module = &kAtmega162;
  s.writeMv = s.readMv = kSupplyMv;
  return AvrHvChooseMega16x(s, kAtmega162GridSets);
}

const char* const* ATMEGA162_PickList(const AvrHvModuleState& s) {
  return AvrHvModulePickList(s, kAtmega162, ATMEGA162_Directives);
}

const Family<AvrHvModuleState> kAtmega162Family{
    .keys = kAtmega162Keys,
    .choose = ATMEGA162_Choose,
    .setUp = AvrHvModuleInit,
    .chip = AvrHvModuleChip,
    .lists = {},
    .pickList = ATMEGA162_PickList,
    .ops = kAvrHvModuleOps,
};

}  // namespace

const FamilyFacts ATMEGA162_Facts{1, kAvrHvMega16xRows - 1, kAtmega162Keys};

int32_t ATMEGA162_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATMEGA162_State, kAtmega162Family, op, buffer, arg, directives);
}
