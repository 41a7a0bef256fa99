/*
 * Drives the parallel high-voltage programming bus of AVR chips by queuing programmer commands:
 * single lines and data bytes at the bottom, then command, address and data loads, then whole
 * reads and page writes. Mode entry has to come first and flushes its own commands; the reads and
 * writes leave the final flush to the caller. A read adds its bytes to the reply in the order of
 * its captures. It ends with the data pins back under the programmer, which the page writes count
 * on.
 */
#include "modules/avr/avr_hv.h"

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_frame.h"

namespace {

constexpr uint8_t kDataPort = 0;
constexpr uint8_t kLineHigh = 0x80;
constexpr uint8_t kLineRegister = 0x12;
constexpr int kSecondPin = 0x80;  // a pin routed beside those already routed

uint8_t Low(uint32_t v) { return static_cast<uint8_t>(v); }
uint8_t High(uint32_t v) { return static_cast<uint8_t>(v >> 8); }

void Bs1(const AvrHvBus& bus, bool high) { AvrHvLine(bus, bus.lines.bs1, high); }
void Oe(const AvrHvBus& bus, bool high) { AvrHvLine(bus, bus.lines.oe, high); }

// The programmer drives the data pins, the chip's outputs are off.
void Drive(const AvrHvBus& bus) {
  AvrHvRelease(bus, false);
  Oe(bus, true);
}

// The chip puts its byte on the released data pins; it joins the reply.
void Sample(const AvrHvBus& bus) {
  // The programmer lets go before /OE falls and takes the pins back after /OE has risen, so the
  // two sides do not drive them together.
  AvrHvRelease(bus, true);
  Oe(bus, false);
  AvrHvCapture();
  Oe(bus, true);
  AvrHvRelease(bus, false);
}

}  // namespace

// --- Bus primitives ----------------------------------------------------------

void AvrHvLine(const AvrHvBus& bus, uint8_t line, bool high) {
  if (line == 0) return;  // the configuration has no such line
  if (bus.settleEveryLine) PutCmd1(kAvrHvSettle);
  WriteRegister(kLineRegister, high ? static_cast<uint8_t>(line | kLineHigh) : line);
}

void AvrHvWaits(const AvrHvWait& w) {
  for (int32_t i = 0; i < w.count; ++i) PutCmd1(w.wait);
}

void AvrHvClockByte(const AvrHvBus& bus, uint8_t value) {
  // The byte has to stand on the port before XTAL1 rises, since that pulse makes the chip take it.
  // XA1 and XA0 say what it is: 10 a command, 00 an address, 01 data.
  WritePort(kDataPort, value);
  AvrHvLine(bus, bus.lines.xtal1, true);
  AvrHvLine(bus, bus.lines.xtal1, false);
}

void AvrHvLoadCommand(const AvrHvBus& bus, uint8_t command) {
  PutCmd1(kAvrHvSettle);
  AvrHvLine(bus, bus.lines.xa0, false);
  AvrHvLine(bus, bus.lines.xa1, true);
  AvrHvClockByte(bus, command);
}

void AvrHvLoadAddress(const AvrHvBus& bus, uint32_t value) {
  AvrHvLine(bus, bus.lines.xa0, false);
  AvrHvLine(bus, bus.lines.xa1, false);
  AvrHvClockByte(bus, Low(value));
}

void AvrHvLoadData(const AvrHvBus& bus, uint8_t value) {
  PutCmd1(kAvrHvSettle);
  AvrHvLine(bus, bus.lines.xa0, true);
  AvrHvLine(bus, bus.lines.xa1, false);
  AvrHvClockByte(bus, value);
}

void AvrHvCapture() { PutCmd1(kAvrHvCapture); }

void AvrHvRelease(const AvrHvBus& bus, bool chipDrives) { AvrHvLine(bus, bus.lines.direction, chipDrives); }

