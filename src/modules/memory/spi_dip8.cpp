/*
 * Queues the SPI command sequences for 8-pin-socket flash: set-up, power cycling, clearing the
 * status register, chip erase and auto-increment programming. SpiDip8Open must succeed before an
 * erase or write, because it leaves the chip powered with a zero status written. The erase and
 * write routines then switch VCC off when they finish.
 */
#include "modules/memory/spi_dip8.h"

#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

namespace {
constexpr uint32_t kFlushEvery = 256;
}  // namespace

void SetUpSpiDip8(const SpiState& s, bool showsPins) {
  const SpiChipRow* row = s.chip;
  SpiFrames();
  if (SpiInCircuit(s)) {
    LoadSpiInCircuit();
  } else {
    LoadFpgaBitstream("at25spi.bit");
    if (showsPins) ShowChipPins(8);
  }
  SetGndPin(row->gndPin);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(0);
  SetPullUps(1);
}

void SpiDip8PowerUp(const SpiState& s) {
  SetControlLine(2);
  SpiRelease();
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  SetVccPin(s.chip->vccPin);
}

void SpiDip8WriteStatus(const SpiDip8Chip& chip, uint8_t value) {
  SpiInstruction(chip.statusEnable);
  SpiSelect();
  SpiOut(kSpiWriteStatus);
  SpiOut(value);
  SpiRelease();
  if (chip.statusSettles) PutCmd1(kCmdLongWait);
}

bool SpiDip8Open(const SpiDip8Chip& chip) {
  if (!SpiCheckId(chip.powerUp, chip.idBy, chip.idBytes)) return false;
  // Powers the chip again after the identification, so the status write does not depend on the
  // state that check left.
  chip.powerUp();
  if (!PowerStillGood()) return false;
  SpiDip8WriteStatus(chip, 0x00);
  return true;
}

void SpiDip8EraseChip(const SpiState& s, uint8_t command, uint32_t polls) {
  SpiInstruction(kSpiWriteEnable);
  SpiQueueStatus();
  SpiInstruction(command);
  // The integer division requires a nonzero poll count.
  if (!SpiWaitErase(polls, s.lastAddress / polls)) return;
  ShowProgress(-1);
  SetVccPin(0);
}

void SstAutoIncrementWrite(const SpiState& s, const SstAutoWrite& w) {
  SpiInstruction(kSpiWriteEnable);
  if (!SpiReadyToProgram(w.protectBits)) return;
  const uint8_t* data = s.buffer;
  SpiSelect();
  SpiSendAddress3(w.opcode, 0);
  for (uint32_t k = 0; k < w.step; ++k) SpiOut(data[k]);
  SpiRelease();
  PutCmd1(w.firstWait);
  // Later instructions carry no address, since the chip advances its own. Only full steps are
  // sent: with step 2 and last address 7, i takes 2, 4 and 6.
  for (uint32_t i = w.step; i + w.step - 1 <= s.lastAddress; i += w.step) {
    if (i % kFlushEvery == 0) {
      ShowProgress(static_cast<int32_t>(i));
      FlushCommands();
    }
    SpiSelect();
    SpiOut(w.opcode);
    for (uint32_t k = 0; k < w.step; ++k) SpiOut(data[i + k]);
    SpiRelease();
    PutCmd1(0x00);
    PutCmd1(0x00);
  }
  if (w.endsWithDisable) SpiInstruction(kSpiWriteDisable);
  FlushCommands();
  ShowProgress(-1);
  SetVccPin(0);
}
