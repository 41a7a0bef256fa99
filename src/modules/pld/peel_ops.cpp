#include "modules/pld/peel_ops.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/jedec.h"
#include "shell/pictures.h"

namespace {

// Control lines: set drives a line low, clear high.
constexpr uint8_t kDriveLine = 0;    // port 1 drives while set
constexpr uint8_t kModeLine = 2;     // clear: programming mode
constexpr uint8_t kProgramLine = 3;  // clear: program, set: verify
constexpr uint8_t kLatchLine = 6;    // the column latches as it goes clear
constexpr uint8_t kReadLatchA = 11, kReadLatchB = 9;  // the 18CV8's read latches
constexpr uint8_t kStrobe24 = 1, kStrobe20 = 4;

constexpr uint8_t kGroupPort = 0, kDataPort = 1;
constexpr uint8_t kCmdShortWait = 0x1A;
constexpr uint8_t kCmdCapture = 0x01;  // the eight outputs, row 0 in bit 7
constexpr int32_t kRows = 8;           // chip rows of a group
constexpr int32_t kPulseWaits = 2;     // short waits of a program pulse
constexpr int32_t kEraseWaits[] = {100, 100, 20};
constexpr int32_t kEraseGapWaits = 10;
constexpr uint8_t kConfigAddress = 17;
constexpr int32_t kPeelConfigRowCount = 10;
constexpr uint8_t kConfigColumn = 44;
constexpr uint8_t kProtectAddress = 59;

constexpr int32_t kMaxGroups = 17, kMaxColumns = 44, kMaxConfigCells = 4;
constexpr int32_t kMaxFuses = 5828;

constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kConfigFailed = "Ошиб. конфиг!";
constexpr const char* kProtectFailed = "Ошибка защиты!*加密失败!";

// What the chip shows: chip row 8g + i of group g at (8g + i) x C, and cell j
// of configuration row k at k x cells + j.
struct PeelImage {
  std::array<char, size_t(kMaxGroups * kRows * kMaxColumns)> cells;
  std::array<char, size_t(kPeelConfigRowCount * kMaxConfigCells)> config;
};

void ShortWaits(int32_t n) {
  for (int32_t k = 0; k < n; ++k) PutCmd1(kCmdShortWait);
}

int32_t ArrayFuses(const PeelChip& c) { return c.mapRows * c.columns; }
// The fuses a command of this module reaches: the array, then the configuration.
int32_t ReachedFuses(const PeelChip& c) { return ArrayFuses(c) + kPeelConfigRowCount * c.configCells; }
uint8_t GroupAddress(const PeelChip& c, int32_t g) { return uint8_t(c.addressDown ? c.groups - 1 - g : g); }

// f(chip row, map row) for every chip row that holds a row of the map, in order.
template <class F>
void ForEachMapRow(const PeelChip& c, F f) {
  int32_t m = 0;
  for (int32_t g = 0; g < c.groups; ++g)
    for (int32_t i = c.skip != nullptr ? c.skip[g] : 0; i < kRows && m < c.mapRows; ++i) f(kRows * g + i, m++);
}

// VCC on and checked before VPP reaches the chip; a weak supply switches VPP,
// then VCC, off (CheckPower has logged it).
bool Enter(const PeelChip& c) {
  const PeelWiring& w = *c.wiring;
  SetVccLevel(kPeelVccMv);
  SetPullUps(0);
  if (w.entryClearsPort1) WritePort(kDataPort, 0);
  for (uint8_t line : w.entryLines) SetControlLine(line);
  SetVccPin(c.vccPin);
  ShortWaits(w.entryWaits);
  if (!CheckPower()) {
    PowerDown();
    return false;
  }
  SetVppPin(c.vppPin);
  ShortWaits(w.entryWaits);
  FlushCommands();
  return true;
}

// The eight cells of every column of the group the port addresses; row i of
// the group comes in bit 7 - i.
void ReadGroup(const PeelChip& c, char* dest) {
  for (int32_t col = 0; col < c.columns; ++col) c.wiring->readColumn(col);
  ReadReply64(ReplyBuffer);
  for (int32_t i = 0; i < kRows; ++i)
    for (int32_t col = 0; col < c.columns; ++col)
      dest[i * c.columns + col] = (ReplyBuffer[col] >> (kRows - 1 - i)) & 1 ? '1' : '0';
}

// The column latched, then the byte: bit i programs row i of the group when 0.
void WriteByte(const PeelChip& c, uint8_t column, uint8_t value) {
  const uint8_t strobe = c.wiring->strobe;
  WritePort(kDataPort, column);
  ClearControlLine(kLatchLine);
  WritePort(kDataPort, value);
  ClearControlLine(strobe);
  ShortWaits(kPulseWaits);
  SetControlLine(strobe);
  SetControlLine(kLatchLine);
}

void WriteGroup(const PeelChip& c, const char* rows) {
  std::array<uint8_t, kMaxColumns> bytes{};
  for (int32_t i = 0; i < kRows; ++i)
    for (int32_t col = 0; col < c.columns; ++col)
      if (rows[i * c.columns + col] == '1') bytes[size_t(col)] |= uint8_t(1u << i);
  for (int32_t col = 0; col < c.columns; ++col) WriteByte(c, uint8_t(col), bytes[size_t(col)]);
  FlushCommands();
}

// The cells of configuration row k (I/O 0, 2, 4, 6: bits 7, 5, 3, 1 of the capture).
void ReadConfigRow(const PeelChip& c, int32_t k, char* dest) {
  WritePort(kGroupPort, uint8_t(kConfigAddress + k));
  c.wiring->readColumn(kConfigColumn);
  ReadReply64(ReplyBuffer);
  for (int32_t j = 0; j < c.configCells; ++j) dest[j] = (ReplyBuffer[0] >> (kRows - 1 - 2 * j)) & 1 ? '1' : '0';
}

// The whole chip into `image`, power off after; false when the supply was weak.
bool ReadChip(const PeelChip& c, PeelImage& image) {
  if (!Enter(c)) return false;
  ClearControlLine(kModeLine);
  for (int32_t g = 0; g < c.groups; ++g) {
    ShowProgress(kRows * g * c.columns);
    WritePort(kGroupPort, GroupAddress(c, g));
    ReadGroup(c, image.cells.data() + kRows * g * c.columns);
  }
  for (int32_t k = 0; k < kPeelConfigRowCount && c.configCells > 0; ++k)
    ReadConfigRow(c, k, image.config.data() + k * c.configCells);
  SetControlLine(kModeLine);
  ShowProgress(-1);
  PowerDown();
  return true;
}

// The image as the JEDEC map's fuses 0 .. ReachedFuses - 1.
void ToMap(const PeelChip& c, const PeelImage& image, uint8_t* dest) {
  ForEachMapRow(c, [&](int32_t chipRow, int32_t mapRow) {
    std::copy_n(image.cells.data() + chipRow * c.columns, c.columns, dest + mapRow * c.columns);
  });
  std::copy_n(image.config.data(), kPeelConfigRowCount * c.configCells, dest + ArrayFuses(c));
}

// Reads the chip and gives the first reached fuse that is not `expected(fuse)`
// (-1 when none) with the character read, and whether the array showed what a
// secured chip shows; false when the read did not run.
template <class Expected>
bool FirstDiffering(const PeelChip& c, Expected expected, int32_t& fuse, char& shown, bool* secured = nullptr) {
  PeelImage image;
  if (!ReadChip(c, image)) return false;
  std::array<uint8_t, kMaxFuses> map;
  ToMap(c, image, map.data());
  if (secured != nullptr) *secured = FusesShowSecured(map.data(), ArrayFuses(c));
  fuse = -1;
  for (int32_t f = 0; f < ReachedFuses(c); ++f)
    if (map[size_t(f)] != expected(f)) {
      fuse = f;
      shown = char(map[size_t(f)]);
      break;
    }
  return true;
}

void FailAtFuse(int32_t fuse, char shown, const char* text = nullptr) {
  char line[32];
  std::snprintf(line, sizeof line, "Ошиб. на %04d", int(fuse));
  LogLine(text != nullptr ? text : line);
  FailedCompareAt(fuse, uint8_t(shown));
}

template <class Expected>
void Compare(PeelState& s, Expected expected) {
  int32_t fuse = -1;
  char shown = 0;
  bool secured = false;
  if (!FirstDiffering(*s.chip, expected, fuse, shown, &secured) || fuse < 0) return;
  FailAtFuse(fuse, shown);
  NoteFailureMayBeSecured(secured);
}

// Fuses of the map no command reaches (the 18CV8's past its array) must be
// intact: one cleared would never reach the chip while the file says it did.
bool UnreachedIntact(const PeelState& s) {
  const PeelChip& c = *s.chip;
  for (int32_t f = ReachedFuses(c); f < c.fuseCount; ++f) {
    if (s.buffer[f] == '1') continue;
    char text[200];
    std::snprintf(text, sizeof text,
                  "Фьюзы %d-%d здесь не программируются (фьюз %04d не 1)!*此处不能编程熔丝%d-%d (熔丝%04d不为1)!",
                  int(ReachedFuses(c)), int(c.fuseCount - 1), int(f), int(ReachedFuses(c)), int(c.fuseCount - 1),
                  int(f));
    FailWith(text);
    ErrorAddress = f;
    ErrorKind = kFailureAtAddress;
    return false;
  }
  return true;
}

uint8_t ConfigByte(const PeelState& s, int32_t k) {
  const PeelChip& c = *s.chip;
  uint8_t value = 0xFF;
  for (int32_t j = 0; j < c.configCells; ++j)
    if (s.buffer[ArrayFuses(c) + k * c.configCells + j] != '1') value &= uint8_t(~(1u << (2 * j)));
  return value;
}

// The configuration rows just written, read back in verify mode; false after
// the failure (power off).
bool ConfigTook(const PeelState& s) {
  const PeelChip& c = *s.chip;
  SetControlLine(kProgramLine);
  for (int32_t k = 0; k < kPeelConfigRowCount && c.configCells > 0; ++k) {
    std::array<char, kMaxConfigCells> cells{};
    ReadConfigRow(c, k, cells.data());
    for (int32_t j = 0; j < c.configCells; ++j) {
      const int32_t fuse = ArrayFuses(c) + k * c.configCells + j;
      const char written = s.buffer[fuse] == '1' ? '1' : '0';
      if (cells[size_t(j)] != written) {
        PowerDown();
        FailAtFuse(fuse, cells[size_t(j)], kConfigFailed);
        return false;
      }
    }
  }
  return true;
}

void PowerOff() {
  PowerDown();
  SetVccLevel(kPeelVccMv);
}

}  // namespace

