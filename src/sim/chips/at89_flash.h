// Atmel's 40-pin flash 8051s in their parallel (high-voltage) programming mode,
// modelled at their pins in a DIP40 or PLCC44 package from the makers' data
// sheets, one mode table per sheet: AT89S8252, AT89LS8252, AT89S53, AT89LS53;
// AT89S51, AT89S52; AT89C51, AT89LV51, AT89C52, AT89LV52, AT89C55, AT80F51,
// AT80F52; the one-time AT87F51, AT87F52 (no erase); AT89S8253 (code and data
// EEPROM each by its own modes, programmed in pages).
//
// The chip is in programming mode while VCC lies within the programming
// window, GND is grounded, RST is high and PSEN low. After VCC and RST are up
// the sheets ask for 10 ms of clock before programming; until then the chip
// neither answers nor programs. The mode pins the sheet names pick the
// operation, level by level, as long as they stand.
//
// Reads need ALE/PROG high and EA/VPP high (a logic level or 12 V); the chip
// then drives P0 with the byte at the address on P1 and P2.0 up. Signature
// mode answers the sheet's bytes at their addresses, 0xFF elsewhere.
//
// Writes, chip erase, lock bits and the serial-programming fuse are one low
// pulse of ALE/PROG. It counts only when EA/VPP holds the programming voltage
// (set up 10 us before PROG falls) and the mode, address and data stand the
// same for the whole pulse; otherwise it does nothing. Code bytes and lock bits
// then run a self-timed write cycle (the sheet's worst case), during which the
// RDY/BSY pin reads low, a read gives the byte being written with bit 7
// inverted (data polling), and another PROG pulse is refused. On the older
// sheets chip erase and the fuse take effect at the end of a pulse of at least
// 10 ms; on the newer ones a short pulse starts a self-timed cycle. Parts with
// pages latch one byte per pulse; the page is programmed once PROG has stayed
// high for the byte-load window, all bytes in one write cycle. Power lost
// during a write cycle loses what it was writing.
//
// Flash programming only clears bits; the data EEPROM takes each byte as
// written. Chip erase returns code, data EEPROM and lock bits to the erased
// state; the fuse keeps its state. Lock bit 1 refuses further programming of
// the memory; with lock bit 2 verification is disabled, and as the sheet says
// no more, every memory and signature read then answers 0xFF.
//
// The parts with serial programming (serialSckCycles set) also take the
// maker's four-byte serial instructions while RST is high: MOSI on P1.5 taken
// at rising SCK (P1.7) edges, MISO on P1.6 changing after falling ones. They
// share the arrays above (one chip, two interfaces). The chip needs a running
// clock (crystalHz: the board's crystal, else the programmer's clock on XTAL1)
// and the power-up wait after both RST and the clock are up; an SCK half-period shorter than half of serialSckCycles
// crystal cycles is not seen, so a fast SCK garbles the frame. Until
// Programming Enable (AC 53 xx xx, answered 0x69 on its fourth byte) the chip
// takes nothing else. AT89S51/52:
//   AC 80 xx xx chip erase (the erase cycle); AC E0+m xx xx lock mode m (m=1..3
//   programs LB1..LBm; one write cycle); 20/40 hi lo d byte read/write;
//   30/50 hi then 256 bytes: page read/write, each byte written by its own
//   cycle; 28 n xx answers the signature at n*100H; 24 xx xx answers the lock
//   bits on bits 2..4 (1 = programmed).
// AT89S8253 (Programming Enable echoes 53 on its third byte; refused while
// the serial-programming fuse, configuration bit 0, is 1):
//   AC 80 xx xx chip erase; AC E0|b xx xx lock byte b (bit n-1 at 0 programs
//   lock bit n); AC 10|f xx xx user fuses f (bits 0..3, as the parallel fuse
//   write; one fuse cycle); 20/40 hi lo d code byte read/write; A0/C0 hi lo d
//   data EEPROM byte read/write; 30/50 hi lo then a 64-byte code page, B0/D0
//   hi lo then a 32-byte data page (the low address bits are ignored; a page
//   write programs the whole page in one cycle once its last byte is in);
//   28 xx a xx answers the signature at a; 24 the lock bits on bits 2..4;
//   21 the configuration byte.
// An instruction byte during a write cycle, or an unknown instruction, is a
// violation and does nothing.
//
// What breaks the sheet's rules (12 V on EA/VPP without VCC, more than the
// programming voltage's maximum, any voltage on VCC above its absolute maximum
// rating such as a programming voltage, a PROG pulse that cannot count, a byte
// of another page while a page loads) is reported as a violation (sim_chip.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

enum class At89Operation : uint8_t {
  kNone,
  kReadCode,  // code, and on parts without data modes the data EEPROM by address
  kWriteCode,
  kReadData,  // the data EEPROM by its own modes, from address 0
  kWriteData,
  kReadSignature,
  kChipErase,
  kWriteLockBits,  // by the data on P0
  kWriteLockBit1,  // one lock bit per mode
  kWriteLockBit2,
  kWriteLockBit3,
  kReadLockBits,
  kWriteFuse,  // the configuration byte
  kReadFuse,
};

