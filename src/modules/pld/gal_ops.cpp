#include "modules/pld/gal_ops.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"

namespace {

constexpr uint8_t kCmdLongWait = 0x1B;
constexpr int32_t kEraseTries = 3;
constexpr int32_t kEraseWaits = 100;  // long waits after each erase pulse
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kProtectFailed = "Ошибка защиты!*加密失败!";
constexpr const char* kPowerDownOff =
    "Предохранитель %d = 0: режим пониженного потребления (power-down) ИМС выключается!*"
    "熔丝%d = 0: 芯片的掉电模式被关闭!";

// The security cell's polarity: the bit its row takes to set it (a 1, as the
// parts' measured edit mode has it). What a secured chip then shows of every
// array fuse is kSecuredFuse (the cell itself cannot be read, so protect
// checks this effect).
constexpr char kSecurityBit = '1';

// The buffer fuse of each configuration-row position, counted from F (the first
// fuse after the array); -1 for the product-term disables (positions 9-72),
// which this row write always leaves intact.
constexpr int32_t kNoFuse = -1;
int32_t ConfigFuseOffset(int32_t position) {
  if (position < 4) return position;              // XOR 0-3
  if (position == 4) return 145;                  // AC0
  if (position < 9) return 72 + position - 5;     // AC1 0-3
  if (position < 73) return kNoFuse;              // product-term disables
  if (position < 77) return 76 + position - 73;   // AC1 4-7
  if (position == 77) return 144;                 // SYN
  return 4 + position - 78;                       // XOR 4-7
}

int32_t SignatureFuse(const GalState& s, int32_t i) { return s.geometry.FirstAfterArray() + 8 + i; }
int32_t ConfigFuse(const GalState& s, int32_t position) {
  const int32_t offset = ConfigFuseOffset(position);
  return offset == kNoFuse ? kNoFuse : s.geometry.FirstAfterArray() + offset;
}

// The first position of a row just read that is not what `expected(i)` gives; -1 when none.
template <class Expected>
int32_t FirstDiffering(int32_t bits, Expected expected) {
  for (int32_t i = 0; i < bits; ++i)
    if (!FuseEquals(expected(i), FuseRowBits[i])) return i;
  return -1;
}

// The configuration row's fuses compared with `expected(fuse)`; false after the failure.
template <class Expected>
bool ConfigMatches(GalState& s, Expected expected) {
  s.io->readRow(s, kGalConfigRow, kGalConfigBits);
  for (int32_t p = 0; p < kGalConfigBits; ++p) {
    const int32_t fuse = ConfigFuse(s, p);
    if (fuse != kNoFuse && !FuseEquals(expected(fuse), FuseRowBits[p])) {
      FailAtConfigFuse(fuse, FuseRowBits[p]);
      return false;
    }
  }
  return true;
}

bool ConfigErased(GalState& s) {
  s.io->readRow(s, kGalConfigRow, kGalConfigBits);
  for (int32_t p = 0; p < kGalConfigBits; ++p)
    if (ConfigFuse(s, p) != kNoFuse && FuseRowBits[p] != '1') return false;
  return true;
}

// Array rows, the signature and the configuration row against `expected(fuse)`,
// the chip powered up; false at the first fuse that differs (said, power off).
template <class Expected>
bool ChipMatches(GalState& s, Expected expected) {
  const FuseGeometry& g = s.geometry;
  bool erased = true;  // every row read so far shows what security shows
  for (int32_t r = 0; r < g.rows; ++r) {
    ShowProgress(r * g.bits);
    s.io->readRow(s, r, g.bits);
    erased = erased && FusesShowSecured(FuseRowBits, g.bits);
    const int32_t b = FirstDiffering(g.bits, [&](int32_t i) { return expected(g.ArrayFuse(r, i)); });
    if (b >= 0) {
      FailAtFuse(g.ArrayFuse(r, b), FuseRowBits[b]);
      NoteFailureMayBeSecured(erased);
      return false;
    }
  }
  ShowProgress(-1);
  s.io->readRow(s, g.rows, g.bits);
  const int32_t i = FirstDiffering(g.bits, [&](int32_t k) { return expected(SignatureFuse(s, k)); });
  if (i >= 0) {
    FailAtFuse(SignatureFuse(s, i), FuseRowBits[i]);
    return false;
  }
  if (!ConfigMatches(s, expected)) return false;
  if (s.powerDownFuse < 0) return true;
  s.io->readRow(s, kGalPowerDownRow, 1);
  if (!FuseEquals(expected(s.powerDownFuse), FuseRowBits[0])) {
    FailAtConfigFuse(s.powerDownFuse, FuseRowBits[0]);
    return false;
  }
  return true;
}

template <class Expected>
void CompareChip(GalState& s, Expected expected) {
  if (!s.io->powerUp(s)) return;
  if (ChipMatches(s, expected)) PowerDown();
}

// The fuse the write sends for a buffer byte: its bit 0.
uint8_t WrittenFuse(uint8_t buffered) { return uint8_t('0' + (buffered & 1)); }

// Every array fuse reads as a secured chip shows it.
bool ArrayShowsSecured(GalState& s) {
  const FuseGeometry& g = s.geometry;
  for (int32_t r = 0; r < g.rows; ++r) {
    s.io->readRow(s, r, g.bits);
    if (FirstDiffering(g.bits, [](int32_t) { return uint8_t(kSecuredFuse); }) >= 0) return false;
  }
  return true;
}

// A secured chip shows every fuse but the signature erased: so may a blank one.
bool MapShowsSecured(const GalState& s) {
  const FuseGeometry& g = s.geometry;
  const uint8_t* f = s.buffer + g.FirstAfterArray();
  return FusesShowSecured(s.buffer, g.FirstAfterArray()) && FusesShowSecured(f, 8) && FusesShowSecured(f + 72, 74);
}

}  // namespace

