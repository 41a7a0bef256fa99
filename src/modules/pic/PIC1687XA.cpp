// PIC16F87xA, 16F84A, 16F62x/62xA, 16F818/819 and 16F87/88 over ICSP with the
// supply first, in the socket, the 44-pin adapters or on the cable. Words are
// programmed with Begin Programming Only and End Programming where the part
// has them; the identification check guards every operation on the array.
// The erase is the part's own: keeping the configuration, the bulk erases of
// program and data memory from program memory; taking it, Chip Erase from
// configuration memory where the part has it, else the bulk erases from there
// (the 16F84A and 16F62x(A) have no Chip Erase).
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/pic16f87x_units.h"

namespace {

constexpr uint8_t kBeginProgrammingOnly = 0x18;
constexpr uint8_t kEndProgramming = 0x17;
constexpr uint8_t kChipErase = 0x1F;
constexpr uint16_t kErasedWord = 0x3FFF;

constexpr PicPackage kPackages[] = {
    {44, 0, 0, {.file = "p44b.bmp"}, "pic16plcc44.bit", 22, 11, 10, 0x002C4600},
    {45, 0, 0, {.file = "qfp44.bmp"}, "pic16qfp44.bit", 22, 11, 10, 0x00384600},
    kPicDip40,
    kPicDip28,
    kPicDip18,
};

// Configuration groups (cfg=) of the parts whose write and erase differ.
constexpr int32_t kGroup84 = 4;
constexpr int32_t kGroupCr84 = 5;
constexpr int32_t kGroup62x = 6;
constexpr int32_t kGroup62xA = 7;

constexpr DeviceKey kKeys[] = {
    PicProgramKey(kPicLargestFla + 1),  // words
    PicDataKey(kPicLargestData),
    kPicDelayKey,
    kPic16fPackageKey,
    kPic16fIspKey,
    PicGridKey(8),
    PicConfigAddressKey(0x2000),
    kPic16fVccKey,
};

constexpr Pic16fUnit kUnit{
    .packages = kPackages,
    .entry = {.order = PicSupplyOrder::kVccFirst, .leavesTestMode = true, .routesGround = true},
    .program = {.begin = kBeginProgrammingOnly, .end = kEndProgramming},
    .delayWaits = true,
    .data = {.begin = kBeginProgrammingOnly, .end = kEndProgramming, .shortWaits = 0, .longWaits = 1},
    .checksId = true,
    .dataProgress = true,
    .stepsOverReserved = true,
    .config = {.begin = kIcspBeginProgramming, .shortWaits = 0, .longWaits = 1},
};

// The 16F84A and 16F62x have neither End Programming nor Chip Erase: their
// Begin Programming Only is internally timed, their erases are the bulk erases.
bool OldStyle(const PicState& s) {
  const int32_t g = s.Key("cfg=");
  return g == kGroup84 || g == kGroupCr84 || g == kGroup62x || g == kGroup62xA;
}

Pic16fUnit UnitOf(const PicState& s) {
  Pic16fUnit u = kUnit;
  if (OldStyle(s)) {
    u.program.end = 0;
    u.data.end = 0;
  }
  return u;
}

PicRow PIC1687XA_Table[kPicRowCount];
PicState PIC1687XA_State;

bool Choose(PicState& s) {
  // A row without a program size is no chip of this family; the rows' sizes
  // come from the line anyway.
  return Pic16fTake(s, SelectRow(s, PIC1687XA_Table, kPicCommonRows), kUnit);
}

void Init(PicState& s) { Pic16fInit(s, kUnit); }
ChipDescription Chip(const PicState& s) { return Pic16fChip(s, kPicDataArea, UnitOf(s)); }
void ConfigFromBuffer(PicState& s) { ConfigFromImage(s, s.Key("cfa="), 1); }

// One erase command in a cycle of its own at 5 V (bulk erases need 4.5 V).
bool EraseCycle(const PicState& s, uint8_t load, uint16_t word, uint8_t command, bool begin) {
  if (!StartPicCycle(s, kUnit.entry, 5000)) return false;
  IcspLoadWord(load, word);
  IcspCommand(command);
  if (begin) IcspCommand(kIcspBeginProgramming);
  PutCmd1(kPicLongWait);
  FlushCommands();
  PowerDown();
  return true;
}

// Item 0 keeps the configuration word and IDs, item 1 takes them too. Chip
// Erase takes the configuration word wherever the counter is, so item 0 is
// the bulk erases of program and data memory from program memory instead
// (which cannot lift code protection: the read-back then fails).
void Erase(PicState& s) {
  int32_t item;
  if (!ItemChosen(s, 1, 2, item) || !Pic16fCheckId(s, UnitOf(s))) return;
  const uint8_t load = item == 0 ? kIcspLoadProgram : kIcspLoadConfiguration;
  if (!OldStyle(s) && item != 0) {
    if (!EraseCycle(s, load, kErasedWord, kChipErase, false)) return;
  } else {
    // The 16F84A and 16F62x start their bulk erases with Begin Programming; the others time them themselves.
    const bool begin = OldStyle(s) && s.Key("cfg=") != kGroup62xA;
    if (!EraseCycle(s, load, kErasedWord, kIcspBulkEraseProgram, begin)) return;
    if (s.dataBytes != 0 && !EraseCycle(s, kIcspLoadData, 0xFF, kIcspBulkEraseData, begin)) return;
  }
  Pic16fErased(s, UnitOf(s), true, true);
}

void BlankCheck(PicState& s) { Pic16fBlankCheck(s, UnitOf(s)); }
void Write(PicState& s) { Pic16fWrite(s, UnitOf(s)); }
void Verify(PicState& s) { Pic16fVerify(s, UnitOf(s)); }
void Read(PicState& s) { Pic16fRead(s, UnitOf(s)); }
void ReadConfig(PicState& s) { Pic16fReadConfig(s, UnitOf(s)); }
void WriteConfig(PicState& s) { Pic16fWriteConfig(s, UnitOf(s)); }
void ReadData(PicState& s) { Pic16fReadData(s, UnitOf(s)); }
void WriteData(PicState& s) { Pic16fWriteData(s, UnitOf(s)); }

constexpr const char* kDataWrite = "32 ЗпДанн";
constexpr const char* kList[] = {
    "$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", kDataWrite, "25 Зп.Кфг", "$DisTool:", "26,28,30,",
    "$Gridw:Опции:", "User.ID", "FFFF", "Manufactory.ID", "FFFF", "$Radio1:01,Реж.очист.", "Код+Данн.",
    "Код+Данн.+Конфиг", "$Radio2:03,Генератор", "LP(低频晶震)", "XT(普通晶震)", "HS(高频晶震)", "RC(阻容振荡)", "$end",
};
constexpr auto kListNoData = ListWithout(kList, kDataWrite);
const char* const* PickList(const PicState& s) { return s.Given("ee=") ? kList : kListNoData.data(); }

#define FOSC "n=FOSC0,v=1,a=0,b=0,c=2,m=0x01", "n=FOSC1,v=1,a=0,b=1,c=2,m=0x02"
#define WDT_PWRT "n=WDTEN (看门狗),l=1,v=1,a=0,b=2", "n=PWRTE,v=1,a=0,b=3"
#define GROUP_87XA                                                                                            \
  FOSC, WDT_PWRT, "n=BODEN,l=1,v=1,a=0,b=6", "n=LVP,l=1,v=1,a=0,b=7", "n=CPD (Data加密),v=1,a=0,b=8",           \
      "n=WRT0,v=1,a=0,b=9", "n=WRT1,v=1,a=0,b=10", "n=DEBUG,v=1,a=0,b=11", "n=CP (加密),v=1,a=0,b=13"
#define CP(b) "n=CP (加密),v=1,a=0,b=" #b
constexpr const char* kGroups[] = {
    "0: pic16f87x", FOSC, WDT_PWRT, "n=CP0 (加密),v=1,a=0,b=4", "n=CP1 (加密),v=1,a=0,b=5", "n=BODEN,l=1,v=1,a=0,b=6",
    "n=LVP,l=1,v=1,a=0,b=7", "n=CPD (Data加密),v=1,a=0,b=8", "n=WRT,v=1,a=0,b=9", "n=RESV,v=1,a=0,b=11",
    "n=CP0 (加密),v=1,a=0,b=12", "n=CP1 (加密),v=1,a=0,b=13",
    "1: pic16f87xA", GROUP_87XA,
    "2: pic16f7x", FOSC, WDT_PWRT, "n=CP0 (加密),v=1,a=0,b=4", "n=BODEN,l=1,v=1,a=0,b=6",
    "3=1: pic16f8xA", GROUP_87XA,
    "4: pic16f83/84/84a", FOSC, WDT_PWRT, CP(4), CP(5), CP(6), CP(7), CP(8), CP(9), CP(10), CP(11), CP(12), CP(13),
    "5 pic16cr83/84", FOSC, WDT_PWRT, CP(4), CP(5), CP(6), "n=DP,v=1,a=0,b=7", CP(8), CP(9), CP(10), CP(11), CP(12),
    CP(13),
    "6 pic16F62X", FOSC, WDT_PWRT, "n=FOSC2,v=1,a=0,b=4", "n=MCLRE,l=1,v=1,a=0,b=5", "n=BODEN,l=1,v=1,a=0,b=6",
    "n=LVP,l=1,v=1,a=0,b=7", "n=CPD (Data加密),v=1,a=0,b=8", "n=CP0 (加密),v=1,a=0,b=10", "n=CP1 (加密),v=1,a=0,b=11",
    "n=CP0 (加密),v=1,a=0,b=12", "n=CP1 (加密),v=1,a=0,b=13",
    "7 pic16F62XA", FOSC, WDT_PWRT, "n=FOSC2,v=1,a=0,b=4", "n=MCLRE,l=1,v=1,a=0,b=5", "n=BODEN,l=1,v=1,a=0,b=6",
    "n=LVP,l=1,v=1,a=0,b=7", "n=CPD (Data加密),v=1,a=0,b=8", "n=CP (加密),v=1,a=0,b=13",
    "8: pic16f818/819", FOSC, WDT_PWRT, "n=FOS2,v=1,a=0,b=4", "n=MCLRE,l=1,v=1,a=0,b=5", "n=BODEN,l=1,v=1,a=0,b=6",
    "n=LVP,l=1,v=1,a=0,b=7", "n=CPD (Data加密),v=1,a=0,b=8", "n=WRT0,v=1,a=0,b=9", "n=WRT1,v=1,a=0,b=10",
    "n=DEBUG,v=1,a=0,b=11", "n=CCPMX (加密),v=1,a=0,b=12", "n=CP (加密),v=1,a=0,b=13",
    "$end",
};
#undef CP
#undef GROUP_87XA
#undef WDT_PWRT
#undef FOSC

constexpr FamilyOp<PicState> kOps[] = {
    {kOpConfigFromBuffer, ConfigFromBuffer},
    {kOpErase, Erase},
    {kOpBlankCheck, BlankCheck},
    {kOpWrite, Write},
    {kOpVerify, Verify},
    {kOpWriteConfig, WriteConfig},
    {kOpRead, Read},
    {kOpReadConfig, ReadConfig},
    {kOpReadData, ReadData},
    {kOpWriteData, WriteData},
};

constexpr Family<PicState> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = nullptr, .configSets = kGroups},
    .pickList = PickList,
    .ops = kOps,
};

}  // namespace

const FamilyFacts PIC1687XA_Facts{1, static_cast<int32_t>(kPicRowCount) - 1, kKeys};

int32_t PIC1687XA_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PIC1687XA_State, kFamily, op, buffer, arg, directives);
}
