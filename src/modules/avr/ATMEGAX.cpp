// ATmega8 to ATmega128, ATmega8515 and ATmega8535 in the socket (and ATmega64/128
// in their TQFP adapter) by high-voltage parallel programming, on the older
// parallel module's handlers (modules/avr/avr_hv_family.h): the signature
// compared before every step that programs, four calibration bytes read by an operation of their own, the supply of the
// line's vcc=. Family key ATMEGAX.
#include <span>
#include <string_view>

#include "ground/contract.h"
#include "link/link_state.h"
#include "modules/avr/avr_hv_family.h"
#include "modules/avr/avr_hv_passes.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

constexpr uint64_t kDip40 = SocketPins(1, 40);
constexpr uint64_t Pin(int p) { return SocketPins(p, p); }
constexpr int32_t kPulses = 10;  // the data sheets ask for at least 6 before 12 V

// Pins are {VCC, GND, /RESET}.
constexpr AvrHvChipRow kAtmegaXRows[] = {
    {"Exit", nullptr, {0, 0, 0}, 0, 0, 0, 0, 0, 0},
    {"1: ATmega8 4kx16", nullptr, {13, 14, 7}, 0x1FFF, 0x1FF, 4, 64, SocketPins(7, 34), kPulses},
    {"2: ATmega16 8kx16", nullptr, {30, 31, 29}, 0x3FFF, 0x1FF, 4, 128, kDip40, kPulses},
    {"3: ATmega32 16kx16", nullptr, {30, 31, 29}, 0x7FFF, 0x3FF, 4, 128, kDip40, kPulses},
    {"4: ATmega64*TQFP 32kx16", nullptr, {30, 31, 29}, 0xFFFF, 0x7FF, 8, 256, 0, kPulses},
    {"5: ATmega128*TQFP 64kx16", nullptr, {30, 31, 29}, 0x1FFFF, 0xFFF, 8, 256, 0, kPulses},
    {"6: AT90S8515", nullptr, {40, 20, 9}, 0x1FFF, 0x1FF, 4, 64,
     SocketPins(1, 8) | SocketPins(12, 17) | SocketPins(19, 20) | Pin(41) | Pin(48), kPulses},
    {"7: AT90S8535", nullptr, {30, 31, 29}, 0x1FFF, 0x1FF, 4, 64, kDip40, kPulses},
};
constexpr size_t kAtmegaXRowCount = sizeof kAtmegaXRows / sizeof kAtmegaXRows[0];
AvrHvChipRow ATMEGAX_Table[kAtmegaXRowCount];

constexpr int32_t kNewSocketModel = 3100;

void NoPicture() {}
void ShowLqfp32() { ShowChipByCode(36); }
void ShowDip40() { ShowChipByCode(40); }
void ShowTurnedDip40() { ShowChipInSocket(1, 40, 0, 1); }
void ShowAdapter() { ShowPlacePicture("P44.bmp"); }

// A package of pkg=: its configuration, where the chip's supply, ground and
// /RESET land and its contact pins; the first two keep the row's pins and
// contacts, which must then be the wiring's own.
struct Package {
  int32_t pkg;
  int32_t fromModel;   // 0: every model
  int32_t belowModel;  // 0: every model
  const char* configuration;
  void (*picture)();
  bool rowsPins;
  AvrHvSupply pins;
  uint64_t contacts;
};

constexpr Package kPackages[] = {
    {0, 0, 0, "at90s8515dip40.bit", NoPicture, true, {40, 20, 9}, 0},
    {28, 0, 0, "atmega8dip28.bit", NoPicture, true, {13, 14, 7}, 0},
    // Ground on pin 13, the LQFP32 adapter's as the DIP28 module has it.
    {32, kNewSocketModel, 0, "atmega8pin32.bit", ShowLqfp32, false, {12, 13, 5},
     Pin(5) | SocketPins(8, 10) | Pin(12) | Pin(15) | SocketPins(17, 25) | SocketPins(31, 33)},
    {40, 0, 0, "at90s8515dip40.bit", ShowDip40, false, {40, 20, 9},
     SocketPins(1, 9) | SocketPins(12, 17) | SocketPins(19, 20) | Pin(39)},
    {41, kNewSocketModel, 0, "at90s8535dip40std.bit", ShowDip40, false, {10, 11, 9},
     SocketPins(1, 9) | Pin(13) | SocketPins(16, 21) | Pin(40)},
    // Below model 3100 the 40-pin chip sits turned round, pin 1 in socket pin 21.
    {41, 0, kNewSocketModel, "at90s8535dip40.bit", ShowTurnedDip40, false, {30, 31, 29},
     Pin(1) | SocketPins(20, 29) | Pin(33) | SocketPins(36, 40)},
    {44, 0, 0, "at90s8515plcc44.bit", ShowAdapter, false, {42, 20, 8},
     SocketPins(1, 8) | SocketPins(12, 17) | SocketPins(19, 20) | Pin(41) | Pin(48)},
    {50, kNewSocketModel, 0, "at90s8535plcc44.bit", ShowAdapter, false, {42, 10, 8},
     SocketPins(1, 8) | Pin(12) | SocketPins(15, 20) | Pin(41) | Pin(48)},
};

