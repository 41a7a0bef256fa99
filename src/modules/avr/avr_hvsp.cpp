#include "ground/texts.h"
#include "modules/avr/avr_hvsp.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/avr/avr_kit.h"
#include "modules/avr/avr_texts.h"
#include "shell/pictures.h"

namespace {

constexpr uint8_t kLineRegister = 0x12;
constexpr uint8_t kLineHigh = 0x80;
constexpr uint8_t kResetLine = 4;  // the /RESET pin's logic drive, under the 12 V
constexpr uint8_t kFrameLine = 5;  // starts one frame
constexpr uint8_t kSiiPort = 0;
constexpr uint8_t kSdiPort = 1;
constexpr uint8_t kFrameWait = 0x19;
constexpr uint8_t kShortWait = 0x1A;
constexpr uint8_t kEraseWait = 0x1C;
constexpr uint8_t kCapture = 0x02;
constexpr uint8_t kTenMicroseconds = 0x1D;
constexpr int32_t kVccToHighVoltageSteps = 3;

constexpr int32_t kNewSocketModel = 3100;
constexpr int32_t kStdRows = 10;
constexpr int32_t kProgramMv = 5000;  // high-voltage serial programming wants 4.5 to 5.5 V
constexpr int32_t kVppMv = 12000;
constexpr int32_t kChipPicture = 24;
constexpr int kDip8 = 8;
constexpr uint32_t kEepromBlock = 64;
constexpr uint32_t kReadBackBlock = 64;  // the read-backs of erase and write: one full reply each
constexpr int32_t kSignatureBytes = 3;
constexpr int32_t kCalibrationWord = 64;

constexpr const char* kNotServed = kTextChipNotServed;
constexpr const char* kGoLock = "26 Защита  ";
constexpr const char* kNoLockBits = "Биты защиты не выбраны!*未选择加密位!";
constexpr const char* kEepromMismatch = "Ошибка сверки ЕЕ!";
constexpr const char* kCalibrationRead = "Калибровочный: 0x%02X";

// --- The instruction sequences -------------------------------------------------

using D = HvspData;
constexpr HvspStep F(uint8_t instr, uint8_t value = 0) { return {D::kConst, instr, value}; }
constexpr HvspStep F(D data, uint8_t instr) { return {data, instr, 0}; }
constexpr HvspStep kCap{D::kCapture, 0, 0};
constexpr HvspStep kWait{D::kWriteWait, 0, 0};
constexpr HvspStep kFlush{D::kFlush, 0, 0};

// 0x4C loads the command byte, 0x0C and 0x1C the address low and high byte,
// 0x2C and 0x3C the data low and high byte; 0x64/0x6C program (and read with
// 0x68/0x6C) the low byte, 0x74/0x7C (0x78/0x7C) the high byte; 0x66/0x6E and
// 0x6A/0x6E the extended fuse, 0x7A/0x7E read the high fuse; 0x7D and 0x6D
// latch a flash word and an EEPROM byte into the page buffer.
constexpr HvspStep kChipErase[] = {F(0x4C, 0x80), F(0x64), F(0x6C)};
constexpr HvspStep kReadFlashWord[] = {F(0x4C, 0x02), F(D::kAddrHigh, 0x1C), F(D::kAddrLow, 0x0C),
                                       F(0x68), F(0x6C), kCap, F(0x78), F(0x7C), kCap};
constexpr HvspStep kWriteFlashWord[] = {F(0x4C, 0x10), F(D::kAddrHigh, 0x1C), F(D::kAddrLow, 0x0C),
                                        F(D::kValueLow, 0x2C), F(0x64), F(0x6C), kWait,
                                        F(D::kValueHigh, 0x3C), F(0x74), F(0x7C), kWait};
constexpr HvspStep kReadEepromByte[] = {F(0x4C, 0x03), F(D::kAddrLow, 0x0C), F(0x68), F(0x6C), kCap};
constexpr HvspStep kReadEepromPaged[] = {F(0x4C, 0x03), F(D::kAddrLow, 0x0C), F(D::kAddrHigh, 0x1C),
                                         F(0x68), F(0x6C), kCap};
constexpr HvspStep kWriteEepromByte[] = {F(0x4C, 0x11), F(D::kAddrLow, 0x0C), F(D::kValueLow, 0x2C),
                                         F(0x64), F(0x6C), kWait, kWait};
constexpr HvspStep kFlashPageCommand[] = {F(0x4C, 0x10)};
constexpr HvspStep kLoadFlashWord[] = {F(D::kAddrLow, 0x0C), F(D::kValueLow, 0x2C), F(D::kValueHigh, 0x3C),
                                       F(0x7D), F(0x7C)};
constexpr HvspStep kEepromPageCommand[] = {F(0x4C, 0x11)};
constexpr HvspStep kLoadEepromByte[] = {F(D::kAddrLow, 0x0C), F(D::kValueLow, 0x2C), F(0x6D), F(0x6C)};
constexpr HvspStep kProgramPage[] = {F(D::kAddrHigh, 0x1C), F(0x64), F(0x6C), kWait};
constexpr HvspStep kNoOperation[] = {F(0x4C, 0x00)};  // ends page programming
constexpr HvspStep kReadSignature[] = {F(0x4C, 0x08), F(D::kAddrLow, 0x0C), F(0x68), F(0x6C), kCap};
constexpr HvspStep kReadCalibration[] = {F(0x4C, 0x08), F(0x0C), F(0x78), F(0x7C), kFlush, kCap};
constexpr HvspStep kWriteLock[] = {F(0x4C, 0x20), F(D::kValueLow, 0x2C), F(0x64), F(0x6C), kWait, kWait};
constexpr HvspStep kReadLock[] = {F(0x4C, 0x04), F(0x78), F(0x7C), kCap};
constexpr HvspStep kWriteFuseLow[] = {F(0x4C, 0x40), F(D::kValueLow, 0x2C), F(0x64), F(0x6C), kWait, kWait};
constexpr HvspStep kWriteFuseHigh[] = {F(0x4C, 0x40), F(D::kValueLow, 0x2C), F(0x74), F(0x7C), kWait, kWait};
constexpr HvspStep kWriteFuseExtended[] = {F(0x4C, 0x40), F(D::kValueLow, 0x2C), F(0x66), F(0x6E), kWait, kWait};
// The AT90S2323's read keeps what SDO gave during both frames; the second is
// the byte read.
constexpr HvspStep kReadFuseTwice[] = {F(0x4C, 0x04), F(0x68), kCap, F(0x6C), kFlush, kCap};
constexpr HvspStep kReadFuseLow[] = {F(0x4C, 0x04), F(0x68), F(0x6C), kCap};
constexpr HvspStep kReadFuseHigh[] = {F(0x4C, 0x04), F(0x7A), F(0x7E), kCap};
constexpr HvspStep kReadFuseExtended[] = {F(0x4C, 0x04), F(0x6A), F(0x6E), kCap};

struct FuseSteps {
  std::span<const HvspStep> write;
  std::span<const HvspStep> read;
};
constexpr FuseSteps kFuses[] = {{kWriteFuseLow, kReadFuseLow},
                                {kWriteFuseHigh, kReadFuseHigh},
                                {kWriteFuseExtended, kReadFuseExtended}};

// --- Running them --------------------------------------------------------------

bool FrameWaits(const HvspState& s) { return !s.module->frameWaitBelowFirmware5 || FirmwareMajor() < '5'; }

void Line(uint8_t line, bool high) { WriteRegister(kLineRegister, high ? static_cast<uint8_t>(line | kLineHigh) : line); }

uint8_t SdiByte(const HvspStep& step, uint32_t address, uint32_t value) {
  switch (step.data) {
    case D::kAddrLow: return static_cast<uint8_t>(address);
    case D::kAddrHigh: return static_cast<uint8_t>(address >> 8);
    case D::kValueLow: return static_cast<uint8_t>(value);
    case D::kValueHigh: return static_cast<uint8_t>(value >> 8);
    default: return step.value;
  }
}

void Run(const HvspState& s, std::span<const HvspStep> steps, uint32_t address = 0, uint32_t value = 0) {
  const bool waits = FrameWaits(s);
  for (const HvspStep& step : steps) {
    switch (step.data) {
      case D::kCapture: PutCmd1(kCapture); break;
      case D::kWriteWait:
        for (int32_t i = 0; i < s.row->writeWait; ++i) PutCmd1(kShortWait);
        break;
      case D::kFlush: FlushCommands(); break;
      default: HvspFrame(*s.row, waits, SdiByte(step, address, value), step.instr); break;
    }
  }
}

bool Paged(const HvspState& s) { return s.row->flashPage != 0; }
uint32_t FlashSize(const HvspState& s) { return s.row->lastCode + 1; }
uint32_t EepromSize(const HvspState& s) { return s.row->lastEeprom == 0 ? 0 : s.row->lastEeprom + 1; }
uint8_t* DataArea(const HvspState& s) { return s.buffer + FlashSize(s); }
uint8_t OptionByte(const HvspState& s, int32_t word) { return static_cast<uint8_t>(s.arg[word]); }

// Prog-enable pins at 0, VCC, then 12 V on /RESET as the data sheets ask; the
// supply is checked right after: a weak one switches VPP, then VCC, off.
bool Enter(const HvspState& s) {
  Line(kFrameLine, false);
  Line(kResetLine, false);
  if (s.module->entryLinesLow) {
    for (uint8_t line : {1, 2, 3}) Line(line, false);
  }
  WritePort(kSiiPort, 0);
  WritePort(kSdiPort, 0);
  if (Paged(s)) {
    // These chips take 12 V 20 to 60 us after VCC, before their program runs:
    // both queued with the waits between and nothing else.
    QueueVccPin(s.row->vcc);
    for (int32_t i = 0; i < kVccToHighVoltageSteps; ++i) PutCmd1(kTenMicroseconds);
    QueueVppPin(s.row->vpp);
  } else {
    SetVccPin(s.row->vcc);
    SetVppPin(s.row->vpp);
  }
  if (s.module->entryShortWait) PutCmd1(kShortWait);
  FlushCommands();
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

void End() {
  ShowProgress(-1);
  PowerDown();
}

void ReadSignature(const HvspState& s, uint8_t* out) {
  for (int32_t n = 0; n < kSignatureBytes; ++n) Run(s, kReadSignature, static_cast<uint32_t>(n));
  ReadReply64(ReplyBuffer);
  std::copy(ReplyBuffer, ReplyBuffer + kSignatureBytes, out);
}

// For a step that programs: the chip must be the device line's.
bool EnterLineChip(const HvspState& s) {
  return Enter(s) && AvrSignatureAccepted([&](uint8_t* id) { ReadSignature(s, id); }, [&] { return Enter(s); });
}

uint8_t ReadLockBits(const HvspState& s);

// For a pass over flash or EEPROM: LB1 and LB2 both programmed hide them.
bool EnterReadable(const HvspState& s) {
  if (!Enter(s)) return false;
  const uint8_t bits = ReadLockBits(s);
  if (bits != 0) return true;
  FailLocked(bits);
  return false;
}

// --- Passes ----------------------------------------------------------------------

enum class Pass { kRead, kBlankCheck, kVerify };

// Compares or copies `n` reply bytes for buffer offsets [at, at + n); false at
// the first difference (power off, its address and the chip's byte).
bool TakeReply(uint8_t* dest, uint32_t at, uint32_t n, Pass pass, const char* failed, uint32_t progressAt,
               uint32_t reportBase) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t got = ReplyBuffer[i];
    if (pass == Pass::kRead) {
      dest[at + i] = got;
      continue;
    }
    const uint8_t want = pass == Pass::kBlankCheck ? 0xFF : dest[at + i];
    if (got == want) continue;
    ShowProgress(static_cast<int32_t>(progressAt));
    if (failed != nullptr) LogLine(failed);
    FailAt(reportBase + at + i, got);
    return false;
  }
  return true;
}

