// The memories and programming rules of an AVR microcontroller, as the data
// sheets' memory programming chapters give them, apart from any programming
// interface: flash with its page buffer, EEPROM (with a page buffer where the
// chip has one), fuse bytes, lock bits, signature and calibration bytes, and
// the internal write cycles with their published wait delays. Front ends (serial
// programming at the pins, later high-voltage parallel and serial) decode
// their own instruction formats and call the operations here.
//
// Rules kept here:
// - A flash page buffer word is taken when its high byte is loaded, with the
//   low byte loaded last: the low byte must come first.
// - Programming flash only clears bits: a page write ANDs the page buffer into
//   the page; chip erase sets flash (and EEPROM unless EESAVE is programmed)
//   to 0xFF and clears the lock bits; fuses survive it.
// - An EEPROM write erases the byte first: it takes the new value whole.
// - Lock bits are only programmed (1 to 0); chip erase is the only way back.
//   Lock mode 2 (any lock bit programmed) stops flash, EEPROM and fuse
//   programming; mode 3 (LB1 and LB2 programmed) stops reading them as well.
// - Every write starts a cycle of the part's published wait delay; its
//   effect is applied when it ends and lost when the power goes before. While
//   it runs the chip takes no other programming instruction: one is ignored
//   and counted as a violation of the chip's rules. Reading the flash page or
//   the EEPROM byte under way answers 0xFF (data polling).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/sim_chip.h"

// What one CKSEL value clocks the chip from.
struct AvrClockSource {
  enum Kind : uint8_t { kNone, kInternal, kExternal };
  Kind kind = kNone;
  uint32_t hz = 0;  // frequency of an internal oscillator
};
using AvrClockTable = std::array<AvrClockSource, 16>;

// One fuse bit: fuse byte (0 low, 1 high, 2 extended) and mask; mask 0 = the
// chip has no such fuse.
struct AvrFuseBit {
  uint8_t byte = 0;
  uint8_t mask = 0;
};

// Package pins the front ends use, numbered as in the data sheet's pin-out.
struct AvrPins {
  int count = 0;
  int vcc = 0, gnd = 0, reset = 0;
  int mosi = 0, miso = 0, sck = 0;  // serial programming: MOSI/PDI, MISO/PDO, SCK
  int xtal1 = 0;                     // clock input; 0: none modelled
};

// Which serial instruction set the chip takes beyond the common reads.
enum class AvrSerialSet : uint8_t {
  kMega,        // fuse bytes A0/A8/A4, lock bits in the fourth byte, paged flash
  kAt90s,       // flash and EEPROM byte by byte, lock bits in the second byte
  kAt90sFstrt,  // as kAt90s, with the FSTRT write and the lock/FSTRT read (4434, 8535)
  kAt90sFuses,  // as kAt90s, with five fuse bits and the lock read (2333, 4433)
};

// The classic parts' parallel interface times, where they differ from the
// serial ones.
struct AvrClassicTimes {
  uint64_t byteNs = 0;        // RDY/BSY low after a flash, EEPROM or lock byte; 0: no classic interface
  uint64_t erasePulseNs = 0;  // /WR held low this long erases
  uint64_t fusePulseNs = 0;   // ... and programs the fuse byte
};

struct AvrPart {
  std::string name;
  uint32_t flashBytes = 0;
  uint16_t flashPageWords = 0;       // 0: flash written byte by byte
  uint32_t eepromBytes = 0;
  uint8_t eepromPageBytes = 0;      // EEPROM page buffer
  bool serialEepromPages = false;   // the serial instruction set loads and writes it
  bool parallelEepromBytes = false;  // the parallel interface writes the EEPROM byte by byte
  std::array<uint8_t, 3> signature{};
  std::vector<uint8_t> calibration;  // factory values, by index
  uint8_t fuseCount = 2;             // low, high, extended
  std::array<uint8_t, 3> fuseDefaults{0xFF, 0xFF, 0xFF};
  std::array<uint8_t, 3> fuseMasks{0xFF, 0xFF, 0x00};  // bits the chip has; others read 1
  uint8_t lockMask = 0x3F;
  AvrFuseBit spien, rstdisbl, dwen, eesave, ckdiv8;
  const AvrClockTable* clocks = nullptr;
  uint8_t ckselMask = 0x0F;  // CKSEL in the low fuse byte, from bit 0
  bool pollInstruction = false;  // serial "Poll RDY/BSY"
  bool lockInSecondByte = false;  // ATtiny26: Write Lock Bits is AC 1111 11ii, LB2/LB1 in bits 1..0
  AvrSerialSet serialSet = AvrSerialSet::kMega;
  bool serialInterface = true;  // false: parallel programming only (ATtiny28)
  AvrClassicTimes classic;
  int minMv = 4500;
  int maxMv = 5500;
  // Wait delays before the next instruction: the published conservative
  // figure of each (the slow end of the supply range).
  uint64_t flashNs = 4'500'000;
  uint64_t eepromNs = 9'000'000;
  uint64_t eraseNs = 9'000'000;
  uint64_t fuseNs = 4'500'000;
  uint64_t lockNs = 0;  // 0: as fuseNs
  AvrPins pins;
};