// The chip's busy signal is not polled, so the queued wait alone has to cover the write time.
void AvrHvStrobe(const AvrHvBus& bus, const AvrHvWait& wait) {
  AvrHvLine(bus, bus.lines.wr, false);
  AvrHvLine(bus, bus.lines.wr, true);
  AvrHvWaits(wait);
}

void AvrHvPagel(const AvrHvBus& bus) {
  AvrHvLine(bus, bus.lines.pagel, true);
  AvrHvLine(bus, bus.lines.pagel, false);
}

void AvrHvChooseFuse(const AvrHvBus& bus, AvrHvFuse fuse, bool reading) {
  bool bs2 = false;
  bool bs1 = false;
  switch (fuse) {
    case AvrHvFuse::kLow:
      break;
    case AvrHvFuse::kHigh:
      bs1 = true;
      // With BS2 low, BS1 high would read the lock bits instead, while writing the high fuse needs
      // BS2 low.
      bs2 = reading;
      break;
    case AvrHvFuse::kExtended:
      bs2 = true;
      break;
    case AvrHvFuse::kLock:
      bs1 = reading;
      break;
  }
  AvrHvLine(bus, bus.lines.bs2, bs2);
  Bs1(bus, bs1);
}

// --- Mode entry --------------------------------------------------------------

void AvrHvEnter(const AvrHvBus& bus, const AvrHvSupply& pins) {
  const AvrHvLines& l = bus.lines;
  AvrHvLine(bus, l.xa0, false);
  AvrHvLine(bus, l.xa1, false);
  Bs1(bus, false);
  AvrHvLine(bus, l.wr, false);
  SetGndPin(pins.gnd);
  SetVccPin(pins.vcc);
  if (pins.secondVcc != 0) SetVccPin(pins.secondVcc | kSecondPin);
  PutCmd1(kAvrHvPause);
  AvrHvRelease(bus, false);
  PutCmd1(kAvrHvSettle);
  // Every prog-enable pin at 0 and /RESET at 0 while XTAL1 counts the pulses.
  AvrHvLine(bus, l.oe, false);
  AvrHvLine(bus, l.wr, !bus.wrLowAtEntry);
  for (uint8_t line : {l.xtal1, l.xa0, l.xa1, l.reset, l.bs1, l.bs2, l.pagel}) AvrHvLine(bus, line, false);
  for (int32_t i = 0; i < bus.entryXtalPulses; ++i) {
    AvrHvLine(bus, l.xtal1, true);
    AvrHvLine(bus, l.xtal1, false);
  }
  PutCmd1(kAvrHvPause);
  // The chip picks its mode from the prog-enable pins as /RESET rises to the high voltage, so they
  // are at 0 by now and VPP is routed while the reset line is still low.
  SetVppPin(pins.vpp);
  PutCmd1(kAvrHvSettle);
  AvrHvLine(bus, l.reset, true);
  PutCmd1(kAvrHvLongWait);
  if (bus.wrLowAtEntry) AvrHvLine(bus, l.wr, true);
  FlushCommands();
}

