// What the AVR high-voltage parallel programming modules share: the chip is
// powered, 12 V put on its /RESET pin, and it is then driven through an 8-bit
// data bus (programmer port 0) and numbered FPGA control lines (register 0x12:
// n drives line n to 0, n | 0x80 to 1) that the loaded configuration takes to
// the chip's XA0, XA1, BS1, BS2, /OE, /WR, PAGEL and XTAL1. The modules differ
// in how their configurations number the lines (some share one line between
// two signals, some have no PAGEL or BS2), in the settling step 0x34 before a
// line change, in the XTAL1 pulses before 12 V and in their wait counts: all
// of that is a bus description, the primitives and passes here are written
// once. RDY/BSY reaches no configuration: every cycle is followed by waits
// and its effect is read back.
#pragma once

#include <cstdint>

// Line numbers of the configuration; 0 = the configuration has no such line.
struct AvrHvLines {
  uint8_t direction = 1;  // 0: the programmer drives the data pins, 1: the chip does
  uint8_t oe = 2;
  uint8_t wr = 3;
  uint8_t bs1 = 4;
  uint8_t xa0 = 5;
  uint8_t xa1 = 6;
  uint8_t xtal1 = 7;
  uint8_t reset = 8;  // the /RESET pin's logic drive, under the 12 V
  uint8_t pagel = 9;
  uint8_t bs2 = 10;
};

// How one programmer waits: `count` times the command `wait`.
struct AvrHvWait {
  uint8_t wait = 0x1A;
  int32_t count = 0;
};

struct AvrHvBus {
  AvrHvLines lines;
  bool settleEveryLine = false;  // 0x34 before every line change
  int32_t entryXtalPulses = 10;  // with /RESET at 0, before 12 V
  AvrHvWait flashPage;           // after the /WR of a flash page
  AvrHvWait eepromPage;          // after the /WR of an EEPROM page
  AvrHvWait fuse;                // after the /WR of a fuse or lock byte
  AvrHvWait erase;               // after the /WR of chip erase
  // /WR is one of the chip's prog-enable pins (the DIP20 parts): held at 0
  // until 12 V is on and the first long wait has passed.
  bool wrLowAtEntry = false;
};

// The socket pins of the chip's supply, ground and /RESET.
struct AvrHvSupply {
  int vcc = 0;
  int gnd = 0;
  int vpp = 0;
  // A second supply pin routed beside vcc (a chip's AVCC); 0 = none.
  int secondVcc = 0;
};

// Command bytes of the parallel interface (loaded with AvrHvLoadCommand).
constexpr uint8_t kAvrHvChipErase = 0x80;
constexpr uint8_t kAvrHvWriteFuse = 0x40;
constexpr uint8_t kAvrHvWriteLock = 0x20;
constexpr uint8_t kAvrHvWriteFlash = 0x10;
constexpr uint8_t kAvrHvWriteEeprom = 0x11;
constexpr uint8_t kAvrHvReadSignature = 0x08;  // BS1 1: the calibration byte
constexpr uint8_t kAvrHvReadFuses = 0x04;
constexpr uint8_t kAvrHvReadFlash = 0x02;
constexpr uint8_t kAvrHvReadEeprom = 0x03;

// Steps of the configuration: 0x34 settles a line or bus change, 0x19 and 0x1C
// are the programmer's short pauses around supply changes and fuse writes;
// 0x01 keeps the data pins' levels as the next byte of the reply.
constexpr uint8_t kAvrHvSettle = 0x34;
constexpr uint8_t kAvrHvPause = 0x19;
constexpr uint8_t kAvrHvFusePause = 0x1C;
constexpr uint8_t kAvrHvCapture = 0x01;
constexpr uint8_t kAvrHvShortWait = 0x1A;
constexpr uint8_t kAvrHvLongWait = 0x1B;

// What BS2 and BS1 choose when fuses are written or read.
enum class AvrHvFuse { kLow, kHigh, kExtended, kLock };

// --- Bus primitives (queued, not flushed) --------------------------------------

void AvrHvLine(const AvrHvBus& bus, uint8_t line, bool high);
void AvrHvWaits(const AvrHvWait& w);
// The data pins driven with `value`, then one XTAL1 pulse.
void AvrHvClockByte(const AvrHvBus& bus, uint8_t value);
void AvrHvLoadCommand(const AvrHvBus& bus, uint8_t command);
// The address byte BS1 chooses (low 8 bits of `value`).
void AvrHvLoadAddress(const AvrHvBus& bus, uint32_t value);
// The data byte BS1 chooses.
void AvrHvLoadData(const AvrHvBus& bus, uint8_t value);
void AvrHvCapture();
void AvrHvRelease(const AvrHvBus& bus, bool chipDrives);
// A negative /WR pulse, then the wait.
void AvrHvStrobe(const AvrHvBus& bus, const AvrHvWait& wait);
// A positive PAGEL pulse: the loaded data into the page buffer.
void AvrHvPagel(const AvrHvBus& bus);
// BS2 and BS1 for a fuse byte (write and read choose differently).
void AvrHvChooseFuse(const AvrHvBus& bus, AvrHvFuse fuse, bool reading);

// --- Mode entry --------------------------------------------------------------

// Prog-enable pins at 0, the supply on, /RESET at 0 with the XTAL1 pulses, 12
// V on /RESET, a long wait; flushed. The supply check is the caller's, right
// after (the 12 V follows VCC as the data sheets ask).
void AvrHvEnter(const AvrHvBus& bus, const AvrHvSupply& pins);
// VCC level, entry and the supply check; a weak supply switches VPP, then VCC,
// off and fails (CheckPower has set ErrorFlag and said so).
bool AvrHvEnterChecked(const AvrHvBus& bus, const AvrHvSupply& pins, int32_t vccMv);

// --- Reads -------------------------------------------------------------------

// Queues the reads of flash bytes [from, from + count) (whole words, low byte at
// the even address) with a capture each; at most 64 bytes for one reply.
void AvrHvQueueFlashRead(const AvrHvBus& bus, uint32_t from, uint32_t count);
// Queues the reads of EEPROM bytes [from, from + count) with a capture each.
void AvrHvQueueEepromRead(const AvrHvBus& bus, uint32_t from, uint32_t count);
// Queues the read of a fuse or the lock byte with a capture.
void AvrHvQueueFuseRead(const AvrHvBus& bus, AvrHvFuse fuse);
// Queues the read of signature byte `index` (calibration byte: `calibration`).
void AvrHvQueueSignatureRead(const AvrHvBus& bus, uint8_t index, bool calibration);

// --- Writes ------------------------------------------------------------------

// Loads the flash page at byte address `page` (`bytes` bytes, whole words)
// into the page buffer with PAGEL and writes it; the write-flash command must be
// loaded.
void AvrHvWriteFlashPage(const AvrHvBus& bus, const uint8_t* data, uint32_t page, uint32_t bytes);
// Loads the EEPROM page at `page` and writes it; loads the command itself.
void AvrHvWriteEepromPage(const AvrHvBus& bus, const uint8_t* data, uint32_t page, uint32_t bytes);
// Writes one fuse byte or the lock byte.
void AvrHvWriteFuse(const AvrHvBus& bus, AvrHvFuse fuse, uint8_t value);
