#include "modules/pld/fuse_frame.h"

#include <cstdio>
#include <string>

#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/jedec.h"
#include "shell/ui_services.h"

char FuseRowBits[kFuseRowBitsSize];

const char* const kFuseGridSets[] = {"0: (只有一种类型)", "$end"};

namespace {
constexpr int32_t kFuseGndPin = 20;
constexpr int32_t kExtraLines = 5;     // FuseMap lines past the B array lines
constexpr int32_t kDescribedLines = 6;  // DeviceInfo's last address counts one more
constexpr uint8_t kCmdLongWait = 0x1B;
constexpr const char* kConfigFailed = "Ошиб. конфиг!";

void Fail(int32_t fuse, char chipBit) {
  PowerDown();
  ErrorFlag = 1;
  ErrorAddress = fuse;
  ErrorValue = uint8_t(chipBit) & 1;
}
}  // namespace

void SetFuseGeometry(FuseState& s, const FuseGeometry& g) {
  s.geometry = g;
  s.lastAddress = (g.bits + kDescribedLines) * g.rows;
}

void PublishFuseMap(const FuseState& s) {
  FuseMap.fuseCount = s.geometry.fuseCount;
  FuseMap.otherFuseCount = s.geometry.otherFuseCount;
  FuseMap.fusesPerRow = s.geometry.rows;
  FuseMap.rowCount = s.geometry.bits + kExtraLines;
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

bool FusePowerUp(int vccPin) {
  SetVccPin(vccPin);
  PutCmd1(kCmdLongWait);
  FlushCommands();
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

void FailAtFuse(int32_t fuse, char chipBit) {
  char text[32];
  std::snprintf(text, sizeof text, "Ошиб. на: L%04d", int(fuse));
  LogLine(text);
  Fail(fuse, chipBit);
}

void FailAtConfigFuse(int32_t fuse, char chipBit) {
  LogLine(kConfigFailed);
  Fail(fuse, chipBit);
}