void Gal_Erase(GalState& s) {
  if (!s.io->powerUp(s)) return;
  const int32_t step = s.lastAddress / kEraseWaits;
  for (int32_t t = 0; t < kEraseTries; ++t) {
    FuseRowBits[0] = '1';
    s.io->writeRow(s, kGalEraseRow, 1);
    for (int32_t k = 0; k < kEraseWaits; ++k) {
      ShowProgress(k * step);
      PutCmd1(kCmdLongWait);
      FlushCommands();
    }
    if (ConfigErased(s)) {
      ShowProgress(-1);
      PowerDown();
      return;
    }
  }
  ShowProgress(-1);
  PowerDown();
  FailWith(kEraseFailed);
}

void Gal_BlankCheck(GalState& s) {
  CompareChip(s, [](int32_t) { return uint8_t('1'); });
  NoteErasedMayBeSecured();
}

void Gal_Verify(GalState& s) {
  CompareChip(s, [&](int32_t fuse) { return s.buffer[fuse]; });
  // Passed: the chip showed what the buffer holds.
  if (ErrorFlag == 0) NoteVerifiedMayBeSecured(MapShowsSecured(s));
}

void Gal_Write(GalState& s) {
  const FuseGeometry& g = s.geometry;
  // The configuration row below leaves every product term enabled.
  if (!TermDisablesIntact(s)) return;
  if (!s.io->powerUp(s)) return;
  for (int32_t r = 0; r < g.rows; ++r) {
    ShowProgress(r * g.bits);
    for (int32_t b = 0; b < g.bits; ++b) FuseRowBits[b] = char(WrittenFuse(s.buffer[g.ArrayFuse(r, b)]));
    s.io->writeRow(s, r, g.bits);
  }
  ShowProgress(-1);
  for (int32_t p = 0; p < kGalConfigBits; ++p) {
    const int32_t fuse = ConfigFuse(s, p);
    FuseRowBits[p] = fuse == kNoFuse ? '1' : char(WrittenFuse(s.buffer[fuse]));
  }
  s.io->writeRow(s, kGalConfigRow, kGalConfigBits);
  for (int32_t i = 0; i < g.bits; ++i) FuseRowBits[i] = char(WrittenFuse(s.buffer[SignatureFuse(s, i)]));
  s.io->writeRow(s, g.rows, g.bits);
  // A 0 disables power-down; an erased cell leaves it enabled, so only a 0 is sent.
  if (s.powerDownFuse >= 0 && WrittenFuse(s.buffer[s.powerDownFuse]) == '0') {
    // The chip then draws its full current standing still: the operator is told.
    char text[256];
    std::snprintf(text, sizeof text, kPowerDownOff, s.powerDownFuse, s.powerDownFuse);
    LogLine(text);
    FuseRowBits[0] = '0';
    s.io->writeRow(s, kGalPowerDownRow, 1);
  }
  // Programming only clears cells: a chip not erased, or a cell that did not
  // take, shows here.
  if (ChipMatches(s, [&](int32_t fuse) { return WrittenFuse(s.buffer[fuse]); })) PowerDown();
}

// A chip that already shows what security shows (blank, secured before, or no
// chip in the socket) could not show that the security cell took.
void Gal_Protect(GalState& s) {
  if (!s.io->powerUp(s)) return;
  if (ArrayShowsSecured(s)) {
    PowerDown();
    return FailWith(kSecurityUnseen);
  }
  FuseRowBits[0] = kSecurityBit;
  s.io->writeRow(s, kGalSecurityRow, 1);
  const bool secured = ArrayShowsSecured(s);
  PowerDown();
  if (!secured) FailWith(kProtectFailed);
}

void Gal_Read(GalState& s) {
  if (!s.io->powerUp(s)) return;
  const FuseGeometry& g = s.geometry;
  std::memset(s.buffer, '1', std::max(kFuseReadClear, g.fuseCount));
  for (int32_t r = 0; r < g.rows; ++r) {
    ShowProgress(r * g.bits);
    s.io->readRow(s, r, g.bits);
    for (int32_t b = 0; b < g.bits; ++b) s.buffer[g.ArrayFuse(r, b)] = uint8_t(FuseRowBits[b]);
  }
  ShowProgress(-1);
  s.io->readRow(s, kGalConfigRow, kGalConfigBits);
  for (int32_t p = 0; p < kGalConfigBits; ++p)
    if (const int32_t fuse = ConfigFuse(s, p); fuse != kNoFuse) s.buffer[fuse] = uint8_t(FuseRowBits[p]);
  s.io->readRow(s, g.rows, g.bits);
  for (int32_t i = 0; i < g.bits; ++i) s.buffer[SignatureFuse(s, i)] = uint8_t(FuseRowBits[i]);
  if (s.powerDownFuse >= 0) {
    s.io->readRow(s, kGalPowerDownRow, 1);
    s.buffer[s.powerDownFuse] = uint8_t(FuseRowBits[0]);
  }
  PowerDown();
  if (MapShowsSecured(s)) FailWith(kMaybeLocked);
}

ChipDescription Gal_Chip(const GalState& s) { return FuseChip(s, s.contacts); }
