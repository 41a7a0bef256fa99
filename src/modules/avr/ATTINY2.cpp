// The ATtiny26 by serial programming in the socket (DIP20, pin 1 in socket row
// 9) on the byte engine of its configuration: one command shifts a byte out,
// another shifts one out and keeps the byte shifted in; control line 3 is the
// chip's RESET. Flash in 32-byte pages, EEPROM byte by byte, two fuse bytes,
// the lock bits, four calibration bytes. Family key ATTINY2.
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
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

struct Tiny2Row {
  char name[24];
  int vccPin;
  int gndPin;
  uint32_t lastFlash;
  uint32_t lastEeprom;
  uint32_t page;       // flash page, bytes
  int32_t shortWaits;  // after a page, twice after an EEPROM, fuse or lock byte
  uint64_t contactMask;
};

constexpr Tiny2Row kTiny2Rows[] = {
    {"Exit", 0, 0, 0, 0, 0, 0, 0},
    // Socket pins 9 to 18 and 23 to 32.
    {"1: ATINY26 1kx16", 13, 14, 0x7FF, 0x7F, 32, 6, 0xFFC3FF00},
};
constexpr size_t kTiny2RowCount = sizeof kTiny2Rows / sizeof kTiny2Rows[0];
Tiny2Row ATTINY2_Table[kTiny2RowCount];

struct Tiny2State : FrameState {
  const Tiny2Row* row = nullptr;
  uint32_t dataStart = 0;
  std::span<const char* const> gridRows;
};
Tiny2State ATTINY2_State;

constexpr int32_t kSocketPackage = 20;
constexpr DeviceKey kTiny2Keys[] = {
    // Only the socket has a configuration for the byte engine.
    {"pkg=", KeyKind::kVariant, 0, kSocketPackage, kSocketPackage, true},
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

constexpr uint8_t kSendByte = 0x38;
constexpr uint8_t kCaptureByte = 0x39;
constexpr uint8_t kLines = 0x12;  // register: control line n set, n | 0x80 cleared
constexpr uint8_t kResetLine = 3;
constexpr uint8_t kEntryLine = 2;
constexpr uint8_t kEraseEnd = 0x1C;
constexpr int32_t kEnableTries = 32;
constexpr uint32_t kReplyBytes = 64;
constexpr int32_t kFuseWord = 0;
constexpr int32_t kLockWord = 3;
constexpr uint8_t kRstdisbl = 0x10;  // in fuse high: 0 takes RESET from the socket
constexpr uint8_t kLockFrame = 0xFC;  // 1111 11 2 1 in the second byte

const char* const kTiny2List[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",   "23 Зпс. ", "24 Сверка",
                                  "32 ЗпДанн", "25 Зп.Фуз", "26 Защита  ", "$DisTool:", "",
                                  "$Gridw:Опции:", "Копир. калибр. в <адр.>:", "0FFFFF", "$end"};

const char* const kTiny2GridSets[] = {
    "0: (只有一种类型)",  "n=LB1,v=1,a=3,b=0",    "n=LB2,v=1,a=3,b=1",    "n=CKSEL0,v=1,a=0,b=0",
    "n=CKSEL1,v=0,a=0,b=1", "n=CKSEL2,v=0,a=0,b=2", "n=CKSEL3,v=0,a=0,b=3", "n=SUT0,v=0,a=0,b=4",
    "n=SUT1,v=1,a=0,b=5",   "n=CKOPT,v=1,a=0,b=6",  "n=PLLCK,v=1,a=0,b=7",  "n=BODEN,v=1,a=1,b=0",
    "n=BODLEVER,v=1,a=1,b=1", "n=EESAVE,v=1,a=1,b=2", "n=SPIEN,v=0,a=1,b=3", "n=RSTDIS,v=1,a=1,b=4",
    "$end"};

constexpr const char* kNotReady = "ИМС не готова !";
constexpr const char* kKeepReset = "Нельзя запретить внешн. reset*串行编程方式，不能禁止外部复位！";
constexpr const char* kEepromMismatch = "Ошибка сверки EE!";

// --- The byte engine ---------------------------------------------------------

void SendByte(uint8_t b) { PutCmd2(kSendByte, b); }
void CaptureByte() { PutCmd1(kCaptureByte); }
void LineSet(uint8_t n) { WriteRegister(kLines, n); }
void LineClear(uint8_t n) { WriteRegister(kLines, static_cast<uint8_t>(n | 0x80)); }
void Wait(const Tiny2State& s) { AvrWaits(kAvrShortWait, s.row->shortWaits); }

void Instruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  SendByte(b1);
  SendByte(b2);
  SendByte(b3);
  SendByte(b4);
}
// A reading instruction: its fourth byte is the chip's answer.
void Query(uint8_t b1, uint8_t b2, uint8_t b3) {
  SendByte(b1);
  SendByte(b2);
  SendByte(b3);
  CaptureByte();
}

