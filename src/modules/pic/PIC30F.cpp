// dsPIC30F digital signal controllers in the socket (DIP28, DIP40, the 44-pin
// adapters) or in circuit: bulk erase, blank check, row write, verify,
// read, identification, the configuration registers and the data EEPROM, all
// through instructions the chip executes (pic30f.h). Every size comes from the
// device line; the chip table holds a placeholder. Each operation but the
// identification read first checks that the chip is the part of the line.
#include <algorithm>
#include <cstdio>
#include <string>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/hex_data_layout.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/pic30f.h"
#include "modules/pic/pic_frame.h"
#include "shell/pictures.h"

// --- Pure parts --------------------------------------------------------------

std::array<uint32_t, 3> Pic30ReadPointer(uint32_t address) {
  return {Pic30MovLiteral(static_cast<uint16_t>((address >> 16) & 0xFF), 0), kPic30MovW0Tblpag,
          Pic30MovLiteral(static_cast<uint16_t>(address & 0xFFFF), 6)};
}

std::array<uint32_t, 3> Pic30WritePointer(uint32_t address) {
  return {Pic30MovLiteral(static_cast<uint16_t>((address >> 16) & 0xFF), 0), kPic30MovW0Tblpag,
          Pic30MovLiteral(static_cast<uint16_t>(address & 0xFFFF), 7)};
}

std::array<uint16_t, 6> Pic30PackWords(const uint8_t* b) {
  auto pair = [](uint8_t low, uint8_t high) { return static_cast<uint16_t>(high << 8 | low); };
  return {pair(b[0], b[1]), pair(b[2], b[6]), pair(b[4], b[5]), pair(b[8], b[9]), pair(b[10], b[14]),
          pair(b[12], b[13])};
}

void Pic30UnpackWords(const uint8_t* r, uint8_t* bytes) {
  const uint8_t words[16] = {r[0], r[1], r[2], 0, r[4], r[5], r[3], 0, r[6], r[7], r[8], 0, r[10], r[11], r[9], 0};
  std::copy(words, words + 16, bytes);
}

