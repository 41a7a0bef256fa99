/*
 * Runs the read, verify, blank-check and byte-program steps of parallel memory chips, working on
 * whole blocks. Reading goes through StartReading, which powers and selects the chip; then each
 * block is addressed through the caller's setAddress and fetched, and EndReading takes the power
 * off. ErasedWhole and PulseProgramBlock do not power the chip up: they continue on one that the
 * caller already has running.
 */
#include "modules/memory/ee_eprom.h"

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/apply_chip.h"

namespace {

constexpr const char* kNoSecondHighVoltage =
    "Этот программатор не подаёт второе высокое напряжение!*此编程器不能提供第二路高压!";
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";

// Read mode at address 0 with every strobe line high, then the chip powered and
// selected. Write enable and PGM stay high through the power-up, so nothing is
// written.
bool StartReading(MemoryState& s, SetAddressFn setAddress) {
  SetPortMode(s.readMode);
  setAddress(s, 0);
  SetPinHigh(kPin35);
  SetPinHigh(kMemCePin);
  SetPinLow(kMemOePin);
  if (!PowerUp(s.row->vccPin)) return false;
  // The supply gets time to settle while CE is still high; only then is the chip selected.
  PutCmd1(kCmdLongWait);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  return true;
}

void EndReading() {
  ShowProgress(-1);
  SetAllPins(0);
  PowerDown();
}

}  // namespace

bool SecondHighVoltageServed() {
  if (KeepsSecondVppPin()) return true;
  FailWith(kNoSecondHighVoltage);
  return false;
}

bool ErasedWhole(MemoryState& s, SetAddressFn setAddress) {
  // VPP has to be off before the pins are set for reading. VCC is left as the erase had it, so the
  // caller must not have powered down.
  SetVppPin(0);
  SetPortMode(s.readMode);
  SetPinHigh(kPin35);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  // The result is held, not returned at once, so that EndReading runs for a failed erase too.
  const bool blank = BlankCheckBlocks(s, setAddress, 0);
  if (!blank) LogLine(kEraseFailed);
  EndReading();
  return blank;
}

// The caller sets the chip address to `block` beforehand; this sends only data, pulses and steps.
void PulseProgramBlock(MemoryState& s, const AddressRange& range, uint32_t block, bool progressPerByte) {
  const int pgm = s.row->programPin;
  if (!progressPerByte) ShowProgress(static_cast<int32_t>(block));
  for (uint32_t a = block; a < block + kMemBlock; ++a) {
    // A byte outside the range gets no pulse but still takes its address step, so the programmer's
    // address stays equal to `a`.
    if (range.Holds(a)) {
      WritePort(2, RangeByte(s, range, a));
      SetPinLow(kMemCePin);
      SetPinLow(pgm);
      PutCmd1(kCmdWait19);
      SetPinHigh(pgm);
      if (progressPerByte) ShowProgress(static_cast<int32_t>(a));
    }
    // No step past the block: past the chip's last byte it would carry into
    // the forced-high lines.
    if (a + 1 < block + kMemBlock) PutCmd1(kCmdNextAddress);
  }
  FlushCommands();
}

void ReadChip(MemoryState& s, SetAddressFn setAddress, uint32_t stopAbove) {
  if (!StartReading(s, setAddress)) return;
  FlushCommands();
  for (uint32_t block = 0; block <= s.lastAddress; block += kMemBlock) {
    setAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    if (!FetchBlock(block, s.buffer + block)) return;
    // Tested after the fetch, so the block that passes the limit is still read: with stopAbove 0,
    // block 0 is kept, 0 > 0 fails, and the second block is read before the loop ends.
    if (block > stopAbove) break;
  }
  EndReading();
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

void VerifyChip(MemoryState& s, SetAddressFn setAddress) {
  AddressRange range;
  // The range is taken first, so a refused one leaves the chip unpowered.
  if (!TakeAddressRange(s, range) || !StartReading(s, setAddress)) return;
  for (uint32_t block = range.start & ~(kMemBlock - 1); block <= range.end; block += kMemBlock) {
    setAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    if (!FetchBlock(block, ReplyBuffer) || !CompareBlock(s, range, block)) return;
  }
  EndReading();
}

void BlankCheckChip(MemoryState& s, SetAddressFn setAddress, uint32_t start) {
  if (!StartReading(s, setAddress)) return;
  if (!BlankCheckBlocks(s, setAddress, start)) return;
  EndReading();
}