// The flash in blocks of `block` bytes (one reply each); only the chip's bytes.
bool FlashPass(const HvspState& s, Pass pass, uint32_t block, const char* failed = nullptr) {
  const uint32_t size = FlashSize(s);
  for (uint32_t at = 0; at < size; at += block) {
    ShowProgress(static_cast<int32_t>(at));
    const uint32_t n = std::min(block, size - at);
    for (uint32_t a = at; a < at + n; a += 2) Run(s, kReadFlashWord, a / 2);
    ReadReply64(ReplyBuffer);
    if (!TakeReply(s.buffer, at, n, pass, failed, at, 0)) return false;
  }
  return true;
}

// The EEPROM into or against the data area; a difference reports its buffer offset.
bool EepromPass(const HvspState& s, Pass pass, const char* failed = nullptr) {
  const uint32_t size = EepromSize(s);
  for (uint32_t at = 0; at < size; at += kEepromBlock) {
    ShowProgress(static_cast<int32_t>(at));
    const uint32_t n = std::min(kEepromBlock, size - at);
    for (uint32_t e = at; e < at + n; ++e) Run(s, Paged(s) ? std::span<const HvspStep>(kReadEepromPaged) : std::span<const HvspStep>(kReadEepromByte), e);
    ReadReply64(ReplyBuffer);
    if (!TakeReply(DataArea(s), at, n, pass, failed, at, FlashSize(s))) return false;
  }
  return true;
}

