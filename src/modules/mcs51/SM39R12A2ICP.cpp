// SyncMOS SM39R flash 8051s over their two-wire in-circuit interface, clocked
// bit by bit: in the socket (16/20/24-pin, 28-pin and 40-pin placements) or,
// on programmers below model 800, on the in-circuit cable. The code is walked
// in pages below the line's len=, with an optional gap (a page that would
// start at le1= + 1 starts at le2=); the option registers 2 to 8 and, for
// configuration group 0, 11 are written between FC 07 and FC 0D.
#include <iterator>
#include <string>

#include "catalogue/device_keys.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/i2c_engine.h"
#include "modules/list_join.h"
#include "modules/mcs51/syncmos_icp.h"
#include "shell/pictures.h"

namespace {

struct SM39RRow {
  const char* name;
  const char* configuration;
  int32_t vccPin;
  int32_t gndPin;
  int32_t dataPin;   // the chip's answer to the entry key is sampled here
  int32_t readyPin;  // polled after the key
  int32_t clockPin;  // the programmer's clock; 0 none
  uint64_t contactMask;
};

constexpr uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}

constexpr SM39RRow kSM39RRows[] = {
    {"Exit", nullptr, 0, 0, 0, 0, 0, 0},
    {"SM39R24_20_16PIN", "sm39r24pin.bit", 26, 14, 18, 19, 0, Pins({13, 14, 18, 19, 25})},
    {"SM39R28PIN", "sm39r28pin.bit", 30, 10, 14, 15, 0, Pins({9, 10, 14, 15, 30})},
    // Its own pins: clock, ground, ready, data, supply.
    {"SM39R40PIN", "sm39r40pin.bit", 40, 20, 31, 29, 19, Pins({19, 20, 29, 31, 40})},
};
constexpr size_t kRowCount = std::size(kSM39RRows);
SM39RRow SM39R12A2ICP_Table[kRowCount];


struct SM39RState : FrameState {
  const SM39RRow* row = nullptr;
  SmBitWalk walk{};
  int32_t group = 0;  // cfg=
};
SM39RState SM39R12A2ICP_State;

constexpr uint32_t kWritePage = 128;
constexpr int kLoggedOptions = 12;

constexpr DeviceKey kSM39RKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x10000, true},
    {"le1=", KeyKind::kVariant, 0, 0, 0xFFFF, false},
    {"le2=", KeyKind::kVariant, 0, 0, 0x10000, false},
    {"pkg=", KeyKind::kVariant, 0, 0, 48, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 1, false},
};

// Clock items 0 to 6; the box opens on item 0, which has a code.
constexpr auto kSM39RList = JoinLists(
    kSmBitListHead,
    {
        "$Radio1:00,Clock", "PROSC_22.1MГц", "PROSC_22.1MГц/16", "PROSC_22.1MГц/8",
        "PROSC_22.1MГц/4", "PROSC_22.1MГц/2",
        "XTAL1=Osc,2=IO", "XTAL1/2=Osc"},
    kSmBitListTail);

#define SM39R_GROUP_ROWS                                                                                        \
  "n=Protect(代码保护),v=1,a=2,b=0", "n=WDTEN(看门狗),v=1,a=3,b=7", "n=LVR,v=1,a=3,b=0,0=3.5v,1=2.1v",        \
      "n=ResetPin,v=1,a=5,b=3,0=IO pin,1=Reset pin", "n=OP8[7],v=1,a=8,b=7", "n=OP8[6],v=1,a=8,b=6",          \
      "n=OP8[3],v=1,a=8,b=3", "n=OP8[2],v=1,a=8,b=2", "n=OP8[1],v=1,a=8,b=1", "n=OP8[0],v=1,a=8,b=0"
const char* const kSM39RGrid[] = {"0: ",
                                  SM39R_GROUP_ROWS,
                                  "n=OP11[7],v=1,a=11,b=7",
                                  "n=OP11[6],v=1,a=11,b=6",
                                  "n=OP11[5],v=1,a=11,b=5",
                                  "n=OP11[4],v=1,a=11,b=4",
                                  "n=OP11[3],v=1,a=11,b=3",
                                  "n=OP11[2],v=1,a=11,b=2",
                                  "n=OP11[1],v=1,a=11,b=1",
                                  "n=OP11[0],v=1,a=11,b=0",
                                  "1: ",
                                  SM39R_GROUP_ROWS,
                                  "$end"};
#undef SM39R_GROUP_ROWS

constexpr uint8_t kClockCodes[] = {0xFF, 0xFC, 0xFB, 0xFA, 0xF9, 0xE7, 0xF7};

const char* const kCableLegend[] = {"1----SCL(P1.2)", "3----SDA(P1.3)", "7----VCC", "2----VSS(GND)", "end"};

// --- Selection ---------------------------------------------------------------

bool Serves(const SM39RRow& row) { return row.configuration != nullptr; }

