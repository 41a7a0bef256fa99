// PIC16F7x-class flash PICs (no data EEPROM) over ICSP with the supply first,
// size and package from the device line; 16 words per reply. The bulk erase
// runs with the counter in configuration memory, so that it takes the
// configuration word too. cf2= names parts with a second configuration word at
// 0x2008, which the unit reads into Options [1] and writes from there.
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/pic16f87x_units.h"

namespace {

// The grid key's 7 is the number of the last group in kGroups, so a group added there needs this
// bound raised too. No data-size key is taken, which matches the missing data operations in kOps.
constexpr DeviceKey kKeys[] = {
    PicProgramKey(kPicLargestFla + 1),  // words
    kPicPackageKey,
    {"cf2=", KeyKind::kVariant, 0, 0, 1, false},
    kPic16fVccKey,
    PicGridKey(7),
    PicConfigAddressKey(0x2000),
};

constexpr PicEntry kEntry{.order = PicSupplyOrder::kVccFirst, .leavesTestMode = true, .routesGround = true};

// One cycle programs the words, and data stays empty because there is no EEPROM to serve. The read
// and increment codes are 4 and 6 in their low four bits, with the upper bits set.
constexpr Pic16fUnit kUnit{
    .packages = kPic16fPackages,
    .entry = kEntry,
    .program = kPic16f7xCycle,
    .data = {},
    .loadConfig = kIcspLoadConfiguration,
    .read = 0xF4,
    .increment = 0xF6,
    .wordsPerReply = 16,
    .secondConfig = true,
    .config = {},
    .vppMv = kPic16f7xVppMv,
};

PicRow PIC16F_Table[kPicRowCount];
// Lives as long as the program, so what one call chooses is still there for the next; two calls
// must not run at once.
PicState PIC16F_State;

// Pic16f7xServes narrows the rows that SelectRow may choose from, and Pic16fTake's verdict on the
// row is what the frame gets.
bool Choose(PicState& s) {
  return Pic16fTake(s, SelectRow(s, PIC16F_Table, kPic16f7xRows, Pic16f7xServes), kUnit);
}

void Init(PicState& s) { Pic16fInit(s, kUnit); }
// The 0 stands where families with EEPROM pass kPicDataArea.
ChipDescription Chip(const PicState& s) { return Pic16fChip(s, 0, kUnit); }
// The words start at cfa + 7: with cfa=0x2000 one word comes from 0x2007, and a non-zero cf2= adds
// the one at 0x2008.
void ConfigFromBuffer(PicState& s) { ConfigFromImage(s, s.Key("cfa="), s.Key("cf2=") != 0 ? 2 : 1); }

// There is no item to choose: the configuration goes with the program, so one that is to survive
// must be read before and written back afterwards.
void Erase(PicState& s) { Pic16f7xErase(s, kUnit, 0x2000, kIcspBulkEraseProgram); }

// The operation table takes functions of the state alone; these wrappers bind kUnit to the shared
// loops.
void BlankCheck(PicState& s) { Pic16fBlankCheck(s, kUnit); }
void Write(PicState& s) { Pic16fWrite(s, kUnit); }
void Verify(PicState& s) { Pic16fVerify(s, kUnit); }
void Read(PicState& s) { Pic16fRead(s, kUnit); }
void ReadConfig(PicState& s) { Pic16fReadConfig(s, kUnit); }
void WriteConfig(PicState& s) { Pic16fWriteConfig(s, kUnit); }

constexpr const char* kList[] = {
    "$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг", "$DisTool:", "26,28,30,31,",
    "$Gridw:Адрес :", "User.ID", "1234", "$Radio1:01,Генератор", "LP(低频晶震)", "XT(普通晶震)", "HS(高频晶震)",
    "RC(阻容振荡)", "$end",
};

// c=1 ties a row to option box 1 and m= is the bit of the choice it follows: HS is choice 2, so
// FOSC1 is set and FOSC0 clear.
#define HEAD                                                                                          \
  "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01", "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02", "n=WDTEN(看门狗),l=1,v=1,a=0,b=2", \
      "n=PWRTE,v=1,a=0,b=3"
#define GROUP_87XA                                                                                     \
  HEAD, "n=BODEN,l=1,v=1,a=0,b=6", "n=LVP,l=1,v=1,a=0,b=7", "n=CPD(Data加密),v=1,a=0,b=8", "n=WRT0,v=1,a=0,b=9", \
      "n=WRT1,v=1,a=0,b=10", "n=DEBUG,v=1,a=0,b=11", "n=CP(加密),v=1,a=0,b=13"
// The # turns the argument into text, so CP(13) ends in b=13; it must be given as a plain number.
#define CP(b) "n=CP(加密),v=1,a=0,b=" #b
constexpr const char* kGroups[] = {
    "0: pic16f87x", HEAD, "n=CP0(加密),v=1,a=0,b=4", "n=CP1(加密),v=1,a=0,b=5", "n=BODEN,l=1,v=1,a=0,b=6",
    "n=LVP,l=1,v=1,a=0,b=7", "n=CPD(Data加密),v=1,a=0,b=8", "n=WRT,v=1,a=0,b=9", "n=RESV,v=1,a=0,b=11",
    "n=CP0(加密),v=1,a=0,b=12", "n=CP1(加密),v=1,a=0,b=13",
    "1: pic16f87xA", GROUP_87XA,
    "2: pic16f7x", HEAD, "n=CP0(加密),v=1,a=0,b=4", "n=BODEN,l=1,v=1,a=0,b=6",
    "3:=1: pic16f8xA", GROUP_87XA,
    "4: pic16f83/84/84a", HEAD, CP(4), CP(5), CP(6), CP(7), CP(8), CP(9), CP(10), CP(11), CP(12), CP(13),
    "5: pic16cr83/84", HEAD, CP(4), CP(5), CP(6), "n=DP,v=1,a=0,b=7", CP(8), CP(9), CP(10), CP(11), CP(12), CP(13),
    "6: pic16f716", HEAD, "n=BOREN,v=1,a=0,b=6", "n=BORV,v=1,a=0,b=7", CP(13),
    "7: pic16f7x7", HEAD, "n=FOSC2,v=1,a=0,b=4", "n=MCLRE,l=1,v=1,a=0,b=5", "n=BOREN,v=1,a=0,b=6",
    "n=BORV0,v=1,a=0,b=7", "n=BORV1,v=1,a=0,b=8", "n=RESV,v=1,a=0,b=11", "n=CCPMX(加密),v=1,a=0,b=12", CP(13),
    "$end",
};
#undef CP
#undef GROUP_87XA
#undef HEAD

constexpr FamilyOp<PicState> kOps[] = {
    {kOpConfigFromBuffer, ConfigFromBuffer},
    {kOpErase, Erase},
    {kOpBlankCheck, BlankCheck},
    {kOpWrite, Write},
    {kOpVerify, Verify},
    {kOpWriteConfig, WriteConfig},
    {kOpRead, Read},
    {kOpReadConfig, ReadConfig},
};

// A fixed list is enough here, as no entry depends on data memory.
constexpr Family<PicState> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = kOps,
};

}  // namespace

const FamilyFacts PIC16F_Facts{1, static_cast<int32_t>(kPicRowCount) - 1, kKeys};

// The state is handed over by reference, so the operations of successive calls work on the same
// chip choice.
int32_t PIC16F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PIC16F_State, kFamily, op, buffer, arg, directives);
}
