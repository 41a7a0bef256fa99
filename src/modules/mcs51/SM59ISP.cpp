// SyncMOS SM59R16A2 and SM59G04: their in-system programming mode started from
// the socket. The chip is powered, control lines 1, 4, 5 and 6 are stepped
// around the supply's rise, a fixed key goes out on port 0 (each byte strobed
// by control line 2) and the chip is powered down again; it is then programmed
// by its own loader. Nothing else is offered: the module moves no code bytes.
#include <cstdint>
#include <iterator>

#include "catalogue/device_keys.h"
#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/i2c_engine.h"

namespace {

struct SM59ISPRow {
  const char* name;
  const char* configuration;
  int32_t vccPin;
  int32_t gndPin;
};
constexpr SM59ISPRow kSM59ISPRows[] = {
    {"Exit", nullptr, 0, 0},
    {"SM59R16A2(64LTQFP)", "sm59r16a2isp.bit", 40, 20},
    {"SM59G04(ISp)", "sm59d04isp40.bit", 40, 20},
};
constexpr size_t kRowCount = std::size(kSM59ISPRows);
SM59ISPRow SM59ISP_Table[kRowCount];

struct SM59ISPState : FrameState {
  const SM59ISPRow* row = nullptr;
  uint32_t codeSize = 0;  // len=
};
SM59ISPState SM59ISP_State;

constexpr int32_t kVccMv = 5000;
constexpr uint8_t kStrobeLine = 2;
constexpr uint8_t kKey[] = {0x55, 0xAA, 0x66, 0x99, 0x5A, 0xA5, 0x60, 0xFF};
constexpr uint8_t kShortWait = 0x1A;
constexpr uint8_t kLongWait = 0x1B;
constexpr uint8_t kPause = 0x19;
constexpr uint8_t kKeyWait = 0x1D;

constexpr const char* kNotServed = kTextChipNotServed;

constexpr DeviceKey kSM59ISPKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x20000, true},
    {"dly=", KeyKind::kVariant, 0, 0, 0x7FFFFFFF, false},  // kept; it changes nothing
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

// The start is the read-identification tool's: it reads nothing back, so a Go
// of it alone would end done with nothing shown of the chip.
const char* const kSM59ISPList[] = {"$Fonc:", "$DisTool:", "20,21,22,23,24,25,26,27, 29,30,31,", "$end"};
const char* const kSM59ISPGrid[] = {"0: (只有一种类型)", "$end"};

bool Serves(const SM59ISPRow& row) { return row.configuration != nullptr; }

bool SM59ISP_Choose(SM59ISPState& s) {
  const SM59ISPRow* row = SelectRow(s, SM59ISP_Table, kSM59ISPRows, Serves);
  if (row == nullptr) return false;
  s.row = row;
  s.codeSize = static_cast<uint32_t>(s.Key("len="));
  s.pins = ChipPins{0, row->gndPin, row->vccPin};
  return true;
}

void SM59ISP_Init(SM59ISPState& s) {
  I2cEngineSetUp();
  LoadFpgaBitstream(s.row->configuration);
  GndPin = s.row->gndPin;
  SocketVccPin = s.row->vccPin;
  SocketVppPin = 0;
  PinMask = 0;
  SetGndPin(s.row->gndPin);
  SetVccLevel(kVccMv);
  SetVppLevel(0);
}

// No data area: it would start right after the code.
ChipDescription SM59ISP_Chip(const SM59ISPState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.codeSize - 1);
  chip.dataStart = static_cast<int32_t>(s.codeSize);
  chip.gndPin = s.row->gndPin;
  return chip;
}

void Waits(uint8_t command, int n) {
  for (int i = 0; i < n; ++i) PutCmd1(command);
}

void KeyFrame(uint8_t b) {
  SetControlLine(kStrobeLine);
  WritePort(0, b);
  ClearControlLine(kStrobeLine);
  PutCmd1(0x00);
  PutCmd1(kKeyWait);
}

// The start sequence. A weak supply fails it; nothing else can be read back.
void SM59ISP_Start(SM59ISPState& s) {
  SetVccPin(0);
  SetControlLine(6);
  PutCmd1(kLongWait);
  SetControlLine(1);
  ClearControlLine(5);
  PutCmd1(kPause);
  SetVccPin(s.row->vccPin);
  ClearControlLine(4);
  Waits(kShortWait, 10);
  ClearControlLine(6);
  Waits(kShortWait, 20);
  SetControlLine(4);
  PutCmd1(kPause);
  SetControlLine(5);
  for (uint8_t b : kKey) KeyFrame(b);
  SetControlLine(1);
  PutCmd1(kShortWait);
  FlushCommands();
  CheckPower();
  PowerDown();
}

// Reached by no tool: nothing of the chip is read or written here.
void SM59ISP_NotServed(SM59ISPState&) { FailWith(kNotServed); }

constexpr FamilyOp<SM59ISPState> kSM59ISPOps[] = {
    {kOpErase, SM59ISP_NotServed}, {kOpBlankCheck, SM59ISP_NotServed}, {kOpWrite, SM59ISP_NotServed},
    {kOpVerify, SM59ISP_NotServed}, {kOpRead, SM59ISP_NotServed},      {kOpReadId, SM59ISP_Start},
};
constexpr Family<SM59ISPState> kSM59ISPFamily{
    .keys = kSM59ISPKeys,
    .choose = SM59ISP_Choose,
    .setUp = SM59ISP_Init,
    .chip = SM59ISP_Chip,
    .lists = {.fixedList = kSM59ISPList, .configSets = kSM59ISPGrid},
    .ops = kSM59ISPOps,
};

}  // namespace

const FamilyFacts SM59ISP_Facts{1, static_cast<int32_t>(kRowCount - 1), kSM59ISPKeys};

int32_t SM59ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SM59ISP_State, kSM59ISPFamily, op, buffer, arg, directives);
}