// --- Selection ---------------------------------------------------------------

bool ATTINY2_Choose(Tiny2State& s) {
  s.row = SelectRow<Tiny2Row, kTiny2RowCount>(s, ATTINY2_Table, kTiny2Rows);
  if (s.row == nullptr) return false;
  s.dataStart = s.row->lastFlash + 1;
  s.gridRows = AvrGridSet(kTiny2GridSets, s.Key("cfg="));
  if (s.gridRows.empty()) return Refuse(s, KeyRefusal("cfg=", s.Key("cfg="), "нет такой группы", "无此组"));
  return true;
}

void ATTINY2_Init(Tiny2State& s) {
  LoadFpgaBitstream("ATdip20spi.bit");
  ShowChipInSocket(9, 20, 0, 0);
  PutCmd2(0x4A, 8);  // bytes of eight bits out and in
  PutCmd2(0x4B, 8);
  FlushCommands();
  SetGndPin(s.row->gndPin);
  SetVccLevel(5000);
  SetVppLevel(0);
}

ChipDescription ATTINY2_Chip(const Tiny2State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.row->lastFlash);
  chip.dataStart = static_cast<int32_t>(s.dataStart);
  chip.dataSize = static_cast<int32_t>(s.row->lastEeprom + 1);
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

const char* ATTINY2_Directives[kDirectiveCount];

const char* const* ATTINY2_PickList(const Tiny2State& s) {
  DirectiveBuilder list(ATTINY2_Directives);
  list.CopyFixed(kTiny2List);
  if (s.selected) AvrAddGrid(list, s.gridRows);
  list.End();
  return ATTINY2_Directives;
}

// --- Programming mode --------------------------------------------------------

// Power, then up to 32 RESET pulses each followed by programming enable, whose
// second byte the chip echoes during the third. None answered: power off.
bool ATTINY2_EnterProgramMode(Tiny2State& s) {
  LineSet(kEntryLine);
  SetVccPin(s.row->vccPin);
  for (int32_t attempt = 0; attempt < kEnableTries; ++attempt) {
    LineClear(kResetLine);
    LineSet(kResetLine);
    AvrWaits(kAvrLongWait, 2);
    SendByte(kAvrProgramming);
    SendByte(kAvrEnable);
    CaptureByte();
    CaptureByte();
    if (ReadReply64(ReplyBuffer) == kAvrEnable) return true;
  }
  PowerDown();
  ErrorFlag = 1;
  LogLine(kNotReady);
  return false;
}

bool EnterPowered(Tiny2State& s) { return ATTINY2_EnterProgramMode(s) && AvrPowerGood(); }

void ReadSignature(uint8_t* out) {
  for (uint8_t n = 0; n < kAvrSignatureBytes; ++n) Query(kAvrReadSignature, 0x00, n);
  ReadReply64(ReplyBuffer);
  std::copy(ReplyBuffer, ReplyBuffer + kAvrSignatureBytes, out);
}

