// LPC932-type flash 8051s in the socket (28 and 20 pins), through the register
// bridge of their configuration: the module picks a bridge register on port 0
// (0 address low, 1 address high, 2 data, 3 command and status), puts its value
// on port 1 and strobes control line 3; each read strobe captures a byte into
// the reply. Erase, page write, verify, read, the configuration bytes and the
// identification; the address is set once and the chip steps it itself.
//
// Every flash command ends on the status register (bit 7 set while busy),
// polled a bounded number of times: a chip still busy fails.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "catalogue/device_keys.h"
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/mcs51/lpc900_config.h"
#include "shell/pictures.h"

namespace {

// --- Chip table ----------------------------------------------------------------

struct Lpc932Row {
  const char* configuration;  // nullptr: no chip
  int32_t vccPin;             // 0: the row places no chip
  int32_t gndPin;
  int32_t lastAddress;  // from len= at selection
  uint64_t contactMask;
  int32_t pictureRow;  // ShowChipInSocket's first row; 0: the chip's pins
  int32_t pins;
};

constexpr Lpc932Row kNoRow{nullptr, 0, 0, 0, 0, 0, 0};

// Rows 10 up serve models 3100 and later. Rows 3 and 13 (a third package on
// either socket) place no chip: their pins are not known.
constexpr Lpc932Row kP89lpc932Rows[] = {
    kNoRow,
    {"p89lpc932.bit", 30, 10, 0, SocketPins(4, 17) | SocketPins(24, 37), 4, 28},
    {"p89lpc932.bit", 30, 10, 0, SocketPins(6, 15) | SocketPins(26, 35), 6, 20},
    kNoRow,
    kNoRow,
    kNoRow,
    kNoRow,
    kNoRow,
    kNoRow,
    kNoRow,
    kNoRow,
    {"p89lpc932p28.bit", 27, 13, 0, SocketPins(9, 13) | SocketPins(23, 30), 0, 28},
    {"p89lpc932p20.bit", 25, 15, 0, SocketPins(11, 16) | SocketPins(22, 30), 0, 20},
    kNoRow,
};
constexpr size_t kP89lpc932RowCount = std::size(kP89lpc932Rows);
Lpc932Row P89LPC932_Table[kP89lpc932RowCount];

struct Lpc932State : FrameState {
  Lpc932Row* row = nullptr;
  uint32_t page = 0;  // sec=
};
Lpc932State P89LPC932_State;

constexpr int32_t kLargestFlash = 0x4000;
constexpr int32_t kLargestPage = 256;

constexpr DeviceKey kP89lpc932Keys[] = {
    {"len=", KeyKind::kSize, 0, 1, kLargestFlash, true},
    {"sec=", KeyKind::kPage, 0, 1, kLargestPage, true},
    // The parts run from 2.4 to 3.6 V; a line without vcc= gets their 3.3 V.
    {"vcc=", KeyKind::kVoltage, 3300, 2400, 3600, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

// Verify runs before the configuration write, which may set security bytes
// that would hide the code from it.
const char* const kP89lpc932List[] = {
    "$Fonc:",        "21 Стир.",      "23 Зпс. ",         "24 Сверка",     "25 Зп.Кфг",      "$DisTool:",
    "22,26,27,30,31,", "$Radio1:00,Генератор", "4M~12M(晶振)", "100K~4M(晶振)", "20K~100K(晶振)", "7.373M(内部RC)",
    "400K(看门狗)",  "?",             "?",                "Внешний(时钟)", "$Gridw:Опции:", "Вектор сброса",
    "00",            "Установки сброса", "00",            "Sec0",          "00",             "Sec1",
    "00",            "Sec2",          "00",               "Sec3",          "00",             "Sec4",
    "00",            "Sec5",          "00",               "Sec6",          "00",             "Sec7",
    "00",            "00",            "00",               "00",            "00",             "$end",
};

constexpr const char* kWrongChip = "Ошибка модели!";
constexpr const char* kBootStatusWarning = "Внимание! Состояние должно быть 0 или 1!*状态只能设为 0 或者 1 !";
constexpr const char* kStillBusy = "ИМС занята: время ожидания истекло!*芯片忙: 等待超时!";
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kWriteFailed = "Ошибка записи!*出错！";

// --- Bridge registers --------------------------------------------------------------

constexpr uint8_t kAddressLowRegister = 0;
constexpr uint8_t kAddressHighRegister = 1;
constexpr uint8_t kDataRegister = 2;
constexpr uint8_t kCommandRegister = 3;  // status when read

constexpr uint8_t kPhaseLine = 1;   // high while a command and its operands go in
constexpr uint8_t kResetLine = 2;
constexpr uint8_t kStrobeLine = 3;
constexpr uint8_t kCapture = 0x02;
constexpr uint8_t kPause = 0x19;

constexpr uint8_t kPageLoad = 0x00;
constexpr uint8_t kPageProgram = 0x48;
constexpr uint8_t kConfigAccess = 0x6C;
constexpr uint8_t kChipErase = 0x72;
constexpr uint8_t kReadCode = 0x80;
constexpr uint8_t kBusy = 0x80;

constexpr uint32_t kBlock = 64;
// Polls of the status, each after some 100 µs pauses: well past the data
// sheet's erase and program times before a chip is given up.
constexpr int kMostPolls = 1000;
constexpr int kErasePauses = 10;
constexpr int kProgramPauses = 1;

uint8_t LocalReply[64];

void Strobe() {
  ClearControlLine(kStrobeLine);
  SetControlLine(kStrobeLine);
}
void SelectRegister(uint8_t index) { WritePort(0, index); }
void WriteRegisterValue(uint8_t value) {
  WritePort(1, value);
  Strobe();
}
void SetRegister(uint8_t index, uint8_t value) {
  SelectRegister(index);
  WriteRegisterValue(value);
}
void ReadStrobe() {
  Strobe();
  Strobe();
  PutCmd1(kCapture);
}
void SetAddress(uint32_t a) {
  SetControlLine(kPhaseLine);
  SetRegister(kAddressLowRegister, static_cast<uint8_t>(a));
  SetRegister(kAddressHighRegister, static_cast<uint8_t>(a >> 8));
}
void CommandWrite(uint8_t command) {
  SetControlLine(kPhaseLine);
  SetRegister(kCommandRegister, command);
  ClearControlLine(kPhaseLine);
}

// Until the status register's busy bit clears; a chip still busy after the
// last poll fails the operation with everything off. With `failure`, a status
// that ends with error bits set fails it too, with that text.
bool WaitReady(int pauses, const char* failure = nullptr) {
  for (int k = 0; k < kMostPolls; ++k) {
    for (int i = 0; i < pauses; ++i) PutCmd1(kPause);
    ReadStrobe();
    ReadReply64(LocalReply);
    const uint8_t status = LocalReply[0];
    if ((status & kBusy) != 0) continue;
    if (failure == nullptr || status == 0) return true;
    PowerDown();
    FailWith(failure);
    ErrorValue = status;
    return false;
  }
  PowerDown();
  FailWith(kStillBusy);
  ErrorValue = LocalReply[0];
  return false;
}

// --- Program mode ---------------------------------------------------------------

// Lines high, supply on, five reset pulses; the supply checked before anything
// goes to the chip. A weak one ends with everything off.
bool EnterProgramming(const Lpc932State& s) {
  SetVccPin(0);
  SetControlLine(kResetLine);
  SetControlLine(kStrobeLine);
  SetControlLine(4);
  ClearControlLine(kPhaseLine);
  SetVccPin(s.row->vccPin);
  PutCmd1(kPause);
  for (int i = 0; i < 5; ++i) {
    ClearControlLine(kResetLine);
    SetControlLine(kResetLine);
  }
  ClearControlLine(kResetLine);
  PutCmd1(kPause);
  FlushCommands();
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

bool ReadConfigBytes(const Lpc932State& s, uint8_t* bytes) {
  if (!EnterProgramming(s)) return false;
  SetControlLine(kPhaseLine);
  SetRegister(kCommandRegister, kConfigAccess);
  SetRegister(kAddressLowRegister, 0);
  ClearControlLine(kPhaseLine);
  if (!WaitReady(kProgramPauses)) return false;
  SelectRegister(kDataRegister);
  for (int n = 0; n < kLpcConfigBytes; ++n) {
    Strobe();
    PutCmd1(kCapture);
  }
  FlushCommands();
  ReadReply64(ReplyBuffer);
  std::memcpy(bytes, ReplyBuffer, kLpcConfigBytes);
  PowerDown();
  return true;
}

// All three identification bytes must be the expected ones, unless none is
// expected.
bool CheckId(const Lpc932State& s) {
  uint8_t bytes[kLpcConfigBytes];
  if (!ReadConfigBytes(s, bytes)) return false;
  if (ExpectedId[0] == 0 || std::equal(ExpectedId, ExpectedId + 3, bytes + kLpcFirstId)) return true;
  FailWith(kWrongChip);
  return false;
}

// One configuration byte, a whole program-mode cycle of its own.
bool WriteConfigByte(const Lpc932State& s, int index, uint8_t value) {
  if (!EnterProgramming(s)) return false;
  SetControlLine(kPhaseLine);
  SetRegister(kCommandRegister, kConfigAccess);
  SetRegister(kAddressLowRegister, static_cast<uint8_t>(index));
  SetRegister(kDataRegister, value);
  ClearControlLine(kPhaseLine);
  SelectRegister(kCommandRegister);
  return WaitReady(kProgramPauses, kLpcConfigFailed);
}

// --- Selection -------------------------------------------------------------------

bool Serves(const Lpc932Row& row) { return row.vccPin != 0; }

bool P89LPC932_Choose(Lpc932State& s) {
  constexpr RowRule kNewerModels{.firstRow = 1, .shiftFromModel = 3100, .shiftBelow = 10, .shiftBy = 10};
  Lpc932Row* row = SelectRow(s, P89LPC932_Table, kP89lpc932Rows, Serves, kNewerModels);
  if (row == nullptr) return false;
  const int32_t len = s.Key("len=");
  const int32_t page = s.Key("sec=");
  if (len % page != 0) return Refuse(s, KeyRefusal("sec=", page, "len= не кратно странице", "len=不是页的整数倍"));
  row->lastAddress = len - 1;
  s.row = row;
  s.page = static_cast<uint32_t>(page);
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void P89LPC932_Init(Lpc932State& s) {
  LoadFpgaBitstream(s.row->configuration);
  if (s.row->pictureRow != 0) {
    ShowChipInSocket(s.row->pictureRow, s.row->pins, 0, 0);
  } else {
    ShowChipPins(s.row->pins);
  }
  GndPin = s.row->gndPin;
  SocketVccPin = s.row->vccPin;
  SocketVppPin = 0;
  SetVppLevel(0);
  SetVppPin(0);
  SetGndPin(s.row->gndPin);
  SetVccLevel(s.Key("vcc="));
}

ChipDescription P89LPC932_Chip(const Lpc932State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.row->lastAddress;
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

// --- Operations ------------------------------------------------------------------

void P89LPC932_Erase(Lpc932State& s) {
  if (!CheckId(s) || !EnterProgramming(s)) return;
  SelectRegister(kCommandRegister);
  SetControlLine(kPhaseLine);
  WriteRegisterValue(kChipErase);
  ClearControlLine(kPhaseLine);
  if (!WaitReady(kErasePauses, kEraseFailed)) return;
  ClearControlLine(kPhaseLine);
  PowerDown();
}

// Pages of sec= bytes: loaded from page offset 0 (each byte strobed in, three
// more strobes to take it), then the page address and the program command.
void P89LPC932_Verify(Lpc932State& s);

// Each page's status says it was taken, not that every bit was: the code is
// read back.
void P89LPC932_Write(Lpc932State& s) {
  if (!CheckId(s) || !EnterProgramming(s)) return;
  const auto last = static_cast<uint32_t>(s.row->lastAddress);
  for (uint32_t a = 0; a < last; a += s.page) {
    ShowProgress(static_cast<int32_t>(a));
    SetControlLine(kPhaseLine);
    SetRegister(kCommandRegister, kPageLoad);
    SetRegister(kAddressLowRegister, 0);
    SelectRegister(kDataRegister);
    for (uint32_t i = 0; i < s.page; ++i) {
      WriteRegisterValue(s.buffer[a + i]);
      for (int k = 0; k < 3; ++k) Strobe();
    }
    SetAddress(a);
    CommandWrite(kPageProgram);
    FlushCommands();
    if (!WaitReady(kProgramPauses, kWriteFailed)) {
      ErrorAddress = static_cast<int32_t>(a);
      ErrorKind = kFailureAtAddress;
      return;
    }
  }
  ShowProgress(-1);
  PowerDown();
  P89LPC932_Verify(s);
}

enum class Pass { kVerify, kRead };

// 64-byte blocks from address 0, set once; only bytes of the chip are compared
// or copied.
void Blocks(Lpc932State& s, Pass pass) {
  if (!EnterProgramming(s)) return;
  SetAddress(0);
  const auto last = static_cast<uint32_t>(s.row->lastAddress);
  for (uint32_t a = 0; a < last; a += kBlock) {
    ShowProgress(static_cast<int32_t>(a));
    SelectRegister(kCommandRegister);
    SetControlLine(kPhaseLine);
    WriteRegisterValue(kReadCode);
    ClearControlLine(kPhaseLine);
    SelectRegister(kDataRegister);
    for (uint32_t j = 0; j < kBlock; ++j) ReadStrobe();
    FlushCommands();
    ReadReply64(LocalReply);
    const uint32_t n = std::min(kBlock, last + 1 - a);
    if (pass == Pass::kRead) {
      std::memcpy(s.buffer + a, LocalReply, n);
      continue;
    }
    for (uint32_t j = 0; j < n; ++j) {
      if (LocalReply[j] != s.buffer[a + j]) {
        ShowProgress(static_cast<int32_t>(a + j));
        FailAt(a + j, LocalReply[j]);
        return;
      }
    }
  }
  PowerDown();
  ShowProgress(-1);
}

void P89LPC932_Verify(Lpc932State& s) { Blocks(s, Pass::kVerify); }
void P89LPC932_Read(Lpc932State& s) { Blocks(s, Pass::kRead); }

// The user configuration byte, boot vector and status and all eight security
// bytes, each in its own cycle; then every byte written is read back.
void P89LPC932_WriteConfig(Lpc932State& s) {
  if (!CheckId(s)) return;
  int written[3 + kLpcSecurityBytes] = {kLpcUserConfig, kLpcBootVector, kLpcBootStatus};
  for (int k = 0; k < kLpcSecurityBytes; ++k) written[3 + k] = kLpcFirstSecurity + k;
  for (int n : written) {
    if (n == kLpcFirstSecurity && LpcWantedByte(s.arg, kLpcBootStatus) > 1) LogLine(kBootStatusWarning);
    if (!WriteConfigByte(s, n, LpcWantedByte(s.arg, n))) {
      ErrorAddress = n;
      ErrorKind = kFailureAtAddress;
      return;
    }
  }
  PowerDown();
  uint8_t bytes[kLpcConfigBytes];
  if (!ReadConfigBytes(s, bytes)) return;
  LpcConfigTaken(bytes, written, s.arg);
}

void P89LPC932_ReadId(Lpc932State& s) {
  uint8_t bytes[kLpcConfigBytes];
  if (!ReadConfigBytes(s, bytes)) return;
  for (int k = 0; k < 3; ++k) LastReadId[k] = bytes[kLpcFirstId + k];
  LastReadId[3] = 0;
  LogLine(LpcIdLine(bytes));
}

void P89LPC932_ReadConfig(Lpc932State& s) {
  uint8_t bytes[kLpcConfigBytes];
  if (!ReadConfigBytes(s, bytes)) return;
  LogLine(LpcConfigLine(bytes));
  LpcConfigToOptions(bytes, s.arg);
}

constexpr FamilyOp<Lpc932State> kP89lpc932Ops[] = {
    {kOpErase, P89LPC932_Erase},   {kOpWrite, P89LPC932_Write},   {kOpVerify, P89LPC932_Verify},
    {kOpWriteConfig, P89LPC932_WriteConfig}, {kOpRead, P89LPC932_Read}, {kOpReadId, P89LPC932_ReadId},
    {kOpReadConfig, P89LPC932_ReadConfig},
};
constexpr Family<Lpc932State> kP89lpc932Family{
    .keys = kP89lpc932Keys,
    .choose = P89LPC932_Choose,
    .setUp = P89LPC932_Init,
    .chip = P89LPC932_Chip,
    .lists = {.fixedList = kP89lpc932List, .addressRange = false, .configSets = kLpcConfigSets},
    .ops = kP89lpc932Ops,
};

}  // namespace

const FamilyFacts P89LPC932_Facts{1, static_cast<int32_t>(kP89lpc932RowCount - 1), kP89lpc932Keys};

int32_t P89LPC932_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P89LPC932_State, kP89lpc932Family, op, buffer, arg, directives);
}
