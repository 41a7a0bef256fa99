// SyncMOS SM39R2051 and SM39R4051 (20 pins) over their two-wire in-circuit
// interface, clocked bit by bit: in the socket from row 11 or, on programmers
// below model 800, on the in-circuit cable. The SM39R2051's row walks its two
// 1 KB halves (0x000-0x3FF, then 0xC00-0xFFF); the option registers 2 to 8 are
// written between FC 07 and FC 0D.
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

// One row describes a chip in either placement. The pin fields hold socket pins as declared, and
// SM39R2051ICP_Choose overwrites them when the cable is used, so later steps read the row without
// asking which placement applies.
struct SM39R2051Row {
  const char* name;
  const char* configuration;
  int32_t vccPin;
  int32_t gndPin;
  int32_t readyPin;   // polled after the key
  int32_t optionPin;  // the chip's answer to the entry key is sampled here
  // Inclusive: 4095 is address 0xFFF itself, not a size.
  int32_t lastAddress;
  int32_t gapStart;   // pages from here continue at gapEnd; 0 none
  int32_t gapEnd;
  uint64_t contactMask;
};

// Pin p becomes bit p - 1, so pin 20 sets 0x80000. The 64-bit one is needed for pins above 32, and
// a pin number must lie within 1 to 64 for the shift to be valid.
constexpr uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}

