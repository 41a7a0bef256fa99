#include "modules/avr/avr_kit.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"

namespace {

// Commands of programmers above model 2049.
constexpr uint8_t kSckLow = 0x62;
constexpr uint8_t kSckHigh = 0x63;
constexpr uint8_t kMosiLow = 0x64;
constexpr uint8_t kMosiHigh = 0x65;
constexpr uint8_t kShiftByte = 0x66;

// The most a slow step queues for one instruction: 32 bits of five commands of
// at most two bytes and two delays of eight units, with the pad bytes.
constexpr uint32_t kLongestInstruction = 32 * (5 * 2 + 2 * 8) + 64;

constexpr uint32_t kReplyBytes = 64;
constexpr uint32_t kEepromAddressRoom = 0x10000;

constexpr const char* kHintHead = "Ошибка! Возм. причины:";
constexpr const char* kHintCauses =
    "1 Неконтакт пина; 2 Ошиб. настройки CKSEL; 3 ISP-режим запр.(SPIEN=0 см.справ.докум.)";
constexpr const char* kHintOneLine =
    "Неконтакт пинов!(Нужно записывать фузе с   CKSEL=Внутренн.RC генератор, и   SPIEN=0)";
constexpr const char* kCalibrationRead = "Чтение калибровки:";

constexpr const char* kCalibrationCaption = "$Gridw:Адрес калибровки, 00h или FFFFFh = не исп.";
constexpr const char* kCalibrationOneRow = "Копир. калибр. в :";
constexpr const char* kCalibrationRows[kAvrMostCalibrationBytes] = {
    "Копир. калибр. 8M в :", "Копир. калибр. 4M в :", "Копир. калибр. 2M в :", "Копир. калибр. 1M в :"};
constexpr const char* kNoCopyAddress = "0FFFFF";  // above every chip: no copy

constexpr const char* kClockBox = "$Radio1:01,Тактовый сигнал";

constexpr size_t kSearchLimit = 1000;

uint8_t Low(uint32_t v) { return static_cast<uint8_t>(v); }
uint8_t High(uint32_t v) { return static_cast<uint8_t>(v >> 8); }

// The leading decimal number of a set header; -1 when it has none.
int32_t HeaderNumber(const char* entry) {
  int32_t n = -1;
  for (size_t i = 0; i < 6 && entry[i] >= '0' && entry[i] <= '9'; ++i) n = (n < 0 ? 0 : n * 10) + (entry[i] - '0');
  return n;
}

bool EndsList(const char* entry) { return entry == nullptr || std::string_view(entry).starts_with("$end"); }

// A row of a set: what follows its header up to the next header or "$end".
bool IsRow(const char* entry) {
  return !EndsList(entry) && static_cast<unsigned char>(entry[0]) >= ':' && entry[0] != '$';
}

// A block of the chip compared or copied: true when it matched (or was copied).
bool TakeBlock(uint8_t* buffer, uint32_t bufferOffset, uint32_t chipOffset, uint32_t count, AvrPass pass,
               bool progressToFailure, const char* mismatch) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t got = ReplyBuffer[i];
    uint8_t& mine = buffer[bufferOffset + i];
    if (pass == AvrPass::kRead) {
      mine = got;
      continue;
    }
    const uint8_t expected = pass == AvrPass::kBlankCheck ? 0xFF : mine;
    if (got == expected) continue;
    if (progressToFailure) ShowProgress(static_cast<int32_t>(chipOffset + i));
    if (mismatch != nullptr) LogLine(mismatch);
    FailAt(bufferOffset + i, got);
    return false;
  }
  return true;
}

}  // namespace

// --- Serial lines ------------------------------------------------------------

bool AvrClocksByPorts() { return Model() <= kAvrLastPortModel; }

void AvrBitDelay(int32_t step) {
  for (int32_t i = 1; i < step; ++i) PutCmd1(kAvrDelayUnit);
}

void AvrSpiByte(const AvrSpi& spi, uint8_t b) {
  if (!spi.ports && spi.step == 0) {
    PutCmd2(kShiftByte, b);
    return;
  }
  for (int k = 7; k >= 0; --k) {
    const bool one = ((b >> k) & 1) != 0;
    if (spi.ports) {
      WritePort(kAvrMosiPort, one ? kAvrMosiBit : 0x00);
      AvrBitDelay(spi.step);
      WritePort(kAvrSckUpPort, 0);
      AvrBitDelay(spi.step);
      WritePort(kAvrSckDownPort, 0);
    } else {
      PutCmd1(one ? kMosiHigh : kMosiLow);
      AvrBitDelay(spi.step);
      PutCmd1(kSckHigh);
      AvrBitDelay(spi.step);
      PutCmd1(kSckLow);
    }
  }
}

void AvrInstruction(const AvrSpi& spi, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  // A page at a slow step holds more commands than the queue: the chip does not
  // mind a pause between instructions.
  if (CommandLength + kLongestInstruction > kCommandBufferSize) FlushCommands();
  AvrSpiByte(spi, b1);
  AvrSpiByte(spi, b2);
  AvrSpiByte(spi, b3);
  AvrSpiByte(spi, b4);
}

