// M6M80021P/FP 16-bit 3-wire serial EEPROMs, clocked bit by bit on control
// lines, least significant bit first: the instruction, the word address in one
// byte, then the word's sixteen bits. One status instruction tells whether the
// chip is ready and whether its writes are locked.
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/line_serial.h"
#include "modules/memory/memory_frame.h"
#include "shell/pictures.h"

namespace {

struct M6M80021Row {
  char name[20];
  char bitstream[24];
  int32_t lastAddress;  // 2 × len= - 1, written at select
  int8_t vccPin;
  int8_t gndPin;
  uint64_t contactMask;
};

constexpr M6M80021Row M6MRow(const char* name, const char* bitstream, int vcc, int gnd, uint64_t mask) {
  M6M80021Row row{};
  CopyName(row.name, name);
  CopyName(row.bitstream, bitstream);
  row.vccPin = static_cast<int8_t>(vcc);
  row.gndPin = static_cast<int8_t>(gnd);
  row.contactMask = mask;
  return row;
}

constexpr M6M80021Row kM6M80021Rows[] = {
    M6MRow("Exit", "", 0, 0, 0),
    M6MRow("1: M6M80021P(8 PIN)", "m6m80021_8pin.bit", 24, 21, 0x00BF0000),
    M6MRow("2: M6M80021FP(8 PIN)", "m6m80021_10pin.bit", 25, 21, 0x01BD8000),
};
constexpr size_t kM6M80021RowCount = sizeof kM6M80021Rows / sizeof kM6M80021Rows[0];

struct M6M80021State : MemoryState {
  M6M80021Row* chip = nullptr;
};

M6M80021State M6M80021_State;
M6M80021Row M6M80021_Table[kM6M80021RowCount];

// len= counts words; the word address is one byte.
constexpr DeviceKey kM6M80021Keys[] = {{"len=", KeyKind::kSize, 0, 1, 256, true}, kOneGridSetKey};

const char* const kM6M80021List[] = {"$Fonc:",      "23 Зпс. ",    "24 Сверка",   "$DisTool:",     "21,22,25,26,28,29,30,31,",
                                     "$Radio1:01,Задержка", "10  мс/байт", "20  мс/байт", "30  мс/байт ", "$end"};

// Line 4 selects, line 2 clocks (resting low), line 3 carries DI inverted;
// line 1 is set while an operation runs.
constexpr LineSerial kM6MLines{4, 2, 3, false};
constexpr uint8_t kActiveLine = 1;

// Instructions as the bit-reversed byte sent from bit 0.
constexpr uint8_t kRead = 0x15;
constexpr uint8_t kWrite = 0x25;
constexpr uint8_t kWriteEnable = 0xC5;
constexpr uint8_t kStatus = 0x95;
constexpr uint8_t kReadyBit = 0;
constexpr uint8_t kLockedBit = 1;
constexpr int kDelayBox = 1;
constexpr int32_t kDelayItems = 3;

constexpr const char* kM6MBusy = "Занятость!";
constexpr const char* kM6MLocked = "Запрет записи сост.!";

bool M6M80021_Serves(const M6M80021Row& row) { return row.bitstream[0] != '\0'; }

bool M6M80021_Choose(M6M80021State& s) {
  s.chip = SelectRow(s, M6M80021_Table, kM6M80021Rows, M6M80021_Serves);
  if (s.chip == nullptr) return false;
  s.chip->lastAddress = 2 * s.Key("len=") - 1;
  s.lastAddress = static_cast<uint32_t>(s.chip->lastAddress);
  return true;
}

void M6M80021_Init(M6M80021State& s) {
  SetVccLevel(5000);
  LoadFpgaBitstream(s.chip->bitstream);
  ShowChipPins(8);
}

// The contact check needs the sensing of model 3000 and up.
ChipDescription M6M80021_Chip(const M6M80021State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.chip->lastAddress;
  chip.gndPin = s.chip->gndPin;
  chip.contactMask = ProgrammerModel >= 3000 ? s.chip->contactMask : 0;
  return chip;
}

bool M6M80021_PowerUp(const M6M80021State& s) {
  SetVppPin(0);
  ClearControlLine(kM6MLines.data);
  ClearControlLine(kM6MLines.clock);
  ClearControlLine(kM6MLines.data);
  ClearControlLine(kM6MLines.select);
  SetGndPin(s.chip->gndPin);
  SetControlLine(static_cast<uint8_t>(s.chip->gndPin));
  SetVccPin(s.chip->vccPin);
  ClearControlLine(kActiveLine);
  FlushCommands();
  if (!PowerStillGood()) return false;
  SetControlLine(kActiveLine);
  return true;
}

void M6M80021_ShiftOut(uint32_t value, int n) {
  kM6MLines.ShiftOut(value, n, true);
  PutCmd1(kCmdWait19);
}

uint16_t M6M80021_ReadWord(uint32_t w) {
  kM6MLines.Select();
  M6M80021_ShiftOut(kRead, 8);
  M6M80021_ShiftOut(w, 8);
  for (int i = 0; i < 16; ++i) kM6MLines.SampledPulse();
  kM6MLines.Release();
  FlushCommands();
  ReadReply64(ReplyBuffer);
  return static_cast<uint16_t>(LineSamplesLsbFirst(0, 16));
}

void M6M80021_WriteWord(uint32_t w, uint16_t word, int32_t waits) {
  kM6MLines.Select();
  M6M80021_ShiftOut(kWrite, 8);
  M6M80021_ShiftOut(w, 8);
  M6M80021_ShiftOut(word, 16);
  for (int32_t i = 0; i < waits; ++i) PutCmd1(kCmdLongWait);
  kM6MLines.Release();
}

int M6M80021_StatusBit(uint8_t k) {
  kM6MLines.Select();
  M6M80021_ShiftOut(kStatus, 8);
  M6M80021_ShiftOut(k, 8);
  kM6MLines.SampledPulse();
  kM6MLines.Release();
  FlushCommands();
  ReadReply64(ReplyBuffer);
  return SampledBit(kLineSampler, 0);
}

void M6M80021_End() {
  ShowProgress(-1);
  ClearControlLine(kActiveLine);
  PowerDown();
}

// Word by word into the buffer or against it; the first byte that differs is
// reported at its address with the chip's byte.
void M6M80021_ReadOrVerify(M6M80021State& s, bool compare) {
  if (!M6M80021_PowerUp(s)) return;
  for (uint32_t i = 0; i <= s.lastAddress; i += 2) {
    ShowProgress(static_cast<int32_t>(i));
    const uint16_t word = M6M80021_ReadWord(i / 2);
    const uint8_t bytes[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    for (uint32_t k = 0; k < 2; ++k) {
      if (!compare) {
        s.buffer[i + k] = bytes[k];
      } else if (s.buffer[i + k] != bytes[k]) {
        ClearControlLine(kActiveLine);
        FailAt(i + k, bytes[k]);
        return;
      }
    }
  }
  M6M80021_End();
}

void M6M80021_Read(M6M80021State& s) { M6M80021_ReadOrVerify(s, false); }
void M6M80021_Verify(M6M80021State& s) { M6M80021_ReadOrVerify(s, true); }

// A busy or locked chip refuses the whole write before any word; the last
// word's write cycle must have ended when the waits ran out.
void M6M80021_Write(M6M80021State& s) {
  int32_t item = 0;
  if (!ItemChosen(s, kDelayBox, kDelayItems, item)) return;
  if (!M6M80021_PowerUp(s)) return;
  kM6MLines.Select();
  M6M80021_ShiftOut(kWriteEnable, 8);
  M6M80021_ShiftOut(0x00, 8);
  PutCmd1(kCmdShortWait);
  kM6MLines.Release();
  const char* refusal = M6M80021_StatusBit(kReadyBit) == 0    ? kM6MBusy
                        : M6M80021_StatusBit(kLockedBit) == 1 ? kM6MLocked
                                                              : nullptr;
  for (uint32_t i = 0; refusal == nullptr && i <= s.lastAddress; i += 2) {
    ShowProgress(static_cast<int32_t>(i));
    M6M80021_WriteWord(i / 2, static_cast<uint16_t>(s.buffer[i] | s.buffer[i + 1] << 8), item + 1);
    FlushCommands();
  }
  if (refusal == nullptr && M6M80021_StatusBit(kReadyBit) == 0) refusal = kMemChipStillBusy;
  if (refusal != nullptr) {
    ClearControlLine(kActiveLine);
    PowerDown();
    FailWith(refusal);
    return;
  }
  M6M80021_End();
  // A ready chip is no proof that every word took: the chip is read back.
  M6M80021_Verify(s);
}

constexpr FamilyOp<M6M80021State> kM6M80021Ops[] = {
    {kOpWrite, M6M80021_Write},
    {kOpVerify, M6M80021_Verify},
    {kOpRead, M6M80021_Read},
};
constexpr Family<M6M80021State> kM6M80021Family{
    .keys = kM6M80021Keys,
    .choose = M6M80021_Choose,
    .setUp = M6M80021_Init,
    .chip = M6M80021_Chip,
    .lists = {.fixedList = kM6M80021List, .configSets = kOneEmptyGridSet},
    .ops = kM6M80021Ops,
};

}  // namespace

const FamilyFacts M6M80021_Facts{1, 2, kM6M80021Keys};

int32_t M6M80021_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(M6M80021_State, kM6M80021Family, op, buffer, arg, directives);
}
