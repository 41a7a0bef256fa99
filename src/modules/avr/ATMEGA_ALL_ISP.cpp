// AVR microcontrollers by serial programming (four-byte instructions on MOSI and
// SCK while RESET holds the chip), on the in-circuit cable or in the socket in
// DIP8, DIP28 or DIP40: flash in pages or byte by byte, EEPROM with read-back,
// fuses, lock bits, signature and calibration bytes. Sizes, pages, fuse count,
// grid set and clock list come from the device line; the chip table only tells
// the cable from the socket placements. Family keys ATMEGA_ALL_ISP and
// ATMEGA48ISP.
#include <cstdio>
#include <span>
#include <string_view>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/avr/avr_kit.h"
#include "modules/avr/avr_texts.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

struct AvrIspRow {
  char name[24];
  int vccPin;
  int gndPin;
  uint64_t contactMask;  // 0: no contact check, no continuous run
};

constexpr AvrIspRow kAtmegaIspRows[] = {
    {"Exit", 21, 0, 0},  // treated as the cable
    {"1: ISP", 21, 0, 0},
    {"2: ATMEGA8L-DIP28", 13, 14, 0},
    {"3: ATMEG16L-DIP40", 10, 11, 0},
};
constexpr size_t kAtmegaIspRowCount = sizeof kAtmegaIspRows / sizeof kAtmegaIspRows[0];
AvrIspRow ATMEGA_ALL_ISP_Table[kAtmegaIspRowCount];

// The socket placements pkg= names for rows 2 and 3.
struct SocketPlacement {
  int32_t pkg;
  int pins;  // of the socket picture
  const char* configuration;
  int vccPin;
  int gndPin;
};
constexpr SocketPlacement kPlacements[] = {
    {8, 8, "AtIspdip8.bit", 24, 20},
    {28, 28, "AtIspdip28.bit", 13, 14},
    {41, 40, "AtIspdip41.bit", 10, 11},
};
constexpr const char* kCableConfiguration = "at89s52isp.bit";
constexpr int kCableVccPin = 21;
constexpr int32_t kSecondLegendFrom = 64;  // pkg= of the parts programmed through PDI/PDO

const char* const kCableLegend[] = {"1----to SCK",  "9----to MOSI", "3----to MISO", "4----to Vcc(or on board)",
                                    "5----to RST",  "2----to GND",  "end"};
const char* const kPdiCableLegend[] = {"1----to PB1(pin11/SCK)", "9----to PE0(pin2/MOSI)",
                                       "3----to PE1(pin3/MISO)", "7----to Vcc(pin21)",
                                       "5----to RST(pin20)",     "2----to GND(pin22),PEN(pin1)",
                                       "end"};

struct OwnCalibration;

struct AvrIspState : FrameState {
  AvrSpi spi;
  int vccPin = 0;
  int gndPin = 0;
  const SocketPlacement* placement = nullptr;  // nullptr: the cable
  uint32_t flashSize = 0;
  uint32_t flashPage = 0;   // 0: byte by byte
  uint32_t eepromSize = 0;  // 0: none
  uint32_t eepromPage = 0;  // 0: byte by byte
  std::span<const char* const> gridRows;
  const OwnCalibration* ownCalibration = nullptr;  // nullptr: the ATmega's rows
  uint8_t fuses[3] = {0xFF, 0xFF, 0xFF};  // as last read
  uint8_t lock = 0xFF;
};
AvrIspState ATMEGA_ALL_ISP_State;

constexpr int32_t kLastGridSet = 17;
constexpr int32_t kSocketClockSet = 16;  // refuses clock sources the socket cannot feed

constexpr DeviceKey kAtmegaIspKeys[] = {
    {"pkg=", KeyKind::kVariant, 0, 0, 255, false},
    {"len=", KeyKind::kSize, 0, 2, 0x20000, true},  // a word address reaches 128 KiB
    {"fps=", KeyKind::kVariant, 0, 0, 256, false},
    {"ee=", KeyKind::kVariant, 0, 0, 0x10000, false},  // 0: no EEPROM
    {"eps=", KeyKind::kVariant, 0, 0, 256, false},
    {"s53=", KeyKind::kVariant, 0, 0, kAvrSteps - 1, false},
    {"vcc=", KeyKind::kVoltage, 5000, 1800, 5500, false},
    {"fus=", KeyKind::kVariant, 1, 1, 3, false},
    {"cal=", KeyKind::kVariant, 0, 0, kAvrMostCalibrationBytes, false},
    {"cfg=", KeyKind::kVariant, 0, 0, kLastGridSet, false},
    {"osc=", KeyKind::kVariant, 0, 0, 4, false},
};

// --- Texts -------------------------------------------------------------------

const char* const kGoList[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",   "23 Зпс. ",    "24 Сверка",
                               "32 ЗпДанн", "25 Зп.Фуз", "26 Защита  ", "$end"};
constexpr const char* kGoDataWrite = "32 ЗпДанн";
constexpr const char* kGoLock = "26 Защита  ";

constexpr const char* kNotServed = kTextChipNotServed;
constexpr const char* kClockNotForSocket = "Фузе SCKSEL ошибка!";
constexpr const char* kEepromMismatch = "Ошибка сверки EE!";
constexpr const char* kReadFailed = "Ошибка чтения!*读错误!";
constexpr const char* kCalibrationCopied = "Копир. калибровки  %s в  буфер :0x%05X";

