// The JTAG port of the C8051F0xx microcontrollers through the programmer's
// scan assist: a C8051F012 on its LQFP32 adapter (row 2) or any target on the
// 10-pin cable (row 1). Only the identification is read. The CPLD sequences
// of erase, blank check, write, verify, protect and read would send
// instructions the microcontroller does not have and report success: they
// fail at once and send nothing.
#include <cstdint>
#include <cstdio>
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
#include "modules/pld/fuse_frame.h"
#include "modules/pld/jtag_scan.h"
#include "shell/pictures.h"

namespace {

struct C8051JtagRow {
  char name[40];
  const char* configuration;  // empty: no chip
  int32_t vccPin;             // 0: the board feeds the chip
  int32_t gndPin;
  int32_t size;
  uint64_t contacts;
};

constexpr C8051JtagRow kC8051JtagRows[] = {
    {"для провер.", "", 0, 0, 2048, 0},
    {"1: ISP all", "jtag2.bit", 0, 0, 13780, 0},
    {"2: C8051F012(LQFP32)", "jtagC8051f32pin.bit", 26, 25, 13780, SocketPins(21, 26)},
};
constexpr size_t kC8051JtagRowCount = std::size(kC8051JtagRows);
C8051JtagRow C8051JTAG_Table[kC8051JtagRowCount];

bool NamesConfiguration(const C8051JtagRow& row) { return row.configuration[0] != '\0'; }

// The parts run from 2.7 V to 3.6 V.
constexpr DeviceKey kC8051JtagKeys[] = {
    {"vcc=", KeyKind::kVoltage, 0, 2700, 3600, true},
    kFuseGridSetKey,
};

struct C8051JtagState : FrameState {
  const C8051JtagRow* row = nullptr;
};
C8051JtagState C8051JTAG_State;

constexpr const char* kNotServed = kTextChipNotServed;
constexpr const char* kNotFound = "Устр-во не найдено!*没有连接好芯片!";

const char* const kC8051JtagList[] = {"$Fonc:",    "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "26 Защ.",
                                      "$DisTool:", "21,22,23,24,25,26,27,29,30,31,", "$end"};
const char* const kCableLegend[] = {"1----TCK", "3----TDO", "5----TMS", "9----TDI", "2----GND", "4----VCC", "end"};

constexpr uint8_t kTck = 1;
constexpr uint8_t kTdi = 2;
constexpr uint8_t kTms = 3;
constexpr uint8_t kCmdDropTdo = 0x4E;
constexpr uint8_t kCmdStrobe = 0x1D;
constexpr uint16_t kIrIdcode = 0x0004;
constexpr int kIrBits = 16;

// A 16-bit scan of a word, low byte first.
int C8051JTAG_ShiftWord(int kind, uint16_t value) {
  const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
  return JtagShift(kind, kIrBits, bytes, kJtagEndState12);
}

bool C8051JTAG_Choose(C8051JtagState& s) {
  const C8051JtagRow* row = SelectRow(s, C8051JTAG_Table, kC8051JtagRows, NamesConfiguration);
  if (row == nullptr || !JtagSupplyRouted(s, row->vccPin, row->gndPin)) return false;
  s.row = row;
  s.pins = ChipPins{row->contacts, row->gndPin, row->vccPin};
  return true;
}

void C8051JTAG_Init(C8051JtagState& s) {
  LoadFpgaBitstream(s.row->configuration);
  ClearControlLine(kTms);
  ClearControlLine(kTdi);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(0);
  SetPullUps(1);
  SetGndPin(s.row->gndPin);
  if (s.row->vccPin == 0) ShowIspPicture(kCableLegend);
}

ChipDescription C8051JTAG_Chip(const C8051JtagState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.row->size;
  chip.bufferKind = 2;
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contacts;
  return chip;
}

void C8051JTAG_NotServed(C8051JtagState&) { FailWith(kNotServed); }

// The identification after the IDCODE instruction, logged in capture order. No
// TAP reset first: the part comes up in Test-Logic-Reset. TDO that stays high
// (pull-ups) is no chip.
void C8051JTAG_ReadId(C8051JtagState& s) {
  SetVccPin(s.row->vccPin);
  if (s.row->vccPin != 0 && !CheckPower()) return PowerDown();
  ClearControlLine(kTdi);
  SetControlLine(kTck);
  ClearControlLine(kTdi);
  SetControlLine(kTms);
  SetControlLine(kTck);
  PutCmd1(kCmdDropTdo);
  C8051JTAG_ShiftWord(kJtagIr, kIrIdcode);
  PutCmd1(kCmdStrobe);
  JtagShiftHex(kJtagDrCapture, 32, "00000000", kJtagEndState12);
  JtagRelease();
  FlushCommands();
  PowerDown();
  const uint8_t* id = JtagTdoBuffer;
  char text[24];
  std::snprintf(text, sizeof text, "%02x,%02x,%02x,%02x,", id[0], id[1], id[2], id[3]);
  LogLine(text);
  if ((id[0] & id[1] & id[2] & id[3]) == 0xFF) FailWith(kNotFound);
}

constexpr FamilyOp<C8051JtagState> kC8051JtagOps[] = {
    {kOpErase, C8051JTAG_NotServed},  {kOpBlankCheck, C8051JTAG_NotServed}, {kOpWrite, C8051JTAG_NotServed},
    {kOpVerify, C8051JTAG_NotServed}, {kOpProtect, C8051JTAG_NotServed},
    {kOpRead, C8051JTAG_NotServed},   {kOpReadId, C8051JTAG_ReadId},
};

constexpr Family<C8051JtagState> kC8051JtagFamily{
    .keys = kC8051JtagKeys,
    .choose = C8051JTAG_Choose,
    .setUp = C8051JTAG_Init,
    .chip = C8051JTAG_Chip,
    .lists = {.fixedList = kC8051JtagList, .configSets = kFuseGridSets},
    .ops = kC8051JtagOps,
};

}  // namespace

const FamilyFacts C8051JTAG_Facts{1, static_cast<int32_t>(kC8051JtagRowCount - 1), kC8051JtagKeys};

int32_t C8051JTAG_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(C8051JTAG_State, kC8051JtagFamily, op, buffer, arg, directives);
}
