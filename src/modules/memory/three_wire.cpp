#include "modules/memory/three_wire.h"

#include <algorithm>
#include <cstring>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/memory/pin_serial.h"
#include "modules/memory/spi_shared.h"
#include "shell/pictures.h"

const DeviceKey kThreeWireKeys[4] = {
    // Past 2049 the address bits would run into the instruction's own.
    {"len=", KeyKind::kSize, 0, 1, 2049, true},
    kSpiDelayKey,
    kSerialVccKey,
    kOneGridSetKey,
};

const char* const kThreeWireList[] = {"$Fonc:",    "23 Зпс. ", "24 Сверка", "$DisTool:", "21,22,25,26,28,29,30,31,",
                                      "$end"};

namespace {

constexpr uint8_t kWriteEnable[] = {0xA3, 0x00};
constexpr int kTurnedRow = 2;

bool Serves(const ThreeWireRow& row) { return row.bitstream[0] != '\0'; }

// The bytes a whole-chip pass moves: every word of L, but none past what the
// address form reaches (it would come round to word 0).
uint32_t WordBytes(const ThreeWireState& s) {
  const uint32_t bytes = (s.size + 1) / 2 * 2;
  return s.reach != 0 ? std::min(bytes, s.reach) : bytes;
}

// Lines at rest, then VCC switched off and on again, and the supply checked.
bool PowerUp(const ThreeWireState& s) {
  SetControlLine(2);
  SpiRelease();
  SetControlLine(3);
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  SetVccPin(s.chip->vccPin);
  return PowerStillGood();
}

// The chip streamed from word 0 (its read already started), 64 bytes a reply,
// into the buffer or compared with it; false after reporting the first
// difference.
bool Stream(const ThreeWireState& s, const ThreeWireForm& form, bool compare) {
  const uint32_t bytes = WordBytes(s);
  for (uint32_t offset = 0; offset < bytes; offset += kSpiReply) {
    ShowProgress(static_cast<int32_t>(offset));
    SpiIn(kSpiReply);
    FlushCommands();
    ReadReply64(ReplyBuffer);
    form.toBuffer(ReplyBuffer, kSpiReply);
    const uint32_t n = std::min(kSpiReply, bytes - offset);
    if (!compare) {
      std::memcpy(s.buffer + offset, ReplyBuffer, n);
      continue;
    }
    for (uint32_t k = 0; k < n; ++k) {
      if (ReplyBuffer[k] != s.buffer[offset + k]) {
        SpiFail(offset + k, ReplyBuffer[k]);
        return false;
      }
    }
  }
  return true;
}

bool ReadPass(const ThreeWireState& s, const ThreeWireForm& form, bool compare) {
  SpiSelect();
  form.startRead(s);
  if (!Stream(s, form, compare)) return false;
  SpiRelease();
  return true;
}

}  // namespace

bool ChooseThreeWireRow(ThreeWireState& s, ThreeWireRow (&table)[kThreeWireRowCount],
                        const ThreeWireRow (&rows)[kThreeWireRowCount]) {
  s.chip = SelectRow(s, table, rows, Serves, RowRule{1, 3100, 10, 10});
  if (s.chip == nullptr) return false;
  s.size = static_cast<uint32_t>(s.Key("len="));
  s.chip->size = s.Key("len=");
  s.lastAddress = s.size;
  s.reach = 0;
  return true;
}

void ThreeWireInit(const ThreeWireState& s) {
  SpiFrames();
  LoadFpgaBitstream(s.chip->bitstream);
  if (ChipIndex == kTurnedRow)
    ShowChipInSocket(12, 8, 0, 1);
  else
    ShowChipPins(8);
  SetGndPin(s.chip->gndPin);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(0);
}

// No contact check: the masks stay in the table only.
ChipDescription ThreeWireChip(const ThreeWireState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.chip->size;
  chip.dataStart = s.chip->size + 1;
  chip.dataSize = s.chip->dataSize;
  return chip;
}

void ThreeWireRead(ThreeWireState& s, const ThreeWireForm& form) {
  if (!PowerUp(s)) return;
  if (!ReadPass(s, form, false)) return;
  ShowProgress(-1);
  PowerDown();
}

void ThreeWireVerify(ThreeWireState& s, const ThreeWireForm& form) {
  if (!PowerUp(s)) return;
  if (!ReadPass(s, form, true)) return;
  ShowProgress(-1);
  PowerDown();
}

// The chips tell nothing of their write cycle: dly= + 1 short waits must cover
// it, and the chip read back after the last word shows whether every word took.
void ThreeWireWrite(ThreeWireState& s, const ThreeWireForm& form) {
  if (!PowerUp(s)) return;
  SpiSelect();
  for (uint8_t b : kWriteEnable) SpiOut(b);
  SpiRelease();
  const uint32_t bytes = WordBytes(s);
  for (uint32_t i = 0; i < bytes; i += 2) {
    ShowProgress(static_cast<int32_t>(i));
    SpiSelect();
    form.sendWord(s, i);
    for (int32_t k = 0; k <= s.Key("dly="); ++k) PutCmd1(kCmdShortWait);
    SpiRelease();
    FlushCommands();
  }
  SpiSelect();
  form.startRead(s);
  if (!Stream(s, form, true)) {
    LogLine(kPinSerialWriteNotTaken);
    return;
  }
  SpiRelease();
  ShowProgress(-1);
  PowerDown();
}