void Peel24_ReadColumn(int32_t column) {
  WritePort(kDataPort, uint8_t(column));
  ClearControlLine(kLatchLine);
  ClearControlLine(kStrobe24);
  ClearControlLine(kDriveLine);
  PutCmd1(kCmdCapture);
  SetControlLine(kDriveLine);
  SetControlLine(kStrobe24);
  SetControlLine(kLatchLine);
}

void Peel20_ReadColumn(int32_t column) {
  WritePort(kDataPort, uint8_t(column));
  ClearControlLine(kReadLatchA);
  ClearControlLine(kReadLatchB);
  ClearControlLine(kStrobe20);
  SetControlLine(kReadLatchA);
  SetControlLine(kReadLatchB);
  ClearControlLine(kDriveLine);
  PutCmd1(kCmdCapture);
  SetControlLine(kStrobe20);
  SetControlLine(kDriveLine);
}

void Peel_Choose(PeelState& s, const PeelChip& chip) {
  s.chip = &chip;
  const int first = chip.vccPin - chip.wiring->pinCount + 1;
  s.pins = ChipPins{SocketPins(first, chip.vccPin), kPeelGndPin, chip.vccPin};
}

void Peel_SetUp(PeelState& s) {
  const PeelChip& c = *s.chip;
  LoadFpgaBitstream(c.wiring->configuration);
  ShowChipPins(c.wiring->pinCount);
  SetGndPin(kPeelGndPin);
  SetVccLevel(kPeelVccMv);
  SetVppLevel(c.vppMv);
  FuseMap.fuseCount = c.fuseCount;
  FuseMap.otherFuseCount = 0;
  FuseMap.fusesPerRow = c.columns;
  FuseMap.rowCount = c.fuseMapLines;
}