uint32_t FlashWord(const HvspState& s, uint32_t a) { return s.buffer[a] | (s.buffer[a + 1] << 8); }

void ProgramFlash(const HvspState& s) {
  const uint32_t size = FlashSize(s);
  if (!Paged(s)) {
    for (uint32_t a = 0; a < size; a += 2) {
      Run(s, kWriteFlashWord, a / 2, FlashWord(s, a));
      ShowProgress(static_cast<int32_t>(a));
      FlushCommands();
    }
    return;
  }
  const uint32_t page = s.row->flashPage;
  Run(s, kFlashPageCommand);
  for (uint32_t at = 0; at < size; at += page) {
    for (uint32_t a = at; a < at + page; a += 2) Run(s, kLoadFlashWord, a / 2, FlashWord(s, a));
    Run(s, kProgramPage, at / 2);
    ShowProgress(static_cast<int32_t>(at));
    FlushCommands();
  }
  Run(s, kNoOperation);
  FlushCommands();
}

void ProgramEeprom(const HvspState& s) {
  const uint32_t size = EepromSize(s);
  const uint8_t* data = DataArea(s);
  if (!Paged(s)) {
    for (uint32_t e = 0; e < size; ++e) {
      Run(s, kWriteEepromByte, e, data[e]);
      if (e % 8 == 0) {
        ShowProgress(static_cast<int32_t>(e));
        FlushCommands();
      }
    }
    FlushCommands();
    return;
  }
  const uint32_t page = s.row->eepromPage;
  Run(s, kEepromPageCommand);
  for (uint32_t at = 0; at < size; at += page) {
    for (uint32_t e = at; e < at + page; ++e) Run(s, kLoadEepromByte, e, data[e]);
    Run(s, kProgramPage, at);
    ShowProgress(static_cast<int32_t>(at));
    FlushCommands();
  }
  Run(s, kNoOperation);
  FlushCommands();
}