namespace {

// --- Programmer side ---------------------------------------------------------

constexpr uint8_t kCommandPort = 0;
constexpr uint8_t kLowPort = 1;
constexpr uint8_t kMiddlePort = 3;
constexpr uint8_t kHighPort = 4;
constexpr uint8_t kStrobePort = 5;
constexpr uint8_t kStrobeLine = 1;
constexpr uint8_t kResetLine = 2;
constexpr uint8_t kReadLine = 3;
constexpr uint8_t kEntryLine = 4;
constexpr uint8_t kShortWait = 0x1A;  // 1 ms
constexpr uint8_t kLongWait = 0x1B;   // 10 ms
constexpr uint8_t kVisiLatch = 0x1D;  // the REGOUT frame's bits into the latch
constexpr uint8_t kVisiLow = 0x03;    // then its bytes into the reply
constexpr uint8_t kVisiHigh = 0x04;
constexpr uint32_t kReplyBytes = 64;

constexpr uint32_t kUnitWords = 16;     // one reply: four reads of four words
constexpr uint32_t kRowWords = 32;      // one program row of the write latches
constexpr uint32_t kPageWords = 32768;  // 64 KiB of program addresses: W6 and W7 wrap there
constexpr uint32_t kWritePointerEvery = 4096;
constexpr uint32_t kDataRowBytes = 32;
constexpr uint32_t kDataBlockBytes = 64;

constexpr int32_t kDefaultVccMv = 5000;
constexpr int32_t kVppMv = 12000;
// The largest data EEPROM of the family; the code image must end below it.
constexpr int32_t kLargestData = 4096;
constexpr int32_t kLargestWords = (static_cast<int32_t>(kPic30DataAreaEnd) - kLargestData) / 4;

constexpr const char* kNoContact = "Неконтакт ножки!";

struct Pic30Row {
  char name[30];
  int8_t vppPin;
  int8_t vccPin;
  int8_t gndPin;
  int32_t lastWord;   // fla= - 1
  int32_t dataBytes;  // ee=; 0: none
  uint64_t contactMask;
};

constexpr size_t kRowCount = 2;
constexpr Pic30Row kRows[kRowCount] = {{"all", 0, 0, 0, 0, 0, 0}, {"", 0, 0, 0, 0, 0, 0}};

struct Pic30State : FrameState {
  Pic30Row* row = nullptr;
  const PicPackage* package = nullptr;
  uint32_t words = 0;
  uint32_t dataBytes = 0;
  uint32_t dataStart = 0;  // kPic30DataAreaEnd - data bytes
};

Pic30Row PIC30F_Table[kRowCount];
Pic30State PIC30F_State;

const char* const kIspLegend[] = {"1----PGC(CLK)",    "9----PGD(DATA)", "7----VDD(3.3~5V)",
                                  "8----MCLR(12.5V)", "2----VSS(GND)",  "end"};
constexpr PicPackage kIsp{0, 0, 0, {}, "pic30isp.bit", 22, 21, 0, 0};
constexpr PicPackage kPackages[] = {
    {44, 0, 0, {}, "pic30plcc44.bit", 22, 11, 10, 0},
    {45, 0, 0, {}, "pic30qfp44.bit", 22, 11, 10, 0x200618},
    {40, 0, 0, PicByCode(40), "pic30dip40.bit", 1, 32, 31, 0xC2000001},
    {28, 0, 0, PicByCode(34), "pic30dip28.bit", 7, 26, 25, 0x3800040},
    // No 18-pin position: the one the programmer draws puts VPP on pin 4 of an
    // 18-pin dsPIC30F, whose MCLR is pin 1; those parts go on the cable.
};

constexpr DeviceKey kKeys[] = {
    {"fla=", KeyKind::kSize, 0, 1, kLargestWords, true},  // instruction words
    {"ee=", KeyKind::kSize, 0, 1, kLargestData, false},   // data EEPROM bytes
    {"pkg=", KeyKind::kVariant, 0, 0, 99, false},
    {"isp=", KeyKind::kVariant, 0, 0, 1, false},
    {"vcc=", KeyKind::kVoltage, kDefaultVccMv, 4500, 5500, false},  // the bulk erase needs 4.5 V
    {"cfg=", KeyKind::kVariant, 0, 0, 3, false},
};

// --- Frames ------------------------------------------------------------------

void SendFrame(uint8_t command, uint32_t operand) {
  WritePort(kCommandPort, command);
  WritePort(kLowPort, static_cast<uint8_t>(operand & 0xFF));
  WritePort(kMiddlePort, static_cast<uint8_t>((operand >> 8) & 0xFF));
  WritePort(kHighPort, static_cast<uint8_t>((operand >> 16) & 0xFF));
  SetControlLine(kStrobeLine);
  WritePort(kStrobePort, 0);
  ClearControlLine(kStrobeLine);
  if (FirmwareMajor() < '5') {
    PutCmd1(0x00);
    PutCmd1(0x00);
  }
}

void Six(uint32_t instruction) { SendFrame(kPic30Six, instruction); }

template <size_t N>
void Six(const std::array<uint32_t, N>& instructions) {
  for (uint32_t i : instructions) Six(i);
}

void Nops(int count) {
  for (int k = 0; k < count; ++k) Six(kPic30Nop);
}

// MOV Wn, VISI, NOP, REGOUT, NOP: two bytes of the next reply, VISI low first.
void ShiftOut(uint8_t reg) {
  Six(Pic30MovToVisi(reg));
  Six(kPic30Nop);
  SetControlLine(kReadLine);
  SendFrame(kPic30RegOut, 0xFFFFFF);
  PutCmd1(kVisiLatch);
  PutCmd1(kVisiLow);
  PutCmd1(kVisiHigh);
  ClearControlLine(kReadLine);
  Six(kPic30Nop);
}

void ExitResetVector() { Six(std::array<uint32_t, 4>{kPic30Nop, kPic30Nop, kPic30Goto100, kPic30Nop}); }
void Restart() { Six(std::array<uint32_t, 2>{kPic30Goto100, kPic30Nop}); }

void SetPage(uint16_t page) {
  Six(Pic30MovLiteral(page, 0));
  Six(kPic30MovW0Tblpag);
}

void LoadNvmcon(uint16_t operation) {
  Six(Pic30MovLiteral(operation, 10));
  Six(kPic30MovW10Nvmcon);
}

// The unlock sequence, WR set, the wait the operation takes, WR cleared.
struct Unlock {
  int nops;
  uint8_t wait;
  int waits;
};
constexpr Unlock kEraseUnlock{2, kLongWait, 1};
constexpr Unlock kRowUnlock{4, kShortWait, 2};
constexpr Unlock kWordUnlock{2, kShortWait, 2};

void UnlockAndWrite(const Unlock& u) {
  Six(std::array<uint32_t, 4>{Pic30MovLiteral(0x55, 8), kPic30MovW8Nvmkey, Pic30MovLiteral(0xAA, 9),
                              kPic30MovW9Nvmkey});
  Six(kPic30BsetWr);
  Nops(u.nops);
  for (int k = 0; k < u.waits; ++k) PutCmd1(u.wait);
  Six(kPic30BclrWr);
  Nops(u.nops);
}

// --- Program mode ------------------------------------------------------------

// VCC, the supply checked, then MCLR to VPP: no programming voltage on a chip
// whose supply is weak. False (supplies off, ErrorFlag set) when it is.
bool Enter(const Pic30State& s) {
  LeavePinTestMode();
  ErrorFlag = 0;
  SetVccPin(0);
  PutCmd1(kLongWait);
  SetControlLine(kResetLine);
  ClearControlLine(kReadLine);
  SetControlLine(kEntryLine);
  SetVccPin(s.row->vccPin);
  if (!CheckPower()) {
    PowerDown();
    return false;
  }
  SetVppPin(s.row->vppPin);
  PutCmd1(kShortWait);
  FlushCommands();
  return true;
}

// Entered, out of the reset vector.
bool Start(const Pic30State& s) {
  if (!Enter(s)) return false;
  ClearControlLine(kReadLine);
  ExitResetVector();
  return true;
}

// --- Reads -------------------------------------------------------------------

// Four words from the read pointer into W0..W5, then out through VISI (twelve
// reply bytes).
void ReadFourWords() {
  Six(kPic30ClrW7);
  for (uint32_t i : {kPic30TblrdlW6W7Inc, kPic30TblrdhbW6IncW7Inc, kPic30TblrdhbPreW6W7Inc, kPic30TblrdlW6IncW7Inc,
                     kPic30TblrdlW6W7Inc, kPic30TblrdhbW6IncW7Inc, kPic30TblrdhbPreW6W7Inc, kPic30TblrdlW6IncW7}) {
    Six(i);
    Nops(2);
  }
  for (uint8_t n = 0; n < 6; ++n) ShiftOut(n);
  Restart();
}

// Sixteen words from the read pointer into 64 buffer bytes.
void ReadUnit(uint8_t* dest) {
  for (int k = 0; k < 4; ++k) ReadFourWords();
  uint8_t reply[kReplyBytes];
  ReadReply64(reply);
  for (uint32_t k = 0; k < 4; ++k) Pic30UnpackWords(reply + 12 * k, dest + 16 * k);
}

// Sixteen 16-bit words (TBLRDL only) from W6 on: 32 reply bytes, low first.
void ReadSixteenWords() {
  for (int k = 0; k < 4; ++k) {
    Six(kPic30ClrW7);
    for (int w = 0; w < 4; ++w) {
      Six(kPic30TblrdlW6IncW7Inc);
      Nops(2);
    }
    for (uint8_t n = 0; n < 4; ++n) ShiftOut(n);
  }
}

// Every unit of program memory from word 0, the read pointer set again at each
// 64 KiB page (W6 wraps there). check(n, unit) false ends the walk.
template <class Check>
bool EachUnit(const Pic30State& s, Check check) {
  uint8_t unit[kUnitWords * 4];
  for (uint32_t n = 0; n < s.words; n += kUnitWords) {
    ShowProgress(static_cast<int32_t>(4 * n));
    if (n % kPageWords == 0) Six(Pic30ReadPointer(2 * n));
    ReadUnit(unit);
    if (!check(n, unit)) return false;
  }
  return true;
}

// Compares every word read with `expected` (nullptr: blank), pads skipped: the
// first difference fails at its buffer byte address with the byte read.
bool CompareProgram(const Pic30State& s, const uint8_t* expected) {
  return EachUnit(s, [&](uint32_t n, const uint8_t* unit) {
    for (uint32_t i = 0; i < kUnitWords * 4; ++i) {
      if (i % 4 == 3) continue;
      const uint32_t at = 4 * n + i;
      if (unit[i] == (expected == nullptr ? 0xFF : expected[at])) continue;
      ShowProgress(static_cast<int32_t>(at));
      FailAt(at, unit[i]);
      return false;
    }
    return true;
  });
}

// DEVID and DEVREV (low bytes first) into LastReadId, in a cycle of its own.
bool ReadIdBytes(const Pic30State& s) {
  if (!Start(s)) return false;
  SetPage(kPic30IdPage);
  Six(kPic30ClrW6);
  Six(kPic30ClrW7);
  for (int k = 0; k < 2; ++k) {
    Six(kPic30TblrdlW6IncW7);
    Nops(2);
    ShiftOut(0);
    Restart();
  }
  FlushCommands();
  uint8_t reply[kReplyBytes];
  ReadReply64(reply);
  PowerDown();
  std::copy(reply, reply + 4, LastReadId);
  return true;
}

// In circuit: that a chip answers. In the socket: the part of ExpectedId
// (DEVID high, then low byte); no expectation passes, another chip goes on
// only where the operator says so (IdAccepted).
bool CheckId(const Pic30State& s) {
  if (!ReadIdBytes(s)) return false;
  if (s.package == &kIsp) {
    if (LastReadId[0] != 0xFF || LastReadId[1] != 0xFF) return true;
    FailWith(kNoContact);
    return false;
  }
  if (!LineCarriesId()) return true;
  const uint8_t devid[2] = {LastReadId[1], LastReadId[0]};
  return IdAccepted(devid, 2);
}

bool StartChecked(const Pic30State& s) { return CheckId(s) && Start(s); }

bool HasData(const Pic30State& s) {
  if (s.dataBytes > 0) return true;
  FailNotSupported();
  return false;
}

// --- Selection ---------------------------------------------------------------

bool Choose(Pic30State& s) {
  s.row = SelectRow(s, PIC30F_Table, kRows);
  if (s.row == nullptr) return false;
  const PicPackage* package = &kIsp;
  if (s.Key("isp=") == 0) {
    const int32_t code = s.Key("pkg=");
    package = FindPicPackage(kPackages, code);
    if (package == nullptr) return Refuse(s, KeyRefusal("pkg=", code, "нет такого корпуса", "无此封装"));
  }
  // Whole rows and reply blocks: a part loop would write or read past the chip.
  const int32_t fla = s.Key("fla=");
  if (fla % static_cast<int32_t>(kRowWords) != 0)
    return Refuse(s, KeyRefusal("fla=", fla, "не кратно строке", "非整行"));
  const int32_t ee = s.Key("ee=");
  if (ee % static_cast<int32_t>(kDataBlockBytes) != 0)
    return Refuse(s, KeyRefusal("ee=", ee, "не кратно строке", "非整行"));
  Pic30Row& row = *s.row;
  row.lastWord = fla - 1;
  row.dataBytes = ee;
  row.vppPin = package->vppPin;
  row.vccPin = package->vccPin;
  row.gndPin = package->gndPin;
  row.contactMask = package->contactMask;
  s.package = package;
  s.words = static_cast<uint32_t>(fla);
  s.dataBytes = static_cast<uint32_t>(ee);
  s.dataStart = kPic30DataAreaEnd - s.dataBytes;
  s.pins = ChipPins{row.contactMask, row.gndPin, row.vccPin};
  return true;
}

void Init(Pic30State& s) {
  if (s.package == &kIsp) {
    ShowIspPicture(kIspLegend);
  } else if (s.package->picture.byCode != 0) {
    ShowChipByCode(s.package->picture.byCode);
  }
  LoadFpgaBitstream(s.package->configuration);
  SetVppPin(0);
  SetGndPin(s.row->gndPin);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(kVppMv);
}

ChipDescription Chip(const Pic30State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = 4 * s.row->lastWord + 3;
  chip.dataStart = s.dataBytes > 0 ? static_cast<int32_t>(s.dataStart) : 0;
  chip.dataSize = static_cast<int32_t>(s.dataBytes);
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  // A HEX save writes the configuration words where operation 4 takes them back.
  HexConfig = HexConfigLayout{.configAt = kPic30ConfigImage, .configWords = 8, .bytesEach = 4};
  return chip;
}

// --- Operations --------------------------------------------------------------

// The configuration registers (16 words from the page's start) into 32 bytes,
// low byte first, within an entered cycle.
void ReadConfigBytes(uint8_t* bytes) {
  SetPage(kPic30ConfigPage);
  Six(Pic30MovLiteral(0, 6));
  ReadSixteenWords();
  ExitResetVector();
  uint8_t scratch[kReplyBytes];
  ReadReply64(scratch);
  std::copy(scratch, scratch + 2 * kUnitWords, bytes);
}

uint16_t ConfigWord(const uint8_t* bytes, uint32_t k) { return static_cast<uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8); }

