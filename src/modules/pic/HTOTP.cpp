// Holtek one-time-programmable microcontrollers in the socket, under
// "HoltekStd.bit" and "Holtek2.bit". The buffer is not a memory image here: it
// holds an ".OTP" image (htotp_image.h) whose program record goes to the chip
// from its own start address; a read builds such an image. Words travel as
// four nibbles (lowest first) on port 0 under control lines 1 (the nibble
// clock), 2 (program mode) and 3 (high: the programmer drives the nibbles).
// Program memory is area 0, the 32 option words area 2; option word 0 bit 0
// locks the chip. An erased word reads 0.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/pic/htotp_image.h"
#include "shell/pictures.h"

// --- The image ---------------------------------------------------------------

namespace {

uint16_t Le16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A data record at `at`: type, length, 4 address bytes, data, closing byte,
// all inside the buffer. Its data bytes, or -1.
int64_t DataRecord(std::span<const uint8_t> b, size_t at) {
  if (at + 3 > b.size() || b[at] != kOtpDataRecord) return -1;
  const uint32_t length = Le16(b, at + 1);
  if (length < 5 || at + 3 + length > b.size()) return -1;
  return length - 5;
}

}  // namespace

bool HTOTP_ParseOtpImage(std::span<const uint8_t> b, OtpImage& image) {
  if (b.size() < 3 || b[0] != kOtpHeaderRecord) return false;
  const size_t program = size_t(Le16(b, 1)) + 3;
  const int64_t programBytes = DataRecord(b, program);
  if (programBytes < 0 || programBytes % 2 != 0) return false;
  const size_t option = program + 3 + size_t(programBytes) + 5;
  const int64_t optionBytes = DataRecord(b, option);
  if (optionBytes < 0) return false;
  image.programAddress = Le32(b, program + 3);
  image.programBytes = uint32_t(programBytes);
  image.programEnd = image.programAddress + image.programBytes;
  image.programOffset = uint32_t(program + 7);
  image.optionAddress = Le32(b, option + 3);
  image.optionEnd = image.optionAddress + uint32_t(optionBytes);
  image.optionOffset = uint32_t(option + 7);
  return true;
}

void HTOTP_OptionWords(std::span<const uint8_t> b, const OtpImage& image, uint16_t (&words)[32]) {
  for (size_t k = 0; k < 32; ++k) {
    const size_t at = image.optionOffset + 2 * k;
    words[k] = at + 1 < b.size() ? Le16(b, at) : 0;
  }
}

// --- The module --------------------------------------------------------------

