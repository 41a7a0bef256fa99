// 95xxx CPLDs over JTAG, through the programmer's scan assist: in circuit on
// the 10-pin cable (row 1, and row 4 for the PLCC84 parts, whose board feeds
// them), or as a PLCC44 part on the 44-pin or the 40-pin adapter (rows 2, 3).
// The image is not in CodeBuffer but the JEDEC text view: write and verify
// take one line per array row from the line that starts "L0000", read puts
// the rows it reads there.
//
// The array is worked in 108 blocks of 15 rows; a row frame is two control
// bits, jbs data bits and the row address, the address value A (a multiple
// of 4, so the address proper is A / 4) carried low byte first from byte n =
// jbs / 8, its low byte OR-ed onto the last two data bits. Rows 0-8 of a block
// hold jbs data bits as n groups of 8 fuses in the text, rows 9-14 as n
// groups of 6 (the two top bits of each byte are no fuses).
//
// A text is checked whole before anything is sent: a short or malformed text
// or a wrong checksum would otherwise program part of a chip and say done.
// Every operation ends with TMS and TDI released and VCC off, failures
// included.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
#include "modules/pld/fuse_frame.h"
#include "modules/pld/jtag_scan.h"
#include "shell/jedec.h"
#include "shell/pictures.h"

namespace {

// --- Chip table ----------------------------------------------------------------

struct Xc95Row {
  char name[40];
  const char* configuration;  // empty: no chip
  int32_t vccPin;             // 0: the board feeds the chip
  int32_t gndPin;
  int32_t size;
  uint64_t contacts;
};

constexpr uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}

constexpr int32_t kArraySize = 13780;  // address values, 128 to a block

// Row 3's adapter also routes socket pin 37; it is not contact-checked.
constexpr Xc95Row kXc95Rows[] = {
    {"для провер.", "", 0, 0, 2048, 0},
    {"1: ISP all", "jtag2.bit", 0, 0, kArraySize, 0},
    {"2: 95xxx(PLCC44)", "jtag95p44to44.bit", 19, 21, kArraySize, Pins({13, 14, 15, 19, 21, 28})},
    {"3: 95xxx(PLCC44_40)", "jtag95p44to40.bit", 19, 9, kArraySize, Pins({9, 13, 14, 15, 27})},
    {"95xxx(PLCC84)", "jtag2.bit", 0, 0, kArraySize, 0},
};
constexpr size_t kXc95RowCount = std::size(kXc95Rows);
Xc95Row XC95X_Table[kXc95RowCount];

bool NamesConfiguration(const Xc95Row& row) { return row.configuration[0] != '\0'; }

// --- Keys ----------------------------------------------------------------------

constexpr int32_t kMostRowBits = 256;  // 16 per function block, 16 blocks
constexpr DeviceKey kXc95Keys[] = {
    {"edt=", KeyKind::kDelay, 100, 1, 10000, false},  // ms of erase polls per phase
    {"vcc=", KeyKind::kVoltage, 0, 3000, 5500, true},
    {"jbs=", KeyKind::kSize, 32, 8, kMostRowBits, false},
    kFuseGridSetKey,
};

// --- State -----------------------------------------------------------------------

constexpr int kFrameBytes = kMostRowBits / 8 + 3;

struct Xc95State : FrameState {
  const Xc95Row* row = nullptr;
  int32_t jbs = 32;
  int32_t frameBits = 50;  // L = jbs + 18
  int32_t n = 4;           // data bytes
  int32_t eraseBudget = 100;
  int32_t vcc = 0;
  uint8_t frame[kFrameBytes] = {};
  int32_t fuse = 0;  // fuse number of the next row read
};
Xc95State XC95X_State;

// --- Texts and the directive list --------------------------------------------------

constexpr const char* kNotFound = "Устр-во не найдено!*没有连接好芯片!";
constexpr const char* kNoRows = "JEDEC格式不对!";
constexpr const char* kBadText = "文件格式错误!";
constexpr const char* kEraseFailed = "擦除失败!";
constexpr const char* kBulkEraseFailed = "B擦除失败!";
constexpr const char* kProtectFailed = "Ошибка защиты!*加密失败!";

