// PIC12F508/509/510 in the socket and the 256-word PIC10F200/204 in the 8-pin
// and SOT-23 adapters, sizes from the chip table. The operator chooses whether
// the factory OSCCAL word is kept ("Предустановка") or replaced from the buffer
// ("Изменить"), and answers a question before it is.
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "modules/pic/pic_baseline.h"

namespace {

constexpr Baseline kBaseline{.codes = {}, .routesGround = true, .flushEvery = 8};

constexpr PicRow kRows[] = {
    MakePicRow("Exit", 0, 0, 0, 0, 0, 0),
    MakePicRow("1: PIC12F508 (.5k)", 0x3FF, 0, 20, 17, 24, 0x00FF0000),
    MakePicRow("2: PIC12F509 (1k)", 0x7FF, 0, 20, 17, 24, 0x00FF0000),
    MakePicRow("3: PIC12F510 (1k)", 0x7FF, 0, 20, 17, 24, 0x00FF0000),
    MakePicRow("4: PIC10F20X-PDIP8 (.5k)", 0x1FF, 0, 24, 18, 23, 0x00DA0000),
    MakePicRow("5: PIC10F20X-SOP23 (.5k)", 0x1FF, 0, 23, 22, 19, 0x006E0000),
};
PicRow P12F508_Table[std::size(kRows)];

// The configuration of each row, by its number.
constexpr PicPackage kPlaces[] = {
    {1, 0, 0, PicByCode(24), "pic16dip08.bit", 20, 17, 24, 0x00FF0000},
    {2, 0, 0, PicByCode(24), "pic16dip08.bit", 20, 17, 24, 0x00FF0000},
    {3, 0, 0, PicByCode(24), "pic16dip08.bit", 20, 17, 24, 0x00FF0000},
    {4, 0, 0, PicByCode(24), "pic10f8pin.bit", 24, 18, 23, 0x00DA0000},
    {5, 0, 0, PicByCode(24), "pic10f6pin.bit", 23, 22, 19, 0x006E0000},
};

// Option boxes: 2 the programming time, 3 what becomes of the OSCCAL word.
constexpr int kSpeedBox = 2;
constexpr int kCalibrationBox = 3;
constexpr int32_t kKeep = 0;
constexpr int32_t kReplace = 1;
constexpr int32_t kTwoItems = 2;

constexpr DeviceKey kKeys[] = {
    PicGridKey(2),
    kBaselineConfigAtKey,
};

bool Choose(PicState& s) {
  PicRow* row = SelectRow(s, P12F508_Table, kRows);
  if (row == nullptr) return false;
  TakeBaselineChip(s, *row, FindPicPackage(kPlaces, ChipIndex), static_cast<uint32_t>(row->lastCodeAddress + 1) / 2);
  return true;
}

void Init(PicState& s) { SetUpBaselineAdapter(s, nullptr, 24); }

// The calibration choice; true when the operation may go on. A No to the
// question fails the operation with nothing sent, and so does "Изменить" with
// a buffer whose last word is no calibration: the chip would be given it.
bool CalibrationChoice(const PicState& s, const char* question, int32_t& choice) {
  if (!ItemChosen(s, kCalibrationBox, kTwoItems, choice)) return false;
  if (choice == kKeep) return true;
  if (AskYesNo(LangText(question)) == 0) {
    ErrorFlag = 1;
    return false;
  }
  return BaselineBufferCalibrationValid(s);
}

// Said before an erase that will give the chip the buffer's OSCCAL: the
// factory's value it had.
constexpr const char* kReplacedCalibration =
    "OSCCAL ИМС %04X будет заменён словом из буфера*芯片OSCCAL %04X将被缓冲区的值替换";

// "Изменить": the OSCCAL word stays erased for the write to give it; its
// backup copy is the factory's either way. "Предустановка": the chip's value
// is in the buffer's last word before the bulk erase.
void Erase(PicState& s) {
  int32_t choice = kKeep;
  if (!CalibrationChoice(s, "Очистить OSCCAL?*真的要清除OSCCAL吗?", choice)) return;
  BaselineCalibration saved;
  if (!BaselineSaveCalibration(s, kBaseline, saved)) return;
  if (saved.last == kBaselineBlank) LogLine(kNoOscCal);
  if (!BaselineChooseCalibration(s, saved)) return;
  const bool keep = choice == kKeep;
  ReplacedLastWord replaced;
  if (keep) {
    replaced = KeepCalibrationInBuffer(s, saved.last);
  } else {
    char text[192];
    std::snprintf(text, sizeof text, kReplacedCalibration, unsigned(saved.last), unsigned(saved.last));
    LogLine(text);
  }
  if (!BaselineBulkErase(s, kBaseline) || !BaselineRestoreCalibration(s, kBaseline, saved, keep)) return;
  if (BaselineErased(s, kBaseline, keep ? s.words - 1 : s.words, &saved, keep) && keep) {
    CalibrationBackOnChip(s, replaced);
  }
}

void BlankCheck(PicState& s) { BaselineBlankCheck(s, kBaseline, s.words - 1); }

void Write(PicState& s) {
  PicCycle cycle;
  int32_t choice = kKeep;
  if (!BaselineSpeedCycle(s, kBaseline, kSpeedBox, cycle) || !CalibrationChoice(s, "Изменить OSCCAL?*真的要重新写OSCCAL吗?", choice)) return;
  BaselineWrite(s, kBaseline, choice == kReplace ? s.words : s.words - 1, cycle);
}

// The word the operator chose to replace is compared like the others.
void Verify(PicState& s) {
  int32_t choice = kKeep;
  if (ItemChosen(s, kCalibrationBox, kTwoItems, choice))
    BaselineVerify(s, kBaseline, choice == kReplace ? s.words : s.words - 1);
}
void Read(PicState& s) { BaselineRead(s, kBaseline); }

void WriteConfig(PicState& s) { BaselineWriteConfigLogged(s, kBaseline, kSpeedBox, static_cast<uint16_t>(s.arg[0])); }

void ReadConfig(PicState& s) {
  uint16_t config = 0;
  if (BaselineReadConfigLogged(s, kBaseline, config)) s.arg[128] = config & 3;  // the oscillator box
}

constexpr const char* kList[] = {
    "$Fonc:",     "21 Стир.",    "22 Пров.",      "23 Зпс. ",     "24 Сверка",     "25 Зп.Кфг",
    "$DisTool:",  "26,28,30,31,", "$Gridw:Опции:", "User.ID(用户信息)", "FFFF",   "$Radio1:01,Генератор",
    "LP(低频晶振)", "XT(高频晶振)", "Внутр.RC",      "Внешн.RC",     "$Radio2:01,Скорость", "1 мс",
    "2 мс",       "$Radio3:00,Калибр. генер.", "Предустановка", "Изменить", "$end",
};

#define P12F508_GROUP_ROWS                                                                      \
  "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01", "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02", "n=WDTE(看门狗),l=1,v=1,a=0,b=2", \
      "n=CP(加密位),v=1,a=0,b=3", "n=MCLRE(外部复位),l=1,v=1,a=0,b=4"
const char* const kGroups[] = {
    "0: ", P12F508_GROUP_ROWS, "1: ", P12F508_GROUP_ROWS, "n=IOSCFS,v=1,a=0,b=5", "2: ", P12F508_GROUP_ROWS, "$end",
};
#undef P12F508_GROUP_ROWS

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

const FamilyFacts P12F508_Facts = Module::facts;

int32_t P12F508_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return Module::Entry(op, buffer, arg, directives);
}