namespace {

struct HtRow {
  char name[30];
  const char* bitstream;
  int8_t vppPin;
  int8_t vccPin;
  int8_t gndPin;
  int32_t size;  // bytes: 2 x fla=
  uint64_t contactMask;
};

constexpr HtRow kRows[] = {
    {"Exit", nullptr, 0, 0, 0, 0, 0},
    {"1: STD", "HoltekStd.bit", 31, 32, 0, 0x7FF, 0x39C000023C},
    {"2: HT48RA0", "Holtek2.bit", 12, 8, 0, 0x7FF, 0x3E00000E8C},
};
HtRow HTOTP_Table[std::size(kRows)];

struct HtState : FrameState {
  HtRow* row = nullptr;
  int32_t supply = 0;  // mV
  OtpImage image;      // of the last parse or read
};

// The read image: header of 45 bytes, the program record's 7 bytes, the data.
constexpr uint32_t kReadHeaderBytes = 48;
constexpr uint32_t kReadProgramOffset = 55;
constexpr uint16_t kReadOptionLength = 37;
constexpr uint8_t kReadClosingByte = 0xDC;

// The 16-bit record length counts the data and 5 more bytes.
constexpr int32_t kLargestFla = (0xFFFF - 5) / 2;

constexpr DeviceKey kKeys[] = {
    {"fla=", KeyKind::kSize, 0, 1, kLargestFla, true},
    // Ground: one of the socket's pins, checked against the row's supplies at choice.
    {"gnd=", KeyKind::kVariant, 0, 1, 48, true},
    {"vcc=", KeyKind::kVoltage, 0, 0, 5500, false},  // below 1 mV: 5 V
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

enum Area : uint8_t { kProgram = 0, kOption = 2 };

constexpr uint8_t kDataPort = 0;
constexpr uint8_t kClockLine = 1;
constexpr uint8_t kModeLine = 2;
constexpr uint8_t kDriveLine = 3;  // high: the programmer drives the nibbles
constexpr uint8_t kStrobe = 0x00;
constexpr uint8_t kSample = 0x01;  // the chip's nibble into reply bits 0..3
constexpr uint8_t kPulse = 0x19;   // 100 µs; five make the programming pulse
constexpr uint8_t kLongWait = 0x1B;
constexpr int kPowerUpWaits = 11;
constexpr int kPulsesPerWord = 5;
constexpr uint32_t kBlockBytes = 32;  // 16 words: 64 nibbles, one reply
constexpr uint32_t kOptionWords = 32;
constexpr uint32_t kWrittenOptions = 15;  // words 1 to 15 from the grid
constexpr int32_t kVppMv = 12500;
constexpr int32_t kDefaultVccMv = 5000;
constexpr uint8_t kDeviceId = 0xAD;
constexpr uint32_t kFiveNibbleSize = 0x8000;  // bytes; above it the area sits at bit 18

const char* const kList[] = {
    "$Fonc:", "22 Пров.", "23 Зпс. ", "24 Сверка", "26 Защита  ", "$DisTool:", "21,25,30,31,",
    "$Gridw: Информация устр-ва",
    "00: (16 bit)", "0000", "01:", "0000", "02:", "0000", "03:", "0000", "04:", "0000", "05:", "0000",
    "06:", "0000", "07:", "0000", "08:", "0000", "09:", "0000", "0a:", "0000", "0b:", "0000",
    "0c:", "0000", "0d:", "0000", "0e:", "0000", "0f:", "0000", "$end",
};
const char* const kGroups[] = {"0: (只有一种类型)", "$end"};

constexpr const char* kNotImageWrite =
    "Ошибка формата файла (не .OTP)!*缓冲区数据不符合.OTP文件格式,不能烧写!";
constexpr const char* kNotImageVerify =
    "Ошибка формата файла (не .OTP)!*缓冲区数据不符合.OTP文件格式,不能比较!";
constexpr const char* kNotImageLog = "Внимание! Данные файла не в формате .ОТР!";
constexpr const char* kOptionsNotWritten = "Ошибка записи конфигурации!*配置写入错误!";
constexpr const char* kOutsideChip = "Адрес записи вне ИМС!*写入地址超出芯片!";

// The socket picture of each package marker of the shown name.
struct Picture {
  const char* marker;
  int firstRow;
  int pins;
};
constexpr Picture kPictures[] = {
    {"18DIP", 3, 18}, {"18SOP", 3, 18}, {"20DIP", 3, 20},    {"20SOP", 3, 20},   {"20SSOP", 3, 20},
    {"24SKDIP", 1, 24}, {"24SOP", 1, 24}, {"24SSOP", 1, 24}, {"28SKDIP", 1, 28}, {"28SOP", 1, 28},
    {"28SSOP", 1, 28},
};
constexpr const char* kPins48Marker = "48SSOP";

std::span<const uint8_t> Buffer(const HtState& s) { return {s.buffer, kCodeBufferSize}; }
uint32_t Size(const HtState& s) { return uint32_t(s.row->size); }

// --- Wire primitives ---------------------------------------------------------

void Strobe() {
  SetControlLine(kClockLine);
  PutCmd1(kStrobe);
  ClearControlLine(kClockLine);
}

void SendAddress(const HtState& s, Area area, uint32_t address) {
  const bool five = Size(s) > kFiveNibbleSize;
  uint32_t value = address | uint32_t(area) << (five ? 18 : 14);
  for (int n = 0; n < (five ? 5 : 4); ++n) {
    WritePort(kDataPort, uint8_t(value & 0xFF));
    Strobe();
    value >>= 4;
  }
  PutCmd1(kPulse);
  FlushCommands();
}

// The fourth nibble's clock stays high for the programming pulse; then the
// chip's four nibbles are clocked with line 3 low.
void WriteWord(uint16_t word) {
  uint32_t w = word;
  for (int n = 0; n < 4; ++n) {
    WritePort(kDataPort, uint8_t(w & 0xFF));
    SetControlLine(kClockLine);
    PutCmd1(kStrobe);
    if (n == 3)
      for (int p = 0; p < kPulsesPerWord; ++p) PutCmd1(kPulse);
    ClearControlLine(kClockLine);
    w >>= 4;
  }
  ClearControlLine(kDriveLine);
  for (int n = 0; n < 4; ++n) Strobe();
  SetControlLine(kDriveLine);
  FlushCommands();
}

// 16 words at the chip's counter, low byte first.
void ReadBlock(uint8_t* dest) {
  for (int n = 0; n < 64; ++n) {
    SetControlLine(kClockLine);
    PutCmd1(kSample);
    ClearControlLine(kClockLine);
  }
  uint8_t s[64];
  ReadReply64(s);
  for (uint32_t k = 0; k < kBlockBytes; ++k) dest[k] = uint8_t(s[2 * k + 1] << 4 | (s[2 * k] & 0x0F));
}

// VCC on and checked before 12 V reaches RES; program mode with lines 2 and 3
// high. A weak supply ends with VPP, then VCC, off.
bool Enter(const HtState& s) {
  LeavePinTestMode();
  ClearControlLine(kModeLine);
  SetControlLine(kDriveLine);
  ClearControlLine(kClockLine);
  FlushCommands();
  SetVccPin(s.row->vccPin);
  for (int k = 0; k < kPowerUpWaits; ++k) PutCmd1(kLongWait);
  FlushCommands();
  if (!CheckPower()) {
    PowerDown();
    return false;
  }
  SetVppPin(s.row->vppPin);
  PutCmd3(0, 0, 0);
  SetControlLine(kModeLine);
  SetControlLine(kDriveLine);
  FlushCommands();
  return true;
}

// Program mode left with line 2 low, then VPP and VCC off.
void Leave() {
  ClearControlLine(kModeLine);
  FlushCommands();
  PowerDown();
}

// Entry, the address, then line 3 low for reading.
bool EnterReading(const HtState& s, Area area, uint32_t address) {
  if (!Enter(s)) return false;
  SendAddress(s, area, address);
  ClearControlLine(kDriveLine);
  return true;
}

// --- Selection ---------------------------------------------------------------

bool Choose(HtState& s) {
  s.row = SelectRow(s, HTOTP_Table, kRows);
  if (s.row == nullptr) return false;
  const int32_t gnd = s.Key("gnd=");
  if (gnd == s.row->vccPin || gnd == s.row->vppPin)
    return Refuse(s, KeyRefusal("gnd=", gnd, "питание ИМС", "芯片电源"));
  s.row->size = 2 * s.Key("fla=");
  s.row->gndPin = int8_t(gnd);
  s.supply = s.Key("vcc=") < 1 ? kDefaultVccMv : s.Key("vcc=");
  s.image = {};
  return true;
}

void ShowPackage() {
  for (const Picture& p : kPictures) {
    if (DeviceHasOption(p.marker) != 0) {
      ShowChipInSocket(p.firstRow, p.pins, 0, 0);
      return;
    }
  }
  if (DeviceHasOption(kPins48Marker) != 0) ShowChipPins(48);
}

void Init(HtState& s) {
  LoadFpgaBitstream(s.row->bitstream);
  ShowPackage();
  SetGndPin(s.row->gndPin);
  SetVccLevel(s.supply);
  SetVppLevel(kVppMv);
}

// The buffer holds the image with room for the row's words after its header.
ChipDescription Chip(const HtState& s) {
  return {.lastCodeAddress = s.row->size + 0xFF,
          .bufferKind = ChipDescription::kByteBuffer,
          .gndPin = s.row->gndPin,
          .contactMask = s.row->contactMask};
}

// --- Operations --------------------------------------------------------------

// The image of the buffer and the program bytes it puts on the chip: its own
// data, up to the chip's end. False after the message (nothing sent).
bool TakeImage(HtState& s, const char* notImage, uint32_t& bytes) {
  if (!HTOTP_ParseOtpImage(Buffer(s), s.image)) {
    ShowMsg(notImage);
    ErrorFlag = 1;
    return false;
  }
  // The address goes in the bits below the area code: one past the chip's
  // words, or option words past the block, would program another area.
  if (s.image.programAddress >= Size(s) / 2 || s.image.optionAddress > kOptionWords - kWrittenOptions - 1) {
    ShowMsg(kOutsideChip);
    ErrorFlag = 1;
    return false;
  }
  const uint32_t room = Size(s) - 2 * s.image.programAddress;
  bytes = std::min(room, s.image.programBytes);
  return true;
}

// Option word 0, whose bit 0 locks the chip (program memory then reads 0 and
// takes nothing; the option words stay readable): its low byte. False after
// a weak supply.
bool ReadLockWord(HtState& s, uint8_t& low) {
  uint8_t block[kBlockBytes];
  if (!EnterReading(s, kOption, 0)) return false;
  ReadBlock(block);
  SetControlLine(kDriveLine);
  Leave();
  low = block[0];
  return true;
}

// Before a pass over program memory: a locked chip fails with the
// protection's message.
bool Readable(HtState& s) {
  uint8_t low = 0;
  if (!ReadLockWord(s, low)) return false;
  if ((low & 1) == 0) return true;
  FailLocked(low);
  return false;
}

// A chip bit 14 or 15 that the buffer has clear differs; one the buffer has
// set and the chip reads clear may be a bit a 14-bit part has not got.
bool HighByteMatches(uint8_t buffer, uint8_t chip) {
  return ((buffer ^ chip) & 0x3F) == 0 && (chip & ~buffer & 0xC0) == 0;
}

// Option words 1 to 15 from the grid, word 0 (the lock) left alone; then read
// back, since verify covers only the program words. A word that differs fails
// at its place in the image.
void WriteOptions(HtState& s) {
  constexpr int kFirst = 65, kLast = kFirst + int(kWrittenOptions) - 1;
  if (!Enter(s)) return;
  SendAddress(s, kOption, s.image.optionAddress + 1);
  for (int k = kFirst; k <= kLast; ++k) WriteWord(uint16_t(s.arg[k]));
  ClearControlLine(kDriveLine);
  Leave();
  uint8_t block[kBlockBytes];
  if (!EnterReading(s, kOption, s.image.optionAddress + 1)) return;
  ReadBlock(block);
  SetControlLine(kDriveLine);
  Leave();
  for (int k = kFirst; k <= kLast; ++k) {
    const uint32_t i = 2 * uint32_t(k - kFirst);
    const uint16_t want = uint16_t(s.arg[k]);
    const bool low = uint8_t(want) == block[i];
    if (!low || !HighByteMatches(uint8_t(want >> 8), block[i + 1])) {
      LogLine(kOptionsNotWritten);
      const uint32_t at = s.image.optionOffset + 2 * uint32_t(k - 64);
      return low ? FailAt(at + 1, block[i + 1]) : FailAt(at, block[i]);
    }
  }
}

void Verify(HtState& s);

void Write(HtState& s) {
  uint32_t bytes = 0;
  if (!TakeImage(s, kNotImageWrite, bytes)) return;
  if (!Enter(s)) return;
  SendAddress(s, kProgram, s.image.programAddress);
  const uint8_t* data = s.buffer + s.image.programOffset;
  for (uint32_t i = 0; i < bytes; i += 2) {
    ShowProgress(int32_t(i));
    WriteWord(uint16_t(data[i] | data[i + 1] << 8));
  }
  ClearControlLine(kDriveLine);
  Leave();
  ShowProgress(-1);
  // No status says a word took: the program words are read back first.
  Verify(s);
  if (ErrorFlag == 0) WriteOptions(s);
}

void Verify(HtState& s) {
  uint32_t bytes = 0;
  if (!TakeImage(s, kNotImageVerify, bytes)) return;
  if (!Readable(s) || !EnterReading(s, kProgram, s.image.programAddress)) return;
  const uint32_t base = s.image.programOffset;
  uint8_t block[kBlockBytes];
  for (uint32_t off = 0; off < bytes; off += kBlockBytes) {
    ShowProgress(int32_t(off));
    ReadBlock(block);
    for (uint32_t i = 0; i < kBlockBytes && off + i < bytes; i += 2) {
      const uint32_t at = base + off + i;
      const bool low = s.buffer[at] == block[i];
      if (!low || !HighByteMatches(s.buffer[at + 1], block[i + 1])) {
        ClearControlLine(kModeLine);
        return low ? FailAt(at + 1, block[i + 1]) : FailAt(at, block[i]);
      }
    }
  }
  Leave();
  ShowProgress(-1);
}

// Where a read puts the option words: after the program bytes and the 8 bytes
// that close the program record and open the option record.
uint32_t ReadOptionOffset(const HtState& s) { return kReadProgramOffset + Size(s) + 8; }

// The first byte that is not 0 fails at its place in the image a read builds.
bool AllBlank(const uint8_t* block, uint32_t count, uint32_t imageAt) {
  for (uint32_t i = 0; i < count; ++i) {
    if (block[i] != 0) {
      ClearControlLine(kModeLine);
      FailAt(imageAt + i, block[i]);
      return false;
    }
  }
  return true;
}

void BlankCheck(HtState& s) {
  uint8_t block[kBlockBytes];
  if (!EnterReading(s, kOption, 0)) return;
  ReadBlock(block);
  if (!AllBlank(block, kBlockBytes, ReadOptionOffset(s))) return;
  Leave();
  if (!EnterReading(s, kProgram, 0)) return;
  for (uint32_t off = 0; off < Size(s); off += kBlockBytes) {
    ShowProgress(int32_t(off));
    ReadBlock(block);
    if (!AllBlank(block, std::min(kBlockBytes, Size(s) - off), kReadProgramOffset + off)) return;
  }
  Leave();
  ShowProgress(-1);
}

// The 32 option words at the option address into Options [64..95].
void ReadConfig(HtState& s) {
  uint8_t words[2 * kOptionWords];
  if (!EnterReading(s, kOption, s.image.optionAddress)) return;
  ReadBlock(words);
  ReadBlock(words + kBlockBytes);
  Leave();
  for (uint32_t k = 0; k < kOptionWords; ++k) s.arg[64 + k] = words[2 * k] | words[2 * k + 1] << 8;
}

void Read(HtState& s) {
  uint8_t* b = s.buffer;
  const uint32_t size = Size(s);
  if (!Readable(s) || !Enter(s)) return;
  std::fill(b, b + kReadHeaderBytes, 0);
  b[0] = kOtpHeaderRecord;
  b[1] = kReadHeaderBytes - 3;
  SendAddress(s, kProgram, 0);
  PutCmd1(kPulse);
  ClearControlLine(kDriveLine);
  PutCmd1(kPulse);
  const uint32_t length = size + 5;
  const uint8_t record[] = {kOtpDataRecord, uint8_t(length), uint8_t(length >> 8), 0, 0, 0, 0};
  std::copy(std::begin(record), std::end(record), b + kReadHeaderBytes);
  for (uint32_t a = 0; a < size; a += kBlockBytes) {
    ShowProgress(int32_t(a));
    ReadBlock(b + kReadProgramOffset + a);
  }
  Leave();
  // The program record closes after its size bytes, whatever the last block
  // brought beyond them: the option record then sits where L1 says.
  const uint32_t p = kReadProgramOffset + size;
  const uint8_t closing[] = {kReadClosingByte, kOtpDataRecord, uint8_t(kReadOptionLength), 0, 0, 0, 0, 0};
  std::copy(std::begin(closing), std::end(closing), b + p);
  s.image = {.programAddress = 0,
             .programEnd = size,
             .programOffset = kReadProgramOffset,
             .programBytes = size,
             .optionAddress = 0,
             .optionEnd = kBlockBytes,
             .optionOffset = p + 8};
  if (!EnterReading(s, kOption, 0)) return;
  ReadBlock(b + p + 8);
  ReadBlock(b + p + 8 + kBlockBytes);
  ShowProgress(int32_t(p + 72));
  SetControlLine(kDriveLine);
  Leave();
  ReadConfig(s);
}

// Option word 0 bit 0, read back. A chip that shows it set before is locked
// already (or answers nothing): it could not show this lock take.
void Lock(HtState& s) {
  uint8_t before = 0;
  if (!ReadLockWord(s, before)) return;
  if ((before & 1) != 0) return FailLocked(before);
  if (!Enter(s)) return;
  SendAddress(s, kOption, 0);
  WriteWord(1);
  ClearControlLine(kDriveLine);
  Leave();
  uint8_t block[kBlockBytes];
  if (!EnterReading(s, kOption, 0)) return;
  ReadBlock(block);
  SetControlLine(kDriveLine);
  Leave();
  if ((block[0] & 1) != 0) {
    LogLine("Защ. OK");
  } else {
    LogLine("Ошибка защиты!*加密失败!");
    ErrorFlag = 1;
  }
}

// Line 2 rising with line 3 low: the chip puts its eight ID bits on data bit 0.
void ReadId(HtState& s) {
  ClearControlLine(kModeLine);
  SetControlLine(kDriveLine);
  ClearControlLine(kClockLine);
  FlushCommands();
  SetVccPin(s.row->vccPin);
  if (!CheckPower()) return PowerDown();
  SetVppPin(s.row->vppPin);
  PutCmd3(0, 0, 0);
  ClearControlLine(kDriveLine);
  SetControlLine(kModeLine);
  PutCmd3(0, 0, 0);
  FlushCommands();
  for (int j = 0; j < 8; ++j) {
    SetControlLine(kClockLine);
    PutCmd1(kStrobe);
    PutCmd1(kSample);
    ClearControlLine(kClockLine);
  }
  ClearControlLine(kModeLine);
  SetControlLine(kDriveLine);
  FlushCommands();
  uint8_t reply[64];
  ReadReply64(reply);
  PowerDown();
  uint8_t id = 0;
  for (int j = 0; j < 8; ++j) id |= uint8_t((reply[j] & 1) << j);
  char text[16];
  std::snprintf(text, sizeof text, "ID=%02x", id);
  LogLine(text);
  if (id != kDeviceId) LogLine("Ошибка ID устр-ва!*错误的芯片型号!");
}

// Takes the option words of the image into the grid (Options [64..95]).
void ConfigFromBuffer(HtState& s) {
  uint16_t words[kOptionWords];
  HTOTP_OptionWords(Buffer(s), s.image, words);
  for (uint32_t k = 0; k < kOptionWords; ++k) s.arg[64 + k] = words[k];
  char text[96];
  const OtpImage& m = s.image;
  std::snprintf(text, sizeof text, "F1:%04x,ROM:%04x,%04x,F2:%04x,OPTION:%04x,%04x", unsigned(m.programOffset),
                unsigned(m.programAddress), unsigned(m.programEnd), unsigned(m.optionOffset), unsigned(m.optionAddress),
                unsigned(m.optionEnd));
  LogLine(text);
}

constexpr FamilyOp<HtState> kOps[] = {
    {kOpConfigFromBuffer, ConfigFromBuffer}, {kOpBlankCheck, BlankCheck}, {kOpWrite, Write},
    {kOpVerify, Verify},   {kOpProtect, Lock},   {kOpRead, Read},
    {kOpReadId, ReadId},   {kOpReadConfig, ReadConfig},
};

constexpr Family<HtState> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = kOps,
};

HtState HTOTP_State;

}  // namespace

const FamilyFacts HTOTP_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

// Operation 4 on a buffer that is no image only says so: the caller's
// ErrorFlag (nothing taken) stands.
int32_t HTOTP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  if (op == kOpConfigFromBuffer && HTOTP_State.selected && buffer != nullptr && arg != nullptr &&
      !HTOTP_ParseOtpImage({buffer, kCodeBufferSize}, HTOTP_State.image)) {
    LogLine(kNotImageLog);
    return ErrorFlag;
  }
  return RunFamilyEntry(HTOTP_State, kFamily, op, buffer, arg, directives);
}