constexpr const char* kPackageNotHere = "Программатор не поддерживает данный корпус";

constexpr DeviceKey kAtmegaXKeys[] = {
    {"pkg=", KeyKind::kVariant, 0, 0, 255, false},
    {"len=", KeyKind::kVariant, 0, 0, 0x20000, false},
    {"fps=", KeyKind::kVariant, 0, 0, 256, false},
    {"ee=", KeyKind::kVariant, 0, 0, 0x10000, false},
    {"eps=", KeyKind::kVariant, 0, 0, 256, false},
    // The parallel-programming supply of these chips' data sheets.
    {"vcc=", KeyKind::kVoltage, 5000, 4500, 5500, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 2, false},
};

const char* const kGoList[] = {
    "$Fonc:", "30 Счит.Калиб.", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "32 ЗпДанн", "25 Зп.Фуз",
    "26 Защита  ", "$DisTool:", "", "$Radio1:01,Тактовый сигнал", "Внш. такт.", "1.Внутр.RC", "2.Внутр.RC",
    "3.Внутр.RC", "4.Внутр.RC", "5.Внеш.RC", "6.Внеш.RC", "7.Внеш.RC", "8.Внеш.RC", "9.Внеш.малмщ.кврц",
    "a.Внеш.кварц", "b.Внеш.кварц", "c.Внеш.кварц", "d.Внеш.кварц", "e.Внеш.кварц", "f.Внеш.кварц",
    // Read by no operation: blank check and verify compare every byte.
    "$Radio2:01,Сверка", "Стандартная", "Быстрая", "$Gridw:Адрес калибровки, 00h или FFFFFh = не исп.",
    "Копир. калибр. 1M в :", "0FFFFF", "Копир. калибр. 2M в :", "0FFFFF", "Копир. калибр. 4M в :", "0FFFFF",
    "Копир. калибр. 8M в :", "0FFFFF", "$end"};

// Word 0 fuse low, 1 fuse high, 2 the lock bits.
#define X_LOW                                                                                          \
  "n=CKSEL0,v=1,a=0,b=0,c=1,m=0x01", "n=CKSEL1,v=0,a=0,b=1,c=1,m=0x02", "n=CKSEL2,v=0,a=0,b=2,c=1,m=0x04", \
      "n=CKSEL3,v=0,a=0,b=3,c=1,m=0x08", "n=SUT0,v=0,a=0,b=4", "n=SUT1,v=1,a=0,b=5", "n=BODEN,v=1,a=0,b=6", \
      "n=BODLEV,v=1,a=0,b=7"
#define X_HIGH                                                                                     \
  "n=BOOTRST,v=1,a=1,b=0", "n=BOOTSZ0,v=0,a=1,b=1", "n=BOOTSZ1,v=0,a=1,b=2", "n=EESAVE,v=1,a=1,b=3", \
      "n=CKOPT,v=1,a=1,b=4", "n=SPIEN(ISP),v=0,a=1,b=5,0=En ISP,1=No ISP"
#define X_LOCK                                                                                                   \
  "n=LB1,v=0,a=2,b=0", "n=LB2,v=0,a=2,b=1", "n=BLB01,v=0,a=2,b=2", "n=BLB02,v=0,a=2,b=3", "n=BLB11,v=0,a=2,b=4", \
      "n=BLB12,v=0,a=2,b=5"

const char* const kAtmegaXGridSets[] = {
    "0: ", X_LOW, X_HIGH, "n=WDTON,v=1,a=1,b=6", "n=RSTDISBL,v=1,a=1,b=7", X_LOCK,
    "1: ", X_LOW, X_HIGH, "n=JTAGEN,v=1,a=1,b=6", "n=OCDEN),v=1,a=1,b=7", X_LOCK,
    "2: ", X_LOW, X_HIGH, "n=JTAGEN,v=1,a=1,b=6", "n=S8515/35/4414(兼容),v=1,a=1,b=7", X_LOCK,
    "$end"};

#undef X_LOW
#undef X_HIGH
#undef X_LOCK