const char* const kXc95List[] = {"$Fonc:",    "21 Стир.",      "22 Пров.", "23 Зпс. ", "24 Сверка", "26 Защ.",
                                 "$DisTool:", "25,29,30,31,", "$end"};
const char* const kCableLegend[] = {"1----TCK", "3----TDO", "5----TMS", "9----TDI", "2----GND", "4----VCC", "end"};

// --- Array layout ------------------------------------------------------------------

constexpr int kBlocks = 108;
constexpr int kRowsPerBlock = 15;
constexpr int kWideRows = 9;  // rows 0-8: 8 fuses a byte; rows 9-14: 6
constexpr int32_t kBlockStep = 128;
// Address values within a block: the row itself (write, protect), and the row
// after it (read, blank check and verify load the next address while the row
// loaded before comes back).
constexpr int32_t kWriteOffset[kRowsPerBlock] = {0, 4, 8, 12, 16, 32, 36, 40, 44, 48, 64, 68, 72, 76, 80};
constexpr int32_t kReadOffset[kRowsPerBlock] = {4, 8, 12, 16, 32, 36, 40, 44, 48, 64, 68, 72, 76, 80, 128};

int GroupWidth(int row) { return row < kWideRows ? 8 : 6; }
// JEDEC fuse number of a row's first fuse.
int32_t FirstFuse(const Xc95State& s, int block, int row) {
  const int32_t perBlock = (kWideRows * 8 + (kRowsPerBlock - kWideRows) * 6) * s.n;
  const int32_t before = row <= kWideRows ? row * 8 * s.n : kWideRows * 8 * s.n + (row - kWideRows) * 6 * s.n;
  return block * perBlock + before;
}
int32_t FuseTotal(const Xc95State& s) { return FirstFuse(s, kBlocks, 0); }

constexpr uint8_t kControlLoad = 1;
constexpr uint8_t kControlProgram = 3;  // load, and program the block
constexpr uint8_t kControlBits = 3;

// The address value over bytes n..n+2, its low byte OR-ed onto byte n.
void PutAddress(const Xc95State& s, uint8_t* frame, int32_t address) {
  frame[s.n] = uint8_t(frame[s.n] | (address & 0xFF));
  frame[s.n + 1] = uint8_t(address >> 8);
  frame[s.n + 2] = uint8_t(address >> 16);
}

// The data bits of a frame as read or as expected: bits 2-7 of byte 0, bytes 1
// to n-1, bits 0-1 of byte n.
void MaskData(const Xc95State& s, uint8_t* bytes) {
  bytes[0] &= uint8_t(~kControlBits);
  bytes[s.n] &= kControlBits;
}

// --- Instructions ----------------------------------------------------------------

constexpr uint8_t kIspEnable = 0xE8;
constexpr uint8_t kProgram = 0xEA;
constexpr uint8_t kErase = 0xEC;
constexpr uint8_t kBulkErase = 0xED;
constexpr uint8_t kVerify = 0xEE;
constexpr uint8_t kIspExit = 0xF0;
constexpr uint8_t kExtest = 0x00;
constexpr uint8_t kIdcode = 0xFE;
constexpr uint8_t kBypass = 0xFF;
constexpr int kIspEnableBits = 6;
constexpr int kEraseFrameBits = 18;
constexpr uint8_t kIrCaptureMask = 0xE3;  // capture 000xxx01
constexpr uint8_t kIrCaptureValue = 0x01;
constexpr uint8_t kEraseDone = 1;
constexpr int32_t kPollStep = 10;  // ms of one long wait

constexpr uint8_t kCmdShortestWait = 0x19;
constexpr uint8_t kCmdLongWait = 0x1B;
constexpr uint8_t kCmdVeryLongWait = 0x1C;
constexpr uint8_t kCmdStrobe = 0x1D;
constexpr uint8_t kCmdDropTdo = 0x4E;
constexpr int kPowerCycleWaits = 10;