const char* const kClockList3[kAvrClockItems] = {
    "Внш. такт",   "1.PLL (内部锁相)", "2.Внт.8M RC(内部RC)", "3.Внт.4M RC(内部RC)", "4.WDT генерат.",
    "5.н/п",       "6.Внш.Low",        "7.н/п",               "8.Внш.кварц",         "9.Внш.кварц",
    "a.Внш.кварц", "b.Внш.кварц",      "c.Внш.кварц",         "d.Внш.кварц",         "e.Внш.кварц",
    "f.Внш.кварц"};
const char* const kClockList4[kAvrClockItems] = {
    "Внеш. такт.",         "1.PLL (内部锁相)",    "2.Внт.8M RC(内部RC)", "3.WDT 128KГц",
    "4.Внш.Low",           "5.Внш.Low",           "6.Внш.Low",           "7.Внш.Low",
    "8.Внешний кварц0.4m", "9.Внешний кварц0.4m", "a.Внешний кварц0.9m", "b.Внешний кварц0.9m",
    "c.Внешний кварц3m",   "d.Внешний кварц3m",   "e.Внешний кварц8m",   "f.Внешний кварц8m"};
const char* const* const kClockLists[] = {kAvrClockList1, kAvrClockList2, kClockList3, kClockList4};

// --- Configuration grid sets -------------------------------------------------
// Word 0 fuse low, 1 fuse high, 2 extended fuse, 3 lock bits. A row is
// n=NAME,v=initial,a=word,b=bit; the CKSEL rows follow the clock option box.

// Word 0 of the parts with CKOUT and CKDIV8.
constexpr const char* kCksel0 = "n=CKSEL0,v=0,a=0,b=0,c=1,m=0x01";
constexpr const char* kCksel1 = "n=CKSEL1,v=1,a=0,b=1,c=1,m=0x02";
constexpr const char* kCksel2 = "n=CKSEL2,v=0,a=0,b=2,c=1,m=0x04";
constexpr const char* kCksel3 = "n=CKSEL3,v=0,a=0,b=3,c=1,m=0x08";
constexpr const char* kBoxCksel0 = "n=CKSEL0,v=0,a=0,b=0,c=1,c=1,m=0x01";
constexpr const char* kBoxCksel1 = "n=CKSEL1,v=1,a=0,b=1,c=1,c=1,m=0x02";
constexpr const char* kBoxCksel2 = "n=CKSEL2,v=0,a=0,b=2,c=1,c=1,m=0x04";
constexpr const char* kBoxCksel3 = "n=CKSEL3,v=0,a=0,b=3,c=1,c=1,m=0x08";
constexpr const char* kSut0 = "n=SUT0,v=0,a=0,b=4";
constexpr const char* kSut1 = "n=SUT1,v=1,a=0,b=5";
constexpr const char* kCkout = "n=CKOUT,v=1,a=0,b=6";
constexpr const char* kCkdiv8 = "n=CKDIV8,v=1,a=0,b=7";
// Word 1 of those parts.
constexpr const char* kBodLevelR0 = "n=BOTLEVELR0,v=1,a=1,b=0";
constexpr const char* kBodLevelR1 = "n=BOTLEVELR1,v=1,a=1,b=1";
constexpr const char* kBodLevelR2 = "n=BOTLEVELR2,v=1,a=1,b=2";
constexpr const char* kEesave = "n=EESAVE,v=1,a=1,b=3";
constexpr const char* kWdton = "n=WDTON,v=1,a=1,b=4";
constexpr const char* kCkoptHigh4 = "n=CKOPT,v=1,a=1,b=4";
constexpr const char* kSpien = "n=!SPIEN,v=0,a=1,b=5";
constexpr const char* kDwen = "n=DWEN,v=1,a=1,b=6";
constexpr const char* kRstdisbl = "n=RSTDISBL,v=1,a=1,b=7";
// Lock bits.
constexpr const char* kLb1 = "n=LB1,v=0,a=3,b=0";
constexpr const char* kLb2 = "n=LB2,v=0,a=3,b=1";
constexpr const char* kBlb01 = "n=BLB01,v=0,a=3,b=2";
constexpr const char* kBlb02 = "n=BLB02,v=0,a=3,b=3";
constexpr const char* kBlb11 = "n=BLB11,v=0,a=3,b=4";
constexpr const char* kBlb12 = "n=BLB12,v=0,a=3,b=5";
// Word 0 and the common rows of word 1 of the parts with BODEN and CKOPT.
constexpr const char* kCksel0On = "n=CKSEL0,v=1,a=0,b=0,c=1,m=0x01";
constexpr const char* kCksel1Off = "n=CKSEL1,v=0,a=0,b=1,c=1,m=0x02";
constexpr const char* kBoden = "n=BODEN,v=1,a=0,b=6,l=1";
constexpr const char* kBodlev = "n=BODLEV,v=1,a=0,b=7";
constexpr const char* kBootrst1 = "n=BOOTRST,v=1,a=1,b=0";
constexpr const char* kBootsz0 = "n=BOOTSZ0,v=0,a=1,b=1";
constexpr const char* kBootsz1 = "n=BOOTSZ1,v=0,a=1,b=2";
constexpr const char* kEesave1 = "n=EESAVE,v=1,a=1,b=3";
constexpr const char* kCkopt = "n=CKOPT,v=1,a=1,b=4";
constexpr const char* kSpienIsp = "n=!SPIEN(ISP),v=0,a=1,b=5,0=En ISP,1=No ISP";