// FGS (Options [5]) names the general segment's code protection.
constexpr int32_t kFgsWord = 5;

// A chip whose FGS shows its program memory protected fails with the
// protection's message; the check is a cycle of its own.
bool NotProtected(const Pic30State& s) {
  const uint32_t bits = PicProtectionBits(s, kFgsWord);
  if (bits == 0) return true;
  uint8_t bytes[2 * kUnitWords];
  if (!Start(s)) return false;
  ReadConfigBytes(bytes);
  PowerDown();
  return PicNotProtected(bits, ConfigWord(bytes, kFgsWord));
}

// The identification, the protection, then the cycle of a read.
bool StartUnprotected(const Pic30State& s) { return CheckId(s) && NotProtected(s) && Start(s); }

void ConfigFromBuffer(Pic30State& s) {
  for (uint32_t k = 0; k < 8; ++k) {
    const uint8_t* word = s.buffer + kPic30ConfigImage + 4 * k;
    s.arg[k] = static_cast<int32_t>(0xFFFF0000u | static_cast<uint32_t>(word[1] << 8 | word[0]));
  }
}

// The bulk erase gives no status: the first unit is read back blank.
void Erase(Pic30State& s) {
  if (!StartChecked(s)) return;
  LoadNvmcon(kPic30BulkErase);
  UnlockAndWrite(kEraseUnlock);
  PowerDown();
  if (!Start(s)) return;
  Six(Pic30ReadPointer(0));
  uint8_t unit[kUnitWords * 4];
  ReadUnit(unit);
  for (uint32_t i = 0; i < std::min<uint32_t>(s.words, kUnitWords) * 4; ++i) {
    if (i % 4 == 3 || unit[i] == 0xFF) continue;
    FailAt(i, unit[i]);
    return;
  }
  PowerDown();
}