// One row of a sheet's mode table: the levels of its mode pins, in the table's
// column order, 'H', 'L' or 'X' (not named).
struct At89Mode {
  At89Operation operation;
  const char* levels;
};

// The programming section of one data sheet.
struct At89ProgrammingTable {
  std::vector<Mcs51Signal> modePins;
  std::vector<At89Mode> modes;
  // P0 bits of lock bits 1..3 in the lock-bit write; a 0 programs the bit.
  std::array<uint8_t, 3> lockBitData;
  // Bits of the configuration byte the fuse write takes from P0.
  uint8_t fuseBits;
  Mcs51Signal busyPin;  // RDY/BSY
  // The lock-bit read drives lock bit n on P0 bit lockReadBit0 + n - 1, 1 when
  // programmed; the other bits read 0.
  int lockReadBit0 = 2;
};

// AT89S8252, AT89LS8252, AT89S53, AT89LS53: mode pins P2.6, P2.7, P3.6, P3.7.
const At89ProgrammingTable& At89S8252Table();
// AT89S51, AT89S52: P2.6, P2.7, P3.3, P3.6, P3.7; one mode per lock bit.
const At89ProgrammingTable& At89S51Table();
// AT89C51, AT89LV51, AT89C52, AT89LV52, AT89C55, AT80F51, AT80F52: P2.6,
// P2.7, P3.6, P3.7; one mode per lock bit.
const At89ProgrammingTable& At89C51Table();
// AT87F51, AT87F52: the AT89C51 table without chip erase.
const At89ProgrammingTable& At87F51Table();
// AT89S8253: P3.3, P3.4, P3.5, P3.6, P3.7; lock byte on P0.0..P0.2, fuse
// byte P0.0..P0.3.
const At89ProgrammingTable& At89S8253Table();

enum class At89SerialSet : uint8_t { kNone, kAt89S52, kAt89S8253 };

struct At89Part {
  std::string name;
  const At89ProgrammingTable* table = nullptr;
  uint32_t codeSize = 0;                // flash, from address 0
  uint32_t dataSize = 0;                // data EEPROM
  uint32_t dataStart = 0;               // its first address in the programming modes
  std::vector<Mcs51Signal> address;     // A0 up
  std::array<uint8_t, 3> signature{};
  std::array<uint32_t, 3> signatureAddress{0x30, 0x31, 0x32};
  uint8_t shippedConfiguration = 0xFF;  // as the configuration read answers it
  int vccMinMv = 4500;                  // parallel programming at 5 V within 10 %
  int vccMaxMv = 5500;
  // Serial programming's lower VCC limit where the sheet gives a wider one
  // than parallel programming (0: the same).
  int serialVccMinMv = 0;
  int vppMinMv = 11500;
  int vppMaxMv = 12500;
  uint64_t vppSetupNs = 10'000;         // VPP on EA/VPP before PROG falls
  uint64_t byteWriteNs = 2'000'000;     // self-timed write after PROG rises, worst case
  uint64_t erasePulseNs = 10'000'000;   // PROG low for chip erase
  uint64_t fusePulseNs = 10'000'000;    // and for the serial-programming fuse
  uint64_t powerUpNs = 10'000'000;      // VCC, RST high and clock before programming
  int vccAbsMaxMv = 6600;               // absolute maximum rating of VCC
  // Newer sheets: a short PROG pulse starts a self-timed cycle of this length
  // (0: the older rule, the pulse itself must last erasePulseNs/fusePulseNs).
  uint64_t eraseCycleNs = 0;
  uint64_t fuseCycleNs = 0;
  // Page programming (0: byte by byte): bytes per page of the code and of the
  // data EEPROM, the byte-load window and the page's write cycle.
  uint32_t codePage = 0;
  uint32_t dataPage = 0;
  uint64_t byteLoadNs = 150'000;
  uint64_t pageWriteNs = 0;
  // Serial programming: SCK period in crystal cycles at least (0: none), and
  // which sheet's instruction set.
  uint32_t serialSckCycles = 0;
  At89SerialSet serialSet = At89SerialSet::kNone;
};

// Every part modelled, by name ("AT89S8252", ...).
const std::vector<At89Part>& At89Parts();
const At89Part* FindAt89Part(std::string_view name);

class At89Flash : public SimChip {
 public:
  // `package` is Mcs51Dip40() or Mcs51Plcc44().
  At89Flash(const At89Part& part, const Mcs51Package& package);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return package_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override {
    return {package_.pin[kMcs51Vcc], LowestVccMv(), part_.vccMaxMv};
  }