#define AVR_WORD0 kCksel0, kCksel1, kCksel2, kCksel3, kSut0, kSut1, kCkout, kCkdiv8
#define AVR_BOX_WORD0 kBoxCksel0, kBoxCksel1, kBoxCksel2, kBoxCksel3, kSut0, kSut1, kCkout, kCkdiv8
#define AVR_WORD1_LOW kBodLevelR0, kBodLevelR1, kBodLevelR2, kEesave
#define AVR_LOCK kLb1, kLb2, kBlb01, kBlb02, kBlb11, kBlb12
#define AVR_OLD_WORD0 kCksel0On, kCksel1Off, kCksel2, kCksel3, kSut0, kSut1, kBoden, kBodlev
#define AVR_OLD_WORD1 kBootrst1, kBootsz0, kBootsz1, kEesave1, kCkopt, kSpienIsp

const char* const kAtmegaIspGridSets[] = {
    "00", AVR_WORD0, AVR_WORD1_LOW, kWdton, kSpien, kDwen, kRstdisbl, "n=BOOTRST,v=1,a=2,b=0", AVR_LOCK,
    "01", AVR_WORD0, AVR_WORD1_LOW, kWdton, kSpien, kDwen, kRstdisbl, "n=BOOTRST,v=1,a=2,b=0",
    "n=BOOTSZ0,v=0,a=2,b=1", "n=BOOTSZ1,v=0,a=2,b=2", AVR_LOCK,
    "02", AVR_WORD0, AVR_WORD1_LOW, kWdton, kSpien, kDwen, kRstdisbl, "n=BOOTLEVEL0,v=0,a=2,b=1",
    "n=BOOTLEVEL1,v=0,a=2,b=2", "n=BOOTLEVEL2,v=0,a=2,b=3", AVR_LOCK,
    "03", AVR_WORD0, AVR_WORD1_LOW, kWdton, kSpien, kDwen, kRstdisbl, "n=BOOTLEVEL0,v=0,a=2,b=0",
    "n=BOOTLEVEL1,v=0,a=2,b=1", "n=BOOTLEVEL2,v=0,a=2,b=2", AVR_LOCK,
    "04", AVR_WORD0, AVR_WORD1_LOW, kWdton, kSpien, kDwen, kRstdisbl, "n=BOOTLEVEL0,v=0,a=2,b=1",
    "n=BOOTLEVEL1,v=0,a=2,b=2", AVR_LOCK,
    "05", AVR_WORD0, AVR_WORD1_LOW, kWdton, kSpien, kDwen, "n=BOOTLEVEL0,v=0,a=2,b=0", "n=BOOTLEVEL1,v=0,a=2,b=1",
    "n=BOOTLEVEL2,v=0,a=2,b=2", AVR_LOCK,
    "06", AVR_WORD0, AVR_WORD1_LOW, kCkoptHigh4, kSpien, kDwen, kRstdisbl, "n=WDTON,v=0,a=2,b=0",
    "n=M103C,v=0,a=2,b=1", AVR_LOCK,
    "07", AVR_OLD_WORD0, AVR_OLD_WORD1, "n=WDTON,v=1,a=1,b=6", "n=RSTDISBL,v=1,a=1,b=7", AVR_LOCK,
    "08", AVR_OLD_WORD0, AVR_OLD_WORD1, "n=JTAGEN,v=1,a=1,b=6", "n=OCDEN,v=1,a=1,b=7", AVR_LOCK,
    "09", AVR_OLD_WORD0, AVR_OLD_WORD1, "n=JTAGEN,v=1,a=1,b=6", "n=S8515/35/4414(兼容),v=1,a=1,b=7", AVR_LOCK,
    "10", AVR_WORD0, "n=BOTLEVELL0,v=1,a=1,b=1", "n=BOTLEVELL1,v=1,a=1,b=2", "n=BOTLEVELL2,v=1,a=1,b=3",
    "n=WDTON,v=1,a=1,b=4", kSpien, kDwen, "n=SPMEN,v=0,a=2,b=0", AVR_LOCK,
    "11", kBoxCksel0, kBoxCksel1, kBoxCksel2, kBoxCksel3,
    "12", kBoxCksel0, kBoxCksel1, kBoxCksel2, kBoxCksel3, "n=!SPIEN,v=0,a=0,b=5", "n=BODEN,v=1,a=0,b=6,l=1",
    "n=BODLEVER,v=1,a=0,b=7", kLb1, kLb2,
    "13", kBoxCksel0, kBoxCksel1, "n=SUT0,v=0,a=0,b=2", "n=SUT1,v=1,a=0,b=3", "n=CKDIV8,v=1,a=0,b=4",
    "n=WDTON,v=1,a=0,b=5", "n=EESAEE,v=1,a=0,b=6", "n=!SPIEN,v=0,a=0,b=7", "n=*RSTDISBL,v=1,a=1,b=0,0=Dis RST,1=En RST",
    "n=BOTLEVELL0,v=1,a=1,b=1", "n=BOTLEVELL1,v=1,a=1,b=2", "n=*DWEN,v=1,a=1,b=3", "n=SPMEN,v=1,a=1,b=4", kLb1, kLb2,
    "14", AVR_BOX_WORD0, AVR_WORD1_LOW, kWdton, kSpien, kDwen, "n=SELFPRGEN,v=1,a=2,b=0",
    "15", kBoxCksel0, "n=CKSEL0,v=1,a=0,b=1,c=1,c=1,m=0x02", "n=*RSTDISABLE,v=1,a=0,b=4", "n=!SPIEN,v=0,a=0,b=5",
    "n=BODEN,v=1,a=0,b=6,l=1", "n=BOOTLEVER,v=1,a=0,b=7", kLb1, kLb2,
    "16", AVR_BOX_WORD0, "n=BOTLEVELL0,v=1,a=1,b=0", "n=BOTLEVELL1,v=1,a=1,b=1", "n=BOTLEVELL2,v=1,a=1,b=2",
    "n=EESAEE,v=1,a=1,b=3", "n=WDTON,v=1,a=1,b=4", kSpien, "n=*DWEN,v=1,a=1,b=6",
    "n=*RSTDISBL,v=1,a=1,b=7,0=Dis RST,1=En RST", "n=SELFPPGEN,v=1,a=2,b=0", kLb1, kLb2,
    // Ours: set 08 with the ATmega64/128's extended fuse, so that M103C (the
    // ATmega103 mode they are shipped in) can be cleared.
    "17", AVR_OLD_WORD0, AVR_OLD_WORD1, "n=JTAGEN,v=1,a=1,b=6", "n=OCDEN,v=1,a=1,b=7", "n=WDTON,v=1,a=2,b=0",
    "n=M103C,v=1,a=2,b=1", AVR_LOCK,
    "$end"};