ChipDescription Peel_Chip(const PeelState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.chip->fuseCount;
  chip.bufferKind = 1;
  chip.gndPin = kPeelGndPin;
  chip.contactMask = s.chip->contacts;
  return chip;
}

// Three VPP pulses; no status tells whether they took, so the chip is read
// back and every reached fuse must show erased.
void Peel_Erase(PeelState& s) {
  const PeelChip& c = *s.chip;
  const uint8_t strobe = c.wiring->strobe;
  if (!Enter(c)) return;
  SetVccLevel(kPeelVccMv);
  SetVppPin(c.vppPin);
  ClearControlLine(strobe);
  ShortWaits(kEraseWaits[0]);
  SetControlLine(strobe);
  ClearControlLine(kProgramLine);
  SetVppPin(0);
  ShortWaits(kEraseGapWaits);
  SetVppPin(c.vppPin);
  ClearControlLine(strobe);
  ShortWaits(kEraseWaits[1]);
  SetControlLine(strobe);
  SetVppPin(0);
  ShortWaits(kEraseGapWaits);
  SetVppPin(c.vppPin);
  SetControlLine(kProgramLine);
  ClearControlLine(strobe);
  ShortWaits(kEraseWaits[2]);
  SetControlLine(strobe);
  ClearControlLine(kProgramLine);
  SetVppPin(0);
  SetControlLine(kProgramLine);
  PowerOff();

  int32_t fuse = -1;
  char shown = 0;
  if (!FirstDiffering(c, [](int32_t) { return uint8_t('1'); }, fuse, shown)) return;
  if (fuse >= 0) FailAtFuse(fuse, shown, kEraseFailed);
}

