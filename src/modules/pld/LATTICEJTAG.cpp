// M4A5 CPLDs over JTAG, through the programmer's scan assist: in circuit on the
// 10-pin cable (row 1) or as a PLCC44 part on its adapter (row 2). The array is
// 80 rows of 378 cells; the image is CodeBuffer, 48 bytes a row, and the JEDEC
// text view is its other face (378 lines of 80 fuses: line k holds cell k of
// every row).
//
// Rows are addressed one-hot in an 80-bit register, loaded through a 378-bit
// data register and programmed under their own instruction; a verify loads the
// addressed row back reversed, so a read has to turn it round. Write, verify
// and read see every cell of every row; write and verify also compare the
// special row the write ends with.
//
// A text is checked whole before anything is sent. Every operation ends with
// TMS and TDI released and VCC off, failures included.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "catalogue/device_keys.h"
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/pld/fuse_frame.h"
#include "modules/pld/jtag_scan.h"
#include "modules/pld/m4a5_image.h"
#include "shell/jedec.h"
#include "shell/pictures.h"

namespace {

// --- Chip table ----------------------------------------------------------------

struct M4a5Row {
  char name[40];
  const char* configuration;  // empty: nothing to load, no chip
  int32_t vccPin;             // 0: the board feeds the chip
  int32_t gndPin;
  uint64_t contacts;
};

constexpr uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}

// The adapter also routes socket pin 33 (TDO); it is not contact-checked.
constexpr M4a5Row kM4a5Rows[] = {
    {"for testing", "jtag2.bit", 0, 0, 0},
    {"1: ISP all", "jtag2.bit", 0, 0, 0},
    {"2: (PLCC44)", "jtagM4a5P44to44.bit", 20, 21, Pins({8, 11, 20, 21, 30})},
    {"", "", 0, 0, 0},
    {"4: (PLCC84)", "", 0, 0, 0},
};
constexpr size_t kM4a5RowCount = std::size(kM4a5Rows);
M4a5Row LATTICEJTAG_Table[kM4a5RowCount];

bool NamesConfiguration(const M4a5Row& row) { return row.configuration[0] != '\0'; }

// --- Keys ----------------------------------------------------------------------

// The chip is always run at 5 V; vcc= only has to say so. edt=, jbs= and dly=
// are taken and do nothing.
constexpr DeviceKey kM4a5Keys[] = {
    {"vcc=", KeyKind::kVoltage, 5000, 4500, 5500, true},
    {"edt=", KeyKind::kDelay, 1, 1, 100000, false},
    {"jbs=", KeyKind::kSize, 1, 1, 4096, false},
    {"dly=", KeyKind::kDelay, 1, 1, 100000, false},
    kFuseGridSetKey,
};

// --- Array layout --------------------------------------------------------------

constexpr int kRowBits = 378;
constexpr int kRows = 80;
constexpr int kRowBytes = 48;  // ceil(378 / 8)
constexpr int kWholeBytes = 47;  // cells 0 to 375
constexpr uint8_t kLastByteCells = 0x03;  // cells 376, 377
constexpr int kImageBytes = kRows * kRowBytes;
constexpr int kFuseCount = kRows * kRowBits;  // 30240

// --- State -----------------------------------------------------------------------

struct M4a5State : FrameState {
  const M4a5Row* row = nullptr;
  int32_t vcc = 5000;
};
M4a5State LATTICEJTAG_State;

// --- Texts and the directive list --------------------------------------------------

constexpr const char* kNoDevice = "Нет устройства!";
constexpr const char* kWriteTextBad = "Jed 文件不适合!";
constexpr const char* kVerifyTextBad = "Ошибка JEDEC формата!";
constexpr const char* kNotBlank = "ИМС не чистая!*芯片非空!";
constexpr const char* kVerifyFailed = "Ошибка сверки!*校验错误!";
constexpr const char* kWriteFailed = "Ошибка записи!*写错误!";
constexpr const char* kSpecialRowFailed = "Ошибка записи служебной строки!*特殊行写入错误!";
constexpr const char* kSpecialRowDiffers = "Ошибка сверки служебной строки!*特殊行校验错误!";
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败!";
constexpr const char* kProtectFailed = "Ошибка защиты!*加密失败!";

const char* const kM4a5List[] = {"$Fonc:",     "21 Стир.", "22 Пров.",    "23 Зпс. ",   "24 Сверка",
                                 "26 Защита ", "$DisTool:", "25,29,30,31,", "$Radio1:01,Скорость",
                                 "Высокая",    "Стандартная", "Низкая",     "$end"};