#undef AVR_WORD0
#undef AVR_BOX_WORD0
#undef AVR_WORD1_LOW
#undef AVR_LOCK
#undef AVR_OLD_WORD0
#undef AVR_OLD_WORD1

constexpr int32_t kFuseWord = 0;  // Options [0..2]: fuse low, high, extended
constexpr int32_t kLockWord = 3;

const AvrCalibrationCopy kCalibrationCopy{true, kCalibrationCopied, kAvrCalibrationNames};

// Chips whose two calibration bytes are not two of the ATmega's 8, 4, 2 and
// 1 MHz (whose grid takes the last byte first): each row names its own byte's
// frequency and takes byte k in row k, so the first row still copies byte 0,
// as a project saved with the line's one byte of before did. Known by the
// line's signature. The frequencies are the data sheets' (signature row): the
// ATtiny13's 9.6 and 4.8 MHz, the ATtiny25/45/85's 8 and 6.4 MHz (the latter
// for the ATtiny15 compatibility mode); the reference tables give the count
// only.
struct OwnCalibration {
  uint8_t device[2];  // the signature's second and third bytes (after 0x1E)
  const char* const* rows;
  const char* const* names;
};
constexpr int32_t kOwnCalibrationBytes = 2;
constexpr uint8_t kAtmelSignature = 0x1E;
const char* const kTiny13Rows[kOwnCalibrationBytes] = {"Копир. калибр. 9.6M в :", "Копир. калибр. 4.8M в :"};
const char* const kTiny13Names[kOwnCalibrationBytes] = {"9.6MГц", "4.8MГц"};
const char* const kTiny25Rows[kOwnCalibrationBytes] = {"Копир. калибр. 8M в :", "Копир. калибр. 6.4M в :"};
const char* const kTiny25Names[kOwnCalibrationBytes] = {"8MГц", "6.4MГц"};
constexpr OwnCalibration kOwnCalibrations[] = {
    {{0x90, 0x07}, kTiny13Rows, kTiny13Names},  // ATtiny13
    {{0x91, 0x08}, kTiny25Rows, kTiny25Names},  // ATtiny25
    {{0x92, 0x06}, kTiny25Rows, kTiny25Names},  // ATtiny45
    {{0x93, 0x0B}, kTiny25Rows, kTiny25Names},  // ATtiny85
};

// The chip's own rows where the line names such a chip with its two bytes.
const OwnCalibration* OwnCalibrationOf(int32_t bytes) {
  if (bytes != kOwnCalibrationBytes || ExpectedId[0] != kAtmelSignature) return nullptr;
  for (const OwnCalibration& c : kOwnCalibrations)
    if (ExpectedId[1] == c.device[0] && ExpectedId[2] == c.device[1]) return &c;
  return nullptr;
}

// --- Selection ---------------------------------------------------------------

bool IsCable() { return ChipIndex <= 1; }

const SocketPlacement* FindPlacement(int32_t pkg) {
  for (const SocketPlacement& p : kPlacements)
    if (p.pkg == pkg) return &p;
  return nullptr;
}

// A page must be whole words that tile the memory: the loops step by it.
bool PageTiles(uint32_t page, uint32_t size, bool words) {
  return page == 0 || (page <= size && size % page == 0 && (!words || page % 2 == 0));
}

