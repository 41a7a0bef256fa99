// 14-bit EPROM and OTP PICs by their device line: fla= words, pkg= the
// package or adapter, cfg= the grid group (PIC16C6x/7x, 62x, 7xx and the
// 8-pin PIC12C67x, whose last word is the factory's OSCCAL RETLW: write,
// blank check and verify leave it out). Two pulses of 100 µs a word; the
// configuration read only logs what it finds.
#include "modules/family_entries.h"
#include "modules/pic/pic_baseline.h"
#include "modules/pic/pic_eprom.h"

namespace {

// Programs, checks and reads EPROM and OTP parts whose word count and placement come from keys of
// the device line, not from the chip table. The entry hands each call to RunFamilyEntry with
// kFamily: Choose puts the row, placement and word count into the shared state, and the
// PicEpromOps routines built from kUnit work on it. The choice therefore has to succeed before
// set-up or an operation relies on that state.
PicRow P16CXXX_Table[std::size(kPicEpromRows)];

// Both the pkg= code of the 8-pin placement and kUnit.calibratedPackage, so the two stay equal.
// With pkg=8 and fla=1024, write, blank check and verify take 1023 words.
constexpr int32_t kDip8 = 8;
// Choose matches pkg= against the first number; 45 is a code for the QFP adapter, not a pin count.
// The three pins are MCLR, VDD and VSS: in row 18, chip pins 4, 14 and 5 land on socket pins 15,
// 25 and 16 (n + 11).
constexpr PicPackage kPackages[] = {
    {44, 0, 0, {.file = "p44b.bmp"}, "pic18plcc44.bit", 22, 11, 10, 0x00248600},
    {45, 0, 0, {.file = "qfp44.bmp"}, "pic18qfp44.bit", 22, 11, 10, 0x00290600},
    {40, 0, 0, PicByCode(40), "pic16dip40c.bit", 1, 32, 31, 0x7FFFFFFFFFull},
    {28, 0, 0, PicByCode(34), "pic16dip28.bit", 7, 26, 25, 0x1FFFFFFC0ull},
    {20, 0, 0, PicByCode(30), "pic16dip20.bit", 14, 26, 15, 0},
    {18, 0, 0, PicByCode(29), "pic16dip18.bit", 15, 25, 16, 0},
    {kDip8, 0, 0, PicByCode(24), "pic16dip08.bit", 20, 17, 24, 0},
};

// The largest part, the PIC16C76/77: 8K words.
constexpr int32_t kLargestWords = 8192;

// The 4 is the number of the last group in kGroups, so the two change together.
constexpr DeviceKey kKeys[] = {
    PicProgramKey(kLargestWords),
    kPicPackageKey,
    PicGridKey(4),
    PicConfigAddressKey(0x2000),
};

// An unlisted pkg= refuses the selection and names the code, before TakeBaselineChip is reached.
bool Choose(PicState& s) {
  PicRow* row = SelectRow(s, P16CXXX_Table, kPicEpromRows);
  if (row == nullptr) return false;
  const int32_t code = s.Key("pkg=");
  const PicPackage* package = FindPicPackage(kPackages, code);
  if (package == nullptr) return Refuse(s, KeyRefusal("pkg=", code, "нет такого корпуса", "无此封装"));
  TakeBaselineChip(s, *row, package, static_cast<uint32_t>(s.Key("fla=")));
  return true;
}

// Two fixed pulses make 200 µs a word, which is why kList has no speed box.
constexpr PicEpromUnit kUnit{
    .entry = {.order = PicSupplyOrder::kVccFirst,
              .leavesTestMode = false,
              .routesGround = true,
              .modeRegister = false},
    .fixedPulses = 2,
    .calibratedPackage = kDip8,
};
using Ops = PicEpromOps<kUnit>;


// The oscillator items stand in the order of the FOSC code, LP 0 to RC 3: HS is 2, so FOSC1
// (m=0x02) is set and FOSC0 (m=0x01) clear. Reordering them would select another oscillator.
constexpr const char* kList[] = {
    "$Fonc:",       "22 Пров.",     "23 Зпс. ",     "24 Сверка",    "25 Зп.Кфг",          "$DisTool:",
    "21,26,28,30,31,", "$Gridw:Опции:", "User.ID(用户信息)", "FFFF", "$Radio1:01,Генератор", "LP(低频晶震)",
    "XT(普通晶震)", "HS(高频晶震)", "RC(阻容振荡)", "$end",
};

// Each row on the chip's own bit of the configuration word.
const char* const kGroups[] = {
    "0: 61/71",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=WDTE,l=1,v=1,a=0,b=2",
    "n=PWPTE,v=1,a=0,b=3",
    "n=CP (加密),v=1,a=0,b=4",
    "1: 6X/7X",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=WDTE,l=1,v=1,a=0,b=2",
    "n=PWPTE,v=1,a=0,b=3",
    "n=CP0 (加密),v=1,a=0,b=4",
    "n=CP1 (加密),v=1,a=0,b=5",
    "n=Reserved,v=1,a=0,b=6",
    "n=Reserved,v=1,a=0,b=7",
    "2: 62X",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=WDTE,l=1,v=1,a=0,b=2",
    "n=PWPTE,v=1,a=0,b=3",
    "n=CP0 (加密),v=1,a=0,b=4",
    "n=CP1 (加密),v=1,a=0,b=5",
    "n=BODEN,l=1,v=1,a=0,b=6",
    "n=Reserved,v=1,a=0,b=7",
    "n=CP0 (加密),v=1,a=0,b=8",
    "n=CP1 (加密),v=1,a=0,b=9",
    "n=CP0 (加密),v=1,a=0,b=10",
    "n=CP1 (加密),v=1,a=0,b=11",
    "n=CP0 (加密),v=1,a=0,b=12",
    "3:  7XX",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=FOSC2,v=1,a=0,b=2",
    "n=WDTE,v=1,l=1,a=0,b=3",
    "n=PWPTE,v=1,a=0,b=4",
    "n=MCLRE,l=1,v=1,a=0,b=5",
    "n=BODEN,l=1,v=1,a=0,b=6",
    "n=CP (加密),v=1,a=0,b=8",
    "n=CP (加密),v=1,a=0,b=9",
    "n=BORV0,v=1,a=0,b=10",
    "n=BORV1,v=1,a=0,b=11",
    "n=CP (加密),v=1,a=0,b=12",
    "n=CP (加密),v=1,a=0,b=13",
    "4: 12c671/2",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=FOSC2,v=1,a=0,b=2",
    "n=WDTE,v=1,l=1,a=0,b=3",
    "n=PWPTE,v=1,a=0,b=4",
    "n=CP0 (加密),v=1,a=0,b=5",
    "n=CP1 (加密),v=1,a=0,b=6",
    "n=MCLRE,l=1,v=1,a=0,b=7",
    "n=CP0 (加密),v=1,a=0,b=8",
    "n=CP1 (加密),v=1,a=0,b=9",
    "n=CP0 (加密),v=1,a=0,b=10",
    "n=CP1 (加密),v=1,a=0,b=11",
    "n=CP0 (加密),v=1,a=0,b=12",
    "n=CP1 (加密),v=1,a=0,b=13",
    "$end",
};

constexpr Family<PicState> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Ops::SetUp,
    .chip = PicEpromChip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = Ops::ops,
};

// One object for all calls of the entry, which is therefore not reentrant.
PicState P16CXXX_State;

}  // namespace

// Row 0 is not counted, hence the size less one.
const FamilyFacts P16CXXX_Facts{1, static_cast<int32_t>(std::size(kPicEpromRows)) - 1, kKeys};

int32_t P16CXXX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P16CXXX_State, kFamily, op, buffer, arg, directives);
}
