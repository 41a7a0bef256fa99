// PIC10F200/202/204/206 in circuit on the ICSP cable or in the 8-pin and SOT-23
// adapters; the size from len= (256 or 512 words). The last word is the
// factory's OSCCAL: the erase keeps it, write, blank check and verify leave it out.
#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "modules/family_entries.h"
#include "modules/pic/pic_baseline.h"

namespace {

constexpr Baseline kBaseline{.codes = {}, .leavesTestMode = true, .routesGround = true};

constexpr PicRow kRows[] = {
    MakePicRow("Exit", 0, 0, 0, 0, 0, 0),
    MakePicRow("1: PIC10F20X-ISP", 0x1FF, 0, 22, 21, 0, 0),
    MakePicRow("2: PIC10F20X-PDIP8 (.5k)", 0x1FF, 0, 24, 18, 23, 0x00DA0000),
    MakePicRow("3: PIC10F20X-SOP23 (.5k)", 0x1FF, 0, 23, 22, 19, 0x006E0000),
};
PicRow P10F200_Table[std::size(kRows)];

constexpr int32_t kIspRow = 1;
// The configuration of each row, by its number; the cable's picture is its legend.
constexpr PicPackage kPlaces[] = {
    {kIspRow, 0, 0, {}, "pic16isp.bit", 22, 21, 0, 0},
    {2, 0, 0, PicByCode(23), "pic10f8pin.bit", 24, 18, 23, 0x00DA0000},
    {3, 0, 0, PicByCode(23), "pic10f6pin.bit", 23, 22, 19, 0x006E0000},
};
const char* const kIspLegend[] = {"1----GP1(CLK)",  "9----GP0(DATA)", "4----VDD(3.3~5V)",
                                  "8----MCLR(12V)", "2----VSS(GND)",  "end"};

constexpr int kSpeedBox = 1;

constexpr DeviceKey kKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, kBaselineLargestWords, true},  // words
    {"isp=", KeyKind::kVariant, 0, 0, 1, false},                  // 1: on the cable, whatever the variant
    PicGridKey(0),
    kBaselineConfigAtKey,
};

// In circuit the cable's row serves whatever row the line names, its size from len=.
bool Choose(PicState& s) {
  if (s.Key("isp=") != 0) ChipIndex = kIspRow;
  PicRow* row = SelectRow(s, P10F200_Table, kRows);
  if (row == nullptr) return false;
  TakeBaselineChip(s, *row, FindPicPackage(kPlaces, ChipIndex), static_cast<uint32_t>(s.Key("len=")));
  return true;
}

void Init(PicState& s) { SetUpBaselineAdapter(s, ChipIndex > kIspRow ? nullptr : kIspLegend, 23); }

uint32_t UserWords(const PicState& s) { return s.words - 1; }

void Erase(PicState& s) { BaselineEraseKeepingCalibration(s, kBaseline); }

void BlankCheck(PicState& s) { BaselineBlankCheck(s, kBaseline, UserWords(s)); }

void Write(PicState& s) {
  PicCycle cycle;
  if (BaselineSpeedCycle(s, kBaseline, kSpeedBox, cycle)) BaselineWriteKeepingCalibration(s, kBaseline, cycle);
}

void Verify(PicState& s) { BaselineVerifyKeepingCalibration(s, kBaseline); }
void Read(PicState& s) { BaselineRead(s, kBaseline); }

// Box 1 is the speed: the configuration word goes as the grid gives it, and
// the read leaves the box alone.
void WriteConfig(PicState& s) { BaselineWriteConfigLogged(s, kBaseline, kSpeedBox, static_cast<uint16_t>(s.arg[0])); }

void ReadConfig(PicState& s) {
  uint16_t config = 0;
  BaselineReadConfigLogged(s, kBaseline, config);
}

constexpr const char* kList[] = {
    "$Fonc:",    "21 Стир.",     "22 Пров.",      "23 Зпс. ",          "24 Сверка", "25 Зп.Кфг",
    "$DisTool:", "26,28,30,31,", "$Gridw:Опции:", "User.ID(用户信息)", "FFFF",      "$Radio1:01,Скорость",
    "1 мс",      "2 мс",         "$end",
};

const char* const kGroups[] = {
    "0: ",
    "n=WDTE(看门狗),l=1,v=1,a=0,b=2",
    "n=CP(加密位),v=1,a=0,b=3",
    "n=MCLRE(外部复位),l=1,v=1,a=0,b=4",
    "$end",
};

constexpr BaselineUnit kUnit{
    .keys = kKeys,
    .rows = static_cast<int32_t>(std::size(kRows)) - 1,
    .choose = Choose,
    .setUp = Init,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .configFromBuffer = BaselineConfigAt,
    .erase = Erase,
    .blankCheck = BlankCheck,
    .write = Write,
    .verify = Verify,
    .writeConfig = WriteConfig,
    .read = Read,
    .readConfig = ReadConfig,
};

using Module = BaselineModule<kUnit>;

}  // namespace

const FamilyFacts P10F200_Facts = Module::facts;

int32_t P10F200_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return Module::Entry(op, buffer, arg, directives);
}