const char* const kCableLegend[] = {"1----TCK", "3----TDO", "5----TMS", "9----TDI", "2----GND", "4----VCC", "end"};

// --- Scans -------------------------------------------------------------------------

constexpr uint8_t kEndState = 1;
constexpr int kIrBits = 6;
constexpr uint8_t kIdcode = 0x01;
constexpr uint8_t kPrivate98 = 0x02;
constexpr uint8_t kRowAddress = 0x03;
constexpr uint8_t kRowData = 0x04;
constexpr uint8_t kBulkErase = 0x05;
constexpr uint8_t kProgram = 0x06;
constexpr uint8_t kVerify = 0x07;
constexpr uint8_t kSecurity = 0x08;
constexpr uint8_t kMode = 0x0F;
constexpr uint8_t kUserCode = 0x10;
constexpr uint8_t kBypass = 0x3F;

constexpr const char* kZeros32 = "00000000";
constexpr const char* kProgrammingMode = "08";
constexpr const char* kLastRowMode = "09";
constexpr const char* kAllRows = "FFFFFFFFFFFFFFFFFFFF";
// The cells of the row the write ends with.
constexpr const char* kLastRowData =
    "2002004008010020040080180080100200400801002004010010020040080100200400C004008010020040080100201";

void Ir(uint8_t instruction) { JtagShift(kJtagIr, kIrBits, &instruction, kEndState); }
void Dr(int bits, const std::string& hex) { JtagShiftHex(kJtagDr, bits, hex, kEndState); }
void Capture(int bits, const std::string& hex) { JtagShiftHex(kJtagDrCapture, bits, hex, kEndState); }
void Waits(int k) { JtagShortWaits(k); }

}  // namespace

// The value every read scan shifts in: only bit 377 set.
std::string M4a5FillText() { return "2" + std::string(94, '0'); }

// Row i's one-hot address: 20 digits, bit 79 - i set.
std::string M4a5RowAddressText(int row) {
  std::string text(20, '0');
  if (row >= 0 && row < kRows) text[size_t(row / 4)] = "8421"[row % 4];
  return text;
}

// The verify register gives row bit (373 - j) mod 378 at shift bit j, and the
// last byte of a capture holds its two bits (shift bits 376, 377) at its top
// over 1s. Image bits past cell 377 are 0, as a parsed text leaves them.
void M4a5ReorderRow(const uint8_t* captured, uint8_t* imageRow) {
  constexpr int kLastByteShift = kRowBytes * 8 - kRowBits;  // 6
  std::fill(imageRow, imageRow + kRowBytes, uint8_t{0});
  for (int m = 0; m < kRowBits; ++m) {
    const int j = (373 - m + kRowBits) % kRowBits;
    const int k = j < kWholeBytes * 8 ? j : j + kLastByteShift;
    if (captured[k / 8] >> (k % 8) & 1) imageRow[m / 8] = uint8_t(imageRow[m / 8] | 1u << (m % 8));
  }
}