bool AvrHvEnterChecked(const AvrHvBus& bus, const AvrHvSupply& pins, int32_t vccMv) {
  // The level is set before AvrHvEnter routes VCC. On true the chip stays powered in programming
  // mode and the caller has to power it down; on false that is already done.
  SetVccLevel(vccMv);
  AvrHvEnter(bus, pins);
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

// --- Reads -------------------------------------------------------------------

void AvrHvQueueFlashRead(const AvrHvBus& bus, uint32_t from, uint32_t count) {
  // Whole words are read, so the reply can hold more than count bytes: from 5 with count 3 reads
  // addresses 4 to 7, low byte before high.
  for (uint32_t a = from & ~1u; a < from + count; a += 2) {
    const uint32_t word = a >> 1;
    PutCmd1(kAvrHvSettle);
    Drive(bus);
    Bs1(bus, false);
    AvrHvLoadCommand(bus, kAvrHvReadFlash);
    AvrHvLoadAddress(bus, Low(word));
    Bs1(bus, true);
    AvrHvLoadAddress(bus, High(word));
    AvrHvRelease(bus, true);
    Bs1(bus, false);
    Oe(bus, false);
    AvrHvCapture();
    Bs1(bus, true);
    AvrHvCapture();
    Oe(bus, true);
    AvrHvRelease(bus, false);
  }
}

void AvrHvQueueEepromRead(const AvrHvBus& bus, uint32_t from, uint32_t count) {
  for (uint32_t e = from; e < from + count; ++e) {
    Drive(bus);
    Bs1(bus, false);
    AvrHvLoadCommand(bus, kAvrHvReadEeprom);
    AvrHvLoadAddress(bus, Low(e));
    Bs1(bus, true);
    AvrHvLoadAddress(bus, High(e));
    Bs1(bus, false);
    Sample(bus);
  }
}

void AvrHvQueueFuseRead(const AvrHvBus& bus, AvrHvFuse fuse) {
  Drive(bus);
  AvrHvChooseFuse(bus, AvrHvFuse::kLow, true);
  AvrHvLoadCommand(bus, kAvrHvReadFuses);
  AvrHvChooseFuse(bus, fuse, true);
  Sample(bus);
  AvrHvChooseFuse(bus, AvrHvFuse::kLow, true);
}

void AvrHvQueueSignatureRead(const AvrHvBus& bus, uint8_t index, bool calibration) {
  Drive(bus);
  Bs1(bus, false);
  AvrHvLoadCommand(bus, kAvrHvReadSignature);
  AvrHvLoadAddress(bus, index);
  Bs1(bus, calibration);
  Sample(bus);
  Bs1(bus, false);
}

// --- Writes ------------------------------------------------------------------

void AvrHvWriteFlashPage(const AvrHvBus& bus, const uint8_t* data, uint32_t page, uint32_t bytes) {
  Bs1(bus, true);
  // The high address byte is loaded once, so a page must not cross a 256-word boundary. The
  // write-flash command is not loaded here, unlike in the EEPROM routine, so the caller must have
  // done it.
  AvrHvLoadAddress(bus, High(page >> 1));
  for (uint32_t i = 0; i < bytes; i += 2) {
    Bs1(bus, false);
    AvrHvLoadAddress(bus, Low((page + i) >> 1));
    // The data pointer is the start of the whole image, indexed by absolute address. The byte
    // count must be even: 3 would read and load a fourth byte.
    AvrHvLoadData(bus, data[page + i]);
    Bs1(bus, true);
    AvrHvLoadData(bus, data[page + i + 1]);
    AvrHvPagel(bus);
  }
  Bs1(bus, false);
  AvrHvStrobe(bus, bus.flashPage);
}

void AvrHvWriteEepromPage(const AvrHvBus& bus, const uint8_t* data, uint32_t page, uint32_t bytes) {
  AvrHvLoadCommand(bus, kAvrHvWriteEeprom);
  Bs1(bus, true);
  AvrHvLoadAddress(bus, High(page));
  Bs1(bus, false);
  for (uint32_t i = 0; i < bytes; ++i) {
    AvrHvLoadAddress(bus, Low(page + i));
    AvrHvLoadData(bus, data[page + i]);
    AvrHvPagel(bus);
  }
  AvrHvStrobe(bus, bus.eepromPage);
}

void AvrHvWriteFuse(const AvrHvBus& bus, AvrHvFuse fuse, uint8_t value) {
  Drive(bus);
  AvrHvChooseFuse(bus, AvrHvFuse::kLow, false);
  AvrHvLoadCommand(bus, fuse == AvrHvFuse::kLock ? kAvrHvWriteLock : kAvrHvWriteFuse);
  AvrHvLoadData(bus, value);
  // The choice comes after the data load because the levels of BS1 and BS2 during the /WR pulse
  // pick the fuse byte that is written.
  AvrHvChooseFuse(bus, fuse, false);
  AvrHvStrobe(bus, bus.fuse);
  AvrHvChooseFuse(bus, AvrHvFuse::kLow, false);
}
