// The small LPC90x/91x flash 8051s (8, 14 and 16 pins) through their two-wire
// in-circuit programming interface, in the socket or, from model 3100, on the
// cable: erase, blank check, page write, the configuration bytes and the
// identification. The configuration shifts each interface byte out (0x3A) and
// captures each byte read (0x3B) into the reply; the chip takes and gives its
// bits least significant first, so every byte is reversed on the way.
//
// There is no read of the code and no verify: operation 24 only lets the
// target run. Every flash command ends on the chip's status (0xF0 when done),
// polled a bounded number of times; the write ends on the chip's global CRC,
// set against the CRC of the buffer.
#include <cstdio>
#include <initializer_list>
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

struct LpcRow {
  char name[16];
  const char* configuration;  // nullptr: no chip
  int32_t vccPin;
  int32_t gndPin;
  int32_t lastAddress;  // from len= at selection
  uint64_t contactMask;
  int32_t pins;  // the package the row places, for the picture when pkg= is not given
};

constexpr uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}

constexpr LpcRow Row(const char* name, const char* configuration, int32_t vcc, int32_t gnd, uint64_t mask,
                     int32_t pins) {
  LpcRow row{{}, configuration, vcc, gnd, 0, mask, pins};
  CopyName(row.name, name);
  return row;
}

constexpr LpcRow kNoRow = Row("", nullptr, 0, 0, 0, 0);

// Rows 10 up serve models 3100 and later. Row 13's mask is that of its own
// placement: a 16-pin chip from socket pin 13 (RST 15, VSS 16, VDD 24, clock
// 25, data 26), as row 12's is for the 14-pin one.
constexpr LpcRow kLpc901Rows[] = {
    Row("Exit", nullptr, 0, 0, 0, 0),
    Row("LPC90x/91x 8PIN", "lpc901.bit", 17, 24, SocketPins(17, 24), 8),
    Row("LPC90x/91x 14PIN", "lpc910.bit", 30, 10, SocketPins(7, 13) | SocketPins(28, 34), 14),
    Row("LPC90x/91x 16PIN", "lpc910.bit", 30, 10, SocketPins(7, 14) | SocketPins(27, 34), 16),
    kNoRow,
    kNoRow,
    kNoRow,
    kNoRow,
    kNoRow,
    kNoRow,
    Row("Isp", "lpc910pIsp.bit", 21, 0, 0, 0),
    Row("LPC90x/91x 8PIN", "lpc901.bit", 17, 24, SocketPins(17, 24), 8),
    Row("LPC90x/91x 14PIN", "lpc910p14.bit", 23, 17, Pins({16, 17, 23, 24, 25}), 14),
    Row("LPC90x/91x 16PIN", "lpc910p16.bit", 24, 16, Pins({15, 16, 24, 25, 26}), 16),
};
constexpr size_t kLpc901RowCount = std::size(kLpc901Rows);
LpcRow LPC901_Table[kLpc901RowCount];
constexpr int32_t kCableRow = 10;

struct Lpc901State : FrameState {
  LpcRow* row = nullptr;
};
Lpc901State LPC901_State;

constexpr uint32_t kPage = 16;        // bytes loaded and programmed at once
constexpr uint32_t kBlankStep = 32;   // progress step of the blank check
constexpr int32_t kVccMv = 3300;
constexpr int32_t kLargestFlash = 0x2000;

