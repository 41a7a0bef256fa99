// 22V10-type fuse maps (ATF22V10B and like parts) in DIP24 from socket pin 9,
// under "atf22v10b": rows are shifted in bit by bit over the control lines,
// address bit 0 last in, and read back through the configuration's byte
// engine (0x38 sends the top bits of a byte, 0x39 gathers samples of the
// chip's data out into a reply byte). Row r, position j is fuse 44 j + r; row
// 44 holds 68 fill positions, then the user signature (fuses 5828..5891); row
// 61 the security cell; the 20 architecture fuses go through their own
// register. Lines 5 to 9 carry the row-address pins: all set (low) for rows,
// line 6 cleared for the register, all cleared for the erase; older firmware
// has no lines 7 to 9, so the addresses cannot be made and the module is
// refused there. Control lines drive a pin low when set and high when cleared.
// A buffer byte is the fuse of its bit 0, as the fuse view shows it and a .JED
// save writes it: write and verify both take it so.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pld/fuse_frame.h"
#include "shell/pictures.h"

namespace {

struct P22v10Row {
  char name[16];
  int8_t vppPin, vccPin;
  int8_t rows;   // R
  int16_t bits;  // B
};
// Every row programs at kVppMv: the levels once stored per row were never used.
constexpr P22v10Row kP22v10Rows[] = {
    {"0:   ", 0, 0, 0, 0},
    {"1: 22V10  12V", 10, 32, 44, 132},
    {"2: 22V10B 12V", 10, 32, 44, 132},
    {"3: 22V10B 12V", 10, 32, 44, 132},
};
constexpr size_t kP22v10RowCount = std::size(kP22v10Rows);

struct P22v10State : FuseState {
  int32_t vppPin = 0;
  int32_t vccPin = 0;
};

P22v10Row P22V10_Table[kP22v10RowCount];
P22v10State P22V10_State;

constexpr DeviceKey kP22v10Keys[] = {kFuseGridSetKey};

constexpr int32_t kFuseCount = 5828;
constexpr int32_t kJedecFuseCount = 5892;  // with the 64-fuse user signature
constexpr int32_t kConfigFirst = 5808;
constexpr int32_t kConfigBits = 20;
constexpr int32_t kSignatureRow = 44;
constexpr int32_t kSignatureFill = 68;  // row 44's positions before the signature, sent as '1'
constexpr int32_t kFirstSignature = 5828;
constexpr int32_t kSignatureBits = 64;
constexpr int32_t kSecurityRow = 61;
constexpr int32_t kMapLinesAfterArray = 1;  // 133 lines of 44 fuses
constexpr uint64_t kContacts = SocketPins(14, 23);
constexpr int kGndPin = 20;
constexpr int32_t kVccMv = 5000;
constexpr int32_t kVppMv = 13000;
constexpr uint8_t kFirstFirmware = '5';  // lines 7 to 9

constexpr uint8_t kDataLine = 1;
constexpr uint8_t kClockLine = 2;
constexpr uint8_t kVerifyLine = 3;  // set: load for reading; cleared: program
constexpr uint8_t kStrobeLine = 4;  // set: the strobe
constexpr uint8_t kEraseLine = 5;
constexpr uint8_t kConfigLine = 6;  // cleared: the architecture register
constexpr uint8_t kUpperLines[] = {7, 8, 9};

constexpr uint8_t kCmdShortWait = 0x1A;
constexpr uint8_t kCmdLongWait = 0x1B;
constexpr uint8_t kCmdEraseWait = 0x1C;
constexpr uint8_t kCmdShiftOut = 0x38;
constexpr uint8_t kCmdShiftIn = 0x39;
constexpr uint8_t kCmdOutWidth = 0x4A;
constexpr uint8_t kCmdInWidth = 0x4B;
constexpr uint8_t kEngineWidth = 8;
constexpr uint8_t kSampleWidth = 6;  // bits per reply byte of a row read
constexpr int32_t kAddressBits = 6;
constexpr int32_t kProgramWaits = 4;
constexpr int32_t kConfigSamples = 4;  // 24 bits, the first 20 the register

constexpr const char* kConfigDiffers = "Ошиб.конфиг.!";
constexpr const char* kProtectFailed = "加密失败!!!";
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kHardwareTooOld = kTextHardwareTooOld;

void Data(bool one) { one ? ClearControlLine(kDataLine) : SetControlLine(kDataLine); }

// The fuse of a buffer byte.
char FuseOf(uint8_t buffered) { return char('0' + (buffered & 1)); }

void Clock() {
  ClearControlLine(kClockLine);
  SetControlLine(kClockLine);
}

void ShiftBit(bool one) {
  Data(one);
  Clock();
}

void ReadWidths() {
  PutCmd2(kCmdOutWidth, kSampleWidth);
  PutCmd2(kCmdInWidth, kSampleWidth);
}

// VCC on and checked before VPP reaches pin 2; a weak supply ends it, power off.
bool P22v10_PowerUp(const P22v10State& s) {
  LeavePinTestMode();
  SetVccPin(s.vccPin);
  SetControlLine(kEraseLine);
  for (uint8_t n : kUpperLines) SetControlLine(n);
  ClearControlLine(kStrobeLine);
  for (uint8_t n : {kDataLine, kClockLine, kVerifyLine, kConfigLine}) SetControlLine(n);
  PutCmd1(kCmdLongWait);
  FlushCommands();
  if (!CheckPower()) {
    PowerDown();
    return false;
  }
  SetVppPin(s.vppPin);
  FlushCommands();
  return true;
}

// The strobe with P/V high programs what was shifted in.
void ProgramPulse() {
  SetControlLine(kDataLine);
  ClearControlLine(kVerifyLine);
  SetControlLine(kStrobeLine);
  for (int32_t k = 0; k < kProgramWaits; ++k) PutCmd1(kCmdLongWait);
  ClearControlLine(kStrobeLine);
  SetControlLine(kVerifyLine);
}

// FuseRowBits[0..n-1], position 0 first, then the address, bit 0 first.
void WriteRow(int32_t address, int32_t n) {
  ClearControlLine(kStrobeLine);
  SetControlLine(kVerifyLine);
  SetControlLine(kDataLine);
  SetControlLine(kClockLine);
  for (int32_t i = 0; i < n; ++i) ShiftBit(FuseRowBits[i] == '1');
  for (int32_t b = 0; b < kAddressBits; ++b) ShiftBit(((address >> b) & 1) != 0);
  ProgramPulse();
  FlushCommands();
}

// The engine sends a byte's top bits first: the address reversed puts bit 0 first.
uint8_t ReversedAddress(int32_t address) {
  uint8_t r = 0;
  for (int b = 0; b < 8; ++b)
    if ((address >> b) & 1) r |= uint8_t(0x80 >> b);
  return r;
}

// Position 6g + k is bit 5 - k of reply byte g.
void UnpackSamples(int32_t n) {
  for (int32_t p = 0; p < n; ++p) {
    const uint8_t sample = ReplyBuffer[p / kSampleWidth];
    FuseRowBits[p] = (sample >> (kSampleWidth - 1 - p % kSampleWidth)) & 1 ? '1' : '0';
  }
}

// Row `address` into FuseRowBits[0..n-1].
void ReadRow(int32_t address, int32_t n) {
  ReadWidths();
  SetControlLine(kDataLine);
  SetControlLine(kClockLine);
  PutCmd2(kCmdShiftOut, ReversedAddress(address));
  SetControlLine(kStrobeLine);
  ClearControlLine(kStrobeLine);
  for (int32_t g = 0; g * kSampleWidth < n; ++g) PutCmd1(kCmdShiftIn);
  ReadReply64(ReplyBuffer);
  UnpackSamples(n);
}

// The register comes out S1 before S0 of each macrocell: pairs swapped back,
// config[i] is fuse 5808 + i.
void ReadConfig(char (&config)[kConfigBits]) {
  ReadWidths();
  ClearControlLine(kConfigLine);
  PutCmd1(kCmdLongWait);
  SetControlLine(kStrobeLine);
  ClearControlLine(kStrobeLine);
  for (int32_t g = 0; g < kConfigSamples; ++g) PutCmd1(kCmdShiftIn);
  SetControlLine(kConfigLine);
  ReadReply64(ReplyBuffer);
  UnpackSamples(kConfigBits);
  for (int32_t i = 0; i < kConfigBits; ++i) config[i] = FuseRowBits[i ^ 1];
}

void WriteConfig(const uint8_t* buffer) {
  for (int32_t i = 0; i < kConfigBits; ++i) FuseRowBits[i] = FuseOf(buffer[kConfigFirst + (i ^ 1)]);
  ClearControlLine(kConfigLine);
  ClearControlLine(kStrobeLine);
  SetControlLine(kVerifyLine);
  SetControlLine(kDataLine);
  SetControlLine(kClockLine);
  for (int32_t i = 0; i < kConfigBits; ++i) ShiftBit(FuseRowBits[i] == '1');
  ProgramPulse();
  SetControlLine(kConfigLine);
  FlushCommands();
}

// Everything the write programs against `expected(fuse)` ('0' or '1'): the
// array rows, the architecture register, then the user signature in row 44.
// The first difference fails at its fuse. Power off at the end.
template <class Expected>
void CompareChip(P22v10State& s, Expected expected) {
  if (!P22v10_PowerUp(s)) return;
  const FuseGeometry& g = s.geometry;
  bool erased = true;  // every row read so far shows what security shows
  for (int32_t r = 0; r < g.rows; ++r) {
    ShowProgress(r * g.bits);
    ReadRow(r, g.bits);
    erased = erased && FusesShowSecured(FuseRowBits, g.bits);
    for (int32_t j = 0; j < g.bits; ++j)
      if (!FuseEquals(expected(g.ArrayFuse(r, j)), FuseRowBits[j])) {
        FailAtFuse(g.ArrayFuse(r, j), FuseRowBits[j]);
        return NoteFailureMayBeSecured(erased);
      }
  }
  char config[kConfigBits];
  ReadConfig(config);
  for (int32_t i = 0; i < kConfigBits; ++i)
    if (!FuseEquals(expected(kConfigFirst + i), config[i])) {
      LogLine(kConfigDiffers);
      return FailAtFuse(kConfigFirst + i, config[i]);
    }
  ReadRow(kSignatureRow, g.bits);
  for (int32_t i = 0; i < kSignatureBits; ++i)
    if (!FuseEquals(expected(kFirstSignature + i), FuseRowBits[kSignatureFill + i]))
      return FailAtFuse(kFirstSignature + i, FuseRowBits[kSignatureFill + i]);
  ShowProgress(-1);
  PowerDown();
}

bool P22V10_Choose(P22v10State& s) {
  const P22v10Row* chip = SelectRow(s, P22V10_Table, kP22v10Rows);
  if (chip == nullptr) return false;
  if (FirmwareMajor() < kFirstFirmware) return Refuse(s, kHardwareTooOld);
  s.vppPin = chip->vppPin;
  s.vccPin = chip->vccPin;
  s.pins = ChipPins{SocketPins(9, 32), kGndPin, s.vccPin};
  SetFuseGeometry(s, {kFuseCount, chip->rows, chip->bits, kJedecFuseCount});
  s.lastAddress = kFuseCount;
  return true;
}

void P22V10_Init(P22v10State& s) {
  LoadFpgaBitstream("atf22v10b.bit");
  ShowChipPins(24);
  PutCmd2(kCmdOutWidth, 8);
  PutCmd2(kCmdInWidth, 8);
  SetGndPin(kGndPin);
  SetVccLevel(kVccMv);
  SetVppLevel(kVppMv);
  PublishFuseMap(s, kMapLinesAfterArray);
}

ChipDescription P22V10_Chip(const P22v10State& s) { return FuseChip(s, kContacts); }

// One erase strobe; the chip gives no status, so the architecture register is
// read back: a register still programmed means the erase did not take.
void P22V10_Erase(P22v10State& s) {
  if (!P22v10_PowerUp(s)) return;
  PutCmd2(kCmdOutWidth, kSampleWidth);
  PutCmd2(kCmdInWidth, 8);
  ClearControlLine(kVerifyLine);
  ClearControlLine(kConfigLine);
  ClearControlLine(kEraseLine);
  for (uint8_t n : kUpperLines) ClearControlLine(n);
  SetControlLine(kStrobeLine);
  PutCmd1(kCmdEraseWait);
  ClearControlLine(kStrobeLine);
  SetControlLine(kVerifyLine);
  PutCmd1(kCmdShortWait);
  SetControlLine(kEraseLine);
  for (uint8_t n : kUpperLines) SetControlLine(n);
  SetControlLine(kConfigLine);
  char config[kConfigBits];
  ReadConfig(config);
  PowerDown();
  for (char c : config)
    if (c != '1') return FailWith(kEraseFailed);
}

void P22V10_BlankCheck(P22v10State& s) {
  CompareChip(s, [](int32_t) { return uint8_t('1'); });
  NoteErasedMayBeSecured();
}

void P22V10_Verify(P22v10State& s) {
  CompareChip(s, [&](int32_t fuse) { return uint8_t(FuseOf(s.buffer[fuse])); });
  // Passed: the chip showed what the buffer holds.
  const bool mapSecured =
      std::all_of(s.buffer, s.buffer + kFuseCount, [](uint8_t b) { return FuseOf(b) == kSecuredFuse; });
  if (ErrorFlag == 0) NoteVerifiedMayBeSecured(mapSecured);
}

void P22V10_Write(P22v10State& s) {
  if (!P22v10_PowerUp(s)) return;
  const FuseGeometry& g = s.geometry;
  for (int32_t r = 0; r < g.rows; ++r) {
    ShowProgress(r * g.bits);
    for (int32_t j = 0; j < g.bits; ++j) FuseRowBits[j] = FuseOf(s.buffer[g.ArrayFuse(r, j)]);
    WriteRow(r, g.bits);
  }
  std::memset(FuseRowBits, '1', kSignatureFill);
  for (int32_t i = 0; i < kSignatureBits; ++i) FuseRowBits[kSignatureFill + i] = FuseOf(s.buffer[kFirstSignature + i]);
  WriteRow(kSignatureRow, g.bits);
  WriteConfig(s.buffer);
  ShowProgress(-1);
  PowerDown();
  // No status says a row took: everything written is read back.
  CompareChip(s, [&](int32_t fuse) { return uint8_t(FuseOf(s.buffer[fuse])); });
}

// Every array row and the architecture register read as a secured chip shows
// them (the chip powered up).
bool ShowsSecured(const P22v10State& s) {
  const FuseGeometry& g = s.geometry;
  for (int32_t r = 0; r < g.rows; ++r) {
    ReadRow(r, g.bits);
    if (!FusesShowSecured(FuseRowBits, g.bits)) return false;
  }
  char config[kConfigBits];
  ReadConfig(config);
  return FusesShowSecured(config, kConfigBits);
}

// The security cell, then the chip read again: a secured chip shows every row
// and the architecture register erased. A chip that shows that already
// (blank, secured before, or none there) cannot show the security take.
void P22V10_Protect(P22v10State& s) {
  if (!P22v10_PowerUp(s)) return;
  if (ShowsSecured(s)) {
    PowerDown();
    return FailWith(kSecurityUnseen);
  }
  FuseRowBits[0] = '1';  // a 1 sets the cell
  WriteRow(kSecurityRow, 1);
  PowerDown();
  if (!P22v10_PowerUp(s)) return;
  const bool secured = ShowsSecured(s);
  PowerDown();
  if (!secured) FailWith(kProtectFailed);
}

void P22V10_Read(P22v10State& s) {
  if (!P22v10_PowerUp(s)) return;
  const FuseGeometry& g = s.geometry;
  std::memset(s.buffer, '1', size_t(kFuseReadClear));
  for (int32_t r = 0; r < g.rows; ++r) {
    ShowProgress(r * g.bits);
    ReadRow(r, g.bits);
    for (int32_t j = 0; j < g.bits; ++j) s.buffer[g.ArrayFuse(r, j)] = uint8_t(FuseRowBits[j]);
  }
  ReadRow(kSignatureRow, g.bits);
  std::memcpy(s.buffer + kFirstSignature, FuseRowBits + kSignatureFill, kSignatureBits);
  char config[kConfigBits];
  ReadConfig(config);
  std::memcpy(s.buffer + kConfigFirst, config, kConfigBits);
  ShowProgress(-1);
  PowerDown();
  // A secured chip shows the array and the architecture register erased (the
  // signature stays readable): so may a blank one.
  if (FusesShowSecured(s.buffer, kFuseCount)) FailWith(kMaybeLocked);
}

constexpr FamilyOp<P22v10State> kP22v10Ops[] = {{kOpErase, P22V10_Erase},     {kOpBlankCheck, P22V10_BlankCheck},
                                                {kOpWrite, P22V10_Write},     {kOpVerify, P22V10_Verify},
                                                {kOpProtect, P22V10_Protect}, {kOpRead, P22V10_Read}};

constexpr Family<P22v10State> kP22v10Family{
    .keys = kP22v10Keys,
    .choose = P22V10_Choose,
    .setUp = P22V10_Init,
    .chip = P22V10_Chip,
    .lists = {.fixedList = kFuseList, .configSets = kFuseGridSets},
    .ops = kP22v10Ops,
};

}  // namespace

const FamilyFacts P22V10_Facts{1, static_cast<int32_t>(kP22v10RowCount - 1), kP22v10Keys};

int32_t P22V10_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P22V10_State, kP22v10Family, op, buffer, arg, directives);
}