// --- Operations ------------------------------------------------------------------

void Erase(HvspState& s) {
  if (!EnterLineChip(s)) return;
  Run(s, kChipErase);
  PutCmd1(kEraseWait);
  // No status comes back: the flash must read erased.
  if (FlashPass(s, Pass::kBlankCheck, kReadBackBlock, kNotErased)) End();
}

void BlankCheck(HvspState& s) {
  if (EnterReadable(s) && FlashPass(s, Pass::kBlankCheck, s.module->flashBlock)) End();
}

void Verify(HvspState& s) {
  if (EnterReadable(s) && FlashPass(s, Pass::kVerify, s.module->verifyBlock)) End();
}

void Read(HvspState& s) {
  if (EnterReadable(s) && FlashPass(s, Pass::kRead, s.module->flashBlock)) End();
}

void Write(HvspState& s) {
  if (!EnterLineChip(s)) return;
  ProgramFlash(s);
  if (FlashPass(s, Pass::kVerify, kReadBackBlock, kWriteFailed)) End();
}

// A chip without EEPROM has nothing to read or write there.
bool HasEeprom(const HvspState& s) {
  if (EepromSize(s) != 0) return true;
  FailWith(kNotServed);
  return false;
}

void ReadData(HvspState& s) {
  if (!HasEeprom(s) || !EnterReadable(s) || !EepromPass(s, Pass::kRead)) return;
  ShowProgress(static_cast<int32_t>(s.row->lastEeprom));
  PowerDown();
}

void WriteData(HvspState& s) {
  if (!HasEeprom(s) || !EnterLineChip(s)) return;
  ProgramEeprom(s);
  if (!EepromPass(s, Pass::kVerify, kEepromMismatch)) return;
  ShowProgress(static_cast<int32_t>(s.row->lastEeprom));
  PowerDown();
}

// The bits of Options word `word` that the grid set names.
uint8_t NamedBits(const HvspState& s, int32_t word) {
  return static_cast<uint8_t>(AvrGridBits(AvrGridSet(s.module->configSets, s.Key("cfg=")), word));
}

// The fuse bytes queued for reading as the module's read configuration reads
// them; returns the reply index of the first.
int32_t QueueFuseRead(const HvspState& s) {
  const bool twice = s.module->fuseReadTwoCaptures;
  Run(s, twice ? std::span<const HvspStep>(kReadFuseTwice) : std::span<const HvspStep>(kReadFuseLow));
  for (int32_t f = 1; f < s.row->fuseBytes; ++f) Run(s, kFuses[f].read);
  return twice ? 1 : 0;
}

