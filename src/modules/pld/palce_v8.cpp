#include "modules/pld/palce_v8.h"

#include <algorithm>
#include <cstring>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"

namespace {

// Control lines: set drives a line low, clear high. Data goes out inverted: a
// 1 as a cleared line.
constexpr uint8_t kDataLine = 1;
constexpr uint8_t kClockLine = 2;
constexpr uint8_t kWindowLine = 4;  // the address shifts while it is low
constexpr uint8_t kModeLineA = 5;
constexpr uint8_t kModeLineB = 6;
constexpr uint8_t kCmdSample = 0x03;  // the eight outputs, one byte
constexpr int32_t kAddressBits = 6;
constexpr int32_t kProgramWaits = 50;  // short waits of a program pulse
constexpr int32_t kEraseSteps = 64;    // flushed short waits of the erase time
constexpr int32_t kOutputs = 8;
constexpr int32_t kProtectAddress = 59;
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kProtectFailed = "Ошибка защиты!*加密失败!";

// The configuration addresses and the fuses they hold, counted from F: eight
// each at 60 and 61, one each at 62 (SYN) and 63 (AC0).
struct ConfigAddress {
  int32_t address;
  int32_t firstFuse;
  int32_t fuses;
};
constexpr ConfigAddress kConfigAddresses[] = {{60, 0, 8}, {61, 72, 8}, {62, 144, 1}, {63, 145, 1}};

void Clock() {
  ClearControlLine(kClockLine);
  SetControlLine(kClockLine);
}

void Data(bool one) { one ? ClearControlLine(kDataLine) : SetControlLine(kDataLine); }

void Address(int32_t a) {
  ClearControlLine(kWindowLine);
  for (int32_t b = kAddressBits - 1; b >= 0; --b) {
    Data(((a >> b) & 1) != 0);
    Clock();
  }
  SetControlLine(kWindowLine);
}

// Loads address a into the output register. A row read marks the last of each
// eight clocks on the data line; a configuration read leaves the line set.
void LoadRow(int32_t a, bool markEights) {
  SetControlLine(kModeLineB);
  Address(a);
  ClearControlLine(kModeLineA);
  SetControlLine(kDataLine);
  for (int32_t i = 0; i < kPalceBits; ++i) {
    if (markEights) Data(i % kOutputs == kOutputs - 1);
    Clock();
  }
  SetControlLine(kModeLineA);
  ClearControlLine(kModeLineB);
  SetControlLine(kDataLine);
}

// Row a into FuseRowBits: eight samples of the eight outputs; output bit 7 - k
// carries positions 8k..8k+7, one per sample.
void ReadRow(int32_t a) {
  LoadRow(a, true);
  PalceShortWaits(1);
  for (int32_t sample = 0; sample < kOutputs; ++sample) {
    PutCmd1(kCmdSample);
    Clock();
  }
  ReadReply64(ReplyBuffer);
  for (int32_t i = 0; i < kPalceBits; ++i)
    FuseRowBits[i] = (ReplyBuffer[i % kOutputs] >> (kOutputs - 1 - i / kOutputs)) & 1 ? '1' : '0';
}

// The eight bits of a configuration address into FuseRowBits[0..7], bit 7 first.
void ReadConfig(int32_t a) {
  LoadRow(a, false);
  PutCmd1(kCmdSample);
  ReadReply64(ReplyBuffer);
  for (int32_t k = 0; k < kOutputs; ++k) FuseRowBits[k] = (ReplyBuffer[0] >> (kOutputs - 1 - k)) & 1 ? '1' : '0';
}

// FuseRowBits[0..63] (shifted first to last) into address a, by the strobe.
void WriteRow(const PalceV8State& s, int32_t a) {
  const uint8_t strobe = s.wiring->strobeLine;
  SetControlLine(strobe);
  SetControlLine(kModeLineA);
  Address(a);
  ClearControlLine(kModeLineA);
  for (int32_t i = 0; i < kPalceBits; ++i) {
    Data(FuseRowBits[i] != '0');
    Clock();
  }
  ClearControlLine(kWindowLine);
  SetControlLine(kDataLine);
  PalceShortWaits(s.wiring->waitsBeforeStrobe);
  ClearControlLine(strobe);
  PalceShortWaits(kProgramWaits);
  SetControlLine(strobe);
  SetControlLine(kModeLineA);
  FlushCommands();
}

char FuseBit(uint8_t b) { return char('0' + (b & 1)); }

// A configuration row: '0' but position 8k, which carries fuse first + fuses - 1 - k.
void FillConfigRow(const PalceV8State& s, const ConfigAddress& c) {
  std::memset(FuseRowBits, '0', kPalceBits);
  const int32_t first = s.geometry.FirstAfterArray() + c.firstFuse;
  const int32_t fromPosition = kOutputs - c.fuses;
  for (int32_t k = 0; k < c.fuses; ++k)
    FuseRowBits[kOutputs * (fromPosition + k)] = FuseBit(s.buffer[first + c.fuses - 1 - k]);
}

void PowerOff() {
  PowerDown();
  SetVccLevel(kPalceVccMv);
}

// Array and configuration fuses against `expected(fuse)`; stops at the first
// that differs, power off.
template <class Expected>
void CompareChip(PalceV8State& s, Expected expected) {
  if (!s.wiring->powerUp(s)) return;
  const FuseGeometry& g = s.geometry;
  bool erased = true;  // every row read so far shows what security shows
  for (int32_t r = 0; r < g.rows; ++r) {
    ShowProgress(r * g.bits);
    ReadRow(r);
    erased = erased && FusesShowSecured(FuseRowBits, g.bits);
    for (int32_t j = 0; j < g.bits; ++j)
      if (!FuseEquals(expected(g.ArrayFuse(r, j)), FuseRowBits[j])) {
        FailAtFuse(g.ArrayFuse(r, j), FuseRowBits[j]);
        return NoteFailureMayBeSecured(erased);
      }
  }
  for (const ConfigAddress& c : kConfigAddresses) {
    ReadConfig(c.address);
    for (int32_t k = 0; k < c.fuses; ++k) {
      const int32_t fuse = g.FirstAfterArray() + c.firstFuse + k;
      if (!FuseEquals(expected(fuse), FuseRowBits[k])) return FailAtFuse(fuse, FuseRowBits[k]);
    }
  }
  ShowProgress(-1);
  PowerDown();
}

// Every array row reads as a secured chip shows it (the chip powered up).
bool ArrayShowsSecured(const PalceV8State& s) {
  for (int32_t r = 0; r < s.geometry.rows; ++r) {
    ReadRow(r);
    if (!FusesShowSecured(FuseRowBits, s.geometry.bits)) return false;
  }
  return true;
}

bool ConfigErased(const PalceV8State&) {
  for (const ConfigAddress& c : kConfigAddresses) {
    ReadConfig(c.address);
    if (std::any_of(FuseRowBits, FuseRowBits + c.fuses, [](char b) { return b != '1'; })) return false;
  }
  return true;
}

}  // namespace