void AvrQuery(const AvrSpi& spi, uint8_t b1, uint8_t b2, uint8_t b3) {
  AvrInstruction(spi, b1, b2, b3, 0xFF);
  PutCmd1(kAvrCapture);
}

void AvrWaits(uint8_t wait, int32_t count) {
  for (int32_t i = 0; i < count; ++i) PutCmd1(wait);
}

// --- Entry -------------------------------------------------------------------

bool AvrSearchEnable(AvrSpi& spi, int32_t first, void (*resync)(const AvrSpi&)) {
  for (spi.step = first; spi.step < kAvrSteps; ++spi.step) {
    for (int32_t attempt = 0; attempt < kAvrTriesPerStep; ++attempt) {
      AvrSpiByte(spi, kAvrProgramming);
      AvrSpiByte(spi, kAvrEnable);
      AvrSpiByte(spi, 0xFF);
      PutCmd1(kAvrCapture);
      AvrSpiByte(spi, 0xFF);
      if (ReadReply64(ReplyBuffer) == kAvrEnable) return true;
      resync(spi);
    }
  }
  return false;
}

void AvrEntryFailed() {
  PowerDown();
  ErrorFlag = 1;
  if (LanguageFlag == 1) {
    LogLine(kHintHead);
    LogLine(kHintCauses);
  } else {
    LogLine(kHintOneLine);
  }
}

bool AvrPowerGood() {
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

// --- Identification ------------------------------------------------------------

void AvrReadSignature(const AvrSpi& spi, uint8_t* out) {
  for (uint8_t n = 0; n < kAvrSignatureBytes; ++n) AvrQuery(spi, kAvrReadSignature, 0x00, n);
  ReadReply64(ReplyBuffer);
  std::copy(ReplyBuffer, ReplyBuffer + kAvrSignatureBytes, out);
}

// --- Passes over the memories ------------------------------------------------

bool AvrFlashPass(const AvrSpi& spi, uint8_t* buffer, uint32_t size, AvrPass pass) {
  for (uint32_t block = 0; block < size; block += kReplyBytes) {
    ShowProgress(static_cast<int32_t>(block));
    const uint32_t count = std::min(kReplyBytes, size - block);
    for (uint32_t i = 0; i < count; i += 2) {
      const uint32_t word = (block + i) >> 1;
      AvrQuery(spi, kAvrReadFlashLow, High(word), Low(word));
      AvrQuery(spi, kAvrReadFlashHigh, High(word), Low(word));
    }
    ReadReply64(ReplyBuffer);
    if (!TakeBlock(buffer, block, block, count, pass, true, nullptr)) return false;
  }
  return true;
}

bool AvrEepromPass(const AvrSpi& spi, uint8_t* buffer, uint32_t start, uint32_t size, int32_t scale, AvrPass pass,
                   const char* mismatch) {
  size = std::min(size, kEepromAddressRoom);
  for (uint32_t block = 0; block < size; block += kReplyBytes) {
    ShowProgress(static_cast<int32_t>(block) * scale);
    const uint32_t count = std::min(kReplyBytes, size - block);
    for (uint32_t i = 0; i < count; ++i) AvrQuery(spi, kAvrReadEeprom, High(block + i), Low(block + i));
    ReadReply64(ReplyBuffer);
    if (!TakeBlock(buffer, start + block, block, count, pass, false, mismatch)) return false;
  }
  return true;
}

int32_t AvrEepromScale(uint32_t flashSize, uint32_t eepromSize) {
  // The last flash address over the last EEPROM address; a one-byte EEPROM has none.
  const uint32_t lastEeprom = eepromSize > 1 ? eepromSize - 1 : 1;
  return std::max<int32_t>(1, static_cast<int32_t>((flashSize - 1) / lastEeprom));
}

std::string AvrFuseLine(int32_t count, const uint8_t* fuses, uint8_t lock) {
  char line[96];
  switch (count) {
    case 1:
      std::snprintf(line, sizeof line, "Fuse =%02X,Lock=%02X", fuses[0], lock);
      break;
    case 2:
      std::snprintf(line, sizeof line, "Fuse low=%02X,Fuse Hi=%02X,Lock=%02X", fuses[0], fuses[1], lock);
      break;
    default:
      std::snprintf(line, sizeof line, "Fuse low=%02X,Fuse Hi=%02X,Fuse Ext=%02X,Lock=%02X", fuses[0], fuses[1],
                    fuses[2], lock);
      break;
  }
  return line;
}

uint8_t AvrReadLockByte(const AvrSpi& spi) {
  AvrQuery(spi, kAvrReadLock[0], kAvrReadLock[1], 0x00);
  return ReadReply64(ReplyBuffer);
}

bool AvrReadable(const AvrSpi& spi) {
  const uint8_t lock = AvrReadLockByte(spi);
  if (!AvrLockHidesMemory(lock)) return true;
  FailLocked(lock);
  return false;
}

// --- Calibration -------------------------------------------------------------

const char* const kAvrCalibrationNames[kAvrMostCalibrationBytes] = {"8MГц", "4MГц", "2MГц", "1MГц"};

void AvrReadCalibration(const AvrSpi& spi, int32_t n, uint8_t* out) {
  n = std::clamp(n, 0, kAvrMostCalibrationBytes);
  for (int32_t k = 0; k < n; ++k) AvrQuery(spi, kAvrReadCalibration, 0x00, static_cast<uint8_t>(k));
  ReadReply64(ReplyBuffer);
  std::copy(ReplyBuffer, ReplyBuffer + n, out);
}

void AvrLogCalibration(const uint8_t* bytes, int32_t n) {
  std::string line = kCalibrationRead;
  for (int32_t k = 0; k < n; ++k) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X,", bytes[k]);
    line += hex;
  }
  LogLine(line);
}