// One fuse byte (Options [0]) on the byte-wise chips; the paged chips' fuse
// bytes from Options [0], [1], [2]. Only the bits the grid set names are the
// operator's: the others are written 1 (unprogrammed), and a fuse byte the set
// names no bit of is left alone. Every chip is read back: no status says a
// fuse write took (a locked chip ignores it).
void WriteFuses(HvspState& s) {
  uint8_t named[3] = {};
  uint8_t values[3] = {};
  bool any = false;
  for (int32_t f = 0; f < s.row->fuseBytes; ++f) {
    named[f] = NamedBits(s, f);
    values[f] = static_cast<uint8_t>(OptionByte(s, f) | ~named[f]);
    any = any || named[f] != 0;
  }
  if (!any) {
    FailNotSupported();
    return;
  }
  if (!EnterLineChip(s)) return;
  for (int32_t f = 0; f < s.row->fuseBytes; ++f) {
    if (named[f] != 0) Run(s, kFuses[f].write, 0, values[f]);
  }
  const int32_t first = QueueFuseRead(s);
  ReadReply64(ReplyBuffer);
  PowerDown();
  for (int32_t f = 0; f < s.row->fuseBytes; ++f) {
    const uint8_t got = ReplyBuffer[first + f];
    if (((got ^ values[f]) & named[f]) != 0) {
      LogLine(kWriteFailed);
      FailAt(static_cast<uint32_t>(f), got);
      return;
    }
  }
}

// Lock bits LB1 and LB2 as written: bits 1, 2 (bits 0, 1 on the paged chips).
uint8_t LockBitsWritten(const HvspState& s) { return Paged(s) ? 0x03 : 0x06; }

// The lock bits as read, in the positions they are written: the AT90S2323/2343
// give them in the fuse read (LB1 bit 7, LB2 bit 6), the others by their own read.
uint8_t ReadLockBits(const HvspState& s) {
  if (s.module->lockInFuseRead) {
    Run(s, kReadFuseLow);
    ReadReply64(ReplyBuffer);
    const uint8_t b = ReplyBuffer[0];
    return static_cast<uint8_t>(((b >> 7) & 1) << 1 | ((b >> 6) & 1) << 2);
  }
  Run(s, kReadLock);
  ReadReply64(ReplyBuffer);
  return ReplyBuffer[0] & LockBitsWritten(s);
}

// The lock bits the grid set names. A set without them (the ATtiny25's fuse
// set) leaves the lock byte at 0xFF: op 26 would program nothing.
uint8_t LockRows(const HvspState& s) { return NamedBits(s, s.module->lockWord) & LockBitsWritten(s); }

// Lock bits can only be programmed: every bit written 0 must read 0. A lock
// byte that programs none of them would change nothing and pass: refused.
void Lock(HvspState& s) {
  const uint8_t value = OptionByte(s, s.module->lockWord);
  if ((~value & LockBitsWritten(s)) == 0) {
    FailWith(kNoLockBits);
    return;
  }
  if (!EnterLineChip(s)) return;
  Run(s, kWriteLock, 0, value);
  const uint8_t read = ReadLockBits(s);
  if ((read & ~value & LockBitsWritten(s)) != 0) {
    LogLine(kLockNotWritten);
    FailAt(0, read);
    return;
  }
  PowerDown();
}

void ReadFuses(HvspState& s) {
  if (!Enter(s)) return;
  const int32_t first = QueueFuseRead(s);
  PowerDown();
  ReadReply64(ReplyBuffer);
  char line[32];
  for (int32_t f = 0; f < s.row->fuseBytes; ++f) {
    const uint8_t value = ReplyBuffer[first + f];
    std::snprintf(line, sizeof line, "Fuse=%02x", value);
    LogLine(line);
    s.arg[f] = value;
  }
}

void ReadId(HvspState& s) {
  if (!Enter(s)) return;
  for (int32_t n = 0; n < kSignatureBytes; ++n) Run(s, kReadSignature, static_cast<uint32_t>(n));
  PowerDown();
  ReadReply64(ReplyBuffer);
  for (int32_t n = 0; n < kSignatureBytes; ++n) LastReadId[n] = ReplyBuffer[n];
  char line[40];
  std::snprintf(line, sizeof line, "ID: %02x,%02x,%02x", LastReadId[0], LastReadId[1], LastReadId[2]);
  LogLine(line);
}