namespace {

// Released lines and no supply: how every operation ends once it has begun.
void End() {
  ShowProgress(-1);
  JtagRelease();
  FlushCommands();
  PowerDown();
}

enum class Check { kGood, kNoPower, kNoChip, kOtherChip };

void FormatId(char* out, size_t size, const uint8_t* id) {
  std::snprintf(out, size, "%02x,%02x,%02x,%02x", id[0], id[1], id[2], id[3]);
}

// Supply on (checked in the socket), the TAP reset and idle, and the IDCODE
// compared with the one the device line gives. The supply stays on but for
// kNoPower; failures are logged with ErrorFlag 1.
Check CheckDevice(const M4a5State& s) {
  LeavePinTestMode();
  SetGndPin(s.row->gndPin);
  SetVccPin(s.row->vccPin);
  if (s.row->vccPin != 0 && !CheckPower()) {
    PowerDown();
    ErrorFlag = 1;
    return Check::kNoPower;
  }
  JtagTapStart();
  SetControlLine(3);
  JtagPulses(1);
  FlushCommands();
  ErrorFlag = 0;
  Ir(kIdcode);
  Capture(32, kZeros32);
  if (JtagTdoBuffer[0] == 0xFF) {
    LogLine(kNoDevice);
    ErrorFlag = 1;
    return Check::kNoChip;
  }
  if (ExpectedId[0] != 0 && std::memcmp(JtagTdoBuffer, ExpectedId, 4) != 0) {
    char read[16], expected[16], text[128];
    FormatId(read, sizeof read, JtagTdoBuffer);
    FormatId(expected, sizeof expected, ExpectedId);
    std::snprintf(text, sizeof text, "Чужой ID: %s, ожидался %s!*ID不符: %s, 应为 %s!", read, expected, read,
                  expected);
    LogLine(text);
    ErrorFlag = 1;
    return Check::kOtherChip;
  }
  return Check::kGood;
}

// The device check; a failure ends the operation with everything off.
bool DeviceReady(const M4a5State& s) {
  const Check check = CheckDevice(s);
  if (check == Check::kGood) return true;
  if (check != Check::kNoPower) End();
  ErrorFlag = 1;
  return false;
}

// The first part of every programming sequence.
void EnterProgrammingMode() {
  Ir(kPrivate98);
  Dr(98, "0");
  Ir(kMode);
  Waits(20);
  Dr(5, kProgrammingMode);
}

bool Enter(const M4a5State& s) {
  if (!DeviceReady(s)) return false;
  Ir(kIdcode);
  Capture(32, kZeros32);
  EnterProgrammingMode();
  Ir(kRowAddress);
  Dr(kRows, "0");
  Ir(kMode);
  Waits(20);
  Dr(5, kProgrammingMode);
  return true;
}

// The row the chip has selected, verified into the data register and shifted
// out, into `imageRow` as the image holds it.
void ShiftSelectedRow(uint8_t* imageRow) {
  Ir(kRowData);
  Capture(kRowBits, M4a5FillText());
  Ir(kVerify);
  Capture(kRowBits, M4a5FillText());
  FlushCommands();
  M4a5ReorderRow(JtagTdoBuffer, imageRow);
}

void ReadRow(int row, uint8_t* imageRow) {
  Ir(kRowAddress);
  Dr(kRows, M4a5RowAddressText(row));
  ShiftSelectedRow(imageRow);
}

// The special row the write ends with, selected by its mode.
void ReadSpecialRow(uint8_t* imageRow) {
  Ir(kMode);
  Dr(5, kLastRowMode);
  ShiftSelectedRow(imageRow);
}

// The first byte of two image rows whose cells differ; -1 when none.
int FirstDifferingByte(const uint8_t* read, const uint8_t* expected) {
  for (int j = 0; j < kRowBytes; ++j) {
    const uint8_t cells = j < kWholeBytes ? 0xFF : kLastByteCells;
    if ((read[j] ^ expected[j]) & cells) return j;
  }
  return -1;
}

// Whether the special row holds what the write ends with (in programming mode).
bool SpecialRowWritten() {
  uint8_t special[kRowBytes], expected[kRowBytes];
  HexStringToBytes(kLastRowData, expected, kRowBits);
  ReadSpecialRow(special);
  return FirstDifferingByte(special, expected) < 0;
}

// The first byte of the array that is not erased: its buffer offset, or -1.
// `value` gets the byte read.
int32_t FirstUnerased(uint8_t& value) {
  uint8_t erased[kRowBytes];
  std::fill(erased, erased + kRowBytes, uint8_t{0xFF});
  uint8_t row[kRowBytes];
  for (int i = 0; i < kRows; ++i) {
    ShowProgress(i);
    ReadRow(i, row);
    if (const int j = FirstDifferingByte(row, erased); j >= 0) {
      value = row[j];
      return kRowBytes * i + j;
    }
  }
  return -1;
}

// Whether an image row shows every cell erased, as a secured chip shows all.
bool RowErased(const uint8_t* row) {
  uint8_t erased[kRowBytes];
  std::fill(erased, erased + kRowBytes, uint8_t{0xFF});
  return FirstDifferingByte(row, erased) < 0;
}

// Every cell of every row against the image: the buffer offset of the first
// byte that differs, or -1. `value` gets the byte read; `erased` whether every
// row read showed what a secured chip shows.
int32_t FirstDiffering(const std::vector<uint8_t>& image, uint8_t& value, bool* erased = nullptr) {
  uint8_t row[kRowBytes];
  bool allErased = true;
  for (int i = 0; i < kRows; ++i) {
    ShowProgress(i);
    ReadRow(i, row);
    allErased = allErased && RowErased(row);
    if (erased != nullptr) *erased = allErased;
    if (const int j = FirstDifferingByte(row, &image[size_t(kRowBytes * i)]); j >= 0) {
      value = row[j];
      return kRowBytes * i + j;
    }
  }
  return -1;
}

// A failure at a buffer offset, said in the log: in each language's half.
void FailAtOffset(const char* text, int32_t offset, uint8_t value) {
  char where[24];
  std::snprintf(where, sizeof where, " %05X: %02X", unsigned(offset), value);
  const std::string both = text;
  const size_t star = both.find('*');
  LogLine(star == std::string::npos ? both + where
                                    : both.substr(0, star) + where + "*" + both.substr(star + 1) + where);
  End();
  FailAt(uint32_t(offset), value);
}

// --- The JEDEC text ------------------------------------------------------------------

// A C field: "C" and four hexadecimal digits; -1 for another line.
int32_t ChecksumField(const std::string& line) {
  if (line.size() < 5 || line[0] != 'C') return -1;
  int32_t value = 0;
  for (size_t k = 1; k < 5; ++k) {
    const char c = line[k];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : -1;
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// A fuse line: "L", the number of its first fuse, a blank, exactly 80 fuses
// (blanks between them allowed), an optional '*'.
bool FuseLineFits(const std::string& line, int32_t first, std::string& fuses) {
  if (line.empty() || line[0] != 'L') return false;
  size_t k = 1;
  int64_t number = 0;
  while (k < line.size() && line[k] >= '0' && line[k] <= '9' && number <= INT32_MAX) number = number * 10 + (line[k++] - '0');
  if (k == 1 || number != first || k >= line.size() || line[k] != ' ') return false;
  int count = 0;
  for (; k < line.size() && line[k] != '*'; ++k) {
    if (line[k] == ' ' || line[k] == '\t') continue;
    if (line[k] != '0' && line[k] != '1') return false;
    fuses.push_back(line[k]);
    ++count;
  }
  if (k < line.size()) ++k;  // the '*'
  return count == kRows && line.find_first_not_of(" \t\r", k) == std::string::npos;
}

// The 16-bit sum of the fuses eight at a time, the first of each eight lowest.
int32_t JedecFuseChecksum(const std::string& fuses) {
  uint32_t sum = 0;
  for (size_t f = 0; f < fuses.size(); f += 8) {
    uint32_t byte = 0;
    for (size_t b = 0; b < 8 && f + b < fuses.size(); ++b)
      if (fuses[f + b] == '1') byte |= 1u << b;
    sum += byte;
  }
  return int32_t(sum & 0xFFFF);
}

// The sum the text view's writer puts in its C field: the image's bytes, signed.
int32_t ImageSum(std::span<const uint8_t> image) {
  int32_t sum = 0;
  for (uint8_t b : image) sum += static_cast<int8_t>(b);
  return sum & 0xFFFF;
}

// The text holds 378 fuse lines of 80 fuses from "L0000", a QF field (if any)
// of 30240 and a C field (if any) that is one of the two sums; then its image.
// A text without "L0000" is reported by the parser itself.
bool TextToImage(const TextLines& text, std::vector<uint8_t>& image) {
  image.assign(kImageBytes, 0);
  if (ParseCpldJedec(LargePldFile, text, image, kRows) != kRowBits) return false;
  std::string fuses;
  size_t k = size_t(LargePldFile.fuseLine);
  int lines = 0;
  for (; k < text.size(); ++k) {
    const std::string& line = text[k];
    if (line.empty() || line[0] == 'N') continue;
    if (line[0] == 'E' || line[0] == 'U' || line[0] == 'C') break;
    if (line.find(' ') == std::string::npos) continue;
    if (lines == kRowBits || !FuseLineFits(line, kRows * lines, fuses)) return false;
    ++lines;
  }
  if (lines != kRowBits) return false;
  for (const std::string& line : text) {
    if (line.rfind("QF", 0) != 0) continue;
    size_t end = 2;
    int64_t count = 0;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9' && count <= INT32_MAX) count = count * 10 + (line[end++] - '0');
    if (end == 2 || count != kFuseCount) return false;
  }
  for (; k < text.size(); ++k) {
    const int32_t checksum = ChecksumField(text[k]);
    if (checksum >= 0 && checksum != JedecFuseChecksum(fuses) && checksum != ImageSum(image)) return false;
  }
  return true;
}

bool TakeText(std::vector<uint8_t>& image, const char* refusal) {
  const TextLines text = JedecTextLines;  // as checked, whatever the window does meanwhile
  if (TextToImage(text, image)) return true;
  ShowMsg(refusal);
  ErrorFlag = 1;
  return false;
}

// --- Selection -----------------------------------------------------------------------

bool LATTICEJTAG_Choose(M4a5State& s) {
  const M4a5Row* row = SelectRow(s, LATTICEJTAG_Table, kM4a5Rows, NamesConfiguration);
  if (row == nullptr || !JtagSupplyRouted(s, row->vccPin, row->gndPin)) return false;
  s.row = row;
  s.vcc = s.Key("vcc=");
  s.pins = ChipPins{row->contacts, row->gndPin, row->vccPin};
  return true;
}

void LATTICEJTAG_Init(M4a5State& s) {
  LoadFpgaBitstream(s.row->configuration);
  ClearControlLine(3);
  ClearControlLine(2);
  SetVccLevel(s.vcc);
  SetVppLevel(0);
  SetVccLevel(5000);
  SetPullUps(1);
  if (s.row->vccPin == 0) ShowIspPicture(kCableLegend);
}

ChipDescription LATTICEJTAG_Chip(const M4a5State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = kRows;
  chip.bufferKind = 2;  // the JEDEC text view
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contacts;
  return chip;
}

// --- Operations ------------------------------------------------------------------------

void LATTICEJTAG_ReadId(M4a5State& s) {
  // The codes are logged even when the check failed: they say what answered.
  if (CheckDevice(s) == Check::kNoPower) return;
  const int32_t failed = ErrorFlag;
  Ir(kIdcode);
  Capture(32, kZeros32);
  uint8_t id[4];
  std::memcpy(id, JtagTdoBuffer, 4);
  Ir(kBypass);
  Ir(kUserCode);
  Waits(50);
  Capture(32, kZeros32);
  char text[96];
  std::snprintf(text, sizeof text, "ID:(%02x,%02x,%02x,%02x)    User ID:(%02x,%02x,%02x,%02x)", id[0], id[1], id[2],
                id[3], JtagTdoBuffer[0], JtagTdoBuffer[1], JtagTdoBuffer[2], JtagTdoBuffer[3]);
  End();
  LogLine(text);
  ErrorFlag = failed;
}

void EraseSequence() {
  Ir(kIdcode);
  Dr(32, kZeros32);
  EnterProgrammingMode();
  Ir(kRowAddress);
  Dr(kRows, "0");
  Ir(kRowAddress);
  Dr(kRows, kAllRows);
  Ir(kBulkErase);
}

// Erase gives no status: every cell is read back.
void LATTICEJTAG_Erase(M4a5State& s) {
  if (!DeviceReady(s)) return;
  EraseSequence();
  Waits(200);
  FlushCommands();
  End();
  if (!Enter(s)) return;
  uint8_t value = 0;
  const int32_t at = FirstUnerased(value);
  if (at >= 0) return FailAtOffset(kEraseFailed, at, value);
  End();
}

void LATTICEJTAG_BlankCheck(M4a5State& s) {
  if (!Enter(s)) return;
  uint8_t value = 0;
  const int32_t at = FirstUnerased(value);
  if (at >= 0) return FailAtOffset(kNotBlank, at, value);
  End();
  NoteErasedMayBeSecured();
}

void LATTICEJTAG_Write(M4a5State& s) {
  std::vector<uint8_t> image;
  if (!TakeText(image, kWriteTextBad)) return;
  std::copy(image.begin(), image.end(), CodeBuffer);
  if (!DeviceReady(s)) return;
  // The write starts with a bulk erase of its own.
  Ir(kIdcode);
  Dr(32, kZeros32);
  Ir(kPrivate98);
  Capture(98, "0");
  Ir(kMode);
  Waits(20);
  Dr(5, kProgrammingMode);
  Ir(kRowAddress);
  Dr(kRows, "0");
  Ir(kRowAddress);
  Dr(kRows, kAllRows);
  Ir(kBulkErase);
  Waits(100);
  Ir(kRowAddress);
  Dr(kRows, "0");
  Ir(kRowData);
  Dr(kRowBits, "0");
  Ir(kProgram);
  Waits(50);
  for (int i = 0; i < kRows; ++i) {
    ShowProgress(i);
    Ir(kRowAddress);
    Dr(kRows, M4a5RowAddressText(i));
    Ir(kRowData);
    JtagShift(kJtagDr, kRowBits, &image[size_t(kRowBytes * i)], kEndState);
    Ir(kProgram);
    Waits(50);
    FlushCommands();
  }
  ShowProgress(-1);
  Ir(kRowAddress);
  Dr(kRows, "0");
  Ir(kMode);
  Dr(5, kLastRowMode);
  Ir(kRowData);
  Dr(kRowBits, kLastRowData);
  Ir(kProgram);
  Waits(50);
  FlushCommands();
  End();

  // Programming only clears cells: an erase cut short, or a cell that did not
  // take, shows in the read-back.
  if (!Enter(s)) return;
  uint8_t value = 0;
  if (const int32_t at = FirstDiffering(image, value); at >= 0) return FailAtOffset(kWriteFailed, at, value);
  const bool special = SpecialRowWritten();
  End();
  if (!special) FailWith(kSpecialRowFailed);
}

void LATTICEJTAG_Verify(M4a5State& s) {
  std::vector<uint8_t> image;
  if (!TakeText(image, kVerifyTextBad)) return;
  std::copy(image.begin(), image.end(), CodeBuffer);
  if (!Enter(s)) return;
  uint8_t value = 0;
  bool erased = false;
  if (const int32_t at = FirstDiffering(image, value, &erased); at >= 0) {
    FailAtOffset(kVerifyFailed, at, value);
    return NoteFailureMayBeSecured(erased);
  }
  const bool special = SpecialRowWritten();
  End();
  if (!special) FailWith(kSpecialRowDiffers);
  // Every cell erased may be the security, not the chip's cells.
  NoteVerifiedMayBeSecured(erased);
}

// The rows replace the image and the text view only once the whole array was
// read: a failed read leaves the operator's text as it was.
void LATTICEJTAG_Read(M4a5State& s) {
  if (!Enter(s)) return;
  std::vector<uint8_t> image(kImageBytes);
  bool erased = true;
  for (int i = 0; i < kRows; ++i) {
    ShowProgress(i);
    ReadRow(i, &image[size_t(kRowBytes * i)]);
    erased = erased && RowErased(&image[size_t(kRowBytes * i)]);
  }
  End();
  std::copy(image.begin(), image.end(), CodeBuffer);
  FormatCpldJedec(LargePldFile, JedecTextLines, std::span<const uint8_t>(CodeBuffer, kImageBytes), kRowBits, kRows);
  // Every cell erased may be the security, not the chip's cells.
  if (erased) FailWith(kMaybeLocked);
}

// A secured chip reads erased: a cell still read as 0 shows the protection
// did not take. A chip that reads erased already (blank, secured before, or
// none there) could not show it take: refused.
void LATTICEJTAG_Protect(M4a5State& s) {
  {
    if (!Enter(s)) return;
    uint8_t value = 0;
    const bool erased = FirstUnerased(value) < 0;
    End();
    if (erased) return FailWith(kSecurityUnseen);
  }
  if (!DeviceReady(s)) return;
  Ir(kIdcode);
  Dr(32, kZeros32);
  EnterProgrammingMode();
  Ir(kRowAddress);
  Dr(kRows, "0");
  Ir(kSecurity);
  Waits(50);
  End();
  if (!Enter(s)) return;
  uint8_t value = 0;
  const int32_t at = FirstUnerased(value);
  if (at >= 0) return FailAtOffset(kProtectFailed, at, value);
  End();
}

constexpr FamilyOp<M4a5State> kM4a5Ops[] = {
    {kOpErase, LATTICEJTAG_Erase},   {kOpBlankCheck, LATTICEJTAG_BlankCheck}, {kOpWrite, LATTICEJTAG_Write},
    {kOpVerify, LATTICEJTAG_Verify}, {kOpProtect, LATTICEJTAG_Protect},       {kOpRead, LATTICEJTAG_Read},
    {kOpReadId, LATTICEJTAG_ReadId},
};

constexpr Family<M4a5State> kM4a5Family{
    .keys = kM4a5Keys,
    .choose = LATTICEJTAG_Choose,
    .setUp = LATTICEJTAG_Init,
    .chip = LATTICEJTAG_Chip,
    .lists = {.fixedList = kM4a5List, .configSets = kFuseGridSets},
    .ops = kM4a5Ops,
};

}  // namespace

const FamilyFacts LATTICEJTAG_Facts{1, static_cast<int32_t>(kM4a5RowCount - 1), kM4a5Keys};

int32_t LATTICEJTAG_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(LATTICEJTAG_State, kM4a5Family, op, buffer, arg, directives);
}