void BlankCheck(Pic30State& s) {
  if (!StartUnprotected(s) || !CompareProgram(s, nullptr)) return;
  ShowProgress(-1);
  PowerDown();
}

void Verify(Pic30State& s) {
  if (!StartUnprotected(s) || !CompareProgram(s, s.buffer)) return;
  ShowProgress(-1);
  PowerDown();
}

void Read(Pic30State& s) {
  if (!StartUnprotected(s)) return;
  EachUnit(s, [&](uint32_t n, const uint8_t* unit) {
    std::copy(unit, unit + kUnitWords * 4, s.buffer + 4 * n);
    return true;
  });
  ShowProgress(-1);
  PowerDown();
}

// Four words from 16 buffer bytes: W0..W5, then into the latches from W7 on.
void WriteFourWords(const uint8_t* bytes) {
  const std::array<uint16_t, 6> w = Pic30PackWords(bytes);
  for (uint8_t n = 0; n < 6; ++n) Six(Pic30MovLiteral(w[n], n));
  Six(kPic30ClrW6);
  Six(kPic30Nop);
  for (int k = 0; k < 2; ++k) {
    for (uint32_t i : {kPic30TblwtlW6IncW7, kPic30TblwthbW6IncW7Inc, kPic30TblwthbW6IncPreW7,
                       kPic30TblwtlW6IncW7Inc}) {
      Six(i);
      Nops(2);
    }
  }
}