bool ATMEGA_ALL_ISP_Choose(AvrIspState& s) {
  const AvrIspRow* row = SelectRow<AvrIspRow, kAtmegaIspRowCount>(s, ATMEGA_ALL_ISP_Table, kAtmegaIspRows, nullptr,
                                                                    RowRule{.firstRow = 0});
  if (row == nullptr) return false;
  s.vccPin = row->vccPin;
  s.gndPin = row->gndPin;
  s.placement = nullptr;
  const int32_t pkg = s.Key("pkg=");
  if (IsCable()) {
    s.vccPin = kCableVccPin;
    s.gndPin = 0;
  } else {
    // Without a placement no configuration would be loaded: the serial lines
    // would reach nothing the module can name.
    s.placement = FindPlacement(pkg);
    if (s.placement == nullptr) return Refuse(s, KeyRefusal("pkg=", pkg, "корпус", "封装"));
    s.vccPin = s.placement->vccPin;
    s.gndPin = s.placement->gndPin;
  }
  s.flashSize = static_cast<uint32_t>(s.Key("len="));
  s.flashPage = static_cast<uint32_t>(s.Key("fps="));
  s.eepromSize = static_cast<uint32_t>(s.Key("ee="));
  s.eepromPage = s.eepromSize != 0 ? static_cast<uint32_t>(s.Key("eps=")) : 0;
  if (s.flashSize % 2 != 0) return Refuse(s, KeyRefusal("len=", s.Key("len="), "нечётный", "奇数"));
  if (!PageTiles(s.flashPage, s.flashSize, true))
    return Refuse(s, KeyRefusal("fps=", s.Key("fps="), "не делит len=", "不能整除 len="));
  if (!PageTiles(s.eepromPage, s.eepromSize, false))
    return Refuse(s, KeyRefusal("eps=", s.Key("eps="), "не делит ee=", "不能整除 ee="));
  s.gridRows = AvrGridSet(kAtmegaIspGridSets, s.Key("cfg="));
  if (s.gridRows.empty()) return Refuse(s, KeyRefusal("cfg=", s.Key("cfg="), "нет такой группы", "无此组"));
  s.ownCalibration = OwnCalibrationOf(s.Key("cal="));
  return true;
}

void ATMEGA_ALL_ISP_Init(AvrIspState& s) {
  if (s.placement == nullptr) {
    ShowIspPicture(s.Key("pkg=") < kSecondLegendFrom ? kCableLegend : kPdiCableLegend);
    LoadFpgaBitstream(kCableConfiguration);
  } else {
    ShowChipPins(s.placement->pins);
    LoadFpgaBitstream(s.placement->configuration);
  }
  SetVppLevel(5000);
  SetVppPin(0);
  SetGndPin(s.gndPin);
  SetVccLevel(s.Key("vcc="));
}

ChipDescription ATMEGA_ALL_ISP_Chip(const AvrIspState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.flashSize) - 1;
  chip.dataStart = s.eepromSize != 0 ? static_cast<int32_t>(s.flashSize) : 0;
  chip.dataSize = static_cast<int32_t>(s.eepromSize);
  chip.gndPin = s.gndPin;
  chip.contactMask = ATMEGA_ALL_ISP_Table[ChipIndex].contactMask;
  return chip;
}

// The lock write needs lock rows in the grid: without them it would write
// nothing and pass.
bool HasLockRows(const AvrIspState& s) { return AvrGridBits(s.gridRows, kLockWord) != 0; }

const char* ATMEGA_ALL_ISP_Directives[kDirectiveCount];

// The Go list (without the EEPROM write when the chip has none, without the
// lock when the grid has no lock bits), the tools nothing can serve, the clock
// box of osc=, the calibration word grid of cal= and the grid set of cfg=.
const char* const* ATMEGA_ALL_ISP_PickList(const AvrIspState& s) {
  DirectiveBuilder list(ATMEGA_ALL_ISP_Directives);
  const bool lock = !s.selected || HasLockRows(s);
  for (size_t i = 0; std::string_view(kGoList[i]) != "$end"; ++i) {
    const std::string_view entry = kGoList[i];
    if (s.selected && entry == kGoDataWrite && s.eepromSize == 0) continue;
    if (entry == kGoLock && !lock) continue;
    list.Add(kGoList[i]);
  }
  list.Add("$DisTool:");
  list.Add(lock ? "" : "26,");
  if (s.selected) {
    const int32_t osc = s.Key("osc=");
    if (osc >= 1) AvrAddClockBox(list, kClockLists[osc - 1]);
    AvrAddCalibrationGrid(list, s.Key("cal="), s.ownCalibration != nullptr ? s.ownCalibration->rows : nullptr);
    AvrAddGrid(list, s.gridRows);
  }
  list.End();
  return ATMEGA_ALL_ISP_Directives;
}

// --- Programming mode --------------------------------------------------------

// One SCK pulse between tries brings a frame that is off by a bit round.
void ResyncPulse(const AvrSpi& spi) {
  WritePort(kAvrSckUpPort, 0);
  AvrBitDelay(spi.step);
  WritePort(kAvrSckDownPort, 0);
  FlushCommands();
}

// Power with RESET low, then programming enable from the s53= step on, slower
// after every 32 failed tries. A chip that never answers is left unpowered.
bool ATMEGA_ALL_ISP_EnterProgramMode(AvrIspState& s) {
  ErrorFlag = 0;
  WritePort(kAvrMosiPort, 0);
  WritePort(kAvrSckDownPort, 0);
  WritePort(kAvrResetPort, 1);
  SetVccPin(s.vccPin);
  WritePort(kAvrResetPort, 0);
  AvrWaits(kAvrLongWait, 2);  // the chip listens 20 ms after RESET went low
  s.spi.ports = AvrClocksByPorts();
  if (AvrSearchEnable(s.spi, s.Key("s53="), ResyncPulse)) return true;
  AvrEntryFailed();
  return false;
}

