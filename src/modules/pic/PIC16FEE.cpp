// PIC16F870 to 16F877 over ICSP with the supply first, in the socket, the
// 44-pin adapters or on the cable. The unit sends the codes with their upper
// bits set; words are programmed with Begin Programming Only, which these parts
// time themselves, over an erased array. The erases are the parts' bulk-erase
// sequences (setups 1 and 7 around Begin Erase/Programming); the chip erase runs
// them at word 0x2007, where they also clear code protection and the IDs.
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/pic16f87x_units.h"

namespace {

// The low four bits carry the command: 0xF2 is 2, load for program memory, 0xF3 is 3, load for
// data memory, and 0xF0 is 0, load configuration.
constexpr uint8_t kLoadProgram = 0xF2;
constexpr uint8_t kLoadData = 0xF3;
constexpr uint8_t kLoadConfig = 0xF0;
constexpr uint8_t kIncrement = 0xF6;
// Bit 4 matters in this code: 0x08 without it is Begin Erase/Programming, which erases the word
// first, while 0x18 only programs and so can only clear bits.
constexpr uint8_t kBeginProgrammingOnly = 0x18;
constexpr uint8_t kEraseSetup1 = 0x01;
constexpr uint8_t kEraseSetup7 = 0x07;
constexpr uint8_t kLongerWait = 0x1C;
// Fourteen ones, the erased state of a 14-bit program word.
constexpr uint16_t kErasedWord = 0x3FFF;
// Used for the erase cycles in place of the supply chosen for the device, since bulk erases need
// at least 4.5 V.
constexpr int32_t kBulkEraseMv = 5000;

// The grid key's 9 is the last group number in kGroups; the two must change together.
constexpr DeviceKey kKeys[] = {
    PicProgramKey(kPicLargestFla + 1),  // words
    PicDataKey(kPicLargestData),
    kPicDelayKey,
    kPic16fPackageKey,
    kPic16fIspKey,
    PicGridKey(9),
    PicConfigAddressKey(0x2000),
    kPic16fVccKey,
};

constexpr PicEntry kEntry{.order = PicSupplyOrder::kVccFirst, .leavesTestMode = true, .routesGround = false};

// Neither cycle names an End Programming code, because Begin Programming Only ends by itself here.
// The load, read and increment codes are given one by one so that the shared loops use the forms
// with the upper bits set.
constexpr Pic16fUnit kUnit{
    .packages = kPic16fPackages,
    .entry = kEntry,
    .program = {.begin = kBeginProgrammingOnly, .load = kLoadProgram, .increment = kIncrement},
    .delayWaits = true,
    .delayExtra = 1,
    .data = {.begin = kBeginProgrammingOnly, .shortWaits = 0, .longWaits = 1, .increment = kIncrement},
    .loadConfig = kLoadConfig,
    .loadData = kLoadData,
    .read = 0xF4,
    .readData = 0xF5,
    .increment = kIncrement,
    .checksId = true,
    .config = {},
};

PicRow PIC16FEE_Table[kPicRowCount];
PicState PIC16FEE_State;

bool Choose(PicState& s) { return Pic16fTake(s, SelectRow(s, PIC16FEE_Table, kPicCommonRows), kUnit); }

void Init(PicState& s) {
  Pic16fInit(s, kUnit);
  // kEntry has routesGround off, so the ground pin of the chosen row is connected here, after the
  // common set-up and before an operation starts a cycle.
  SetGndPin(s.row->gndPin);
}

ChipDescription Chip(const PicState& s) { return Pic16fChip(s, kPicDataArea, kUnit); }
// Three words from cfa + 7: with cfa=0x2000 these are 0x2007 to 0x2009.
void ConfigFromBuffer(PicState& s) { ConfigFromImage(s, s.Key("cfa="), 3); }

// Setups 1 and 7, Begin Erase/Programming, the wait, setups 1 and 7 again.
void BulkEraseSequence() {
  // The caller must already have started the cycle and loaded a word of ones; the memory loaded
  // and the place of the counter decide what gets erased.
  IcspCommand(kEraseSetup1);
  IcspCommand(kEraseSetup7);
  IcspCommand(kIcspBeginProgramming);
  // The erase runs during this wait, so the closing setups must not come before it.
  PutCmd1(kPicLongWait);
  IcspCommand(kEraseSetup1);
  IcspCommand(kEraseSetup7);
  // Sends what is queued while the chip still has power, as the callers switch it off next.
  FlushCommands();
}

// False means only that the cycle did not start; whether the erase worked is left to the check at
// the end of Erase. The counter stays in program memory, so the configuration word is kept.
bool EraseProgram(const PicState& s) {
  if (!StartPicCycle(s, kEntry, kBulkEraseMv)) return false;
  IcspLoadWord(kLoadProgram, kErasedWord);
  BulkEraseSequence();
  PowerDown();
  return true;
}

bool EraseData(const PicState& s) {
  if (!StartPicCycle(s, kEntry, kBulkEraseMv)) return false;
  PutCmd1(kLongerWait);
  // A data byte takes just the low eight bits of the word, so 0x3FFF loads 0xFF.
  IcspLoadWord(kLoadData, kErasedWord);
  BulkEraseSequence();
  PowerDown();
  return true;
}

// At word 0x2007 the sequence takes code protection, the IDs and program memory.
bool EraseChip(const PicState& s) {
  if (!StartPicCycle(s, kEntry, kBulkEraseMv)) return false;
  PutCmd1(kLongerWait);
  IcspLoadWord(kLoadConfig, kErasedWord);
  // Load Configuration puts the counter at 0x2000, and seven increments bring it to 0x2007.
  // Stopping short would run the sequence at another word, where it does not lift code protection.
  for (size_t k = 0; k < kPicConfigWord; ++k) IcspCommand(kIncrement);
  BulkEraseSequence();
  PowerDown();
  return true;
}

// 0 program memory, 1 data memory, 2 both, 3 chip erase and data memory.
void Erase(PicState& s) {
  if (s.dataBytes == 0) {  // a 16F7x
    // Parts without data memory have no item to choose, and the setup sequence is not used for
    // them. 0xF9 is the bulk erase of program memory, code 9, with the upper bits set.
    if (Pic16fCheckId(s, kUnit)) Pic16f7xErase(s, kUnit, kErasedWord, 0xF9);
    return;
  }
  int32_t item;
  // The identification is checked only once a valid item is chosen, and before the first erase
  // cycle, so a wrong chip loses nothing.
  if (!ItemChosen(s, 1, 4, item) || !Pic16fCheckId(s, kUnit)) return;
  // Item 0 gives code only, item 1 data only, and items 2 and 3 give both.
  const bool code = item != 1;
  const bool data = item != 0;
  // The chip erase takes program memory as well, so it replaces EraseProgram rather than preceding
  // it. Data memory is not part of it and follows in a cycle of its own.
  if (item == 3) {
    if (!EraseChip(s)) return;
  } else if (code && !EraseProgram(s)) {
    return;
  }
  // If this cycle fails to start, program memory may already be erased, and the closing step is
  // skipped.
  if (data && !EraseData(s)) return;
  // The flags name the memories just erased, so that one left alone on purpose is not treated as
  // erased.
  Pic16fErased(s, kUnit, code, data);
}

void BlankCheck(PicState& s) { Pic16fBlankCheck(s, kUnit); }
void Write(PicState& s) { Pic16fWrite(s, kUnit); }
void Verify(PicState& s) { Pic16fVerify(s, kUnit); }
void Read(PicState& s) { Pic16fRead(s, kUnit); }
void ReadConfig(PicState& s) { Pic16fReadConfig(s, kUnit); }
void WriteConfig(PicState& s) { Pic16fWriteConfig(s, kUnit); }
void ReadData(PicState& s) { Pic16fReadData(s, kUnit); }
void WriteData(PicState& s) { Pic16fWriteData(s, kUnit); }

// One constant serves both the list and ListWithout, so the entry taken out is the very one put
// in.
constexpr const char* kDataWrite = "32 ЗпДанн";
// The four choices of box 1 stand in the order of the item numbers in Erase, 0 to 3; moving one
// would change what gets erased.
constexpr const char* kList[] = {
    "$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", kDataWrite, "25 Зп.Кфг", "$DisTool:", "26,28,30,",
    "$Gridw:Опции:", "User.ID(用户信息)", "FFFF", "MFA.ID(厂家代码)", "FFFF", "$Radio1:03,Реж.очист.", "Код", "Данн",
    "Код+Данн.", "Код+Данн.+Конфиг", "$Radio2:03,Генератор", "LP(低频晶震)", "XT(普通晶震)", "HS(高频晶震)",
    "RC(阻容振荡)", "$end",
};
constexpr auto kListNoData = ListWithout(kList, kDataWrite);
// Without ee= on the device line the data write entry is not offered.
const char* const* PickList(const PicState& s) { return s.Given("ee=") ? kList : kListNoData.data(); }

// These rows follow box 2, as box 1 holds the erase choice: XT is choice 1, so FOSC0 is set and
// FOSC1 clear.
#define FOSC "n=FOSC0,v=1,a=0,b=0,c=2,m=0x01", "n=FOSC1,v=1,a=0,b=1,c=2,m=0x02"
#define WDT "n=WDTEN (看门狗),l=1,v=1,a=0,b=2"
#define PWRT "n=PWRTE,v=1,a=0,b=3"
#define BODEN "n=BODEN,l=1,v=1,a=0,b=6"
#define LVP "n=LVP,l=1,v=1,a=0,b=7"
#define CPD "n=CPD (Data加密),v=1,a=0,b=8"
#define MCLRE "n=MCLRE,l=1,v=1,a=0,b=5"
#define GROUP_87XA                                                                                             \
  FOSC, WDT, PWRT, BODEN, LVP, CPD, "n=WRT0,v=1,a=0,b=9", "n=WRT1,v=1,a=0,b=10", "n=DEBUG,v=1,a=0,b=11", \
      "n=CP (加密),v=1,a=0,b=13"
#define CP(b) "n=CP (加密),v=1,a=0,b=" #b
// Each numbered title opens a group that runs to the next title. In group 0 the CP0 and CP1 bits
// occur twice, at 4 and 5 and again at 12 and 13, and both pairs must hold the same value. FOSC2
// in groups 6, 7 and 9 has no c=, since the four choices of box 2 cover two bits only.
constexpr const char* kGroups[] = {
    "0: pic16f87x", FOSC, WDT, PWRT, "n=CP0 (加密),v=1,a=0,b=4", "n=CP1 (加密),v=1,a=0,b=5", BODEN, LVP, CPD,
    "n=WRT,v=1,a=0,b=9", "n=DEBUG,v=1,a=0,b=11", "n=CP0 (加密),v=1,a=0,b=12", "n=CP1 (加密),v=1,a=0,b=13",
    "1: pic16f87xA", GROUP_87XA,
    "2: pic16f7x", FOSC, WDT, PWRT, "n=CP0 (加密),v=1,a=0,b=4", BODEN,
    "3: pic16f8xA", GROUP_87XA,
    "4: pic16f83/84/84a", FOSC, WDT, PWRT, CP(4), CP(5), CP(6), CP(7), CP(8), CP(9), CP(10), CP(11), CP(12), CP(13),
    "5 pic16cr83/84", FOSC, WDT, PWRT, CP(4), CP(5), CP(6), "n=DP,v=1,a=0,b=7", CP(8), CP(9), CP(10), CP(11), CP(12),
    CP(13),
    "6 pic16F62X", FOSC, WDT, PWRT, "n=FOSC2,v=1,a=0,b=4", MCLRE, BODEN, LVP, CPD, "n=CP0 (加密),v=1,a=0,b=10",
    "n=CP1 (加密),v=1,a=0,b=11", "n=CP0 (加密),v=1,a=0,b=12", "n=CP1 (加密),v=1,a=0,b=13",
    "7 pic16F62XA", FOSC, WDT, PWRT, "n=FOSC2,v=1,a=0,b=4", MCLRE, BODEN, LVP, CPD, "n=CP (加密),v=1,a=0,b=13",
    "8: pic16f818/819", FOSC, "n=WDTE(看门狗),l=1,v=1,a=0,b=2", PWRT, "n=FOS2,v=1,a=0,b=4", MCLRE, BODEN, LVP, CPD,
    "n=WRT0,v=1,a=0,b=9", "n=WRT1,v=1,a=0,b=10", "n=DEBUG,v=1,a=0,b=11", "n=CCPMX (加密),v=1,a=0,b=12",
    "n=CP (加密),v=1,a=0,b=13",
    "9: pic12f629/675", FOSC, "n=FOSC2,v=1,a=0,b=2", "n=WDTEN (看门狗),l=1,v=1,a=0,b=3", "n=PWRTE,v=1,a=0,b=4", MCLRE,
    BODEN, "n=CP (加密),v=1,a=0,b=7", CPD, "n=BG0,v=1,a=0,b=12", "n=BG1,v=1,a=0,b=13",
    "$end",
};
#undef CP
#undef GROUP_87XA
#undef MCLRE
#undef CPD
#undef LVP
#undef BODEN
#undef PWRT
#undef WDT
#undef FOSC

// The data operations are entered for every part of the family; it is PickList that leaves the
// data write out of the list.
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

const FamilyFacts PIC16FEE_Facts{1, static_cast<int32_t>(kPicRowCount) - 1, kKeys};

// PIC16FEE_State outlasts the call, so successive operations share the chosen row and sizes, and
// calls must not overlap.
int32_t PIC16FEE_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PIC16FEE_State, kFamily, op, buffer, arg, directives);
}