// For a step that programs: the chip must be the device line's.
bool EnterLineChip(Tiny2State& s) {
  return EnterPowered(s) && AvrSignatureAccepted(ReadSignature, [&] { return EnterPowered(s); });
}

// For a pass over flash or EEPROM: LB1 and LB2 both programmed hide them.
bool EnterReadable(Tiny2State& s) {
  if (!EnterPowered(s)) return false;
  Query(kAvrReadLock[0], kAvrReadLock[1], 0x00);
  const uint8_t lock = ReadReply64(ReplyBuffer);
  if (!AvrLockHidesMemory(lock)) return true;
  FailLocked(lock);
  return false;
}

void EndOperation() {
  ShowProgress(-1);
  PowerDown();
}

// --- Passes ------------------------------------------------------------------

enum class Pass { kRead, kBlankCheck, kVerify };

// Compares or copies one reply of `count` bytes at `offset`; false with the
// failure reported at the first byte that differs.
bool TakeReply(const Tiny2State& s, uint32_t offset, uint32_t count, Pass pass) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t got = ReplyBuffer[i];
    uint8_t& mine = s.buffer[offset + i];
    if (pass == Pass::kRead) {
      mine = got;
    } else if (got != (pass == Pass::kBlankCheck ? 0xFF : mine)) {
      FailAt(offset + i, got);
      return false;
    }
  }
  return true;
}

bool FlashPass(const Tiny2State& s, uint32_t size, Pass pass) {
  for (uint32_t block = 0; block < size; block += kReplyBytes) {
    ShowProgress(static_cast<int32_t>(block));
    const uint32_t count = std::min(kReplyBytes, size - block);
    for (uint32_t i = 0; i < count; i += 2) {
      const uint32_t word = (block + i) >> 1;
      Query(kAvrReadFlashLow, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word));
      Query(kAvrReadFlashHigh, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word));
    }
    ReadReply64(ReplyBuffer);
    if (!TakeReply(s, block, count, pass)) return false;
  }
  return true;
}

bool EepromPass(const Tiny2State& s, Pass pass) {
  const uint32_t size = s.row->lastEeprom + 1;
  for (uint32_t block = 0; block < size; block += kReplyBytes) {
    ShowProgress(static_cast<int32_t>(block));
    const uint32_t count = std::min(kReplyBytes, size - block);
    for (uint32_t i = 0; i < count; ++i) Query(kAvrReadEeprom, 0x00, static_cast<uint8_t>(block + i));
    ReadReply64(ReplyBuffer);
    if (!TakeReply(s, s.dataStart + block, count, pass)) {
      if (pass == Pass::kVerify) LogLine(kEepromMismatch);
      return false;
    }
  }
  return true;
}

uint32_t FlashSize(const Tiny2State& s) { return s.row->lastFlash + 1; }

void FlashOp(Tiny2State& s, Pass pass) {
  if (!EnterReadable(s)) return;
  if (FlashPass(s, FlashSize(s), pass)) EndOperation();
}

void ATTINY2_Read(Tiny2State& s) { FlashOp(s, Pass::kRead); }
void ATTINY2_BlankCheck(Tiny2State& s) { FlashOp(s, Pass::kBlankCheck); }
void ATTINY2_Verify(Tiny2State& s) { FlashOp(s, Pass::kVerify); }

// --- Operations --------------------------------------------------------------

void ATTINY2_Erase(Tiny2State& s) {
  if (!EnterLineChip(s)) return;
  Instruction(kAvrProgramming, kAvrChipErase, 0x00, 0x00);
  PutCmd1(kEraseEnd);
  AvrWaits(kAvrLongWait, 1);  // the data sheet's 9 ms before the next instruction
  // Erase gives no status: an erased chip reads 0xFF from its first block on.
  if (!FlashPass(s, kReplyBytes, Pass::kBlankCheck)) {
    LogLine(kNotErased);
    return;
  }
  PowerDown();
}