// Every AVR part the simulator models, by name ("ATmega8", "ATtiny13V", ...).
const std::vector<AvrPart>& AvrParts();
const AvrPart* FindAvrPart(std::string_view name);  // case ignored

// The classic parts programmed byte by byte in parallel mode (AT90S1200/2313,
// AT90S4414/8515, AT90S4434/8535, AT90S2333/4433, ATtiny28L/V): the same
// records as in AvrParts() (ATtiny28 only here), with the parallel times in
// the wait fields (AvrClassicParallel).
const std::vector<AvrPart>& AvrClassicParts();
// The part with its classic parallel times as the core's wait delays; other
// parts unchanged.
AvrPart AvrClassicParallel(const AvrPart& part);
const AvrPart* FindAvrClassicPart(std::string_view name);  // case ignored

class AvrCore {
 public:
  // Broken rules (an instruction during a write cycle, power lost in one) go
  // to `breach`: the Violation() of the chip that holds the core.
  AvrCore(const AvrPart& part, SimBreach breach);

  const AvrPart& part() const { return part_; }

  // The chip's contents; tests set and read them here.
  std::vector<uint8_t> flash;  // low byte of each word at the even address
  std::vector<uint8_t> eeprom;
  std::array<uint8_t, 3> fuses{};  // as stored; absent bits held at 1
  uint8_t lock = 0xFF;
  std::vector<uint8_t> calibration;
  ChipFaults flashFaults;   // addresses are flash byte addresses
  ChipFaults eepromFaults;  // neverReady of either keeps every cycle running

  // Time and power.
  void Sync(uint64_t now);
  void Advance(uint64_t ns);
  uint64_t Now() const { return clock_.Now(); }
  bool Busy();
  void PowerUp();    // page buffers to 0xFF
  void PowerDown();  // a cycle under way is lost
  // A cycle the interface cut short (a write pulse too brief): nothing written.
  void CancelCycle();

  // Programming operations; each returns false when the chip ignored it.
  bool ChipErase();
  void LoadFlashPage(uint32_t wordIndex, bool high, uint8_t value);
  bool WriteFlashPage(uint32_t wordAddress);
  // The classic parts: one flash byte, no page buffer.
  bool WriteFlashByte(uint32_t byteAddress, uint8_t value);
  bool WriteEeprom(uint32_t address, uint8_t value);
  void LoadEepromPage(uint32_t index, uint8_t value);
  bool WriteEepromPage(uint32_t address);
  // keepSpien: the interface cannot reach SPIEN (serial programming).
  bool WriteFuse(int index, uint8_t value, bool keepSpien);
  bool WriteLock(uint8_t value);

  // Reads; -1 where the chip answers nothing (no such byte, locked).
  int ReadFlash(uint32_t byteAddress);
  int ReadEeprom(uint32_t address);
  int ReadFuse(int index) const;
  int ReadLock() const;
  int Signature(int index) const;
  int Calibration(int index) const;

  // What the fuses select.
  bool Programmed(const AvrFuseBit& bit) const;
  // CPU clock in Hz from CKSEL and CKDIV8; externalHz is what the board feeds
  // the clock pins (0 = nothing: the chip has no clock).
  uint32_t ClockHz(uint32_t externalHz) const;
  // SPIEN unprogrammed, RSTDISBL programmed, or debugWIRE on (DWEN programmed,
  // lock bits unprogrammed): RESET cannot take the chip into serial programming.
  bool SerialRefused() const;
  bool WritesLocked() const { return (ReadLock() & 0x03) != 0x03; }
  bool ReadsLocked() const { return (ReadLock() & 0x03) == 0x00; }

 private:
  enum class Cycle { kNone, kErase, kFlashPage, kFlashByte, kEeprom, kEepromPage, kFuse, kLock };
  bool Refuse(const char* what);  // busy: the instruction is ignored
  void StartCycle(Cycle kind, uint64_t ns);
  void Settle();
  void Finish();
  uint32_t PageBytes() const { return uint32_t(part_.flashPageWords) * 2; }

  AvrPart part_;
  SimBreach breach_;
  ChipClock clock_;
  InternalCycle cycle_;
  Cycle kind_ = Cycle::kNone;
  // What the running cycle writes.
  uint32_t target_ = 0;
  uint8_t value_ = 0;
  int fuseIndex_ = 0;
  std::vector<uint8_t> pending_;
  std::vector<bool> pendingLoaded_;

  std::vector<uint8_t> flashPage_;  // page buffer, bytes
  uint8_t lowLatch_ = 0xFF;         // the low byte loaded last
  std::vector<uint8_t> eepromPage_;
  std::vector<bool> eepromLoaded_;
};