constexpr DeviceKey kLpc901Keys[] = {
    {"len=", KeyKind::kSize, 0, static_cast<int32_t>(kPage), kLargestFlash, true},
    {"pkg=", KeyKind::kVariant, 0, 0, 20, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

const char* const kLegend8[] = {"1----Clock to 6(P0.5)", "9----Data  to 7(P0.4)", "7----VDD   to 1(VDD)",
                                "8----RST   to 4(RST) ", "2----GND   to 8(VSS)",  "end"};
const char* const kLegend[] = {"1----Clock to (P0.5)", "9----Data  to (P0.4)", "7----VDD   to (VDD)",
                               "8----RST   to (RST) ", "2----GND   to (VSS)",  "end"};

const char* const kLpc901List[] = {
    "$Fonc:",         "21 Стир.",      "22 Пров.",         "23 Зпс. ",      "25 Зп.Кфг",      "$DisTool:",
    "22,24,26,27,30,31,", "$Radio1:00,Генератор", "4M~12M(晶振)", "100K~4M(晶振)", "20K~100K(晶振)", "7.373M(内部RC)",
    "400K(看门狗)",   "?",             "?",                "Внешний(时钟)", "$Gridw:Опции:", "Вектор сброса",
    "00",             "Установки сброса", "00",            "Sec0",          "00",             "Sec1",
    "00",             "Sec2",          "00",               "Sec3",          "00",             "Sec4",
    "00",             "Sec5",          "00",               "Sec6",          "00",             "Sec7",
    "00",             "$end",
};

constexpr const char* kWrongChip = "Ошибка модели прогр-я!";
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kWriteFailed = "Ошибка записи!*出错！";

// --- Interface bytes ---------------------------------------------------------------

constexpr uint8_t kSend = 0x3A;
constexpr uint8_t kCapture = 0x3B;
constexpr uint8_t kPause = 0x19;
constexpr uint8_t kShortWait = 0x1A;
constexpr uint8_t kLongWait = 0x1B;

// Interface commands: register writes and reads of the flash controller.
constexpr uint8_t kWriteCommand = 0x0E;
constexpr uint8_t kReadStatus = 0x0F;
constexpr uint8_t kAddressLow = 0x08;
constexpr uint8_t kAddressHigh = 0x0A;
constexpr uint8_t kLoadData = 0x04;
constexpr uint8_t kResultData = 0x05;
constexpr uint8_t kConfigData = 0x0C;
constexpr uint8_t kReadConfigData = 0x0D;

// Flash commands.
constexpr uint8_t kPageLoad = 0x00;
constexpr uint8_t kPageProgram = 0x48;
constexpr uint8_t kConfigAccess = 0x6C;
constexpr uint8_t kChipErase = 0x72;
constexpr uint8_t kBlankQuery = 0x19;  // the global CRC: 0 over erased code
constexpr int kCrcBytes = 4;            // read from the data register, low byte first

constexpr uint8_t kDone = 0xF0;
constexpr int kMostPolls = 100;  // each a USB exchange and a 1 ms wait

uint8_t LocalReply[64];

uint8_t ReverseBits(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

void Send(uint8_t b) { PutCmd2(kSend, ReverseBits(b)); }
void Send(uint8_t b, uint8_t operand) {
  Send(b);
  Send(operand);
}
void Capture(uint8_t command, uint8_t wait) {
  Send(command);
  PutCmd1(kCapture);
  PutCmd1(wait);
}

// After `last`, the final status byte queued, polls until the chip says done;
// the status it ended on.
uint8_t StatusAtEnd(uint8_t last) {
  uint8_t status = ReverseBits(last);
  for (int k = 0; status != kDone && k < kMostPolls; ++k) {
    Capture(kReadStatus, kShortWait);
    ReadReply64(LocalReply);
    status = ReverseBits(LocalReply[0]);
  }
  return status;
}

// The global CRC as the maker's user manual defines it: the polynomial
// x^32 + x^26 + x^23 + x^22 + x^16 + x^12 + x^11 + x^10 + x^8 + x^7 + x^5 +
// x^4 + x^2 + x + 1 over the code from address 0, each byte most significant
// bit first. That the register starts at 0 and is not reflected is our reading
// (erased code, all 0x00, gives 0, as the blank check relies on).
uint32_t GlobalCrc(const uint8_t* code, uint32_t size) {
  constexpr int kTerms[] = {26, 23, 22, 16, 12, 11, 10, 8, 7, 5, 4, 2, 1, 0};
  uint32_t poly = 0;
  for (int t : kTerms) poly |= uint32_t{1} << t;
  uint32_t crc = 0;
  for (uint32_t i = 0; i < size; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool feedback = (((crc >> 31) ^ (code[i] >> bit)) & 1) != 0;
      crc <<= 1;
      if (feedback) crc ^= poly;
    }
  }
  return crc;
}

// --- Program mode ---------------------------------------------------------------

// Reset, data and clock high, supply on, seven reset pulses: the chip enters its
// programming interface. A weak supply ends with everything off.
bool EnterIcp(const Lpc901State& s) {
  SetVccPin(0);
  SetControlLine(3);
  SetControlLine(2);
  SetControlLine(1);
  SetVccPin(s.row->vccPin);
  for (int i = 0; i < 7; ++i) {
    ClearControlLine(3);
    SetControlLine(3);
  }
  ClearControlLine(3);
  PutCmd1(kPause);
  FlushCommands();
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

// The 19 configuration bytes, in their own bit order; everything off after.
bool ReadConfigBytes(const Lpc901State& s, uint8_t* bytes) {
  if (!EnterIcp(s)) return false;
  for (int n = 0; n < kLpcConfigBytes; ++n) {
    Send(kWriteCommand, kConfigAccess);
    Send(kAddressLow, static_cast<uint8_t>(n));
    Send(kReadConfigData);
    PutCmd1(kCapture);
  }
  ReadReply64(ReplyBuffer);
  for (int n = 0; n < kLpcConfigBytes; ++n) bytes[n] = ReverseBits(ReplyBuffer[n]);
  PowerDown();
  return true;
}

bool ReadIdBytes(const Lpc901State& s, uint8_t* bytes) {
  if (!ReadConfigBytes(s, bytes)) return false;
  for (int k = 0; k < 3; ++k) LastReadId[k] = bytes[kLpcFirstId + k];
  LastReadId[3] = 0;
  LogLine(LpcIdLine(bytes));
  return true;
}

// The chip may be written when no identification is expected or its first two
// bytes are the expected ones; another chip is named, and the operator may go
// on with it.
bool CheckId(const Lpc901State& s) {
  uint8_t bytes[kLpcConfigBytes];
  if (!ReadIdBytes(s, bytes)) return false;
  char text[64];
  std::snprintf(text, sizeof text, "R=(%02x,%02x,%02x)  S=(%02x,%02x,%02x)", LastReadId[0], LastReadId[1],
                LastReadId[2], ExpectedId[0], ExpectedId[1], ExpectedId[2]);
  LogLine(text);
  if (!LineCarriesId() || IdAccepted(LastReadId, 2)) return true;
  FailWith(kWrongChip);
  return false;
}

bool Begin(const Lpc901State& s) { return CheckId(s) && EnterIcp(s); }

// One configuration byte through the configuration access command; true when
// the chip ends it done. The status it ended on in `status`.
bool WriteConfigByte(int n, uint8_t value, uint8_t& status) {
  Send(kWriteCommand, kConfigAccess);
  Send(kAddressLow, static_cast<uint8_t>(n));
  Send(kConfigData, value);
  for (int i = 0; i < 8; ++i) Capture(kReadStatus, kShortWait);
  ReadReply64(LocalReply);
  status = StatusAtEnd(LocalReply[7]);
  return status == kDone;
}

// --- Selection -------------------------------------------------------------------

bool Serves(const LpcRow& row) { return row.configuration != nullptr; }

bool LPC901_Choose(Lpc901State& s) {
  constexpr RowRule kNewerModels{
      .firstRow = 1, .shiftFromModel = 3100, .shiftBelow = 10, .shiftBy = 10, .cableVariant = 0};
  LpcRow* row = SelectRow(s, LPC901_Table, kLpc901Rows, Serves, kNewerModels);
  if (row == nullptr) return false;
  const int32_t len = s.Key("len=");
  if (len % static_cast<int32_t>(kPage) != 0)
    return Refuse(s, KeyRefusal("len=", len, "не кратно странице 16 байт", "不是16字节页的整数倍"));
  row->lastAddress = len - 1;
  s.row = row;
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void LPC901_Init(Lpc901State& s) {
  LoadFpgaBitstream(s.row->configuration);
  const int32_t pkg = s.Given("pkg=") ? s.Key("pkg=") : s.row->pins;
  if (ChipIndex == kCableRow) {
    ShowIspPicture(pkg == 8 ? kLegend8 : kLegend);
  } else if (ChipIndex > kCableRow || (pkg != 14 && pkg != 16)) {
    ShowChipPins(pkg);
  } else {
    ShowChipInSocket(7, pkg, 0, 0);
  }
  GndPin = s.row->gndPin;
  SocketVccPin = s.row->vccPin;
  SocketVppPin = 0;
  SetVccPin(0);
  SetGndPin(s.row->gndPin);
  SetVppLevel(0);
  SetVppPin(0);
  SetVccLevel(kVccMv);
}

ChipDescription LPC901_Chip(const Lpc901State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.row->lastAddress;
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

// --- Operations ------------------------------------------------------------------

void LPC901_Erase(Lpc901State& s) {
  if (!Begin(s)) return;
  Send(kWriteCommand, kChipErase);
  for (int i = 0; i < 10; ++i) PutCmd1(kLongWait);
  for (int i = 0; i < 2; ++i) Capture(kReadStatus, kShortWait);
  ReadReply64(ReplyBuffer);
  const uint8_t status = StatusAtEnd(ReplyBuffer[1]);
  PowerDown();
  if (status != kDone) {
    FailWith(kEraseFailed);
    ErrorValue = status;
  }
}

// The blank query at every step; a chip that answers other than blank fails at
// the step's block.
void LPC901_BlankCheck(Lpc901State& s) {
  if (!Begin(s)) return;
  const auto last = static_cast<uint32_t>(s.row->lastAddress);
  for (uint32_t a = 0; a < last; a += kBlankStep) {
    ShowProgress(static_cast<int32_t>(a));
    Send(kAddressHigh, 0x00);
    Send(kWriteCommand, kBlankQuery);
    for (int i = 0; i < 32; ++i) Capture(kReadStatus, kPause);
    for (int i = 0; i < 2; ++i) Capture(kResultData, kPause);
    ReadReply64(ReplyBuffer);
    for (int i = 32; i < 34; ++i) {
      const uint8_t result = ReverseBits(ReplyBuffer[i]);
      if (result != 0) {
        FailAt(a, result);
        return;
      }
    }
  }
  PowerDown();
  ShowProgress(-1);
}

// 16-byte pages: loaded from page offset 0, then the page's address and the
// program command; each page must end done.
void LPC901_Write(Lpc901State& s) {
  if (!Begin(s)) return;
  const auto last = static_cast<uint32_t>(s.row->lastAddress);
  for (uint32_t a = 0; a < last; a += kPage) {
    ShowProgress(static_cast<int32_t>(a));
    Send(kWriteCommand, kPageLoad);
    Send(kAddressLow, 0x00);
    for (uint32_t i = 0; i < kPage; ++i) Send(kLoadData, s.buffer[a + i]);
    Send(kAddressLow, static_cast<uint8_t>(a + kPage - 1));
    Send(kAddressHigh, static_cast<uint8_t>(a >> 8));
    Send(kWriteCommand, kPageProgram);
    for (int i = 0; i < 4; ++i) Capture(kReadStatus, kShortWait);
    ReadReply64(ReplyBuffer);
    const uint8_t status = StatusAtEnd(ReplyBuffer[3]);
    if (status != kDone) {
      LogLine(kWriteFailed);
      FailAt(a, status);
      return;
    }
  }
  FlushCommands();
  // The pages' status says each was taken, not that every bit was: the chip's
  // CRC of its code must be the buffer's.
  Send(kWriteCommand, kBlankQuery);
  Capture(kReadStatus, kShortWait);
  ReadReply64(ReplyBuffer);
  const uint8_t status = StatusAtEnd(ReplyBuffer[0]);
  for (int i = 0; i < kCrcBytes; ++i) Capture(kResultData, kPause);
  ReadReply64(ReplyBuffer);
  PowerDown();
  uint32_t chipCrc = 0;
  for (int i = 0; i < kCrcBytes; ++i) chipCrc |= uint32_t{ReverseBits(ReplyBuffer[i])} << (8 * i);
  const uint32_t bufferCrc = GlobalCrc(s.buffer, last + 1);
  if (status != kDone || chipCrc != bufferCrc) {
    char text[128];
    std::snprintf(text, sizeof text, "CRC ИМС %08X, буфера %08X*芯片CRC %08X, 缓冲区CRC %08X", chipCrc, bufferCrc,
                  chipCrc, bufferCrc);
    LogLine(text);
    LogLine(kWriteFailed);
    FailAt(0, static_cast<uint8_t>(chipCrc));
    return;
  }
  ShowProgress(-1);
}

// Leaves the chip powered and running out of its programming interface.
void LPC901_Release(Lpc901State& s) {
  SetVccPin(s.row->vccPin);
  ClearControlLine(1);
  ClearControlLine(3);
  ClearControlLine(2);
  FlushCommands();
}

// The user configuration byte, boot vector and status and security bytes 0 to
// 3. A byte the chip refuses fails the operation (the others are still
// written); then every byte written is read back.
void LPC901_WriteConfig(Lpc901State& s) {
  constexpr int kWritten[] = {kLpcUserConfig, kLpcBootVector, kLpcBootStatus, 8, 9, 10, 11};
  if (!Begin(s)) return;
  int refused = -1;
  uint8_t refusedStatus = 0;
  for (int n : kWritten) {
    uint8_t status = 0;
    if (!WriteConfigByte(n, LpcWantedByte(s.arg, n), status) && refused < 0) {
      refused = n;
      refusedStatus = status;
    }
  }
  PowerDown();
  if (refused >= 0) {
    char text[160];
    std::snprintf(text, sizeof text, "Ошибка записи конфигурации: байт %d!*配置写入错误: 字节%d!", refused, refused);
    FailWith(text);
    ErrorAddress = refused;
    ErrorKind = kFailureAtAddress;
    ErrorValue = refusedStatus;
    return;
  }
  uint8_t bytes[kLpcConfigBytes];
  if (!ReadConfigBytes(s, bytes)) return;
  LpcConfigTaken(bytes, kWritten, s.arg);
}

void LPC901_ReadId(Lpc901State& s) {
  uint8_t bytes[kLpcConfigBytes];
  ReadIdBytes(s, bytes);
}

void LPC901_ReadConfig(Lpc901State& s) {
  uint8_t bytes[kLpcConfigBytes];
  if (!ReadConfigBytes(s, bytes)) return;
  LogLine(LpcConfigLine(bytes));
  LpcConfigToOptions(bytes, s.arg);
}

constexpr FamilyOp<Lpc901State> kLpc901Ops[] = {
    {kOpErase, LPC901_Erase},         {kOpBlankCheck, LPC901_BlankCheck},   {kOpWrite, LPC901_Write},
    {kOpVerify, LPC901_Release},      {kOpWriteConfig, LPC901_WriteConfig}, {kOpReadId, LPC901_ReadId},
    {kOpReadConfig, LPC901_ReadConfig},
};
constexpr Family<Lpc901State> kLpc901Family{
    .keys = kLpc901Keys,
    .choose = LPC901_Choose,
    .setUp = LPC901_Init,
    .chip = LPC901_Chip,
    .lists = {.fixedList = kLpc901List, .addressRange = false, .configSets = kLpcConfigSets},
    .ops = kLpc901Ops,
};

}  // namespace

const FamilyFacts LPC901_Facts{0, static_cast<int32_t>(kLpc901RowCount - 1), kLpc901Keys};

int32_t LPC901_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(LPC901_State, kLpc901Family, op, buffer, arg, directives);
}