void ATTINY2_Write(Tiny2State& s) {
  if (!EnterLineChip(s)) return;
  const uint32_t page = s.row->page;
  for (uint32_t a = 0; a <= s.row->lastFlash; a += page) {
    for (uint32_t i = 0; i < page; i += 2) {
      const auto index = static_cast<uint8_t>(i >> 1);
      Instruction(kAvrLoadFlashLow, 0x00, index, s.buffer[a + i]);
      Instruction(kAvrLoadFlashHigh, 0x00, index, s.buffer[a + i + 1]);
    }
    const uint32_t word = a >> 1;
    Instruction(kAvrWriteFlashPage, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), 0x00);
    Wait(s);
    ShowProgress(static_cast<int32_t>(a));
    FlushCommands();
  }
  // The page write gives no status: the flash is read back.
  if (!FlashPass(s, FlashSize(s), Pass::kVerify)) {
    LogLine(kWriteFailed);
    return;
  }
  EndOperation();
}

void ATTINY2_ReadData(Tiny2State& s) {
  if (!EnterReadable(s)) return;
  if (EepromPass(s, Pass::kRead)) EndOperation();
}

void ATTINY2_WriteData(Tiny2State& s) {
  if (!EnterLineChip(s)) return;
  for (uint32_t i = 0; i <= s.row->lastEeprom; ++i) {
    Instruction(kAvrWriteEeprom, 0x00, static_cast<uint8_t>(i), s.buffer[s.dataStart + i]);
    Wait(s);
    Wait(s);
    if (i % 16 == 0) {
      ShowProgress(static_cast<int32_t>(i));
      FlushCommands();
    }
  }
  FlushCommands();
  // The write gives no status: each byte is read back.
  if (EepromPass(s, Pass::kVerify)) EndOperation();
}

// The bits of Options word `word` that the grid names.
uint8_t NamedBits(const Tiny2State& s, int32_t word) { return static_cast<uint8_t>(AvrGridBits(s.gridRows, word)); }

// Read back, compared on the bits the grid names; power goes off.
bool ReadBack(const Tiny2State& s, const uint8_t* got, const uint8_t* written, const int32_t* words, int32_t count,
              const char* message) {
  PowerDown();
  for (int32_t k = 0; k < count; ++k) {
    if (((got[k] ^ written[k]) & NamedBits(s, words[k])) == 0) continue;
    LogLine(message);
    FailAt(static_cast<uint32_t>(k), got[k]);
    return false;
  }
  return true;
}

void ATTINY2_WriteFuses(Tiny2State& s) {
  if ((s.arg[kFuseWord + 1] & kRstdisbl) == 0) {
    // Without RESET the chip could not be brought back into serial programming.
    ShowMsg(kKeepReset);
    ErrorFlag = 1;
    return;
  }
  if (!EnterLineChip(s)) return;
  const uint8_t written[2] = {static_cast<uint8_t>(s.arg[kFuseWord]), static_cast<uint8_t>(s.arg[kFuseWord + 1])};
  for (int f = 0; f < 2; ++f) {
    Instruction(kAvrProgramming, kAvrWriteFuse[f], 0x00, written[f]);
    Wait(s);
    Wait(s);
  }
  for (int f = 0; f < 2; ++f) Query(kAvrReadFuse[f][0], kAvrReadFuse[f][1], 0x00);
  ReadReply64(ReplyBuffer);
  const uint8_t got[2] = {ReplyBuffer[0], ReplyBuffer[1]};
  const int32_t words[2] = {kFuseWord, kFuseWord + 1};
  ReadBack(s, got, written, words, 2, kWriteFailed);
}

// The ATtiny26 takes its lock bits in the second byte (1111 1121), as the
// grid's LB rows give them; the mega parts' form (E0 there) would program both.
void ATTINY2_Lock(Tiny2State& s) {
  if (!EnterLineChip(s)) return;
  const auto value = static_cast<uint8_t>(kLockFrame | (s.arg[kLockWord] & kAvrLockModeBits));
  Instruction(kAvrProgramming, value, 0x00, 0x00);
  Wait(s);
  Wait(s);
  Query(kAvrReadLock[0], kAvrReadLock[1], 0x00);
  ReadReply64(ReplyBuffer);
  const uint8_t got = ReplyBuffer[0];
  const int32_t word = kLockWord;
  ReadBack(s, &got, &value, &word, 1, kLockNotWritten);
}