void PalceShortWaits(int32_t n) {
  for (int32_t k = 0; k < n; ++k) PutCmd1(kPalceCmdShortWait);
}

void PalceV8_Geometry(PalceV8State& s, int32_t fuseCount, int32_t rows) {
  SetFuseGeometry(s, {fuseCount, rows, kPalceBits});
  s.lastAddress = fuseCount;
}

void PalceV8_PublishFuseMap(const PalceV8State& s) { PublishFuseMap(s, 0); }

ChipDescription PalceV8_Chip(const PalceV8State& s) {
  ChipDescription chip = FuseChip(s, s.contacts);
  chip.gndPin = s.gndPin;
  return chip;
}

// The erase lines held for the erase time, the time being 64 separately flushed
// short waits; the configuration addresses are read back, as no status tells
// whether the erase took.
void PalceV8_Erase(PalceV8State& s) {
  if (!s.wiring->powerUp(s)) return;
  SetVccLevel(kPalceVccMv);
  s.wiring->holdEraseLines();
  for (int32_t step = 0; step < kEraseSteps; ++step) {
    ShowProgress(step * s.geometry.rows);
    PalceShortWaits(1);
    FlushCommands();
  }
  SetControlLine(s.wiring->strobeLine);
  FlushCommands();
  const bool erased = ConfigErased(s);
  ShowProgress(-1);
  PowerOff();
  if (!erased) FailWith(kEraseFailed);
}

