/*
 * Shared steps for fuse-map chips: geometry, power-up, failure reports and the hints that a chip
 * may be secured. SetFuseGeometry has to run first, because PublishFuseMap, FuseChip and
 * TermDisablesIntact work from what it stores in the state. The failure helpers cut the power
 * before they record the fuse, and the hints that test ErrorFlag belong after the compare that may
 * set it.
 */
#include "modules/pld/fuse_frame.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/jedec.h"

char FuseRowBits[kFuseRowBitsSize];

const char* const kFuseGridSets[] = {"0: (只有一种类型)", "$end"};
const char* const kFuseList[] = {"$Fonc:",    "21 Стир.",        "22 Пров.", "23 Зпс. ", "24 Сверка", "26 Защита  ",
                                 "$DisTool:", "25,28,29,30,31,", "$end"};

namespace {
constexpr int32_t kFuseGndPin = 20;
constexpr int32_t kDescribedLines = 6;  // DeviceInfo's last address counts one more
constexpr uint8_t kCmdLongWait = 0x1B;
constexpr const char* kConfigFailed = "Ошиб. конфиг!";
constexpr const char* kTermDisableRefused = "Запрет термов не поддерживается!*不支持乘积项禁止熔丝!";
constexpr int32_t kTermDisableFirst = 80;  // F+80..F+143
constexpr int32_t kTermDisableCount = 64;

// Bit 0 of the character is the fuse value: '0' (0x30) gives 0, '1' (0x31) gives 1.
void Fail(int32_t fuse, char chipBit, void (*powerDown)()) {
  powerDown();
  FailedCompareAt(fuse, uint8_t(chipBit) & 1);
}
}  // namespace

void SetFuseGeometry(FuseState& s, const FuseGeometry& g) {
  s.geometry = g;
  // With 32 rows of 64 bits this is (64 + 6) x 32 = 2240.
  s.lastAddress = (g.bits + kDescribedLines) * g.rows;
}

void PublishFuseMap(const FuseState& s, int32_t extraLines) {
  FuseMap.fuseCount = s.geometry.fuseCount;
  FuseMap.otherFuseCount = s.geometry.otherFuseCount;
  // Rows and bits swap here: a JEDEC line holds one bit position of every chip row, so its length
  // is the row count.
  FuseMap.fusesPerRow = s.geometry.rows;
  FuseMap.rowCount = s.geometry.bits + extraLines;
}

ChipDescription FuseChip(const FuseState& s, uint64_t contactMask) {
  ChipDescription chip;
  chip.lastCodeAddress = s.lastAddress;
  chip.bufferKind = 1;
  chip.noStamp = 1;
  chip.gndPin = kFuseGndPin;
  chip.contactMask = contactMask;
  return chip;
}

bool TermDisablesIntact(const FuseState& s) {
  const uint8_t* disables = s.buffer + s.geometry.FirstAfterArray() + kTermDisableFirst;
  if (std::none_of(disables, disables + kTermDisableCount, [](uint8_t f) { return f == '0'; })) return true;
  FailWith(kTermDisableRefused);
  return false;
}

bool FusePowerUp(int vccPin) {
  SetVccPin(vccPin);
  PutCmd1(kCmdLongWait);
  // The queued supply switch and wait must go out before the supply is checked.
  FlushCommands();
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

void FailAtFuse(int32_t fuse, char chipBit, void (*powerDown)()) {
  char text[32];
  std::snprintf(text, sizeof text, "Ошиб. на: L%04d", int(fuse));
  LogLine(text);
  Fail(fuse, chipBit, powerDown);
}

void FailAtConfigFuse(int32_t fuse, char chipBit) {
  LogLine(kConfigFailed);
  Fail(fuse, chipBit, PowerDown);
}

bool FusesShowSecured(const uint8_t* fuses, int32_t count) {
  // A count of 0 gives true, as all_of does on an empty range.
  return std::all_of(fuses, fuses + count, [](uint8_t f) { return f == uint8_t(kSecuredFuse); });
}

bool FusesShowSecured(const char* fuses, int32_t count) {
  return FusesShowSecured(reinterpret_cast<const uint8_t*>(fuses), count);
}

void NoteErasedMayBeSecured() {
  // Callers need not test the outcome first: after a failed blank check this stays silent.
  if (ErrorFlag == 0) LogLine(kMaybeLocked);
}

void NoteFailureMayBeSecured(bool everythingErased) {
  if (everythingErased) LogLine(kMaybeLocked);
}

void NoteVerifiedMayBeSecured(bool everythingErased) {
  if (!everythingErased) return;
  LogLine(kMaybeLocked);
  if (ErrorFlag == 0) NoteResult(kMaybeLocked);
}