void Write(Pic30State& s) {
  if (!StartChecked(s)) return;
  Six(Pic30WritePointer(0));
  for (uint32_t n = 0; n < s.words; n += kRowWords) {
    ShowProgress(static_cast<int32_t>(4 * n));
    LoadNvmcon(kPic30RowProgram);
    if (n % kWritePointerEvery == 0) Six(Pic30WritePointer(2 * n));
    for (uint32_t k = 0; k < kRowWords; k += 4) WriteFourWords(s.buffer + 4 * (n + k));
    UnlockAndWrite(kRowUnlock);
    Restart();
    FlushCommands();
  }
  PowerDown();
  // No status is shifted out: what was written is read back as verify reads
  // it (the chip that was checked), and the first byte that did not take
  // fails at its address.
  if (!NotProtected(s) || !Start(s) || !CompareProgram(s, s.buffer)) return;
  ShowProgress(-1);
  PowerDown();
}

void ReadId(Pic30State& s) {
  if (!ReadIdBytes(s)) return;
  char line[64];
  std::snprintf(line, sizeof line, "ID устр-ва:%02x%02x,  Версия: %02x%02x", LastReadId[1], LastReadId[0],
                LastReadId[3], LastReadId[2]);
  LogLine(line);
}

void ReadConfig(Pic30State& s) {
  if (!StartChecked(s)) return;
  uint8_t scratch[2 * kUnitWords];
  ReadConfigBytes(scratch);
  for (uint32_t k = 0; k < 8; ++k) s.arg[k] = ConfigWord(scratch, k);
  PowerDown();
  std::string line = "Чтен.Конфиг: ";
  for (uint32_t k = 0; k < 14; ++k) {
    char item[8];
    std::snprintf(item, sizeof item, "%02x,", scratch[k]);
    line += item;
  }
  LogLine(line);
}