bool EnterPowered(AvrIspState& s) { return ATMEGA_ALL_ISP_EnterProgramMode(s) && AvrPowerGood(); }

// For a step that programs: the chip must be the device line's.
bool EnterLineChip(AvrIspState& s) {
  return ATMEGA_ALL_ISP_EnterProgramMode(s) &&
         AvrSignatureAccepted([&](uint8_t* id) { AvrReadSignature(s.spi, id); },
                              [&] { return ATMEGA_ALL_ISP_EnterProgramMode(s); });
}

// The chip is compared with the line's before its calibration bytes join the
// image.
bool LineChipPlaced(AvrIspState& s) {
  if (!LineCarriesId()) return true;
  if (!EnterLineChip(s)) return false;
  PowerDown();
  return true;
}

void EndOperation() {
  ShowProgress(-1);
  PowerDown();
}

uint32_t ImageEnd(const AvrIspState& s) { return s.flashSize + s.eepromSize; }

// --- Calibration -------------------------------------------------------------

// Reads cal= calibration bytes and copies them to the buffer addresses of the
// word grid. False when the chip did not enter programming mode.
bool CopyCalibration(AvrIspState& s) {
  const int32_t n = s.Key("cal=");
  if (n == 0) return true;
  if (!ATMEGA_ALL_ISP_EnterProgramMode(s)) return false;
  const AvrCalibrationCopy own{false, kCalibrationCopied, s.ownCalibration != nullptr ? s.ownCalibration->names : nullptr};
  AvrTakeCalibration(s, s.spi, n, ImageEnd(s), s.ownCalibration != nullptr ? own : kCalibrationCopy);
  return true;
}

void ATMEGA_ALL_ISP_Calibration(AvrIspState& s) {
  if (s.Key("cal=") == 0) {
    FailWith(kNotServed);
    return;
  }
  CopyCalibration(s);
}

// --- Flash -------------------------------------------------------------------

void ATMEGA_ALL_ISP_Erase(AvrIspState& s) {
  if (!EnterLineChip(s)) return;
  AvrInstruction(s.spi, kAvrProgramming, kAvrChipErase, 0x00, 0x00);
  AvrWaits(kAvrLongWait, 10);
  // Erase clears the lock bits: a chip that still reads locked was not erased.
  const uint8_t lock = AvrReadLockByte(s.spi);
  PowerDown();
  if ((lock & kAvrLockModeBits) != kAvrLockModeBits) {
    LogLine(kNotErased);
    FailAt(0, lock);
  }
}

void FlashPass(AvrIspState& s, AvrPass pass) {
  if (!EnterPowered(s) || !AvrReadable(s.spi)) return;
  if (AvrFlashPass(s.spi, s.buffer, s.flashSize, pass)) EndOperation();
}

void ATMEGA_ALL_ISP_Read(AvrIspState& s) { FlashPass(s, AvrPass::kRead); }
void ATMEGA_ALL_ISP_BlankCheck(AvrIspState& s) { FlashPass(s, AvrPass::kBlankCheck); }
void ATMEGA_ALL_ISP_Verify(AvrIspState& s) { FlashPass(s, AvrPass::kVerify); }

// The data sheets' completion check of a flash write: a byte of the page (or
// word) just programmed reads 0xFF while the chip is still at it, and its value
// once done. One byte of each page that is not 0xFF joins the reply after the
// page's waits; a full reply is checked before more are queued, so the check
// costs one bulk read per 64 pages.
class FlashPoll {
 public:
  explicit FlashPoll(AvrIspState& s) : s_(s) {}

  // Queues the poll of [from, from + count); false when a check before it failed.
  bool Add(uint32_t from, uint32_t count) {
    uint32_t a = from;
    while (a < from + count && s_.buffer[a] == 0xFF) ++a;
    if (a == from + count) return true;  // an erased page: nothing to see
    if (n_ == kReplyBytes && !Check()) return false;
    const uint32_t word = a >> 1;
    AvrQuery(s_.spi, (a & 1) != 0 ? kAvrReadFlashHigh : kAvrReadFlashLow, static_cast<uint8_t>(word >> 8),
             static_cast<uint8_t>(word));
    addresses_[n_++] = a;
    return true;
  }

  // Reads the queued polls: false at the first byte that did not take its value.
  bool Check() {
    if (n_ == 0) return true;
    ReadReply64(ReplyBuffer);
    const size_t n = n_;
    n_ = 0;
    for (size_t i = 0; i < n; ++i) {
      if (ReplyBuffer[i] == s_.buffer[addresses_[i]]) continue;
      ShowProgress(static_cast<int32_t>(addresses_[i]));
      LogLine(kWriteFailed);
      FailAt(addresses_[i], ReplyBuffer[i]);
      return false;
    }
    return true;
  }

 private:
  static constexpr size_t kReplyBytes = 64;
  AvrIspState& s_;
  uint32_t addresses_[kReplyBytes] = {};
  size_t n_ = 0;
};

