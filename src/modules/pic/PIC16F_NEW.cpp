// PIC16F88x, 16F91x, 16F72x and the enhanced mid-range 16F193x over ICSP in the
// socket or a QFP44 adapter: the model unit's operations with every word ended
// by End Programming after waits the operator may halve or double, program
// mode entered at 4400 mV, erase and writes at vcc=, four configuration-space
// words read from 0x2007 and only the chip's own configuration words written
// (the factory's calibration follows them), and the data EEPROM image at byte
// 0x1E000.
#include "modules/family_entries.h"
#include "modules/pic/pic12f6xx_units.h"

namespace {

constexpr int32_t kLargestFla = 0x3FFF;  // 16K words with cfa=0x8000
constexpr int32_t kDataArea = 0x1E000;
constexpr int32_t kEntryMv = 4400;

constexpr DeviceKey kPic16fNewKeys[] = {
    PicProgramKey(kLargestFla),
    PicDataKey(kPicLargestData),
    {"dly=", KeyKind::kDelay, 2, 1, 100, false},  // not given: two short waits
    kPicPackageKey,
    PicGridKey(3),
    PicConfigAddressKey(0x2000),
    {"vcc=", KeyKind::kVoltage, 0, 0, 5500, false},  // below 2500 mV: 5 V
};

constexpr PicPackage kPic16fNewPackages[] = {
    kPicDip40,
    {45, 0, 0, {.file = "qfp44.bmp"}, "pic16qfp44.bit", 22, 11, 10, 0x00384600},
    kPicDip28,
    kPicDip18,
    kPicDip14Turned,
    {20, 0, 3100, PicTurned(5, 20), "pic16dip14.bit", 30, 27, 14, 0x24003800},
    kPicDip14,
    {8, 0, 0, PicByCode(24), "pic16dip08.bit", 20, 17, 24, 0x00FF0000},
};

#define PIC16F_NEW_LIST_HEAD "$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка"
#define PIC16F_NEW_LIST_TOOLS                                                                             \
  "25 Зп.Конф.", "$DisTool:", "26,28,30,", "$Gridw:Опции:", "User.ID(用户信息)", "FFFF", "MFA.ID(厂家代码)", \
      "FFFF", "$Radio1:07,Генератор", "LP(低频晶震)", "XT(普通晶震)", "HS(高频晶震)", "EC", "Вн.RC",         \
      "Вн.RC,CLKOUT", "Внш.RC", "Внш.RC,CLKOUT"
#define PIC16F_NEW_DELAY_BOX "$Radio3:00,Задержка", "Стандарт", "Быстро", "Медлн.", "$end"
constexpr const char* kPic16fNewList[] = {PIC16F_NEW_LIST_HEAD, "32 ЗпДанн", PIC16F_NEW_LIST_TOOLS,
                                          "$Radio2:02,Очистка ", "Кода",    "Данных",
                                          "Полная",             PIC16F_NEW_DELAY_BOX};
// Without data EEPROM: no data write and no erase choice.
constexpr const char* kPic16fNewNoDataList[] = {PIC16F_NEW_LIST_HEAD, PIC16F_NEW_LIST_TOOLS, PIC16F_NEW_DELAY_BOX};
#undef PIC16F_NEW_LIST_HEAD
#undef PIC16F_NEW_LIST_TOOLS
#undef PIC16F_NEW_DELAY_BOX

// Rows with a=2 show Options [2], the 88x's calibration word 0x2009: read, never written.
constexpr const char* kPic16fNewGroups[] = {
    "0:for 16f882/3/4/6/7",
    "n=/DEBUG,v=1,a=0,b=13",
    "n=LVP,l=1,v=1,a=0,b=12",
    "n=FCMEN,l=1,v=1,a=0,b=11",
    "n=IESO,l=1,v=1,a=0,b=10",
    "n=BOREN1,l=1,v=1,a=0,b=9",
    "n=BOREN0,l=1,v=1,a=0,b=8",
    "n=/CPD (Data加密),v=1,a=0,b=7",
    "n=/CP (加密),v=1,a=0,b=6",
    "n=MCLRE,l=1,v=1,a=0,b=5",
    "n=/PWRTE,v=1,a=0,b=4",
    "n=WDTEN (看门狗),l=1,v=1,a=0,b=3",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=FOSC2,v=1,a=0,b=2,c=1,m=0x04",
    "n=WRT1,v=1,a=1,b=10",
    "n=WRT0,v=1,a=1,b=9",
    "n=BOR4V,l=1,v=1,a=1,b=8",
    "n=FCAL6,v=1,a=2,b=12",
    "n=FCAL5,v=1,a=2,b=11",
    "n=FCAL4,v=1,a=2,b=10",
    "n=FCAL3,v=1,a=2,b=9",
    "n=FCAL2,v=1,a=2,b=8",
    "n=FCAL1,v=1,a=2,b=7",
    "n=FCAL0,v=1,a=2,b=6",
    "n= POR2,v=1,a=2,b=5",
    "n=POR1,v=1,a=2,b=4",
    "n=POR0,v=1,a=2,b=3",
    "n=BOR2,v=1,a=2,b=2",
    "n=BOR1,v=1,a=2,b=1",
    "n=BOR0,v=1,a=2,b=0",
    "1: pic16f91x/946",
    "n=WDTEN (看门狗),l=1,v=1,a=0,b=3",
    "n=PWRTE,v=1,a=0,b=4",
    "n=MCLRE,l=1,v=1,a=0,b=5",
    "n=CP (加密),v=1,a=0,b=6",
    "n=CPD (Data加密),v=1,a=0,b=7",
    "n=BODEN0,l=1,v=1,a=0,b=8",
    "n=BODEN1,l=1,v=1,a=0,b=9",
    "n=IESO,v=1,a=0,b=10",
    "n=FCMEN,v=1,a=0,b=11",
    "n=DEBUG,v=1,a=0,b=12",
    "n=BOD0,v=1,a=1,b=0",
    "n=BOD1,v=1,a=1,b=1",
    "n=BOD2,v=1,a=1,b=2",
    "n=POR0,v=1,a=1,b=3",
    "n=POR1,v=1,a=1,b=4",
    "n=FCAL0,v=1,a=1,b=6",
    "n=FCAL1,v=1,a=1,b=7",
    "n=FCAL2,v=1,a=1,b=8",
    "n=FCAL3,v=1,a=1,b=9",
    "n=FCAL4,v=1,a=1,b=10",
    "n=FCAL5,v=1,a=1,b=11",
    "n=FCAL6,v=1,a=1,b=12",
    "2: pic16f722/3/6",
    "n=WDTEN (看门狗),l=1,v=1,a=0,b=3",
    "n=PWRTE,v=1,a=0,b=4",
    "n=MCLRE,l=1,v=1,a=0,b=5",
    "n=CP (加密),v=1,a=0,b=6",
    "n=BODEN0,l=1,v=1,a=0,b=8",
    "n=BODEN1,l=1,v=1,a=0,b=9",
    "n=BORV,v=1,a=0,b=10",
    "n=PLLEN,v=1,a=0,b=12",
    "n=DEBUG,v=1,a=0,b=13",
    "n=VCAPEN0,v=1,a=1,b=4",
    "n=VCAPEN1,v=1,a=1,b=5",
    "3: pic16f193x/4x",
    "n=WDTE0 (看门狗),l=1,v=1,a=0,b=3",
    "n=WDTE1 (看门狗),l=1,v=1,a=0,b=4",
    "n=PWRTE,v=1,a=0,b=5",
    "n=MCLRE,l=1,v=1,a=0,b=6",
    "n=CP (加密),v=1,a=0,b=7",
    "n=CPD (Data加密),v=1,a=0,b=8",
    "n=BODEN0,l=1,v=1,a=0,b=9",
    "n=BODEN1,l=1,v=1,a=0,b=10",
    "n=CLKOUTEN,v=1,a=0,b=11",
    "n=IESO,v=1,a=0,b=12",
    "n=FCMEN,v=1,a=0,b=13",
    "n=WRT0,v=1,a=1,b=0",
    "n=WRT1,v=1,a=1,b=1",
    "n=VCAPEN0,v=1,a=1,b=4",
    "n=VCAPEN1,v=1,a=1,b=5",
    "n=PLLEN,v=1,a=1,b=8",
    "n=STVREN,v=1,a=1,b=9",
    "n=BORV,v=1,a=1,b=10",
    "n=/DEBUG,v=1,a=1,b=12",
    "n=LVP,v=1,a=1,b=13",
    "$end",
};

constexpr Pic12f6xxUnit kPic16fNew{
    .keys = kPic16fNewKeys,
    .packages = kPic16fNewPackages,
    .list = kPic16fNewList,
    .noDataList = kPic16fNewNoDataList,
    .groups = kPic16fNewGroups,
    .dataArea = kDataArea,
    .entry = {.leavesTestMode = false, .levelMv = kEntryMv},
    .readMv = kEntryMv,
    .writeDefaultMv = 5000,
    .vccFloorMv = 2500,
    .eraseMv = 0,
    .eraseBox = 2,
    .erasesFromConfig = true,
    .groupVppMv = {kPic88xVppMv, kPic14VppMv, kPicLowVppMv, kPicLowVppMv},  // 88x, 91x, 72x, 193x
    .eraseChoiceWithoutData = false,
    .endsEachWord = true,
    // The chip's own configuration words only: the words after them are the
    // factory's calibration (88x: 0x2009; 91x: 0x2008, 0x2009; 72x: 0x2009,
    // 0x200A; 193x: 0x8009, 0x800A).
    .configWordsWritten = {2, 1, 2, 2},
    .configWordsRead = 4,
    .deviceIdMask = 0x3FF0,
    .configReadLog = "Config=%04X,%04X,%04X,%04X",
    .dataReadLog = "OK,Начало данных с адреса 4200h",
    .readLogsOk = false,
};

using Module = Pic12f6xxModule<kPic16fNew>;

}  // namespace

const FamilyFacts PIC16F_NEW_Facts = Module::facts;

int32_t PIC16F_NEW_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return Module::Entry(op, buffer, arg, directives);
}