// The waits: at least the published cycles of the slowest part, the
// ATmega128 (flash page 5 ms, EEPROM page 10 ms, fuse and lock 4.5 ms, erase
// 10 ms). Fuse and lock take one long wait (four short ones, 4 ms, are
// shorter than the fuse cycle).
const AvrHvModule kAtmegaX{
    .bus = {.lines = {},
            .settleEveryLine = false,
            .entryXtalPulses = kPulses,
            .flashPage = {kAvrHvShortWait, 12},
            .eepromPage = {kAvrHvShortWait, 10},
            .fuse = {kAvrHvLongWait, 1},
            .erase = {kAvrHvFusePause, 1}},
    .fuses = AvrHvFuseLayout::kLowHigh,
    .lockWord = 2,
    .verifyRaisesSupply = false,
    .calibrationBytes = 4,
    .fuseLine = "Fuse low=%02x,  Fuse Hi=%02x,  Lock=%02x",
    .fixedList = kGoList,
};

AvrHvModuleState ATMEGAX_State;
const char* ATMEGAX_Directives[kDirectiveCount];

bool PlacedOn(const Package& p, int32_t model) {
  return (p.fromModel == 0 || model >= p.fromModel) && (p.belowModel == 0 || model < p.belowModel);
}

// Packages whose every placement needs the newer socket: on an older one their
// wiring would put 12 V on a wrong pin.
bool OnlyOnNewerSockets(int32_t pkg) {
  bool known = false;
  for (const Package& p : kPackages) {
    if (p.pkg != pkg) continue;
    if (p.fromModel == 0) return false;
    known = true;
  }
  return known;
}

uint32_t KeyOr(const AvrHvModuleState& s, std::string_view key, uint32_t rowValue) {
  const int32_t v = s.Key(key);
  return v > 0 ? static_cast<uint32_t>(v) : rowValue;
}

bool TakePackage(AvrHvModuleState& s) {
  const int32_t pkg = s.Key("pkg=");
  if (OnlyOnNewerSockets(pkg) && Model() < kNewSocketModel) return Refuse(s, kPackageNotHere);
  for (const Package& p : kPackages) {
    if (p.pkg != pkg || !PlacedOn(p, Model())) continue;
    s.configuration = p.configuration;
    s.showPicture = p.picture;
    const AvrHvSupply& own = p.pins;
    if (p.rowsPins && (s.pins.vcc != own.vcc || s.pins.gnd != own.gnd || s.pins.vpp != own.vpp))
      break;  // 12 V and the supply where this wiring has data or control lines
    s.pins = p.pins;
    // The TQFP adapter's rows have no contact check, whatever the wiring.
    if (!p.rowsPins && s.contacts != 0) s.contacts = p.contacts;
    return true;
  }
  // Any other code would run on whatever wiring was loaded before.
  return Refuse(s, KeyRefusal("pkg=", pkg, "корпус", "封装"));
}

bool ATMEGAX_Choose(AvrHvModuleState& s) {
  s.module = &kAtmegaX;
  const AvrHvChipRow* row = SelectRow<AvrHvChipRow, kAtmegaXRowCount>(s, ATMEGAX_Table, kAtmegaXRows);
  if (row == nullptr) return false;
  AvrHvTakeRow(s, *row);
  if (!TakePackage(s)) return false;
  s.flashSize = KeyOr(s, "len=", s.flashSize);
  s.flashPage = KeyOr(s, "fps=", s.flashPage);
  s.eepromSize = KeyOr(s, "ee=", s.eepromSize);
  s.eepromPage = KeyOr(s, "eps=", s.eepromPage);
  if (s.flashSize % 2 != 0) return Refuse(s, KeyRefusal("len=", s.Key("len="), "нечётный", "奇数"));
  if (!AvrHvPageTiles(s.flashPage, s.flashSize, true))
    return Refuse(s, KeyRefusal("fps=", s.Key("fps="), "не делит len=", "不能整除 len="));
  if (!AvrHvPageTiles(s.eepromPage, s.eepromSize, false))
    return Refuse(s, KeyRefusal("eps=", s.Key("eps="), "не делит ee=", "不能整除 ee="));
  s.writeMv = s.readMv = s.Key("vcc=");
  return AvrHvTakeGridSet(s, kAtmegaXGridSets);
}

const char* const* ATMEGAX_PickList(const AvrHvModuleState& s) {
  return AvrHvModulePickList(s, kAtmegaX, ATMEGAX_Directives);
}

const Family<AvrHvModuleState> kAtmegaXFamily{
    .keys = kAtmegaXKeys,
    .choose = ATMEGAX_Choose,
    .setUp = AvrHvModuleInit,
    .chip = AvrHvModuleChip,
    .lists = {},
    .pickList = ATMEGAX_PickList,
    .ops = kAvrHvModuleOps,
};

}  // namespace

const FamilyFacts ATMEGAX_Facts{1, static_cast<int32_t>(kAtmegaXRowCount) - 1, kAtmegaXKeys};

int32_t ATMEGAX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATMEGAX_State, kAtmegaXFamily, op, buffer, arg, directives);
}
