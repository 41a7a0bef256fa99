// AVR microcontrollers in the socket by high-voltage parallel programming (12 V
// on /RESET, a data bus and the control lines of modules/avr/avr_hv.h): the
// ATmega48/88/168 of the chip table in DIP28, and through the device line's
// sizes and package code the other parts that share the protocol (DIP28,
// LQFP32 in its adapter, two DIP40 pin-outs, two PLCC44 adapters). Flash in
// pages, EEPROM pages with read-back, fuses, lock bits, signature and
// calibration copy. Family keys ATMEGA_ALL and ATMEGA48.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/avr/avr_hv.h"
#include "modules/avr/avr_hv_passes.h"
#include "modules/avr/avr_kit.h"
#include "modules/avr/avr_texts.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

struct AtmegaHvRow {
  char name[28];
  int32_t vppMv;
  int vppPin;  // the chip's /RESET
  int vccPin;
  int gndPin;
  uint32_t lastCode;
  uint32_t lastEeprom;
  uint32_t eepromPage;
  uint32_t flashPage;
  uint64_t contactMask;
};

constexpr uint64_t kDip28Contacts = SocketPins(7, 34);  // pin 1 in socket pin 7
constexpr AtmegaHvRow kAtmegaHvRows[] = {
    {"Exit", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"1: ATmega48-PDIP28 2kx16", 12000, 7, 13, 14, 0xFFF, 0xFF, 4, 64, kDip28Contacts},
    {"2: ATmega88-PDIP28 4kx16", 12000, 7, 13, 14, 0x1FFF, 0x1FF, 4, 64, kDip28Contacts},
    {"3: ATmega168-PDIP28 8kx16", 12000, 7, 13, 14, 0x3FFF, 0x1FF, 4, 128, kDip28Contacts},
};
constexpr size_t kAtmegaHvRowCount = sizeof kAtmegaHvRows / sizeof kAtmegaHvRows[0];
AtmegaHvRow ATMEGA_ALL_Table[kAtmegaHvRowCount];

// How a package is shown on the placement page.
enum class Picture { kPins, kCode, kRotated, kPlace, kAdapter };

// A package of pkg=: the configuration, where the chip's /RESET, VCC and
// ground land, the contact pins, the programmer models that can place it.
struct Package {
  int32_t pkg;
  int32_t fromModel;   // 0: every model
  int32_t belowModel;  // 0: every model
  const char* configuration;
  Picture picture;
  AvrHvSupply pins;
  uint64_t contacts;
};

constexpr int32_t kNewSocketModel = 3100;
constexpr uint64_t Pin(int p) { return SocketPins(p, p); }

constexpr Package kPackages[] = {
    {28, 0, 0, "atmega8dip28.bit", Picture::kPins, {13, 14, 7}, kDip28Contacts},
    {32, kNewSocketModel, 0, "atmega8pin32.bit", Picture::kPlace, {12, 13, 5},
     Pin(5) | SocketPins(8, 10) | Pin(12) | Pin(15) | SocketPins(17, 25) | SocketPins(31, 33)},
    {40, 0, 0, "at90s8515dip40.bit", Picture::kCode, {40, 20, 9},
     SocketPins(1, 9) | SocketPins(12, 17) | SocketPins(19, 20) | Pin(39)},
    {41, kNewSocketModel, 0, "at90s8535dip40std.bit", Picture::kCode, {10, 11, 9},
     SocketPins(1, 9) | Pin(13) | SocketPins(16, 21) | Pin(40)},
    // Below model 3100 the 40-pin chip sits turned round, pin 1 in socket pin 21.
    {41, 0, kNewSocketModel, "at90s8535dip40.bit", Picture::kRotated, {30, 31, 29},
     Pin(1) | SocketPins(20, 29) | Pin(33) | SocketPins(36, 40)},
    {44, 0, 0, "at90s8515plcc44.bit", Picture::kAdapter, {42, 20, 8},
     SocketPins(1, 8) | SocketPins(12, 17) | SocketPins(19, 20) | Pin(41) | Pin(48)},
    {45, kNewSocketModel, 0, "at90s8535plcc44.bit", Picture::kAdapter, {42, 10, 8},
     SocketPins(1, 8) | Pin(12) | SocketPins(15, 20) | Pin(41) | Pin(48)},
};
constexpr int32_t kOwnPackage = 28;       // the chip table's DIP28: pkg= absent or 0
constexpr int32_t kSecondDip40 = 64;      // another name of 41
constexpr int32_t kSharedPinPackages[] = {20, 21};
constexpr const char* kLqfp32Picture = "LQFP32.bmp";
constexpr int kDip40Code = 40;