bool SM39R12A2ICP_Choose(SM39RState& s) {
  if (FirmwareMajor() < '6') return Refuse(s, kSmHardwareTooOld);
  SM39RRow* row = SelectRow(s, SM39R12A2ICP_Table, kSM39RRows, Serves);
  if (row == nullptr) return false;
  s.walk = SmBitWalk{static_cast<uint32_t>(s.Key("len=")), 0, 0};
  if (s.Given("le1=")) {
    // Both walks (64 and 128-byte pages) must meet the gap's start, and the
    // gap must lead forward, or a walk would write the gap or never end.
    const int32_t le1 = s.Key("le1=");
    const int32_t le2 = s.Key("le2=");
    if ((le1 + 1) % static_cast<int32_t>(kWritePage) != 0)
      return Refuse(s, KeyRefusal("le1=", le1, "le1=+1 не кратно 128", "le1=+1 非128的倍数"));
    if (le2 <= le1 || le2 % static_cast<int32_t>(kWritePage) != 0)
      return Refuse(s, KeyRefusal("le2=", le2, "не за le1= или не кратно 128", "不在le1=之后或非128的倍数"));
    s.walk.gapStart = static_cast<uint32_t>(le1 + 1);
    s.walk.gapEnd = static_cast<uint32_t>(le2);
  }
  if (Model() < kSmCableModelsBelow) {
    row->configuration = kSmCableConfiguration;
    row->vccPin = kSmCableVccPin;
    row->gndPin = 0;
    row->dataPin = kSmCableOptionPin;
    row->readyPin = kSmCableReadyPin;
    row->contactMask = 0;
  }
  if (std::string why; !SmModelFeeds(row->vccPin, why)) return Refuse(s, why);
  s.row = row;
  s.group = s.Key("cfg=");
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void ShowPlacement(int32_t pkg) {
  switch (pkg) {
    case 24:
    case 40: ShowChipPins(pkg); break;
    case 20: ShowChipInSocket(10, 20, 0, 0); break;
    case 16: ShowChipInSocket(12, 16, 0, 0); break;
    case 28: ShowChipInSocket(4, 28, 0, 0); break;
    default: break;
  }
}

void SM39R12A2ICP_Init(SM39RState& s) {
  if (Model() < kSmCableModelsBelow) {
    ShowIspPicture(kCableLegend);
  } else {
    ShowPlacement(s.Key("pkg="));
  }
  SmBitSetUpSocket(s.row->configuration, s.row->gndPin, s.row->vccPin, s.row->contactMask, true);
}

ChipDescription SM39R12A2ICP_Chip(const SM39RState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.walk.end);
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

// --- Operations ----------------------------------------------------------------

bool Enter(const SM39RState& s) {
  SetClockPin(0);
  SetClockPin(s.row->clockPin);
  QueueVccPin(s.row->vccPin);
  return SmBitEnter({s.row->dataPin, s.row->readyPin});
}

void SM39R12A2ICP_Erase(SM39RState& s) {
  if (Enter(s)) SmBitEraseChecked(s.buffer, s.walk);
}

bool Protected(SM39RState& s, uint8_t& option2) { return Enter(s) && SmBitProtected(option2); }

// A pass that read what a protected chip answers asks the options: a
// protected chip fails with the protection's message.
void Pass(SM39RState& s, SmPass pass) {
  if (!Enter(s)) return;
  const bool passed = SmBitPages(s.buffer, s.walk, pass);
  const bool shown = PassShowsHidden(s.buffer, s.walk.end, Mcs51PassOf(pass), passed, kSmProtectedRead);
  Mcs51PassNotLocked(s, shown, Protected);
}

void SM39R12A2ICP_BlankCheck(SM39RState& s) { Pass(s, SmPass::kBlankCheck); }
void SM39R12A2ICP_Verify(SM39RState& s) { Pass(s, SmPass::kVerify); }
void SM39R12A2ICP_Read(SM39RState& s) { Pass(s, SmPass::kRead); }

// The chip gives no status: the code is read back.
void SM39R12A2ICP_Write(SM39RState& s) {
  if (Enter(s)) SmBitWriteAll(s.buffer, s.walk);
  if (ErrorFlag == 0) SM39R12A2ICP_Verify(s);
}

void SM39R12A2ICP_WriteConfig(SM39RState& s) {
  const SmOptionLayout layout{kClockCodes, SmPinFunction::kLowNibble, 3, 4, s.group == 0};
  const std::vector<SmOption> options = SmOptionValues(s.arg, layout);
  if (Enter(s)) SmBitWriteOptionsChecked(options);
}

void SM39R12A2ICP_ReadConfig(SM39RState& s) {
  if (Enter(s)) SmBitLogOptions(kLoggedOptions);
}

constexpr FamilyOp<SM39RState> kSM39ROps[] = {
    {kOpErase, SM39R12A2ICP_Erase},           {kOpBlankCheck, SM39R12A2ICP_BlankCheck},
    {kOpWrite, SM39R12A2ICP_Write},           {kOpVerify, SM39R12A2ICP_Verify},
    {kOpWriteConfig, SM39R12A2ICP_WriteConfig}, {kOpRead, SM39R12A2ICP_Read},
    {kOpReadConfig, SM39R12A2ICP_ReadConfig},
};
constexpr Family<SM39RState> kSM39RFamily{
    .keys = kSM39RKeys,
    .choose = SM39R12A2ICP_Choose,
    .setUp = SM39R12A2ICP_Init,
    .chip = SM39R12A2ICP_Chip,
    .lists = {.fixedList = kSM39RList.data(), .configSets = kSM39RGrid},
    .ops = kSM39ROps,
};

}  // namespace

const FamilyFacts SM39R12A2ICP_Facts{1, static_cast<int32_t>(kRowCount - 1), kSM39RKeys};

int32_t SM39R12A2ICP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SM39R12A2ICP_State, kSM39RFamily, op, buffer, arg, directives);
}