int ScanIr(uint8_t instruction) { return JtagShiftByte(kJtagIr, instruction, kJtagEndState12); }
int ScanHex(int kind, int bits, const char* hex) { return JtagShiftHex(kind, bits, hex, kJtagEndState12); }
void EnterIsp() {
  ScanIr(kIspEnable);
  ScanHex(kJtagDr, kIspEnableBits, "01");
}

// Released lines and no supply: how every operation ends once it has begun.
void End() {
  JtagRelease();
  FlushCommands();
  PowerDown();
}

// Supply on (checked in the socket), the TAP reset and idle, and the chip's
// instruction-register capture seen on TDO; then ISP mode.
bool JtagCheckDevice(const Xc95State& s) {
  LeavePinTestMode();
  SetVccPin(s.row->vccPin);
  if (s.row->vccPin != 0 && !CheckPower()) {
    PowerDown();
    return false;
  }
  JtagTapStart();
  SetControlLine(3);
  PutCmd1(kCmdStrobe);
  JtagPulses(1);
  PutCmd1(kCmdStrobe);
  JtagShiftByte(kJtagIrCapture, kBypass, kJtagEndState12);
  if ((JtagTdoBuffer[0] & kIrCaptureMask) != kIrCaptureValue) {
    LogLine(kNotFound);
    ErrorFlag = 1;
    End();
    return false;
  }
  EnterIsp();
  FlushCommands();
  ErrorFlag = 0;
  return true;
}

// --- The JEDEC text ----------------------------------------------------------------

// The index of the line that starts "L0000"; the text's size when none.
size_t FirstRowLine(const TextLines& text) {
  size_t k = 0;
  while (k < text.size() && text[k].rfind("L0000", 0) != 0) ++k;
  return k;
}

// One row line: "L", its first fuse number, a blank, n groups of `width`
// fuses separated by single blanks, '*'. Its fuses go into `fuses` from
// `first` ('0' or '1').
bool RowLineFits(const std::string& line, int32_t first, int n, int width, std::string& fuses) {
  size_t k = 1;
  if (line.empty() || line[0] != 'L') return false;
  int64_t number = 0;
  while (k < line.size() && line[k] >= '0' && line[k] <= '9' && number <= INT32_MAX) number = number * 10 + (line[k++] - '0');
  if (k == 1 || number != first || k >= line.size() || line[k] != ' ') return false;
  ++k;
  for (int g = 0; g < n; ++g) {
    if (g > 0 && (k >= line.size() || line[k++] != ' ')) return false;
    for (int c = 0; c < width; ++c, ++k) {
      if (k >= line.size() || (line[k] != '0' && line[k] != '1')) return false;
      fuses.push_back(line[k]);
    }
  }
  if (k >= line.size() || line[k++] != '*') return false;
  return line.find_first_not_of(" \t\r", k) == std::string::npos;
}