void ATTINY2_ReadFuses(Tiny2State& s) {
  if (!EnterPowered(s)) return;
  Query(kAvrReadFuse[0][0], kAvrReadFuse[0][1], 0x00);
  Query(kAvrReadFuse[1][0], kAvrReadFuse[1][1], 0x00);
  ReadReply64(ReplyBuffer);
  PowerDown();
  const uint8_t low = ReplyBuffer[0];
  const uint8_t high = ReplyBuffer[1];
  char line[32];
  std::snprintf(line, sizeof line, "Fuse=%02x,%02x", high, low);
  LogLine(line);
  s.arg[kFuseWord] = low;
  s.arg[kFuseWord + 1] = high;
}

void ATTINY2_ReadId(Tiny2State& s) {
  if (!EnterPowered(s)) return;
  for (uint8_t n = 0; n < 3; ++n) Query(kAvrReadSignature, 0x00, n);
  PowerDown();
  ReadReply64(ReplyBuffer);
  for (int n = 0; n < 3; ++n) LastReadId[n] = ReplyBuffer[n];
  char line[48];
  std::snprintf(line, sizeof line, "ID: %02x,%02x,%02x", LastReadId[0], LastReadId[1], LastReadId[2]);
  LogLine(line);
}

// Four calibration bytes to the buffer from the word grid's address on.
void ATTINY2_Calibration(Tiny2State& s) {
  constexpr int kWordGrid = 64;
  if (!EnterPowered(s)) return;
  for (uint8_t n = 0; n < kAvrMostCalibrationBytes; ++n) Query(kAvrReadCalibration, 0x00, n);
  PowerDown();
  ReadReply64(ReplyBuffer);
  const int32_t target = s.arg[kWordGrid];
  char line[128];
  if (target >= 1 && static_cast<uint32_t>(target) <= s.row->lastFlash) {
    std::copy(ReplyBuffer, ReplyBuffer + kAvrMostCalibrationBytes, s.buffer + target);
    std::snprintf(line, sizeof line, "Калибровочн.0x%02X... записано в буфер начиная с    : %04X", ReplyBuffer[0],
                  static_cast<unsigned>(target));
  } else {
    std::snprintf(line, sizeof line, "Калибровочный: 0x%02X...", ReplyBuffer[0]);
  }
  LogLine(line);
  ErrorFlag = 0;
}

constexpr FamilyOp<Tiny2State> kTiny2Ops[] = {
    {kOpErase, ATTINY2_Erase},         {kOpBlankCheck, ATTINY2_BlankCheck},
    {kOpWrite, ATTINY2_Write},         {kOpVerify, ATTINY2_Verify},
    {kOpWriteConfig, ATTINY2_WriteFuses}, {kOpProtect, ATTINY2_Lock},
    {kOpRead, ATTINY2_Read},           {kOpReadId, ATTINY2_ReadId},
    {kOpReadConfig, ATTINY2_ReadFuses}, {kOpReadCalibration, ATTINY2_Calibration},
    {kOpReadData, ATTINY2_ReadData},   {kOpWriteData, ATTINY2_WriteData},
};

constexpr Family<Tiny2State> kTiny2Family{
    .keys = kTiny2Keys,
    .choose = ATTINY2_Choose,
    .setUp = ATTINY2_Init,
    .chip = ATTINY2_Chip,
    .lists = {},
    .pickList = ATTINY2_PickList,
    .ops = kTiny2Ops,
};

}  // namespace

const FamilyFacts ATTINY2_Facts{1, static_cast<int32_t>(kTiny2RowCount) - 1, kTiny2Keys};

int32_t ATTINY2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATTINY2_State, kTiny2Family, op, buffer, arg, directives);
}