// The calibration byte goes to the word grid's address when that lies in the flash.
void Calibration(HvspState& s) {
  if (s.module->calibrationCopied == nullptr) {
    FailNotSupported();
    return;
  }
  if (!Enter(s)) return;
  Run(s, kReadCalibration);
  PowerDown();
  ReadReply64(ReplyBuffer);
  const uint8_t value = ReplyBuffer[0];
  const int32_t target = s.arg[kCalibrationWord];
  char line[96];
  if (target >= 1 && static_cast<uint32_t>(target) <= s.row->lastCode) {
    s.buffer[target] = value;
    std::snprintf(line, sizeof line, s.module->calibrationCopied, value, target);
  } else {
    std::snprintf(line, sizeof line, kCalibrationRead, value);
  }
  LogLine(line);
}

bool NamesChip(const HvspRow& row) { return row.name[0] != '\0' && row.bitstream != nullptr; }

}  // namespace

void HvspFrame(const HvspRow& row, bool frameWaits, uint8_t data, uint8_t instr) {
  Line(kFrameLine, false);
  WritePort(kSiiPort, instr);
  WritePort(kSdiPort, data);
  Line(kFrameLine, true);
  if (frameWaits) {
    for (int32_t i = 0; i < row.frameWait; ++i) PutCmd1(kFrameWait);
  }
  Line(kFrameLine, false);
}

const HvspRow* HvspChoose(HvspState& s, std::span<HvspRow> table, std::span<const HvspRow> rows) {
  std::copy(rows.begin(), rows.end(), table.begin());
  const RowRule rule{.firstRow = 1, .shiftFromModel = kNewSocketModel, .shiftBelow = kStdRows, .shiftBy = kStdRows};
  const int32_t k = ChooseVariant(s, table.size(), rule);
  if (k < 0) return nullptr;
  if (!NamesChip(table[k])) {
    Refuse(s, VariantRefusal(k));
    return nullptr;
  }
  s.row = &table[k];
  s.pins = ChipPins{s.row->contacts, s.row->gnd, s.row->vcc};
  return s.row;
}

void HvspInit(HvspState& s) {
  LoadFpgaBitstream(s.row->bitstream);
  if (ChipIndex >= kStdRows) {
    ShowChipByCode(kChipPicture);
  } else {
    ShowChipInSocket(11, kDip8, 0, 0);
  }
  SetGndPin(s.row->gnd);
  SetVccLevel(kProgramMv);
  SetVppLevel(kVppMv);
}

ChipDescription HvspChip(const HvspState& s) {
  ChipDescription d;
  d.lastCodeAddress = static_cast<int32_t>(s.row->lastCode);
  d.dataSize = static_cast<int32_t>(EepromSize(s));
  d.dataStart = d.dataSize == 0 ? 0 : static_cast<int32_t>(FlashSize(s));
  d.gndPin = s.row->gnd;
  d.contactMask = s.row->contacts;
  return d;
}

const char* const* HvspPickList(const HvspState& s) {
  const HvspModule& m = *s.module;
  const char* const* fixed = m.listOfCfg1 != nullptr && s.Key("cfg=") == 1 ? m.listOfCfg1 : m.list;
  if (!s.selected || LockRows(s) != 0) return fixed;
  // Nothing to lock: op 26 leaves the Go list and its tool is disabled.
  DirectiveBuilder list(s.noLockList.data(), s.noLockList.size());
  for (size_t i = 0; i < 1000 && !std::string_view(fixed[i]).starts_with("$end"); ++i) {
    if (std::string_view(fixed[i]) == kGoLock) continue;
    if (i > 0 && std::string_view(fixed[i - 1]) == "$DisTool:") {
      s.noLockDisabled = std::string(fixed[i]) + "26,";
      list.Add(s.noLockDisabled.c_str());
      continue;
    }
    list.Add(fixed[i]);
  }
  list.End();
  return s.noLockList.data();
}

const FamilyOp<HvspState> kHvspOps[12] = {
    {kOpErase, Erase},         {kOpBlankCheck, BlankCheck},       {kOpWrite, Write},
    {kOpVerify, Verify},       {kOpWriteConfig, WriteFuses},      {kOpProtect, Lock},
    {kOpRead, Read},           {kOpReadId, ReadId},               {kOpReadConfig, ReadFuses},
    {kOpReadCalibration, Calibration}, {kOpReadData, ReadData}, {kOpWriteData, WriteData},
};