bool WriteFlashPages(AvrIspState& s, FlashPoll& poll) {
  const uint32_t page = s.flashPage;
  for (uint32_t a = 0; a < s.flashSize; a += page) {
    ShowProgress(static_cast<int32_t>(a));
    for (uint32_t i = 0; i < page; i += 2) {
      const auto index = static_cast<uint8_t>(i >> 1);
      AvrInstruction(s.spi, kAvrLoadFlashLow, 0x00, index, s.buffer[a + i]);
      AvrInstruction(s.spi, kAvrLoadFlashHigh, 0x00, index, s.buffer[a + i + 1]);
    }
    const uint32_t word = a >> 1;
    AvrInstruction(s.spi, kAvrWriteFlashPage, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), 0xFF);
    AvrWaits(kAvrShortWait, 12);
    if (!poll.Add(a, page)) return false;
    FlushCommands();
  }
  return true;
}

bool WriteFlashBytes(AvrIspState& s, FlashPoll& poll) {
  for (uint32_t i = 0; i < s.flashSize; i += 2) {
    ShowProgress(static_cast<int32_t>(i));
    const uint32_t word = i >> 1;
    const auto high = static_cast<uint8_t>(word >> 8);
    const auto low = static_cast<uint8_t>(word);
    AvrInstruction(s.spi, kAvrLoadFlashLow, high, low, s.buffer[i]);
    AvrWaits(kAvrShortWait, 5);
    AvrInstruction(s.spi, kAvrLoadFlashHigh, high, low, s.buffer[i + 1]);
    AvrWaits(kAvrShortWait, 5);
    if (!poll.Add(i, 2)) return false;
    FlushCommands();
  }
  return true;
}

void ATMEGA_ALL_ISP_Write(AvrIspState& s) {
  if (!LineChipPlaced(s) || !CopyCalibration(s) || !EnterPowered(s)) return;
  // A locked chip takes no flash write: it would pass having written nothing.
  const uint8_t lock = AvrReadLockByte(s.spi);
  if ((lock & kAvrLockModeBits) != kAvrLockModeBits) return FailLocked(lock);
  FlashPoll poll(s);
  const bool written = s.flashPage != 0 ? WriteFlashPages(s, poll) : WriteFlashBytes(s, poll);
  // The poll sees one byte a page; only the whole read shows every byte took.
  if (!written || !poll.Check()) return;
  if (!AvrFlashPass(s.spi, s.buffer, s.flashSize, AvrPass::kVerify)) {
    LogLine(kWriteFailed);
    return;
  }
  EndOperation();
}

// --- EEPROM ------------------------------------------------------------------

void ATMEGA_ALL_ISP_ReadData(AvrIspState& s) {
  if (s.eepromSize == 0) {
    FailWith(kNotServed);
    return;
  }
  if (!EnterPowered(s) || !AvrReadable(s.spi)) return;
  if (AvrEepromPass(s.spi, s.buffer, s.flashSize, s.eepromSize, AvrEepromScale(s.flashSize, s.eepromSize),
                    AvrPass::kRead, nullptr))
    EndOperation();
}

void ATMEGA_ALL_ISP_WriteData(AvrIspState& s) {
  if (s.eepromSize == 0) {
    FailWith(kNotServed);
    return;
  }
  if (!EnterLineChip(s)) return;
  const int32_t scale = AvrEepromScale(s.flashSize, s.eepromSize);
  const uint8_t* data = s.buffer + s.flashSize;
  if (s.eepromPage != 0) {
    for (uint32_t a = 0; a < s.eepromSize; a += s.eepromPage) {
      ShowProgress(static_cast<int32_t>(a) * scale);
      for (uint32_t i = 0; i < s.eepromPage; ++i)
        AvrInstruction(s.spi, kAvrLoadEepromPage, 0x00, static_cast<uint8_t>(i), data[a + i]);
      AvrInstruction(s.spi, kAvrWriteEepromPage, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a), 0xFF);
      AvrWaits(kAvrShortWait, 12);
      FlushCommands();
    }
  } else {
    for (uint32_t i = 0; i < s.eepromSize; ++i) {
      ShowProgress(static_cast<int32_t>(i) * scale);
      AvrInstruction(s.spi, kAvrWriteEeprom, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), data[i]);
      AvrWaits(kAvrShortWait, 10);
      FlushCommands();
    }
  }
  if (AvrEepromPass(s.spi, s.buffer, s.flashSize, s.eepromSize, scale, AvrPass::kVerify, kEepromMismatch))
    EndOperation();
}

// --- Fuses, lock, signature --------------------------------------------------

// The bits of Options word `word` that the grid names: what the read-back compares.
uint8_t NamedBits(const AvrIspState& s, int32_t word) {
  return static_cast<uint8_t>(AvrGridBits(s.gridRows, word));
}

void ATMEGA_ALL_ISP_WriteFuses(AvrIspState& s) {
  const int32_t cksel = s.arg[kFuseWord] & 0x0F;
  if (s.Key("cfg=") == kSocketClockSet && (cksel < 1 || cksel > 4)) {
    // An external clock or crystal in the socket would leave the chip unreachable.
    FailWith(kClockNotForSocket);
    return;
  }
  if (!EnterLineChip(s)) return;
  const int32_t count = s.Key("fus=");
  uint8_t written[3];
  for (int32_t f = 0; f < 3; ++f) {
    written[f] = static_cast<uint8_t>(s.arg[kFuseWord + f]);
    if (f < count) AvrInstruction(s.spi, kAvrProgramming, kAvrWriteFuse[f], 0x00, written[f]);
    AvrWaits(kAvrLongWait, 1);
  }
  // A fuse the chip kept (lock mode 2, SPIEN) must not pass as written.
  for (int32_t f = 0; f < count; ++f) AvrQuery(s.spi, kAvrReadFuse[f][0], kAvrReadFuse[f][1], 0x00);
  ReadReply64(ReplyBuffer);
  PowerDown();
  for (int32_t f = 0; f < count; ++f) {
    if (((ReplyBuffer[f] ^ written[f]) & NamedBits(s, kFuseWord + f)) != 0) {
      LogLine(kWriteFailed);
      FailAt(static_cast<uint32_t>(f), ReplyBuffer[f]);
      return;
    }
  }
}

