// X5045/X5043 supervisory chips: a 512-byte SPI EEPROM clocked bit by bit on
// three control lines (the configuration has no byte engine), with block
// protection and the watchdog period in its status register, shown as two
// option boxes. Address bit 8 travels in the instruction.
#include <cstdio>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/line_serial.h"
#include "modules/memory/memory_frame.h"
#include "modules/memory/pin_serial.h"
#include "shell/pictures.h"

namespace {

struct X5045Row {
  char name[20];
  char bitstream[32];
  int32_t lastAddress;
  int8_t vccPin;
  int8_t gndPin;
  uint64_t contactMask;  // bit k-1 = socket pin k
};

constexpr X5045Row X5045RowOf(const char* name, const char* bitstream, int32_t last, int vcc, int gnd,
                              uint64_t mask) {
  X5045Row row{};
  CopyName(row.name, name);
  CopyName(row.bitstream, bitstream);
  row.lastAddress = last;
  row.vccPin = static_cast<int8_t>(vcc);
  row.gndPin = static_cast<int8_t>(gnd);
  row.contactMask = mask;
  return row;
}

constexpr X5045Row kX5045Rows[] = {
    X5045RowOf("Exit", "", 0, 0, 0, 0),
    X5045RowOf("1: X5045/43(8pin)", "x5045dip08.bit", 511, 24, 20, 0x00B70000),
    X5045RowOf("1: X5045/43(14pin)", "x5045dip14.bit", 511, 27, 20, 0x04346000),
};
constexpr size_t kX5045RowCount = sizeof kX5045Rows / sizeof kX5045Rows[0];

struct X5045State : MemoryState {
  const X5045Row* chip = nullptr;
};

X5045State X5045_State;
X5045Row X5045_Table[kX5045RowCount];

constexpr DeviceKey kX5045Keys[] = {kOneGridSetKey};

// The status write sets the block protection: it comes after verify.
const char* const kX5045List[] = {"$Fonc:",
                                  "23 Зпс. ",
                                  "24 Сверка",
                                  "25 Зпс.Конфиг.",
                                  "$DisTool:",
                                  "26,28,30,31,",
                                  "$Radio1:00,Защита",
                                  "Не исп.",
                                  "180h-1ffh",
                                  "100h-1ffh",
                                  "000h-1fffh",
                                  "$Radio2:03,WDT тайм.",
                                  "1.4 c",
                                  "600мс",
                                  "200мс",
                                  "Нет",
                                  "$end"};

// Line 3 selects, line 2 carries SI inverted, line 1 is SCK resting high.
constexpr LineSerial kX5045Lines{3, 1, 2, true};

constexpr uint8_t kWren = 0x06;
constexpr uint8_t kWrsr = 0x01;
constexpr uint8_t kRdsr = 0x05;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kWrite = 0x02;
constexpr uint8_t kAddressBit8 = 0x08;
constexpr uint8_t kBusy = 0x01;
constexpr uint8_t kWriteEnabled = 0x02;
constexpr uint8_t kProtectBits = 0x0C;
constexpr uint8_t kStatusBits = 0x3C;  // BP0, BP1, WD0, WD1
constexpr int kProtectBox = 1;
constexpr int kWatchdogBox = 2;
constexpr int32_t kBoxItems = 4;
constexpr int kBoxWord = 127;  // Options [127 + box]

constexpr const char* kX5045Protected =
    "Включена защита блоков (BP1/BP0): стирание невозможно!*已启用块保护 (BP1/BP0): 无法擦除!";
constexpr const char* kX5045NotTaken = "ИМС не приняла запись (занята или защищена)!*芯片未接受写入 (忙或受保护)!";
constexpr const char* kX5045StatusNotTaken = "Регистр состояния не записан!*状态寄存器未写入!";

bool X5045_Serves(const X5045Row& row) { return row.lastAddress != 0; }

bool X5045_Choose(X5045State& s) {
  s.chip = SelectRow(s, X5045_Table, kX5045Rows, X5045_Serves);
  if (s.chip == nullptr) return false;
  s.lastAddress = static_cast<uint32_t>(s.chip->lastAddress);
  return true;
}

void X5045_Init(X5045State& s) {
  LoadFpgaBitstream(s.chip->bitstream);
  ShowChipPins(8);
  SetVccLevel(5000);
  SetVppLevel(0);
  SetVppPin(0);
}

ChipDescription X5045_Chip(const X5045State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.chip->lastAddress;
  chip.gndPin = s.chip->gndPin;
  chip.contactMask = s.chip->contactMask;
  return chip;
}

// Chip released, SI at 1, SCK high; then ground, VCC and the supply check.
bool X5045_PowerUp(const X5045State& s) {
  ClearControlLine(kX5045Lines.select);
  SetControlLine(kX5045Lines.data);
  SetControlLine(kX5045Lines.clock);
  SetGndPin(s.chip->gndPin);
  SetVccPin(s.chip->vccPin);
  FlushCommands();
  return PowerStillGood();
}

void X5045_SendByte(uint8_t b) { kX5045Lines.ShiftOut(b, 8); }

void X5045_Samples(int n) {
  for (int i = 0; i < n; ++i) kX5045Lines.SampledPulse();
}

uint8_t X5045_Opcode(uint8_t opcode, uint32_t address) {
  return address & 0x100 ? opcode | kAddressBit8 : opcode;
}

void X5045_Instruction(uint8_t opcode) {
  kX5045Lines.Select();
  X5045_SendByte(opcode);
  kX5045Lines.Release();
}

// Eight samples of the status register, queued.
void X5045_QueueStatus() {
  kX5045Lines.Select();
  X5045_SendByte(kRdsr);
  X5045_Samples(8);
  kX5045Lines.Release();
}

uint8_t X5045_Status() {
  X5045_QueueStatus();
  FlushAndFetchReply();
  return static_cast<uint8_t>(SampledValue(kLineSampler, 0, 8));
}

// Eight samples of byte a, queued.
void X5045_QueueRead(uint32_t a) {
  kX5045Lines.Select();
  X5045_SendByte(X5045_Opcode(kRead, a));
  X5045_SendByte(static_cast<uint8_t>(a));
  X5045_Samples(8);
  kX5045Lines.Release();
}

// Write enable, the byte, its write time, then the status read that shows
// whether the chip took it.
void X5045_QueueWrite(uint32_t a, uint8_t d) {
  X5045_Instruction(kWren);
  kX5045Lines.Select();
  X5045_SendByte(X5045_Opcode(kWrite, a));
  X5045_SendByte(static_cast<uint8_t>(a));
  X5045_SendByte(d);
  kX5045Lines.Release();
  PutCmd1(kCmdLongWait);
  X5045_QueueStatus();
}

// Every byte from value(a); each write is confirmed by the status after it: a
// byte that left the chip busy or its write enable set (a protected block
// refuses the write) is reported at its address with that status.
template <class Value>
void X5045_WriteAll(const X5045State& s, Value value) {
  const bool taken = ReadByteGroups(
      kLineSampler, s.lastAddress,
      [&](uint32_t a) {
        ShowProgress(static_cast<int32_t>(a));
        X5045_QueueWrite(a, value(a));
      },
      [&](uint32_t a, uint8_t status) {
        if ((status & (kBusy | kWriteEnabled)) == 0) return true;
        LogLine(kX5045NotTaken);
        FailAt(a, status);
        return false;
      });
  if (!taken) return;
  ShowProgress(-1);
  PowerDown();
}

void X5045_Read(X5045State& s) {
  if (!X5045_PowerUp(s)) return;
  ReadOrVerifyBytes(kLineSampler, s.buffer, s.lastAddress, false, X5045_QueueRead);
}

void X5045_Verify(X5045State& s) {
  if (!X5045_PowerUp(s)) return;
  ReadOrVerifyBytes(kLineSampler, s.buffer, s.lastAddress, true, X5045_QueueRead);
}

void X5045_BlankCheck(X5045State& s) {
  if (!X5045_PowerUp(s)) return;
  const bool blank = ReadByteGroups(
      kLineSampler, s.lastAddress,
      [](uint32_t a) {
        ShowProgress(static_cast<int32_t>(a));
        X5045_QueueRead(a);
      },
      [](uint32_t a, uint8_t b) {
        if (b == 0xFF) return true;
        FailAt(a, b);
        return false;
      });
  if (!blank) return;
  ShowProgress(-1);
  PowerDown();
}

// A status that says done is no proof that every byte took: the chip is read back.
void X5045_Write(X5045State& s) {
  if (!X5045_PowerUp(s)) return;
  X5045_WriteAll(s, [&](uint32_t a) { return s.buffer[a]; });
  if (ErrorFlag == 0) X5045_Verify(s);
}

// An erase would leave a protected block as it was: refused before any write.
void X5045_Erase(X5045State& s) {
  if (!X5045_PowerUp(s)) return;
  const uint8_t status = X5045_Status();
  if (status & kProtectBits) {
    LogLine(kX5045Protected);
    FailAt(0, status);
    return;
  }
  X5045_WriteAll(s, [](uint32_t) { return uint8_t{0xFF}; });
}

void X5045_ReadStatus(X5045State& s) {
  if (!X5045_PowerUp(s)) return;
  const uint8_t status = X5045_Status();
  PowerDown();
  char text[16];
  std::snprintf(text, sizeof text, "Status: %02x", status);
  LogLine(text);
  s.arg[kBoxWord + kProtectBox] = (status >> 2) & 3;
  s.arg[kBoxWord + kWatchdogBox] = (status >> 4) & 3;
}

// The status write takes a write cycle; the bits written must read back.
void X5045_WriteStatus(X5045State& s) {
  int32_t protect = 0;
  int32_t watchdog = 0;
  if (!ItemChosen(s, kProtectBox, kBoxItems, protect) || !ItemChosen(s, kWatchdogBox, kBoxItems, watchdog)) return;
  const uint8_t value = static_cast<uint8_t>(watchdog * 16 + protect * 4);
  if (!X5045_PowerUp(s)) return;
  X5045_Instruction(kWren);
  kX5045Lines.Select();
  X5045_SendByte(kWrsr);
  X5045_SendByte(value);
  kX5045Lines.Release();
  PutCmd1(kCmdLongWait);
  const uint8_t status = X5045_Status();
  if ((status & (kBusy | kWriteEnabled)) != 0 || (status & kStatusBits) != value) {
    LogLine(kX5045StatusNotTaken);
    FailAt(0, status);
    return;
  }
  PowerDown();
}

constexpr FamilyOp<X5045State> kX5045Ops[] = {
    {kOpErase, X5045_Erase},   {kOpBlankCheck, X5045_BlankCheck},    {kOpWrite, X5045_Write},
    {kOpVerify, X5045_Verify}, {kOpWriteConfig, X5045_WriteStatus}, {kOpRead, X5045_Read},
    {kOpReadConfig, X5045_ReadStatus},
};
constexpr Family<X5045State> kX5045Family{
    .keys = kX5045Keys,
    .choose = X5045_Choose,
    .setUp = X5045_Init,
    .chip = X5045_Chip,
    .lists = {.fixedList = kX5045List, .configSets = kOneEmptyGridSet},
    .ops = kX5045Ops,
};

}  // namespace

const FamilyFacts X5045_Facts{1, 2, kX5045Keys};

int32_t X5045_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(X5045_State, kX5045Family, op, buffer, arg, directives);
}