  const At89Part& part() const { return part_; }
  const Mcs51Package& package() const { return package_; }
  bool Busy() const { return cycle_.Running(); }
  bool LockBit(int n) const { return n >= 1 && n <= 3 && (lockBits >> (n - 1)) & 1; }
  // The lock bits as the lock-byte write takes them (AT89S8253: bit n-1 is
  // lock bit n, 0 when programmed, the unused bits 1).
  uint8_t LockByte() const { return uint8_t(~lockBits | 0xF8); }
  // Times VCC has been driven above its absolute maximum (each also a violation).
  int vccOverVoltages = 0;

  std::vector<uint8_t> code;  // erased: 0xFF
  std::vector<uint8_t> data;  // data EEPROM, erased: 0xFF
  uint8_t lockBits = 0;       // bit n-1 set: lock bit n programmed
  uint8_t configuration;      // the configuration (fuse) byte; its fuse bits as written
  // Planted faults, by the address on the pins in the programming modes (the
  // data EEPROM at dataStart up).
  ChipFaults faults;
  // Planted lock faults: the next `lockWritesLost` lock-bit write cycles
  // leave the bits as they were; chip erase leaves the lock bits programmed.
  int lockWritesLost = 0;
  bool eraseKeepsLockBits = false;
  // The board's crystal in Hz; 0: the chip runs on the clock the programmer
  // feeds XTAL1, if any. The serial interface needs a clock.
  uint32_t crystalHz = 0;
  bool SerialEnabled() const { return serial_.enabled; }

 private:
  struct Serial {
    int sck = 0;
    uint64_t since = 0;  // last edge the chip saw
    uint8_t in = 0;
    int bits = 0;
    uint8_t out = 0xFF;   // MISO shows bit 7
    uint8_t next = 0xFF;  // loaded at the falling edge after a byte
    bool load = false;
    bool enabled = false;
    std::vector<uint8_t> frame;
  };
  struct Pulse {
    bool low = false;
    bool counts = false;
    bool lateNoted = false;
    uint64_t since = 0;
    At89Operation operation = At89Operation::kNone;
    uint32_t address = 0;
    uint8_t data = 0xFF;
  };

  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  At89Operation ModeOf(const SimChipPins& pins) const;
  void Settle();
  void PowerDown();
  void ProgFalls();
  void ProgRises();
  void WatchPulse();
  void Commit();
  void Erase();
  void Refresh();
  void LoadPageByte(const Pulse& pulse);
  void StartPageWrite();
  void Program(At89Operation op, uint32_t address, uint8_t value);
  uint8_t ReadMemory(uint32_t address) const;
  uint8_t ReadData(uint32_t address) const;
  void SerialInputs(const SimChipPins& pins);
  void SerialByte(uint8_t byte);
  void SerialInstruction();
  void SerialS52(std::vector<uint8_t>& frame);
  void SerialS8253(std::vector<uint8_t>& frame);
  bool SerialPage8253(std::vector<uint8_t>& frame);
  void SerialWrite(At89Operation op, uint32_t address, uint8_t value);
  bool SerialDriving() const;
  bool SerialReady() const;
  void StartSerialCycle(At89Operation op, uint32_t address, uint8_t value, uint64_t ns);
  uint8_t Signature(uint32_t address) const;

  At89Part part_;
  const Mcs51Package& package_;
  std::array<int8_t, 49> signalOf_;  // chip pin -> signal, -1 for none

  ChipClock clock_;
  InternalCycle cycle_;
  At89Operation cycleOperation_ = At89Operation::kNone;
  uint32_t cycleAddress_ = 0;
  uint8_t cycleData_ = 0xFF;
  // The page being loaded, then written: (address, byte) in load order.
  std::vector<std::pair<uint32_t, uint8_t>> page_;
  At89Operation pageOperation_ = At89Operation::kNone;
  bool loading_ = false;
  uint64_t loadEnds_ = 0;

  // What the pins showed last.
  bool powered_ = false;
  bool resetHigh_ = false;
  bool programming_ = false;  // powered within the parallel window, RST high, PSEN low
  int LowestVccMv() const { return part_.serialVccMinMv ? part_.serialVccMinMv : part_.vccMinMv; }
  uint64_t readyAt_ = 0;      // end of the power-up wait
  int ale_ = 1;
  bool eaHigh_ = false;
  bool eaVpp_ = false;
  uint64_t vppSince_ = 0;
  bool highVoltageNoted_ = false;
  bool vccOverNoted_ = false;
  At89Operation mode_ = At89Operation::kNone;
  uint32_t address_ = 0;
  uint8_t p0_ = 0xFF;
  Pulse pulse_;
  Serial serial_;
  uint8_t serialLockMask_ = 0;  // lock bits the serial write cycle programs
  uint32_t clockHz_ = 0;        // the clock running now (0: none)
  uint64_t clockSince_ = 0;     // and since when

  // What the chip drives.
  bool driving_ = false;
  uint8_t out_ = 0xFF;
  int busyOut_ = -1;
};