// Words 0..6 one by one from Options; the eighth is reserved. Then read back
// in a cycle of its own.
void WriteConfig(Pic30State& s) {
  if (!StartChecked(s)) return;
  ExitResetVector();
  Six(Pic30MovLiteral(0, 7));
  for (uint32_t k = 0; k < kPic30ConfigWords; ++k) {
    LoadNvmcon(kPic30ConfigWrite);
    SetPage(kPic30ConfigPage);
    Six(Pic30MovLiteral(static_cast<uint16_t>(s.arg[k] & 0xFFFF), 6));
    Six(kPic30TblwtlW6W7Inc);
    Nops(2);
    UnlockAndWrite(kWordUnlock);
    Restart();
    FlushCommands();
  }
  ExitResetVector();
  PowerDown();
  if (!Start(s)) return;
  uint8_t bytes[2 * kUnitWords];
  ReadConfigBytes(bytes);
  PowerDown();
  // Every bit the chip's grid group names reads back as written, either way:
  // the group stands for the bits its parts implement.
  std::array<PicWordCheck, kPic30ConfigWords> checks{};
  for (uint32_t k = 0; k < kPic30ConfigWords; ++k) {
    const uint32_t written = static_cast<uint32_t>(s.arg[k] & 0xFFFF);
    checks[k] = {written, ConfigWord(bytes, k), GridBits(s, int32_t(k)), kPic30ConfigImage + 4 * k};
  }
  PicWordsTook(checks);
}

// The data EEPROM's offset in page 0x7F: it ends at the top of the page.
uint16_t DataOffset(const Pic30State& s) { return static_cast<uint16_t>(0x10000 - s.dataBytes); }

void ReadData(Pic30State& s) {
  if (!HasData(s) || !StartChecked(s)) return;
  SetPage(kPic30DataPage);
  Six(Pic30MovLiteral(DataOffset(s) & 0xFFF0, 6));
  uint8_t* area = s.buffer + s.dataStart;
  for (uint32_t b = 0; b < s.dataBytes; b += kDataBlockBytes) {
    ReadSixteenWords();
    ReadSixteenWords();
    ReadReply64(area + b);
  }
  for (uint32_t i = 0; i + 1 < s.dataBytes; i += 2) std::swap(area[i], area[i + 1]);
  ExitResetVector();
  FlushCommands();
  PowerDown();
}

// One row of 16 words, high byte first in the buffer.
void WriteDataRow(const uint8_t* bytes) {
  for (uint32_t k = 0; k < kDataRowBytes; k += 8) {
    for (uint8_t j = 0; j < 4; ++j) {
      const uint8_t* w = bytes + k + 2 * j;
      Six(Pic30MovLiteral(static_cast<uint16_t>(w[0] << 8 | w[1]), j));
    }
    Six(kPic30ClrW6);
    Six(kPic30Nop);
    for (int n = 0; n < 4; ++n) {
      Six(kPic30TblwtlW6IncW7Inc);
      Nops(2);
    }
  }
}

void WriteData(Pic30State& s) {
  if (!HasData(s) || !StartChecked(s)) return;
  SetPage(kPic30DataPage);
  Six(Pic30MovLiteral(DataOffset(s), 7));
  for (uint32_t b = 0; b < s.dataBytes; b += kDataRowBytes) {
    LoadNvmcon(kPic30DataRowWrite);
    WriteDataRow(s.buffer + s.dataStart + b);
    UnlockAndWrite(kWordUnlock);
    Restart();
    FlushCommands();
  }
  ExitResetVector();
  FlushCommands();
  PowerDown();
}

// --- Lists -------------------------------------------------------------------