// A chip seated from row 11 has its pin n in socket pin n + 10: ground is chip pin 10 in socket
// pin 20, and the supply is chip pin 20 in socket pin 30. The mask works out to 0x22680400.
constexpr uint64_t kDip20Mask = Pins({11, 20, 22, 23, 26, 30});
// The two chip rows differ in the gap alone. The Exit row keeps index 0 occupied and is turned
// down by Serves for its null configuration.
constexpr SM39R2051Row kSM39R2051Rows[] = {
    {"Exit", nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
    {"TSM39R2051icp 20PIN", "SM39R4051(DIP20).bit", 30, 20, 23, 22, 4095, 1024, 3072, kDip20Mask},
    {"TSM39R2051icp 20PIN", "SM39R4051(DIP20).bit", 30, 20, 23, 22, 4095, 0, 0, kDip20Mask},
};
constexpr size_t kRowCount = std::size(kSM39R2051Rows);
// Writable, unlike the constant rows, because the cable's pins are patched into the selected row.
SM39R2051Row SM39R2051ICP_Table[kRowCount];


// `row` points into the table above and is null until a selection succeeds. Init, Chip and Enter
// dereference it unchecked, so SM39R2051ICP_Choose must have returned true first.
struct SM39R2051State : FrameState {
  const SM39R2051Row* row = nullptr;
  SmBitWalk walk{};
};
SM39R2051State SM39R2051ICP_State;

constexpr int32_t kXtal1Pin = 15;  // chip pin 5 from row 11
constexpr uint8_t kClockLine3 = 3;
constexpr int kLoggedOptions = 9;

constexpr DeviceKey kSM39R2051Keys[] = {
    {"pkg=", KeyKind::kVariant, 0, 0, 48, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

// The configuration is written after verify (Go) and by its tool.
constexpr auto kSM39R2051List = JoinLists(
    kSmBitListHead,
    {
        "$Radio1:09,Clock", "PROSC_1MГц", "PROSC_2MГц", "PROSC_4MГц", "PROSC_8MГц", "PROSC_12MГц", "PROSC_16MГц",
        "PROSC_20MГц", "PROSC_24MГц", "XTAL1=Osc,2=IO", "XTAL1/2=Osc", "$Radio2:00,Pin function", "P1.4=IO,P3.6=IO",
        "P1.4=IO,P3.6=IO", "P1.4=RST,P3.6=IO", "P1.4=IO,P3.6=RST"},
    kSmBitListTail);

// Here a= is the option register and b= the bit within it: OP8[7] is a=8,b=7.
const char* const kSM39R2051Grid[] = {"0: ",
                                      "n=Protect(代码保护),v=1,a=2,b=0",
                                      "n=WDTEN(看门狗),v=1,a=3,b=7",
                                      "n=LVR,v=1,a=3,b=0,0=3.5v,1=2.1v",
                                      "n=OP8[7],v=1,a=8,b=7",
                                      "n=OP8[6],v=1,a=8,b=6",
                                      "n=OP8[3],v=1,a=8,b=3",
                                      "n=OP8[2],v=1,a=8,b=2",
                                      "n=OP8[1],v=1,a=8,b=1",
                                      "n=OP8[0],v=1,a=8,b=0",
                                      "$end"};

// One code per line of the Clock box, in the same order: item 0 (1 MHz) gives 0xFF, item 7 (24
// MHz) 0xF8, item 9 (XTAL1/2) 0xF7. A line added to or moved in the box needs the same change
// here.
constexpr uint8_t kClockCodes[] = {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xE7, 0xF7};

const char* const kCableLegend[] = {"1----SCL(P1.1)", "3----SDA(P1.0)", "5----XTAL1(8MHz)", "7----VCC",
                                    "2----VSS(GND)", "end"};

// --- Selection ---------------------------------------------------------------

bool Serves(const SM39R2051Row& row) { return row.configuration != nullptr; }

bool SM39R2051ICP_Choose(SM39R2051State& s) {
  if (FirmwareMajor() < '6') return Refuse(s, kSmHardwareTooOld);
  SM39R2051Row* row = SelectRow(s, SM39R2051ICP_Table, kSM39R2051Rows, Serves);
  if (row == nullptr) return false;
  // This must precede the supply check and the copy into s.pins, as both read the patched fields.
  // The address fields stay, so a gap applies on the cable as well.
  if (Model() < kSmCableModelsBelow) {
    row->configuration = kSmCableConfiguration;
    row->gndPin = 0;
    row->vccPin = kSmCableVccPin;
    row->readyPin = kSmCableReadyPin;
    row->optionPin = kSmCableOptionPin;
    row->contactMask = 0;
  }
  if (std::string why; !SmModelFeeds(row->vccPin, why)) return Refuse(s, why);
  s.row = row;
  // With the gap 1024 to 3072 the walk covers 0x000-0x3FF and 0xC00-0xFFF, 2048 bytes in all; with
  // both gap values 0 it runs straight through 4096.
  s.walk = SmBitWalk{static_cast<uint32_t>(row->lastAddress), static_cast<uint32_t>(row->gapStart),
                     static_cast<uint32_t>(row->gapEnd)};
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void SM39R2051ICP_Init(SM39R2051State& s) {
  if (Model() < kSmCableModelsBelow) {
    ShowIspPicture(kCableLegend);
  } else {
    ShowChipPins(s.Key("pkg="));
  }
  SmBitSetUpSocket(s.row->configuration, s.row->gndPin, s.row->vccPin, s.row->contactMask, false);
}

// The gap is not subtracted: the row that walks 2048 bytes still reports 4095 as its last address.
ChipDescription SM39R2051ICP_Chip(const SM39R2051State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.row->lastAddress;
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

// --- Operations ----------------------------------------------------------------

bool Enter(const SM39R2051State& s) {
  // The clock is set on XTAL1 before the supply is queued and the key is sent. Each operation
  // comes through here again rather than relying on an earlier entry.
  SetControlLine(kClockLine3);
  SetClockPin(kXtal1Pin);
  QueueVccPin(s.row->vccPin);
  // The option pin goes first, the reverse of the order in the row. Both are plain integers, so a
  // swap would compile unnoticed; in the socket the pair is 22, 23.
  return SmBitEnter({s.row->optionPin, s.row->readyPin});
}

void SM39R2051ICP_Erase(SM39R2051State& s) {
  if (Enter(s)) SmBitEraseChecked(s.buffer, s.walk);
}

// Passed to Mcs51PassNotLocked as its lock query, and makes its own entry before reading the
// options. False can mean either an unprotected chip or a failed entry, in which case option2 is
// left untouched.
bool Protected(SM39R2051State& s, uint8_t& option2) { return Enter(s) && SmBitProtected(option2); }

// A pass that read what a protected chip answers asks the options: a
// protected chip fails with the protection's message.
void Pass(SM39R2051State& s, SmPass pass) {
  if (!Enter(s)) return;
  const bool passed = SmBitPages(s.buffer, s.walk, pass);
  // The pass must be finished first, since its result and the buffer are both inputs to this test.
  const bool shown = PassShowsHidden(s.buffer, s.walk.end, Mcs51PassOf(pass), passed, kSmProtectedRead);
  Mcs51PassNotLocked(s, shown, Protected);
}

void SM39R2051ICP_BlankCheck(SM39R2051State& s) { Pass(s, SmPass::kBlankCheck); }
void SM39R2051ICP_Verify(SM39R2051State& s) { Pass(s, SmPass::kVerify); }
void SM39R2051ICP_Read(SM39R2051State& s) { Pass(s, SmPass::kRead); }

// The chip gives no status: the code is read back.
void SM39R2051ICP_Write(SM39R2051State& s) {
  if (Enter(s)) SmBitWriteAll(s.buffer, s.walk);
  // Verify makes a fresh entry and compares over the same buffer and walk; an error already raised
  // skips it, so the first failure is the one reported.
  if (ErrorFlag == 0) SM39R2051ICP_Verify(s);
}

void SM39R2051ICP_WriteConfig(SM39R2051State& s) {
  // The final false leaves out option register 11, which this family's grid does not offer either.
  // The values are worked out before the chip is entered.
  const SmOptionLayout layout{kClockCodes, SmPinFunction::kBoxTimesFour, 3, 4, false};
  const std::vector<SmOption> options = SmOptionValues(s.arg, layout);
  if (Enter(s)) SmBitWriteOptionsChecked(options);
}

void SM39R2051ICP_ReadConfig(SM39R2051State& s) {
  if (Enter(s)) SmBitLogOptions(kLoggedOptions);
}

// There is no separate protect operation: protection is bit 0 of option register 2 and goes out
// with the configuration.
constexpr FamilyOp<SM39R2051State> kSM39R2051Ops[] = {
    {kOpErase, SM39R2051ICP_Erase},             {kOpBlankCheck, SM39R2051ICP_BlankCheck},
    {kOpWrite, SM39R2051ICP_Write},             {kOpVerify, SM39R2051ICP_Verify},
    {kOpWriteConfig, SM39R2051ICP_WriteConfig}, {kOpRead, SM39R2051ICP_Read},
    {kOpReadConfig, SM39R2051ICP_ReadConfig},
};
constexpr Family<SM39R2051State> kSM39R2051Family{
    .keys = kSM39R2051Keys,
    .choose = SM39R2051ICP_Choose,
    .setUp = SM39R2051ICP_Init,
    .chip = SM39R2051ICP_Chip,
    .lists = {.fixedList = kSM39R2051List.data(), .configSets = kSM39R2051Grid},
    .ops = kSM39R2051Ops,
};

}  // namespace

// Selectable rows run from 1 to 2: kRowCount is 3 and counts the Exit row at index 0.
const FamilyFacts SM39R2051ICP_Facts{1, static_cast<int32_t>(kRowCount - 1), kSM39R2051Keys};

// Every call works on the same static state, so two calls must not overlap.
int32_t SM39R2051ICP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SM39R2051ICP_State, kSM39R2051Family, op, buffer, arg, directives);
}