constexpr int32_t kProgramMv = 5000;
constexpr int32_t kVppMv = 12000;  // on /RESET, whatever the row says
// Reads run at the low edge of the parallel-programming supply (5 V +- 10 %).
constexpr int32_t kReadMv = 4500;
constexpr int32_t kLastGridSet = 14;
constexpr uint32_t kReplyBytes = 64;
constexpr uint32_t kVerifyBlock = 32;  // 16 words to a reply
constexpr uint32_t kBlankStride = 1024;
constexpr uint32_t kVerifyStride = 256;
constexpr uint8_t kAtmel = 0x1E;
constexpr uint8_t kLockModeBits = 0x03;  // LB1, LB2: 11 = no lock mode

// The waits after each cycle: longer than the data sheets' longest cycle
// (flash page 4.5 ms, EEPROM page 9 ms, fuse and lock 4.5 ms, erase 9 ms).
constexpr AvrHvBus kBus{
    .lines = {},
    .settleEveryLine = false,
    .entryXtalPulses = 10,
    .flashPage = {kAvrHvShortWait, 15},
    .eepromPage = {kAvrHvShortWait, 15},
    .fuse = {kAvrHvLongWait, 1},
    .erase = {kAvrHvLongWait, 10},
};

struct AtmegaHvState : FrameState {
  const Package* package = nullptr;
  AvrHvSupply pins;
  uint32_t flashSize = 0;
  uint32_t flashPage = 0;
  uint32_t eepromSize = 0;
  uint32_t eepromPage = 0;
  std::span<const char* const> gridRows;
  uint8_t fuses[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // low, high, extended, lock as last read
};
AtmegaHvState ATMEGA_ALL_State;

constexpr DeviceKey kAtmegaHvKeys[] = {
    {"pkg=", KeyKind::kVariant, 0, 0, 255, false},
    {"len=", KeyKind::kVariant, 0, 0, 0x20000, false},  // a word address of two bytes
    {"fps=", KeyKind::kVariant, 0, 0, 256, false},
    {"ee=", KeyKind::kVariant, 0, 0, 0x10000, false},
    {"eps=", KeyKind::kVariant, 0, 0, 256, false},
    {"fus=", KeyKind::kVariant, 0, 0, 255, false},  // 1..3 fuse bytes; others: the low one
    {"cal=", KeyKind::kVariant, 0, 0, kAvrMostCalibrationBytes, false},
    {"osc=", KeyKind::kVariant, 0, 0, 2, false},
    {"cfg=", KeyKind::kVariant, 0, 0, kLastGridSet, false},
};

// --- Texts -------------------------------------------------------------------

const char* const kGoList[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",   "23 Зпс. ", "24 Сверка",
                               "32 ЗпДанн", "25 Зп.Фуз", "26 Защита  ", "$DisTool:", "",
                               "$end"};
// The full compare is the default; the sampled one stays the operator's choice.
const char* const kVerifyBox[] = {"$Radio2:01,Реж. Сверки", "Быстрый", "Медленный"};
constexpr int kVerifyModeBox = 2;
constexpr int32_t kVerifyModes = 2;
constexpr int32_t kSampled = 0;

constexpr const char* kNotServed = kTextChipNotServed;
constexpr const char* kPackageNotHere = "Программатор не поддерживает данный корпус";
constexpr const char* kWrongPlacement = "Ошибка типа, проверьте размещение!";
constexpr const char* kEepromMismatch = "Ошибка сверки данных!";
constexpr const char* kBlankSampled = "Сверка выборочная: 64 байта из каждых 1024!*抽样校验: 每1024字节校验64字节!";
constexpr const char* kVerifySampled = "Сверка выборочная: 32 байта из каждых 256!*抽样校验: 每256字节校验32字节!";
constexpr const char* kCalibrationCopied = "Копир. калибровки  %s в буфер  :0x%05X";
const char* const kCalibrationNames[kAvrMostCalibrationBytes] = {"8МГц", "4МГц", "2МГц", "1МГц"};
const AvrCalibrationCopy kCalibrationCopy{true, kCalibrationCopied, kCalibrationNames};

// --- Configuration grid sets -------------------------------------------------
// Word 0 fuse low, 1 fuse high, 2 extended fuse, 3 lock bits; header = the
// set's number. The CKSEL rows with c= follow the clock option box.

#define HV_C0100 \
  "n=CKSEL0,v=0,a=0,b=0,c=1,m=0x01", "n=CKSEL1,v=1,a=0,b=1,c=1,m=0x02", "n=CKSEL2,v=0,a=0,b=2,c=1,m=0x04", \
      "n=CKSEL3,v=0,a=0,b=3,c=1,m=0x08"
#define HV_C1000 \
  "n=CKSEL0,v=1,a=0,b=0,c=1,m=0x01", "n=CKSEL1,v=0,a=0,b=1,c=1,m=0x02", "n=CKSEL2,v=0,a=0,b=2,c=1,m=0x04", \
      "n=CKSEL3,v=0,a=0,b=3,c=1,m=0x08"
#define HV_C0010 \
  "n=CKSEL0,v=0,a=0,b=0,c=1,m=0x01", "n=CKSEL1,v=0,a=0,b=1,c=1,m=0x02", "n=CKSEL2,v=1,a=0,b=2,c=1,m=0x04", \
      "n=CKSEL3,v=0,a=0,b=3,c=1,m=0x08"
#define HV_SUT "n=SUT0,v=0,a=0,b=4", "n=SUT1,v=1,a=0,b=5"
#define HV_CKOUT_DIV8 "n=CKOUT,v=1,a=0,b=6", "n=CKDIV8,v=1,a=0,b=7"
#define HV_BODR "n=BOTLEVELR0,v=1,a=1,b=0", "n=BOTLEVELR1,v=1,a=1,b=1", "n=BOTLEVELR2,v=1,a=1,b=2"
#define HV_NEW_HIGH HV_BODR, "n=EESAVE,v=1,a=1,b=3", "n=WDTON,v=1,a=1,b=4", "n=SPIEN,v=0,a=1,b=5"
#define HV_NEW_LOW HV_C0100, HV_SUT, HV_CKOUT_DIV8
#define HV_OLD_LOW HV_C1000, HV_SUT, "n=BODEN,v=1,a=0,b=6", "n=BODLEVL,v=1,a=0,b=7"
#define HV_BOOT_HIGH "n=BOOTRST,v=1,a=1,b=0", "n=BOOTSZ0,v=0,a=1,b=1", "n=BOOTSZ1,v=0,a=1,b=2"
#define HV_ISP "n=SPIEN(ISP),v=0,a=1,b=5,0=En ISP,1=No ISP"
#define HV_OLD_HIGH HV_BOOT_HIGH, "n=EESAVE,v=1,a=1,b=3", "n=CKOPT,v=1,a=1,b=4", HV_ISP
#define HV_DWEN "n=DWEN,v=1,a=1,b=6"
#define HV_RSTDISBL "n=RSTDISBL,v=1,a=1,b=7"
#define HV_LOCK                                                                                                  \
  "n=LB1,v=0,a=3,b=0", "n=LB2,v=0,a=3,b=1", "n=BLB01,v=0,a=3,b=2", "n=BLB02,v=0,a=3,b=3", "n=BLB11,v=0,a=3,b=4", \
      "n=BLB12,v=0,a=3,b=5"

// Set 0 (the ATmega48) names only LB1 and LB2: the chip has no boot lock
// bits, which would read back unprogrammed and fail the lock write. Its
// extended byte holds SELFPRGEN alone: it has no boot section.
const char* const kAtmegaHvGridSets[] = {
    "0", HV_NEW_LOW, HV_NEW_HIGH, HV_DWEN, HV_RSTDISBL, "n=SELFPRGEN,v=1,a=2,b=0", "n=LB1,v=0,a=3,b=0",
    "n=LB2,v=0,a=3,b=1",
    "1", HV_NEW_LOW, HV_NEW_HIGH, HV_DWEN, HV_RSTDISBL, "n=BOOTRST,v=1,a=2,b=0", "n=BOOTSZ0,v=0,a=2,b=1",
    "n=BOOTSZ1,v=0,a=2,b=2", HV_LOCK,
    "2", HV_NEW_LOW, HV_NEW_HIGH, HV_DWEN, HV_RSTDISBL, "n=BOOTLEVEL0,v=0,a=2,b=1", "n=BOOTLEVEL1,v=0,a=2,b=2",
    "n=BOOTLEVEL2,v=0,a=2,b=3", HV_LOCK,
    "3", HV_NEW_LOW, HV_NEW_HIGH, HV_DWEN, HV_RSTDISBL, "n=BOOTLEVEL0,v=0,a=2,b=0", "n=BOOTLEVEL1,v=0,a=2,b=1",
    "n=BOOTLEVEL2,v=0,a=2,b=2", HV_LOCK,
    "4", HV_NEW_LOW, HV_NEW_HIGH, HV_DWEN, HV_RSTDISBL, "n=BOOTLEVEL0,v=0,a=2,b=1", "n=BOOTLEVEL1,v=0,a=2,b=2",
    HV_LOCK,
    "5", HV_NEW_LOW, HV_NEW_HIGH, HV_DWEN, "n=BOOTLEVEL0,v=0,a=2,b=0", "n=BOOTLEVEL1,v=0,a=2,b=1",
    "n=BOOTLEVEL2,v=0,a=2,b=2", HV_LOCK,
    "6", HV_NEW_LOW, HV_BODR, "n=EESAVE,v=1,a=1,b=3", "n=CKOPT,v=1,a=1,b=4", "n=SPIEN,v=0,a=1,b=5", HV_DWEN,
    HV_RSTDISBL, "n=WDTON,v=0,a=2,b=0", "n=M103C,v=0,a=2,b=1", HV_LOCK,
    "7", HV_OLD_LOW, HV_OLD_HIGH, "n=WDTON,v=1,a=1,b=6", HV_RSTDISBL, HV_LOCK,
    "8", HV_OLD_LOW, HV_OLD_HIGH, "n=JTAGEN,v=1,a=1,b=6", "n=OCDEN,v=1,a=1,b=7", HV_LOCK,
    "9", HV_OLD_LOW, HV_OLD_HIGH, "n=JTAGEN,v=1,a=1,b=6", "n=S8515/35/4414(兼容),v=1,a=1,b=7", HV_LOCK,
    "10", HV_C0010, HV_SUT, HV_CKOUT_DIV8, "n=BOTLEVELL0,v=1,a=1,b=1", "n=BOTLEVELL1,v=1,a=1,b=2",
    "n=BOTLEVELL2,v=1,a=1,b=3", "n=WDTON,v=1,a=1,b=4", "n=SPIEN,v=0,a=1,b=5", HV_DWEN, "n=SPMEN,v=0,a=2,b=0",
    HV_LOCK,
    "11", "n=CKSEL0,v=0,a=0,b=0,c=1,m=0x01", "n=CKSEL1,v=1,a=0,b=1,c=1,m=0x02", "n=SUT0,v=0,a=0,b=2",
    "n=SUT1,v=1,a=0,b=3", "n=CKDIV8,v=1,a=0,b=4", "n=WDTON,v=1,a=0,b=5", "n=EESAEE,v=0,a=0,b=6",
    "n=SPIEN,v=0,a=0,b=7", "n=RSTDISBL,v=1,a=1,b=0,0=Dis RST,1=En RST", "n=BOTLEVELL0,v=1,a=1,b=1",
    "n=BOTLEVELL1,v=1,a=1,b=2", "n=DWEN,v=0,a=1,b=3", "n=SELFPRGEN,v=1,a=1,b=4", HV_LOCK,
    "12", HV_C1000, HV_SUT, "n=CKOPT,v=1,a=0,b=6", "n=PLLCK,v=1,a=0,b=7", "n=BODEN,v=1,a=1,b=0",
    "n=BOTLEVELL,v=1,a=1,b=1", "n=EESAVE,v=1,a=1,b=2", "n=SPIEN,v=0,a=1,b=3",
    "n=RSTDISBL,v=1,a=1,b=4,0=Dis RST,1=En RST", HV_LOCK,
    // Twelve rows without a header of their own follow set 13 and are read as
    // part of it (they name bits set 13 names already).
    "13", HV_NEW_LOW, HV_BOOT_HIGH, "n=EESAVE,v=1,a=1,b=3", "n=WDTON,v=1,a=1,b=4", HV_ISP, "n=JTAGEN,v=0,a=1,b=6",
    "n=OCDEN,v=1,a=1,b=7", "n=BODLEVER0,v=1,a=2,b=1", "n=BODLEVER1,v=1,a=2,b=2", "n=BODLEVER2,v=1,a=2,b=3",
    "n=M161C,v=1,a=2,b=4", HV_LOCK, "n=CKSEL0,v=0,a=0,b=0", "n=CKSEL1,v=1,a=0,b=1", "n=CKSEL2,v=0,a=0,b=2",
    "n=SUT,v=1,a=0,b=4", "n=SPIEN(ISP),v=0,a=0,b=5,0=En ISP,1=No ISP", "n=BOOTRST,v=1,a=0,b=6", HV_LOCK,
    "14", HV_OLD_LOW, HV_OLD_HIGH, "n=JTAGEN,v=1,a=1,b=6", "n=OCDEN,v=1,a=1,b=7", "n=M03C,v=1,a=2,b=0",
    "n=WDTON,v=1,a=2,b=1", HV_LOCK,
    "$end"};

#undef HV_C0100
#undef HV_C1000
#undef HV_C0010
#undef HV_SUT
#undef HV_CKOUT_DIV8
#undef HV_BODR
#undef HV_NEW_HIGH
#undef HV_NEW_LOW
#undef HV_OLD_LOW
#undef HV_BOOT_HIGH
#undef HV_ISP
#undef HV_OLD_HIGH
#undef HV_DWEN
#undef HV_RSTDISBL
#undef HV_LOCK

constexpr int32_t kFuseWord = 0;  // Options [0..2]: fuse low, high, extended
constexpr int32_t kLockWord = 3;

// --- Selection ---------------------------------------------------------------

bool PlacedOn(const Package& p, int32_t model) {
  return (p.fromModel == 0 || model >= p.fromModel) && (p.belowModel == 0 || model < p.belowModel);
}

const Package* FindPackage(int32_t pkg, int32_t model) {
  if (pkg == 0) pkg = kOwnPackage;
  if (pkg == kSecondDip40) pkg = 41;
  for (const Package& p : kPackages)
    if (p.pkg == pkg && PlacedOn(p, model)) return &p;
  return nullptr;
}

// Packages whose every placement needs the newer socket.
bool OnlyOnNewerSockets(int32_t pkg) {
  if (pkg == 21) return true;  // its wiring needs the newer socket too
  bool known = false;
  for (const Package& p : kPackages) {
    if (p.pkg != pkg) continue;
    if (p.fromModel == 0) return false;
    known = true;
  }
  return known;
}

uint32_t KeyOr(const AtmegaHvState& s, std::string_view key, uint32_t rowValue) {
  const int32_t v = s.Key(key);
  return v > 0 ? static_cast<uint32_t>(v) : rowValue;
}

bool ATMEGA_ALL_Choose(AtmegaHvState& s) {
  const AtmegaHvRow* row = SelectRow<AtmegaHvRow, kAtmegaHvRowCount>(s, ATMEGA_ALL_Table, kAtmegaHvRows);
  if (row == nullptr) return false;
  const int32_t pkg = s.Key("pkg=");
  // A package on the previous wiring would put 12 V on a wrong pin.
  if (OnlyOnNewerSockets(pkg) && Model() < kNewSocketModel) return Refuse(s, kPackageNotHere);
  // The DIP20 wirings leave PAGEL, BS2, XA1 unconnected or drive data onto
  // the ATtiny26's supply pins; ATTINY2313 and ATTINY26HI serve those chips.
  for (int32_t shared : kSharedPinPackages)
    if (pkg == shared) return Refuse(s, KeyRefusal("pkg=", pkg, "корпус", "封装"));
  s.package = FindPackage(pkg, Model());
  if (s.package == nullptr) return Refuse(s, KeyRefusal("pkg=", pkg, "корпус", "封装"));
  s.pins = s.package->pins;

  s.flashSize = KeyOr(s, "len=", row->lastCode + 1);
  s.flashPage = KeyOr(s, "fps=", row->flashPage);
  s.eepromSize = KeyOr(s, "ee=", row->lastEeprom + 1);
  s.eepromPage = KeyOr(s, "eps=", row->eepromPage);
  if (s.flashSize % 2 != 0) return Refuse(s, KeyRefusal("len=", s.Key("len="), "нечётный", "奇数"));
  if (!AvrHvPageTiles(s.flashPage, s.flashSize, true))
    return Refuse(s, KeyRefusal("fps=", s.Key("fps="), "не делит len=", "不能整除 len="));
  if (!AvrHvPageTiles(s.eepromPage, s.eepromSize, false))
    return Refuse(s, KeyRefusal("eps=", s.Key("eps="), "не делит ee=", "不能整除 ee="));
  s.gridRows = AvrGridSet(kAtmegaHvGridSets, s.Key("cfg="));
  if (s.gridRows.empty()) return Refuse(s, KeyRefusal("cfg=", s.Key("cfg="), "нет такой группы", "无此组"));
  return true;
}

void ShowPackage(const Package& p) {
  switch (p.picture) {
    case Picture::kPins:
      ShowChipPins(p.pkg);
      break;
    case Picture::kCode:
      ShowChipByCode(kDip40Code);
      break;
    case Picture::kRotated:
      ShowChipInSocket(1, 40, 0, 1);
      break;
    case Picture::kPlace:
      ShowPlacePicture(kLqfp32Picture);
      break;
    case Picture::kAdapter:
      ShowPackage51();
      break;
  }
}

void ATMEGA_ALL_Init(AtmegaHvState& s) {
  LoadFpgaBitstream(s.package->configuration);
  ShowPackage(*s.package);
  SetGndPin(s.pins.gnd);
  SetVccLevel(kProgramMv);
  SetVppLevel(kVppMv);
}

AvrHvImage Image(const AtmegaHvState& s) { return {s.buffer, s.flashSize, s.flashPage, s.eepromSize, s.eepromPage}; }

ChipDescription ATMEGA_ALL_Chip(const AtmegaHvState& s) {
  return AvrHvChipOf(Image(s), s.pins.gnd, s.package->contacts);
}

const char* ATMEGA_ALL_Directives[kDirectiveCount];
const char* const* const kClockLists[] = {kAvrClockList1, kAvrClockList2};

// The Go list, the verify-mode box, the clock box of osc=, the calibration word
// grid of cal= and the grid set of cfg=.
const char* const* ATMEGA_ALL_PickList(const AtmegaHvState& s) {
  DirectiveBuilder list(ATMEGA_ALL_Directives);
  list.CopyFixed(kGoList);
  for (const char* entry : kVerifyBox) list.Add(entry);
  if (s.selected) {
    const int32_t osc = s.Key("osc=");
    if (osc >= 1) AvrAddClockBox(list, kClockLists[osc - 1]);
    AvrAddCalibrationGrid(list, s.Key("cal="));
    AvrAddGrid(list, s.gridRows);
  }
  list.End();
  return ATMEGA_ALL_Directives;
}

// --- Programming mode --------------------------------------------------------

bool Enter(const AtmegaHvState& s, int32_t mv) { return AvrHvEnterChecked(kBus, s.pins, mv); }

// The signature read in the mode just entered; a chip that is not an AVR (placed
// wrong, or absent) ends the operation here, unpowered.
bool SignatureMatches() {
  for (uint8_t n = 0; n < 3; ++n) AvrHvQueueSignatureRead(kBus, n, false);
  ReadReply64(ReplyBuffer);
  for (int n = 0; n < 3; ++n) LastReadId[n] = ReplyBuffer[n];
  if (LastReadId[0] == kAtmel) return true;
  PowerDown();
  ShowProgress(-1);
  ShowMsg(kWrongPlacement);
  ErrorFlag = 1;
  return false;
}

// Every operation checks what it powered before it reads or programs.
bool EnterAndCheck(const AtmegaHvState& s, int32_t mv) { return Enter(s, mv) && SignatureMatches(); }

// For a step that programs: the whole signature, which SignatureMatches left
// in LastReadId, must be the device line's.
bool EnterLineChip(const AtmegaHvState& s, int32_t mv) {
  return EnterAndCheck(s, mv) && AvrSignatureAccepted([](uint8_t*) {}, [&] { return EnterAndCheck(s, mv); });
}

// The chip is compared with the line's before its calibration bytes join the
// image.
bool LineChipPlaced(const AtmegaHvState& s) {
  if (!LineCarriesId()) return true;
  if (!EnterLineChip(s, kProgramMv)) return false;
  PowerDown();
  return true;
}

// --- Calibration -------------------------------------------------------------

// Reads cal= calibration bytes and copies them to the word grid's buffer
// addresses. False when the chip could not be powered.
bool CopyCalibration(AtmegaHvState& s) {
  const int32_t n = s.Key("cal=");
  if (n == 0) return true;
  if (!EnterAndCheck(s, kReadMv)) return false;
  for (int32_t i = 0; i < n; ++i) AvrHvQueueSignatureRead(kBus, static_cast<uint8_t>(i), true);
  ReadReply64(ReplyBuffer);
  PowerDown();
  uint8_t bytes[kAvrMostCalibrationBytes] = {};
  std::copy(ReplyBuffer, ReplyBuffer + n, bytes);
  AvrLogCalibration(bytes, n);
  // Targets up to the last code address plus the last EEPROM address.
  AvrCopyCalibration(s, bytes, n, s.flashSize + s.eepromSize - 1, kCalibrationCopy);
  return true;
}

void ATMEGA_ALL_Calibration(AtmegaHvState& s) {
  if (s.Key("cal=") == 0) {
    FailWith(kNotServed);
    return;
  }
  CopyCalibration(s);
}

// --- Flash -------------------------------------------------------------------

using Pass = AvrHvPass;

// Flash in blocks of one reply; the sampled compare reads one block of each
// stride.
bool FlashPass(const AtmegaHvState& s, Pass pass, uint32_t block, uint32_t stride) {
  return AvrHvFlashPass(kBus, Image(s), block, pass, nullptr, stride);
}

void ATMEGA_ALL_Read(AtmegaHvState& s) {
  if (EnterAndCheck(s, kReadMv) && AvrHvReadable(kBus) && FlashPass(s, Pass::kRead, kReplyBytes, kReplyBytes))
    AvrHvEndOperation();
}

void CompareFlash(AtmegaHvState& s, Pass pass, uint32_t block, uint32_t sampledStride, const char* sampledLine) {
  int32_t mode = 0;
  if (!ItemChosen(s, kVerifyModeBox, kVerifyModes, mode)) return;
  const bool sampled = mode == kSampled;
  if (!EnterAndCheck(s, kReadMv) || !AvrHvReadable(kBus) || !FlashPass(s, pass, block, sampled ? sampledStride : block))
    return;
  AvrHvEndOperation();
  // A sampled pass vouches for the bytes it read only.
  if (sampled) LogLine(sampledLine);
}

void ATMEGA_ALL_BlankCheck(AtmegaHvState& s) {
  CompareFlash(s, Pass::kBlankCheck, kReplyBytes, kBlankStride, kBlankSampled);
}

void ATMEGA_ALL_Verify(AtmegaHvState& s) { CompareFlash(s, Pass::kVerify, kVerifyBlock, kVerifyStride, kVerifySampled); }

void ATMEGA_ALL_Write(AtmegaHvState& s) {
  if (!LineChipPlaced(s) || !CopyCalibration(s) || !EnterAndCheck(s, kProgramMv)) return;
  if (AvrHvProgramFlash(kBus, Image(s), kWriteFailed, AvrHvFlashCheck::kBytePerPage)) AvrHvEndOperation();
}

// --- Erase, fuses, lock ------------------------------------------------------

constexpr AvrHvFuse kFuseOrder[] = {AvrHvFuse::kLow, AvrHvFuse::kHigh, AvrHvFuse::kExtended};

// Fuse bytes the line names (fus= 1..3; otherwise the low one).
int32_t FuseCount(const AtmegaHvState& s) {
  const int32_t n = s.Key("fus=");
  return n >= 1 && n <= 3 ? n : 1;
}

void QueueFuseWrites(const AtmegaHvState& s, const uint8_t* values) {
  const int32_t n = FuseCount(s);
  for (int32_t f = 0; f < n; ++f) {
    const bool high = kFuseOrder[f] == AvrHvFuse::kHigh;
    if (high) PutCmd1(kAvrHvFusePause);
    AvrHvWriteFuse(kBus, kFuseOrder[f], values[f]);
    if (high) PutCmd1(kAvrHvFusePause);
  }
}

// The bits of Options word `word` that the grid names: what a read-back compares.
uint8_t NamedBits(const AtmegaHvState& s, int32_t word) {
  return static_cast<uint8_t>(AvrGridBits(s.gridRows, word));
}

// Writes the fuse bytes and reads them back: a fuse the chip kept (lock mode 2)
// fails at its index with the byte read.
void WriteFuses(AtmegaHvState& s, const uint8_t* values) {
  if (!EnterLineChip(s, kProgramMv)) return;
  QueueFuseWrites(s, values);
  const int32_t n = FuseCount(s);
  for (int32_t f = 0; f < n; ++f) AvrHvQueueFuseRead(kBus, kFuseOrder[f]);
  ReadReply64(ReplyBuffer);
  PowerDown();
  for (int32_t f = 0; f < n; ++f) {
    if (((ReplyBuffer[f] ^ values[f]) & NamedBits(s, kFuseWord + f)) != 0) {
      LogLine(kWriteFailed);
      FailAt(static_cast<uint32_t>(f), ReplyBuffer[f]);
      return;
    }
  }
}

uint8_t ReadLock() {
  AvrHvQueueFuseRead(kBus, AvrHvFuse::kLock);
  return ReadReply64(ReplyBuffer);
}

// The fuses the line names go to their unprogrammed state first; a locked chip
// keeps them until the erase has opened it. Erase clears the lock bits: a chip
// that still reads locked was not erased.
void ATMEGA_ALL_Erase(AtmegaHvState& s) {
  if (!EnterLineChip(s, kProgramMv)) return;
  const uint8_t unprogrammed[3] = {0xFF, 0xFF, 0xFF};
  QueueFuseWrites(s, unprogrammed);
  AvrHvRelease(kBus, false);
  AvrHvLine(kBus, kBus.lines.oe, true);
  AvrHvLoadCommand(kBus, kAvrHvChipErase);
  AvrHvStrobe(kBus, kBus.erase);
  const uint8_t lock = ReadLock();
  PowerDown();
  if ((lock & kLockModeBits) != kLockModeBits) {
    LogLine(kNotErased);
    FailAt(0, lock);
  }
}

void ATMEGA_ALL_WriteConfig(AtmegaHvState& s) {
  ShowProgress(0);
  uint8_t values[3];
  for (int32_t f = 0; f < 3; ++f) values[f] = static_cast<uint8_t>(s.arg[kFuseWord + f]);
  WriteFuses(s, values);
  ShowProgress(-1);
}

void ATMEGA_ALL_Lock(AtmegaHvState& s) {
  if (!EnterLineChip(s, kProgramMv)) return;
  const auto value = static_cast<uint8_t>(s.arg[kLockWord]);
  AvrHvWriteFuse(kBus, AvrHvFuse::kLock, value);
  const uint8_t lock = ReadLock();
  PowerDown();
  if (((lock ^ value) & kLockModeBits) != 0) {
    LogLine(kLockNotWritten);
    FailAt(0, lock);
  }
}

void ATMEGA_ALL_ReadFuses(AtmegaHvState& s) {
  if (!EnterAndCheck(s, kReadMv)) return;
  for (AvrHvFuse f : {AvrHvFuse::kLow, AvrHvFuse::kHigh, AvrHvFuse::kExtended, AvrHvFuse::kLock})
    AvrHvQueueFuseRead(kBus, f);
  ReadReply64(ReplyBuffer);
  PowerDown();
  std::copy(ReplyBuffer, ReplyBuffer + 4, s.fuses);
  LogLine(AvrFuseLine(s.Key("fus="), s.fuses, s.fuses[3]));
  // A byte a line of one or two fuses says the chip has not got is no value
  // for the grid.
  const int32_t n = s.Key("fus=");
  for (int32_t k = 0; k < (n == 1 || n == 2 ? n : 3); ++k) s.arg[kFuseWord + k] = s.fuses[k];
  CopyCalibration(s);
}

void ATMEGA_ALL_ReadId(AtmegaHvState& s) {
  if (!Enter(s, kReadMv)) return;
  const bool matches = SignatureMatches();
  if (matches) PowerDown();
  char line[64];
  std::snprintf(line, sizeof line, "ID: %02X,%02X,%02X", LastReadId[0], LastReadId[1], LastReadId[2]);
  LogLine(line);
  // A chip that is not the one placed gets no calibration copied from it.
  if (matches) CopyCalibration(s);
}

// --- EEPROM ------------------------------------------------------------------

// EEPROM bytes 64 to a reply, copied into the data area or compared with it;
// a difference does not show the progress again.
bool EepromPass(const AtmegaHvState& s, Pass pass) {
  return AvrHvEepromPass(kBus, Image(s), pass, kEepromMismatch, {.againAtDifference = false});
}

void ATMEGA_ALL_ReadData(AtmegaHvState& s) {
  if (EnterAndCheck(s, kReadMv) && AvrHvReadable(kBus) && EepromPass(s, Pass::kRead)) AvrHvEndOperation();
}

void ATMEGA_ALL_WriteData(AtmegaHvState& s) {
  if (!EnterLineChip(s, kProgramMv)) return;
  const int32_t scale = AvrEepromScale(s.flashSize, s.eepromSize);
  AvrHvRelease(kBus, false);
  AvrHvLine(kBus, kBus.lines.oe, true);
  for (uint32_t a = 0; a < s.eepromSize; a += s.eepromPage) {
    ShowProgress(static_cast<int32_t>(a) * scale);
    AvrHvWriteEepromPage(kBus, s.buffer + s.flashSize, a, s.eepromPage);
    FlushCommands();
  }
  SetVccLevel(kReadMv);
  if (EepromPass(s, Pass::kVerify)) AvrHvEndOperation();
}

constexpr FamilyOp<AtmegaHvState> kAtmegaHvOps[] = {
    {kOpErase, ATMEGA_ALL_Erase},           {kOpBlankCheck, ATMEGA_ALL_BlankCheck},
    {kOpWrite, ATMEGA_ALL_Write},           {kOpVerify, ATMEGA_ALL_Verify},
    {kOpWriteConfig, ATMEGA_ALL_WriteConfig}, {kOpProtect, ATMEGA_ALL_Lock},
    {kOpRead, ATMEGA_ALL_Read},             {kOpReadId, ATMEGA_ALL_ReadId},
    {kOpReadConfig, ATMEGA_ALL_ReadFuses},  {kOpReadCalibration, ATMEGA_ALL_Calibration},
    {kOpReadData, ATMEGA_ALL_ReadData},     {kOpWriteData, ATMEGA_ALL_WriteData},
};

constexpr Family<AtmegaHvState> kAtmegaHvFamily{
    .keys = kAtmegaHvKeys,
    .choose = ATMEGA_ALL_Choose,
    .setUp = ATMEGA_ALL_Init,
    .chip = ATMEGA_ALL_Chip,
    .lists = {},
    .pickList = ATMEGA_ALL_PickList,
    .ops = kAtmegaHvOps,
};

}  // namespace

const FamilyFacts ATMEGA_ALL_Facts{1, static_cast<int32_t>(kAtmegaHvRowCount) - 1, kAtmegaHvKeys};

int32_t ATMEGA_ALL_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATMEGA_ALL_State, kAtmegaHvFamily, op, buffer, arg, directives);
}