constexpr const char* kDataWrite = "32 ЗпДанн";
constexpr const char* kList[] = {"$Fonc:",   "21 Стир.",  "22 Пров.", "23 Зпс. ", "24 Сверка", kDataWrite,
                                 "25 Зп.Кфг", "$DisTool:", "26,30,",   "$end"};
constexpr auto kNoDataList = ListWithout(kList, kDataWrite);

const char* const* PickList(const Pic30State& s) { return s.Key("ee=") > 0 ? kList : kNoDataList.data(); }

#define ROW(name, a, b) "n=" name ",v=1,a=" #a ",b=" #b
#define OSC_HEAD ROW("FCKSM1", 0, 15), ROW("FCKSM0", 0, 14)
#define OSC_4 OSC_HEAD, ROW("FOSC1", 0, 9), ROW("FOSC0", 0, 8), ROW("FPR3", 0, 3), ROW("FPR2", 0, 2), \
              ROW("FPR1", 0, 1), ROW("FPR0", 0, 0)
#define WDT ROW("FWDTEN", 1, 15), ROW("FWPSA1", 1, 5), ROW("FWPSA0", 1, 4), ROW("FWPSB3", 1, 3), \
            ROW("FWPSB2", 1, 2), ROW("FWPSB1", 1, 1), ROW("FWPSB0", 1, 0)
#define BOR_TAIL ROW("BOREN", 2, 7), ROW("BORV1", 2, 5), ROW("BORV0", 2, 4), ROW("FPWRT1", 2, 1), \
                 ROW("FPWRT0", 2, 0)
#define BOR_PWM ROW("MCRREN", 2, 15), ROW("PWMPIN", 2, 10), ROW("HPOL", 2, 9), ROW("LPOL", 2, 8), BOR_TAIL
#define TAIL "n=-GCP(加密保护),v=1,a=5,b=1,0=Lock,1=Unlock", ROW("GWRP", 5, 0), ROW("BKBUG", 6, 15), \
             ROW("COE", 6, 14), ROW("ICS1", 6, 1), ROW("ICS0", 6, 0)
#define SEGMENTS                                                                                            \
  OSC_4, WDT, ROW("MCRREN", 2, 15), BOR_TAIL, ROW("RBS1", 3, 13), ROW("RBS0", 3, 12), ROW("EBS-", 3, 8),    \
      ROW("BSS2", 3, 3), ROW("BSS1", 3, 2), ROW("BSS0", 3, 1), ROW("BWRP", 3, 0), ROW("RSS1", 4, 13),        \
      ROW("RSS0", 4, 12), ROW("SSS2", 4, 3), ROW("SSS1", 4, 2), ROW("SSS0", 4, 1), ROW("SWRP", 4, 0), TAIL
constexpr const char* kGroups[] = {
    "0:", OSC_4, WDT, BOR_PWM, TAIL,
    "1:", SEGMENTS,
    "2:", OSC_HEAD, ROW("FOSC2", 0, 10), ROW("FOSC1", 0, 9), ROW("FOSC0", 0, 8), ROW("FPR4", 0, 4),
    ROW("FPR3", 0, 3), ROW("FPR2", 0, 2), ROW("FPR1", 0, 1), ROW("FPR0", 0, 0), WDT, BOR_PWM, TAIL,
    "3:", SEGMENTS,
    "$end",
};
#undef SEGMENTS
#undef TAIL
#undef BOR_PWM
#undef BOR_TAIL
#undef WDT
#undef OSC_4
#undef OSC_HEAD
#undef ROW

constexpr FamilyOp<Pic30State> kOps[] = {
    {kOpConfigFromBuffer, ConfigFromBuffer},
    {kOpErase, Erase},
    {kOpBlankCheck, BlankCheck},
    {kOpWrite, Write},
    {kOpVerify, Verify},
    {kOpWriteConfig, WriteConfig},
    {kOpRead, Read},
    {kOpReadId, ReadId},
    {kOpReadConfig, ReadConfig},
    {kOpReadData, ReadData},
    {kOpWriteData, WriteData},
};

constexpr Family<Pic30State> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .pickList = PickList,
    .ops = kOps,
};

}  // namespace

const FamilyFacts PIC30F_Facts{1, static_cast<int32_t>(kRowCount) - 1, kKeys};

int32_t PIC30F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PIC30F_State, kFamily, op, buffer, arg, directives);
}