void AvrAddCalibrationGrid(DirectiveBuilder& list, int32_t n, const char* const* rows) {
  if (n < 1) return;
  list.Add(kCalibrationCaption);
  if (n == 1) {
    list.Add(kCalibrationOneRow);
    list.Add(kNoCopyAddress);
    return;
  }
  for (int32_t j = 0; j < std::min(n, kAvrMostCalibrationBytes); ++j) {
    list.Add(rows != nullptr ? rows[j] : kCalibrationRows[j]);
    list.Add(kNoCopyAddress);
  }
}

void AvrCopyCalibration(const FrameState& s, const uint8_t* bytes, int32_t n, uint32_t limit,
                        const AvrCalibrationCopy& how) {
  constexpr int kWordGrid = 64;
  n = std::clamp(n, 0, kAvrMostCalibrationBytes);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t row = how.lastRowFirst ? n - 1 - k : k;
    const int32_t target = s.arg[kWordGrid + row];
    if (target <= 0 || static_cast<uint32_t>(target) >= limit) continue;
    s.buffer[target] = bytes[k];
    char line[128];
    std::snprintf(line, sizeof line, how.format, how.names[row], static_cast<unsigned>(target));
    LogLine(line);
  }
}

void AvrTakeCalibration(const FrameState& s, const AvrSpi& spi, int32_t n, uint32_t limit,
                        const AvrCalibrationCopy& how) {
  n = std::clamp(n, 0, kAvrMostCalibrationBytes);
  uint8_t bytes[kAvrMostCalibrationBytes] = {};
  AvrReadCalibration(spi, n, bytes);
  PowerDown();
  AvrLogCalibration(bytes, n);
  AvrCopyCalibration(s, bytes, n, limit, how);
}

// --- Option box and grid -----------------------------------------------------

const char* const kAvrClockList1[kAvrClockItems] = {
    "Внш. такт",        "1.н/п",            "2.Внутр.RC",       "3.Внт.128K RC",
    "4.Малмощ.кврц",    "5.Малмощ.кврц",    "6.Полномасш.кврц", "7.Полномасш.кврц",
    "8.Маломощ.кварц",  "9.Маломощ.кварц",  "a.Маломощ.кварц",  "b.Маломощ.кварц",
    "c.Маломощ.кварц",  "d.Маломощ.кварц",  "e.Маломощ.кварц",  "f.Маломощ.кварц"};

const char* const kAvrClockList2[kAvrClockItems] = {
    "Внш. такт",  "1.Внутр.RC", "2.Внутр.RC",  "3.Внутр.RC",  "4.Внутр.RC",         "5.Внеш.RC",
    "6.Внеш.RC",  "7.Внеш.RC",  "8.Внеш.RC",   "9.Внеш.малмщ.квц.", "a.Внш.кварц", "b.Внш.кварц",
    "c.Внш.кварц", "d.Внш.кварц", "e.Внш.кварц", "f.Внш.кварц"};

void AvrAddClockBox(DirectiveBuilder& list, const char* const* items) {
  list.Add(kClockBox);
  for (size_t k = 0; k < kAvrClockItems; ++k) list.Add(items[k]);
}

std::span<const char* const> AvrGridSet(const char* const* sets, int32_t number) {
  size_t i = 0;
  while (i < kSearchLimit && !EndsList(sets[i]) && HeaderNumber(sets[i]) != number) ++i;
  if (i == kSearchLimit || EndsList(sets[i]) || number < 0) return {};
  const size_t first = i + 1;
  size_t end = first;
  while (end < kSearchLimit && IsRow(sets[end])) ++end;
  return {sets + first, end - first};
}

uint32_t AvrGridBits(std::span<const char* const> rows, int32_t word) {
  uint32_t bits = 0;
  for (const char* row : rows) {
    const std::string text = row;
    const int32_t bit = RowNumber(RowField(text, "b="));
    if (RowNumber(RowField(text, "a=")) == word && bit >= 0 && bit < 32) bits |= uint32_t{1} << bit;
  }
  return bits;
}

void AvrAddGrid(DirectiveBuilder& list, std::span<const char* const> rows) {
  list.Add("$Grid1:");
  for (const char* row : rows) list.Add(row);
}
