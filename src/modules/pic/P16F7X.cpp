// PIC16F70 to 16F77 in the socket, everything from the chip table: the row's
// supply pin picks the placement (32: DIP40, 26: DIP28). Its bulk erase runs
// from configuration memory; no identification check, no data EEPROM.
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/pic16f87x_units.h"
#include "shell/pictures.h"

namespace {

// Erases, programs and reads flash parts with the shared Pic16f routines, all steered by one
// kUnit. Choose settles the row and the placement, Init then loads the matching FPGA configuration
// and sets supplies and ground from them, and the operations in kOps follow. Init dereferences
// both pointers, so it depends on a successful Choose.
constexpr DeviceKey kKeys[] = {
    PicGridKey(0),
    PicConfigAddressKey(0x2000),
};

constexpr PicEntry kEntry{.order = PicSupplyOrder::kVccFirst, .leavesTestMode = false, .routesGround = true};

// The package list is empty because Choose sets s.package itself, and no VCC key is read because
// Init fixes the supply at 5000 mV.
constexpr Pic16fUnit kUnit{
    .packages = {},
    .entry = kEntry,
    .program = kPic16f7xCycle,
    .data = {},
    .loadConfig = 0xF0,
    .read = 0xF4,
    .increment = 0xF6,
    .wordsPerReply = 16,
    .readsVccKey = false,
    .configToOptions = false,
    .config = {},
};

PicRow P16F7X_Table[kPicRowCount];
PicState P16F7X_State;

// The row is not tested here: Pic16fTake has to return false for a null one, since the next line
// dereferences it. Any supply pin other than that of kPicDip40 gets the DIP28 placement, so a
// third package needs its own branch.
bool Choose(PicState& s) {
  PicRow* row = SelectRow(s, P16F7X_Table, kPic16f7xRows, Pic16f7xServes);
  if (!Pic16fTake(s, row, kUnit)) return false;
  s.package = row->vccPin == kPicDip40.vccPin ? &kPicDip40 : &kPicDip28;
  return true;
}

// The 5000 mV goes into the state as well as to the supply, so the two have to be changed
// together.
void Init(PicState& s) {
  ShowPicPackage(*s.package);
  LoadFpgaBitstream(s.package->configuration);
  SetPinHigh(40);
  s.writeSupply = s.readSupply = 5000;
  SetVccLevel(5000);
  SetVppLevel(kPic16f7xVppMv);
  SetGndPin(s.row->gndPin);
}

ChipDescription Chip(const PicState& s) { return Pic16fChip(s, 0, kUnit); }
// Takes one word: with cfa=0x2000 it is the one at 0x2007.
void ConfigFromBuffer(PicState& s) { ConfigFromImage(s, s.Key("cfa="), 1); }

// 0x3FFF is a 14-bit word with all bits set, the erased state.
void Erase(PicState& s) { Pic16f7xErase(s, kUnit, 0x3FFF, 0xF9); }

void BlankCheck(PicState& s) { Pic16fBlankCheck(s, kUnit); }
void Write(PicState& s) { Pic16fWrite(s, kUnit); }
void Verify(PicState& s) { Pic16fVerify(s, kUnit); }
void Read(PicState& s) { Pic16fRead(s, kUnit); }
void ReadConfig(PicState& s) { Pic16fReadConfig(s, kUnit); }
void WriteConfig(PicState& s) { Pic16fWriteConfig(s, kUnit); }

constexpr const char* kList[] = {
    "$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг", "$DisTool:", "26,28,30,31,",
    "$Gridw:Адрес :", "User.ID", "1234", "MFA", "FFFF", "$Radio1:00,Генератор", "LP(低频晶震)", "XT(普通晶震)",
    "HS(高频晶震)", "RC(阻容振荡)", "$end",
};

// b= is the bit in the configuration word, so b=4 stands for mask 0x10. Bits 0 and 1, the
// oscillator, have no row here.
constexpr const char* kGroups[] = {
    "0: (只有一种类型)",        "n=看门狗（WTD）,v=1,a=0,b=2", "n=上电定时(PWRT3),v=1,a=0,b=3",
    "n=加密位（Sec）,v=1,a=0,b=4", "n=BODEN,l=1,v=1,a=0,b=7",   "$end",
};

// An operation offered in kList needs its handler here.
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

constexpr Family<PicState> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = kOps,
};

}  // namespace

const FamilyFacts P16F7X_Facts{1, static_cast<int32_t>(kPicRowCount) - 1, kKeys};

int32_t P16F7X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P16F7X_State, kFamily, op, buffer, arg, directives);
}