void Peel_BlankCheck(PeelState& s) {
  Compare(s, [](int32_t) { return uint8_t('1'); });
  NoteErasedMayBeSecured();
}

void Peel_Verify(PeelState& s) {
  Compare(s, [&](int32_t fuse) { return s.buffer[fuse]; });
  // Passed: the chip showed what the buffer holds.
  if (ErrorFlag == 0) NoteVerifiedMayBeSecured(FusesShowSecured(s.buffer, ReachedFuses(*s.chip)));
}

// Rows of a group outside the map (the 20CG10's skipped rows, rows past the
// map) are staged erased: only the map's own fuses are programmed.
void Peel_Write(PeelState& s) {
  const PeelChip& c = *s.chip;
  if (!UnreachedIntact(s)) return;
  PeelImage image;
  image.cells.fill('1');
  ForEachMapRow(c, [&](int32_t chipRow, int32_t mapRow) {
    for (int32_t col = 0; col < c.columns; ++col)
      image.cells[size_t(chipRow * c.columns + col)] = s.buffer[mapRow * c.columns + col] == '1' ? '1' : '0';
  });
  if (!Enter(c)) return;
  SetControlLine(kDriveLine);
  ClearControlLine(kModeLine);
  ClearControlLine(kProgramLine);
  for (int32_t g = 0; g < c.groups; ++g) {
    ShowProgress(kRows * g * c.columns);
    WritePort(kGroupPort, GroupAddress(c, g));
    WriteGroup(c, image.cells.data() + kRows * g * c.columns);
  }
  for (int32_t k = 0; k < kPeelConfigRowCount && c.configCells > 0; ++k) {
    WritePort(kGroupPort, uint8_t(kConfigAddress + k));
    WriteByte(c, kConfigColumn, ConfigByte(s, k));
  }
  if (!ConfigTook(s)) return;
  ShowProgress(-1);
  PowerOff();
  // No status says a column took: every reached fuse is read back as written.
  Compare(s, [&](int32_t fuse) { return uint8_t(s.buffer[fuse] == '1' ? '1' : '0'); });
}

// A secured chip shows every cell erased: a reached fuse read as '0' after the
// pulse means the security did not take. A chip that shows that already
// (blank, secured before, or none there) cannot show it: refused.
void Peel_Protect(PeelState& s) {
  const PeelChip& c = *s.chip;
  {
    int32_t fuse = -1;
    char shown = 0;
    if (!FirstDiffering(c, [](int32_t) { return uint8_t(kSecuredFuse); }, fuse, shown)) return;
    if (fuse < 0) return FailWith(kSecurityUnseen);
  }
  if (!Enter(c)) return;
  SetVccLevel(kPeelVccMv);
  SetControlLine(kDriveLine);
  ClearControlLine(kModeLine);
  ClearControlLine(kProgramLine);
  WritePort(kGroupPort, kProtectAddress);
  WriteByte(c, kConfigColumn, 0x00);
  SetControlLine(kProgramLine);
  SetControlLine(kModeLine);
  ShowProgress(-1);
  PowerOff();

  int32_t fuse = -1;
  char shown = 0;
  if (!FirstDiffering(c, [](int32_t) { return uint8_t('1'); }, fuse, shown)) return;
  if (fuse >= 0) FailWith(kProtectFailed);
}

// The fuses no command reaches show intact.
void Peel_Read(PeelState& s) {
  const PeelChip& c = *s.chip;
  PeelImage image;
  if (!ReadChip(c, image)) return;
  ToMap(c, image, s.buffer);
  std::fill(s.buffer + ReachedFuses(c), s.buffer + c.fuseCount, uint8_t('1'));
  // A secured chip shows every cell erased: so may a blank one.
  if (FusesShowSecured(s.buffer, ReachedFuses(c))) FailWith(kMaybeLocked);
}
