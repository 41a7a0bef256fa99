// STC12C1052 to STC12C5052 in the socket in 20-pin DIP, 28-pin DIP or 32-pin
// PLCC, through programmer port 1 and control lines 0 to 10. The chips enter
// their programming mode only after an eight-byte key that neither STC nor
// anyone else has published: the module selects the part, shows its package,
// option box and grid, and refuses every operation that would need the key,
// sending nothing.
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/mcs51/mcs51_frame.h"
#include "shell/pictures.h"

namespace {

// Selects a part and its package, prepares the socket for it and describes the chip, while every
// operation in the table ends in the same refusal. Choose takes the size from the row or from
// len=, finds the package by pkg= and stores both in the static state. Init, the chip description
// and the option list then work from that state, so Choose must have succeeded before Init or the
// description runs.
struct Stc12Row {
  char name[16];
  int32_t last;  // inclusive
};

constexpr Stc12Row MakeStc12Row(const char* name, int32_t last) {
  Stc12Row row{};
  CopyName(row.name, name);
  row.last = last;
  return row;
}

constexpr Stc12Row kStc12Rows[] = {
    MakeStc12Row("Exit", 0),           MakeStc12Row("STC12C1052", 0xFFF),  MakeStc12Row("STC12C2052", 0x1FFF),
    MakeStc12Row("STC12C3052", 0x2FFF), MakeStc12Row("STC12C4052", 0x3FFF), MakeStc12Row("STC12C5052", 0x4FFF),
};
constexpr size_t kStc12RowCount = std::size(kStc12Rows);
Stc12Row STC12CX_Table[kStc12RowCount];

// The chip's pin 1 in the socket row of its package; ground on socket pin 20.
struct Stc12Package {
  int32_t pins;  // pkg=
  const char* configuration;
  int32_t vccPin;
  // Bit n stands for socket pin n + 1. The 20-pin mask sets bits 10 to 29, which is pins 11 to 30:
  // the highest is vccPin, and the chip's pin 10 lands on socket pin 20, the ground. The other two
  // rows keep the same alignment, so mask and vccPin must change together.
  uint64_t contactMask;
};
constexpr Stc12Package kStc12Packages[] = {
    {20, "stc12c5xdip20.bit", 30, 0x0000'0000'3FFF'FC00ull},
    {28, "stc12c5xdip28.bit", 34, 0x0000'0003'FFFF'FFC0ull},
    {32, "stc12c5xPlcc32.bit", 36, 0x0000'000F'FFFF'FFF0ull},
};
constexpr int32_t kGndPin = 20;
constexpr int32_t kVccMv = 5000;

struct Stc12State : FrameState {
  uint32_t lastAddress = 0;
  // Points into kStc12Packages and is null until Choose finds a match; Init and the chip
  // description dereference it without a test.
  const Stc12Package* package = nullptr;
};
Stc12State STC12CX_State;

constexpr DeviceKey kStc12Keys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x10000, false},
    {"pkg=", KeyKind::kVariant, 0, 0, 0x7FFFFFFF, false},  // any other than 20, 28, 32 refused by choose
    {"vcc=", KeyKind::kVoltage, kVccMv, 0, 5500, false},  // 0: 5000 mV
    kMcs51GridKey,
};

constexpr const char* kOnlyDated = "Внимание! Только для ИМС с отметкой 2006,07 годов!";
constexpr const char* kPackageRefused = "Корпус не поддерживается!*不支持此封装!";
constexpr const char* kNeedsKey = kTextChipNotServed;

// Both lists share this head and differ only in the captions of the address box, so a change here
// reaches both.
#define STC12_LIST_HEAD                                                                                       \
  "$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг", "$DisTool:", "26,28,30,31,", \
      "$Radio1:00,ISP адрес"
// The boot-area box follows the part's size.
const char* const kStc12UpperList[] = {STC12_LIST_HEAD, "3K5 на 3000H", "2K5 на 3400H", "1K5 на 3800H", "НетISP",
                                       "$end"};
const char* const kStc12LowerList[] = {STC12_LIST_HEAD, "3K на 1400H", "2K на 1800H", "1K на 1C00H", "НетISP",
                                       "$end"};
// Compared with the inclusive last address, not the size. STC12C3052 ends at 0x2FFF and gets the
// lower list, STC12C4052 ends at 0x3FFF and gets the upper one; len=0x3E00 gives 0x3DFF and just
// reaches the upper list.
constexpr uint32_t kUpperListFrom = 0x3DFF;

// In each entry a= is the byte and b= the bit within it. Bits without an entry, such as bit 2 of
// byte 0, are not offered to the user.
const char* const kStc12Grid[] = {"0: (只有一种类型)",
                                  "n=Lock,v=1,a=0,b=0",
                                  "n=SB,v=1,a=0,b=1",
                                  "n=HWBS,v=1,a=0,b=3",
                                  "n=ISPAS0,v=1,a=0,b=4,c=1,m=01",
                                  "n=ISPAS1,v=0,a=0,b=5,c=1,m=02",
                                  "n=ENLVR,v=1,a=0,b=6",
                                  "n=LVFWP,v=1,a=0,b=7",
                                  "n=ENROSC,v=1,a=1,b=1",
                                  "n=HWBS2,v=1,a=1,b=5",
                                  "n=OSCDN,v=1,a=1,b=6",
                                  "n=HWPS0,v=1,a=2,b=0",
                                  "n=HWPS1,v=1,a=2,b=1",
                                  "n=HWPS2,v=1,a=2,b=2",
                                  "n=HWWIDL,v=1,a=2,b=3",
                                  "n=HWENW,v=1,a=2,b=5",
                                  "$end"};

bool STC12CX_Choose(Stc12State& s) {
  // The "Exit" row has last 0 and fails this test. The unary plus turns the lambda into a plain
  // function pointer.
  const Stc12Row* row = SelectRow(s, STC12CX_Table, kStc12Rows, +[](const Stc12Row& r) { return r.last > 0; });
  if (row == nullptr) return false;
  s.lastAddress = static_cast<uint32_t>(row->last);
  // len= is a byte count and replaces the row's size: 0x1000 gives the last address 0xFFF.
  if (s.Given("len=")) s.lastAddress = static_cast<uint32_t>(s.Key("len=") - 1);
  // The state outlives a call, so the pointer is cleared first; otherwise an unknown pkg= would
  // keep the package of an earlier choice and pass the null test below.
  s.package = nullptr;
  for (const Stc12Package& p : kStc12Packages) {
    if (p.pins == s.Key("pkg=")) s.package = &p;
  }
  if (s.package == nullptr) return Refuse(s, kPackageRefused);
  s.pins = ChipPins{s.package->contactMask, kGndPin, s.package->vccPin};
  return true;
}

void STC12CX_Init(Stc12State& s) {
  if (DeviceHasOption("STC") != 0) ShowMsg(kOnlyDated);
  ShowChipPins(s.package->pins);
  LoadFpgaBitstream(s.package->configuration);
  // These link globals are set from the chosen package before SetGndPin, which takes its pin from
  // GndPin.
  GndPin = kGndPin;
  SocketVccPin = s.package->vccPin;
  PinMask = s.package->contactMask;
  SetGndPin(GndPin);
  SetVccLevel(s.Key("vcc=") > 0 ? s.Key("vcc=") : kVccMv);
  SetVppLevel(0);
}

ChipDescription STC12CX_Chip(const Stc12State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.lastAddress);
  chip.gndPin = kGndPin;
  chip.contactMask = s.package->contactMask;
  return chip;
}

const char* const* STC12CX_PickList(const Stc12State& s) {
  // Until a part is selected the lower list is shown, whatever address the state still holds.
  return s.selected && s.lastAddress >= kUpperListFrom ? kStc12UpperList : kStc12LowerList;
}

// Without the chip's programming-mode key nothing reaches its memory.
void STC12CX_NeedsKey(Stc12State&) { FailWith(kNeedsKey); }

constexpr FamilyOp<Stc12State> kStc12Ops[] = {
    {kOpErase, STC12CX_NeedsKey},       {kOpBlankCheck, STC12CX_NeedsKey}, {kOpWrite, STC12CX_NeedsKey},
    {kOpVerify, STC12CX_NeedsKey},      {kOpWriteConfig, STC12CX_NeedsKey}, {kOpRead, STC12CX_NeedsKey},
    {kOpReadConfig, STC12CX_NeedsKey},
};
// The lists carry no fixedList because the pickList hook chooses between the two by size.
constexpr Family<Stc12State> kStc12Family{
    .keys = kStc12Keys,
    .choose = STC12CX_Choose,
    .setUp = STC12CX_Init,
    .chip = STC12CX_Chip,
    .lists = {.configSets = kStc12Grid},
    .pickList = STC12CX_PickList,
    .ops = kStc12Ops,
};

}  // namespace

// Rows 1 to 5 are selectable; row 0 is the "Exit" placeholder.
const FamilyFacts STC12CX_Facts{1, static_cast<int32_t>(kStc12RowCount - 1), kStc12Keys};

int32_t STC12CX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STC12CX_State, kStc12Family, op, buffer, arg, directives);
}