void PalceV8_BlankCheck(PalceV8State& s) {
  CompareChip(s, [](int32_t) { return uint8_t('1'); });
  NoteErasedMayBeSecured();
}

void PalceV8_Verify(PalceV8State& s) {
  CompareChip(s, [&](int32_t fuse) { return s.buffer[fuse]; });
  // Passed: the chip showed what the buffer holds.
  if (ErrorFlag == 0) NoteVerifiedMayBeSecured(FusesShowSecured(s.buffer, s.geometry.fuseCount));
}

void PalceV8_Write(PalceV8State& s) {
  if (!TermDisablesIntact(s)) return;
  if (!s.wiring->powerUp(s)) return;
  SetVccLevel(kPalceVccMv);
  PalceShortWaits(s.wiring->waitsBeforeWrite);
  const FuseGeometry& g = s.geometry;
  for (int32_t r = 0; r < g.rows; ++r) {
    ShowProgress(r * g.bits);
    for (int32_t k = 0; k < g.bits; ++k) FuseRowBits[k] = FuseBit(s.buffer[g.ArrayFuse(r, g.bits - 1 - k)]);
    WriteRow(s, r);
  }
  for (const ConfigAddress& c : kConfigAddresses) {
    FillConfigRow(s, c);
    WriteRow(s, c.address);
  }
  ShowProgress(-1);
  PowerOff();
  // No status says a row took: everything written is read back.
  CompareChip(s, [&](int32_t fuse) { return uint8_t(FuseBit(s.buffer[fuse])); });
}

// A secured chip shows every array fuse erased: a chip that shows that already
// (blank, secured before, or none there) cannot show the security take.
void PalceV8_Protect(PalceV8State& s) {
  if (!s.wiring->powerUp(s)) return;
  if (ArrayShowsSecured(s)) {
    PowerOff();
    return FailWith(kSecurityUnseen);
  }
  SetVccLevel(kPalceVccMv);
  std::memset(FuseRowBits, '0', kPalceBits);
  WriteRow(s, kProtectAddress);
  const bool secured = ArrayShowsSecured(s);
  ShowProgress(-1);
  PowerOff();
  if (!secured) FailWith(kProtectFailed);
}

// Every fuse the chip does not return reads '1', across the whole map.
void PalceV8_Read(PalceV8State& s) {
  if (!s.wiring->powerUp(s)) return;
  const FuseGeometry& g = s.geometry;
  std::memset(s.buffer, '1', size_t(std::max(kFuseReadClear, (g.bits + 6) * g.rows)));
  for (int32_t r = 0; r < g.rows; ++r) {
    ShowProgress(r * g.bits);
    ReadRow(r);
    for (int32_t j = 0; j < g.bits; ++j) s.buffer[g.ArrayFuse(r, j)] = uint8_t(FuseRowBits[j]);
  }
  for (const ConfigAddress& c : kConfigAddresses) {
    ReadConfig(c.address);
    for (int32_t k = 0; k < c.fuses; ++k) s.buffer[g.FirstAfterArray() + c.firstFuse + k] = uint8_t(FuseRowBits[k]);
  }
  ShowProgress(-1);
  PowerDown();
  // A secured chip shows every fuse erased: so may a blank one.
  if (FusesShowSecured(s.buffer, g.fuseCount)) FailWith(kMaybeLocked);
}