void ATMEGA_ALL_ISP_Lock(AvrIspState& s) {
  if (!HasLockRows(s)) {
    FailWith(kNotServed);
    return;
  }
  if (!EnterLineChip(s)) return;
  const auto value = static_cast<uint8_t>(s.arg[kLockWord]);
  AvrInstruction(s.spi, kAvrProgramming, kAvrWriteLock, 0xFF, value);
  AvrWaits(kAvrLongWait, 1);
  const uint8_t lock = AvrReadLockByte(s.spi);
  PowerDown();
  if (((lock ^ value) & NamedBits(s, kLockWord)) != 0) {
    LogLine(kLockNotWritten);
    FailAt(0, lock);
  }
}

// Signature bytes 0..2 into LastReadId; the first, or 0 when programming mode
// was not entered.
uint8_t ATMEGA_ALL_ISP_ReadSignature(AvrIspState& s) {
  if (!ATMEGA_ALL_ISP_EnterProgramMode(s)) return 0;
  for (uint8_t n = 0; n < 3; ++n) AvrQuery(s.spi, kAvrReadSignature, 0x00, n);
  ReadReply64(ReplyBuffer);
  for (int n = 0; n < 3; ++n) LastReadId[n] = ReplyBuffer[n];
  PowerDown();
  return ReplyBuffer[0];
}

void ATMEGA_ALL_ISP_ReadId(AvrIspState& s) {
  constexpr uint8_t kAtmel = 0x1E;
  if (ATMEGA_ALL_ISP_ReadSignature(s) != kAtmel) {
    LogLine(kReadFailed);
    ErrorFlag = 1;
    return;
  }
  char line[64];
  std::snprintf(line, sizeof line, "MFA=%02x,%02x,%02x,", LastReadId[0], LastReadId[1], LastReadId[2]);
  LogLine(line);
  CopyCalibration(s);
}

// Only the fus= bytes the chip has are read: a byte it has not got would
// answer the instruction's echo, not a value.
void ATMEGA_ALL_ISP_ReadFuses(AvrIspState& s) {
  if (!ATMEGA_ALL_ISP_EnterProgramMode(s)) return;
  const int32_t count = s.Key("fus=");
  for (int32_t f = 0; f < count; ++f) AvrQuery(s.spi, kAvrReadFuse[f][0], kAvrReadFuse[f][1], 0x00);
  AvrQuery(s.spi, kAvrReadLock[0], kAvrReadLock[1], 0x00);
  PowerDown();
  ReadReply64(ReplyBuffer);
  for (int32_t f = 0; f < 3; ++f) s.fuses[f] = f < count ? ReplyBuffer[f] : 0xFF;
  s.lock = ReplyBuffer[count];
  LogLine(AvrFuseLine(count, s.fuses, s.lock));
  for (int32_t f = 0; f < count; ++f) s.arg[kFuseWord + f] = s.fuses[f];
  char line[96];
  std::snprintf(line, sizeof line, "MPU run cycle: %d", static_cast<int>(s.spi.step));
  LogLine(line);
  CopyCalibration(s);
}

constexpr FamilyOp<AvrIspState> kAtmegaIspOps[] = {
    {kOpErase, ATMEGA_ALL_ISP_Erase},         {kOpBlankCheck, ATMEGA_ALL_ISP_BlankCheck},
    {kOpWrite, ATMEGA_ALL_ISP_Write},         {kOpVerify, ATMEGA_ALL_ISP_Verify},
    {kOpWriteConfig, ATMEGA_ALL_ISP_WriteFuses}, {kOpProtect, ATMEGA_ALL_ISP_Lock},
    {kOpRead, ATMEGA_ALL_ISP_Read},           {kOpReadId, ATMEGA_ALL_ISP_ReadId},
    {kOpReadConfig, ATMEGA_ALL_ISP_ReadFuses},  {kOpReadCalibration, ATMEGA_ALL_ISP_Calibration},
    {kOpReadData, ATMEGA_ALL_ISP_ReadData},   {kOpWriteData, ATMEGA_ALL_ISP_WriteData},
};

constexpr Family<AvrIspState> kAtmegaIspFamily{
    .keys = kAtmegaIspKeys,
    .choose = ATMEGA_ALL_ISP_Choose,
    .setUp = ATMEGA_ALL_ISP_Init,
    .chip = ATMEGA_ALL_ISP_Chip,
    .lists = {},
    .pickList = ATMEGA_ALL_ISP_PickList,
    .ops = kAtmegaIspOps,
};

}  // namespace

const FamilyFacts ATMEGA_ALL_ISP_Facts{0, static_cast<int32_t>(kAtmegaIspRowCount) - 1, kAtmegaIspKeys};

int32_t ATMEGA_ALL_ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATMEGA_ALL_ISP_State, kAtmegaIspFamily, op, buffer, arg, directives);
}