// A C field after the rows: "C" and four hexadecimal digits; -1 for another line.
int32_t ChecksumField(const std::string& line) {
  if (line.size() < 5 || line[0] != 'C') return -1;
  int32_t value = 0;
  for (size_t k = 1; k < 5; ++k) {
    const char c = line[k];
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// The JEDEC fuse checksum: the 16-bit sum of the fuses taken eight at a time,
// the first of each eight the lowest bit.
int32_t JedecChecksum(const std::string& fuses) {
  uint32_t sum = 0;
  for (size_t f = 0; f < fuses.size(); f += 8) {
    uint32_t byte = 0;
    for (size_t b = 0; b < 8 && f + b < fuses.size(); ++b)
      if (fuses[f + b] == '1') byte |= 1u << b;
    sum += byte;
  }
  return int32_t(sum & 0xFFFF);
}

// The whole text holds exactly the chip's rows, each of its width, and any C
// field after them is their checksum. Else a message, ErrorFlag 1, false.
// `first` is the line of row 0.
bool TextFits(const Xc95State& s, const TextLines& text, size_t& first) {
  first = FirstRowLine(text);
  if (first == text.size()) {
    ShowMsg(kNoRows);
    ErrorFlag = 1;
    return false;
  }
  std::string fuses;
  fuses.reserve(size_t(FuseTotal(s)));
  size_t k = first;
  bool fits = true;
  for (int b = 0; b < kBlocks && fits; ++b) {
    for (int i = 0; i < kRowsPerBlock && fits; ++i, ++k)
      fits = k < text.size() && RowLineFits(text[k], FirstFuse(s, b, i), s.n, GroupWidth(i), fuses);
  }
  for (; k < text.size() && fits; ++k) {
    if (!text[k].empty() && text[k][0] == 'L') fits = false;  // rows the chip has not got
    const int32_t checksum = ChecksumField(text[k]);
    if (checksum >= 0 && checksum != JedecChecksum(fuses)) fits = false;
  }
  if (fits) return true;
  ShowMsg(kBadText);
  ErrorFlag = 1;
  return false;
}

// The frame of a checked row line: its fuses at data bits 8g + c (group g,
// character c), data bit d at frame bit d + 2.
void JedecParseRow(const Xc95State& s, const std::string& line, int width, uint8_t* frame) {
  std::fill(frame, frame + s.n + 3, uint8_t{0});
  size_t k = line.find(' ') + 1;
  for (int g = 0; g < s.n; ++g, ++k) {
    for (int c = 0; c < width; ++c, ++k) {
      if (line[k] != '1') continue;
      const int bit = 8 * g + c + 2;
      frame[bit / 8] = uint8_t(frame[bit / 8] | 1u << (bit % 8));
    }
  }
}

// A row as read: n groups of `width` bits from frame bit 8g + 2.
std::string JedecDumpRow(const Xc95State& s, const uint8_t* tdo, int width, int32_t fuse) {
  char label[24];
  std::snprintf(label, sizeof label, "L%07d ", int(fuse));
  std::string line = label;
  for (int g = 0; g < s.n; ++g) {
    if (g > 0) line += ' ';
    for (int c = 0; c < width; ++c) {
      const int bit = 8 * g + c + 2;
      line += char('0' + (tdo[bit / 8] >> (bit % 8) & 1));
    }
  }
  return line + "*";
}

// --- Verify mode ----------------------------------------------------------------------

// ISP mode, FVFY, and the address of row 0 loaded.
bool BeginReading(Xc95State& s) {
  if (!JtagCheckDevice(s)) return false;
  EnterIsp();
  ScanIr(kVerify);
  std::fill(s.frame, s.frame + s.n + 3, uint8_t{0});
  s.frame[0] = kControlProgram;
  JtagShift(kJtagDrCapture, s.frameBits, s.frame, kJtagEndState12);
  PutCmd1(kCmdDropTdo);
  s.fuse = 0;
  return true;
}

// The row loaded before comes back in JtagTdoBuffer, its data bits masked;
// the next address is loaded.
void ReadRow(Xc95State& s, int block, int row) {
  std::fill(s.frame, s.frame + s.n + 3, uint8_t{0});
  s.frame[0] = kControlProgram;
  const int32_t address = block * kBlockStep + kReadOffset[row];
  s.frame[s.n] = uint8_t(address);
  s.frame[s.n + 1] = uint8_t(address >> 8);
  s.frame[s.n + 2] = uint8_t(address >> 16);
  JtagShift(kJtagDrCapture, s.frameBits, s.frame, kJtagEndState12);
  FlushCommands();
  MaskData(s, JtagTdoBuffer);
}

// A row that is not what it should be: the row's first fuse and the byte read.
void FailAtRow(const Xc95State& s, int block, int row, uint8_t value) {
  char text[32];
  const int32_t fuse = FirstFuse(s, block, row);
  std::snprintf(text, sizeof text, "Ошиб. на: L%07d", int(fuse));
  LogLine(text);
  ShowProgress(-1);
  End();
  FailedCompareAt(fuse, value);
}

void LogBytes(const uint8_t* bytes) {
  char text[24];
  std::snprintf(text, sizeof text, "%02x,%02x,%02x,%02x,", bytes[0], bytes[1], bytes[2], bytes[3]);
  LogLine(text);
}

// --- Selection -----------------------------------------------------------------------

bool XC95X_Choose(Xc95State& s) {
  const Xc95Row* row = SelectRow(s, XC95X_Table, kXc95Rows, NamesConfiguration);
  if (row == nullptr || !JtagSupplyRouted(s, row->vccPin, row->gndPin)) return false;
  const int32_t jbs = s.Key("jbs=");
  if (jbs % 8 != 0) return Refuse(s, KeyRefusal("jbs=", jbs, "не кратно 8", "不是8的倍数"));
  s.row = row;
  s.jbs = jbs;
  s.frameBits = jbs + 18;
  s.n = jbs / 8;
  s.eraseBudget = s.Key("edt=");
  s.vcc = s.Key("vcc=");
  s.pins = ChipPins{row->contacts, row->gndPin, row->vccPin};
  return true;
}

void XC95X_Init(Xc95State& s) {
  LoadFpgaBitstream(s.row->configuration);
  ClearControlLine(3);
  ClearControlLine(2);
  SetVccLevel(s.vcc);
  SetVppLevel(0);
  SetPullUps(1);
  SetGndPin(s.row->gndPin);
  if (s.row == &XC95X_Table[1]) ShowIspPicture(kCableLegend);  // the cable, not the PLCC84 board
}

ChipDescription XC95X_Chip(const Xc95State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.row->size;
  chip.bufferKind = 2;  // the JEDEC text view
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contacts;
  return chip;
}

// --- Operations ------------------------------------------------------------------------

void XC95X_ReadId(Xc95State& s) {
  if (!JtagCheckDevice(s)) return;
  EnterIsp();
  ScanIr(kExtest);
  ScanIr(kBypass);
  ScanIr(kIdcode);
  PutCmd1(kCmdStrobe);
  ScanHex(kJtagDrCapture, 32, "00000000");
  End();
  LogBytes(JtagTdoBuffer);
}

// Polls the erase started under the loaded instruction every long wait for up
// to the budget; true when the chip says done.
bool EraseDone(const Xc95State& s, const char* frame) {
  for (int32_t t = 0; t <= s.eraseBudget; t += kPollStep) {
    ShowProgress(t);
    PutCmd1(kCmdLongWait);
    ScanHex(kJtagDrCapture, kEraseFrameBits, frame);
    if ((JtagTdoBuffer[0] & kControlBits) == kEraseDone) return true;
  }
  return false;
}

void XC95X_Erase(Xc95State& s) {
  if (!JtagCheckDevice(s)) return;
  ScanIr(kIdcode);
  ScanHex(kJtagDrCapture, 32, "00000000");
  ReadReply64(ReplyBuffer);
  JtagShiftByte(kJtagIrCapture, kBypass, kJtagEndState12);
  ReadReply64(ReplyBuffer);
  EnterIsp();
  ScanIr(kErase);
  ScanHex(kJtagDr, kEraseFrameBits, "02a957");
  if (!EraseDone(s, "02a957")) {
    ShowProgress(-1);
    End();
    return FailWith(kEraseFailed);
  }
  ScanIr(kBulkErase);
  ScanHex(kJtagDr, kEraseFrameBits, "03ffff");
  if (!EraseDone(s, "03ffff")) {
    ShowProgress(-1);
    End();
    return FailWith(kBulkEraseFailed);
  }
  ShowProgress(-1);
  ScanIr(kIspExit);
  PutCmd1(kCmdShortestWait);
  ScanIr(kBypass);
  ScanIr(kBypass);
  ScanHex(kJtagDr, 1, "00");
  End();
}

// Whether the row just read is all zeros, as a read-protected part shows every
// row (and a blank one too).
bool RowReadsZeros(const Xc95State& s) {
  return std::all_of(JtagTdoBuffer, JtagTdoBuffer + s.n + 1, [](uint8_t v) { return v == 0; });
}

void XC95X_BlankCheck(Xc95State& s) {
  if (!BeginReading(s)) return;
  for (int b = 0; b < kBlocks; ++b) {
    ShowProgress(b * kBlockStep);
    for (int i = 0; i < kRowsPerBlock; ++i) {
      ReadRow(s, b, i);
      const uint8_t* set = std::find_if(JtagTdoBuffer, JtagTdoBuffer + s.n + 1, [](uint8_t v) { return v != 0; });
      if (set != JtagTdoBuffer + s.n + 1) return FailAtRow(s, b, i, *set);
    }
  }
  ShowProgress(-1);
  End();
  NoteErasedMayBeSecured();
}

bool XC95X_Compare(Xc95State& s);

void XC95X_Write(Xc95State& s) {
  size_t line = 0;
  if (!TextFits(s, JedecTextLines, line)) return;
  const TextLines text = JedecTextLines;  // as checked, whatever the window does meanwhile
  if (!JtagCheckDevice(s)) return;
  ScanIr(kProgram);
  for (int b = 0; b < kBlocks; ++b) {
    ShowProgress(b * kBlockStep);
    for (int i = 0; i < kRowsPerBlock; ++i, ++line) {
      JedecParseRow(s, text[line], GroupWidth(i), s.frame);
      PutAddress(s, s.frame, b * kBlockStep + kWriteOffset[i]);
      s.frame[0] = uint8_t(s.frame[0] | (i == kRowsPerBlock - 1 ? kControlProgram : kControlLoad));
      JtagShift(kJtagDr, s.frameBits, s.frame, kJtagEndState12);
      FlushCommands();
    }
    PutCmd1(kCmdLongWait);
    FlushCommands();
  }
  ShowProgress(-1);
  End();
  // No status says a block took: the part is read back against the text.
  XC95X_Compare(s);
}

// The part against the text; true when it passed over nothing but zeros, as a
// read-protected part shows every row.
bool XC95X_Compare(Xc95State& s) {
  size_t line = 0;
  if (!TextFits(s, JedecTextLines, line)) return false;
  const TextLines text = JedecTextLines;
  if (!BeginReading(s)) return false;
  uint8_t expected[kFrameBytes];
  bool zeros = true;  // every row read so far reads as a protected part's
  for (int b = 0; b < kBlocks; ++b) {
    ShowProgress(b * kBlockStep);
    for (int i = 0; i < kRowsPerBlock; ++i, ++line) {
      ReadRow(s, b, i);
      zeros = zeros && RowReadsZeros(s);
      JedecParseRow(s, text[line], GroupWidth(i), expected);
      MaskData(s, expected);
      for (int j = 0; j <= s.n; ++j) {
        if (JtagTdoBuffer[j] == expected[j]) continue;
        LogBytes(JtagTdoBuffer);
        LogBytes(expected);
        FailAtRow(s, b, i, JtagTdoBuffer[j]);
        NoteFailureMayBeSecured(zeros);
        return false;
      }
    }
  }
  ShowProgress(-1);
  End();
  return zeros;
}

void XC95X_Verify(Xc95State& s) { NoteVerifiedMayBeSecured(XC95X_Compare(s)); }

// The rows replace the text view only once the whole array was read: a failed
// read leaves the operator's text as it was, and write and verify never meet
// an older text above the rows read.
void XC95X_Read(Xc95State& s) {
  if (!BeginReading(s)) return;
  TextLines rows;
  rows.reserve(size_t(kBlocks * kRowsPerBlock));
  bool zeros = true;
  for (int b = 0; b < kBlocks; ++b) {
    ShowProgress(b * kBlockStep);
    for (int i = 0; i < kRowsPerBlock; ++i) {
      ReadRow(s, b, i);
      zeros = zeros && RowReadsZeros(s);
      rows.push_back(JedecDumpRow(s, JtagTdoBuffer, GroupWidth(i), s.fuse));
      s.fuse += GroupWidth(i) * s.n;
    }
  }
  ShowProgress(-1);
  End();
  JedecTextLines = std::move(rows);
  // Zeros everywhere may be the read protection, not the part's fuses.
  if (zeros) FailWith(kMaybeLocked);
}

// The read protection sits in block 11: its rows are loaded with nothing to
// program but row 3, which gets bit 0 of every data byte (address value 1421:
// the 1 of the low byte lands on the row's last-but-one data bit), and the
// last row programs the block.
struct ProtectRow {
  int32_t address;
  bool setsBits;
};
constexpr ProtectRow kProtectRows[] = {{1408, false}, {1412, false}, {1416, false}, {1421, true},
                                       {1424, false}, {1440, false}, {1444, false}, {1448, false},
                                       {1452, false}, {1456, false}, {1472, false}, {1476, false},
                                       {1480, false}, {1484, false}, {1488, false}};

// Whether the part reads zeros everywhere, as a protected one does; false also
// when it could not be read (ErrorFlag then says so).
bool ReadsAsProtected(Xc95State& s) {
  if (!BeginReading(s)) return false;
  for (int b = 0; b < kBlocks; ++b) {
    for (int i = 0; i < kRowsPerBlock; ++i) {
      ReadRow(s, b, i);
      if (!RowReadsZeros(s)) {
        End();
        return false;
      }
    }
  }
  End();
  return true;
}

// A protected part reads zeros everywhere: any bit still read shows the
// protection did not take.
void CheckProtected(Xc95State& s) {
  if (!ReadsAsProtected(s) && ErrorFlag == 0) FailWith(kProtectFailed);
}

// A part that reads zeros already (blank, protected before, or none there)
// could not show the protection take: refused.
void XC95X_Protect(Xc95State& s) {
  if (ReadsAsProtected(s)) return FailWith(kSecurityUnseen);
  if (ErrorFlag != 0) return;
  if (!JtagCheckDevice(s)) return;
  JtagShiftByte(kJtagIrCapture, kBypass, kJtagEndState12);
  EnterIsp();
  ScanIr(kProgram);
  for (size_t k = 0; k < std::size(kProtectRows); ++k) {
    const ProtectRow& r = kProtectRows[k];
    std::fill(s.frame, s.frame + s.n + 3, uint8_t(r.setsBits ? 1 : 0));
    s.frame[0] = k + 1 == std::size(kProtectRows) ? kControlProgram : kControlLoad;
    PutAddress(s, s.frame, r.address);
    JtagShift(kJtagDr, s.frameBits, s.frame, kJtagEndState12);
    FlushCommands();
  }
  PutCmd1(kCmdVeryLongWait);
  FlushCommands();
  // The part takes its protection from a power-up.
  JtagRelease();
  SetVccLevel(0);
  for (int k = 0; k < kPowerCycleWaits; ++k) PutCmd1(kCmdLongWait);
  SetVccLevel(s.vcc);
  CheckProtected(s);
}

constexpr FamilyOp<Xc95State> kXc95Ops[] = {
    {kOpErase, XC95X_Erase},   {kOpBlankCheck, XC95X_BlankCheck}, {kOpWrite, XC95X_Write},
    {kOpVerify, XC95X_Verify}, {kOpProtect, XC95X_Protect},       {kOpRead, XC95X_Read},
    {kOpReadId, XC95X_ReadId},
};

constexpr Family<Xc95State> kXc95Family{
    .keys = kXc95Keys,
    .choose = XC95X_Choose,
    .setUp = XC95X_Init,
    .chip = XC95X_Chip,
    .lists = {.fixedList = kXc95List, .configSets = kFuseGridSets},
    .ops = kXc95Ops,
};

}  // namespace

const FamilyFacts XC95X_Facts{1, static_cast<int32_t>(kXc95RowCount - 1), kXc95Keys};

int32_t XC95X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(XC95X_State, kXc95Family, op, buffer, arg, directives);
}
