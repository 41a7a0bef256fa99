// Boot-sector flash of the 29F/29LV kind with an 8- and 16-bit bus (BYTE#), up
// to 8 MiB, and byte-only parts of the same command set, in the 48-pin TSOP,
// 40-pin TSOP or 44-pin SO, modelled at their pins.
//
// Word mode (BYTE# high): DQ0..DQ15, word addresses on A0..; byte mode (BYTE#
// low): DQ0..DQ7, DQ15 is A-1, the lowest byte-address line. Parts without
// BYTE# are byte-wide only, their byte addresses on A0...
//
// Commands are bus writes (CE and WE low, OE high; address taken on the later
// falling edge, data before the earlier rising one). Unlock cycles per width:
// word mode 0xAA at word 0x555, 0x55 at 0x2AA (A10..A0 decoded); byte mode
// 0xAA at byte 0xAAA, 0x55 at 0x555 (A10..A-1); byte-only parts their own
// pair. Then 0xA0 program (one word or byte), 0x80 + unlock + 0x10 chip or
// 0x30 sector erase (more sectors within the 50 us time-out), 0x90
// autoselect, 0xF0 reset; on parts with a protection register, 0xC0 programs
// one word of it. While an embedded algorithm runs, reads give status (DQ7
// data polling, DQ6 toggle per read cycle, DQ5 time limit exceeded, DQ3 erase
// started) and writes are ignored.
//
// Autoselect (0x90, or A9 at 12 V): A1:A0 = 00 manufacturer, 01 device,
// 10 the protect bit of the sector the high address lines select (DQ0);
// in byte mode A-1 is not decoded, so these sit at byte addresses 0, 2 and
// sector start + 4. The protection register reads at words 0x80..0x88.
// MirrorBit parts answer the family's device word at 01 and the part at words
// 0x0E and 0x0F.
//
// CFI query (parts that answer it): 0x98 written at word 0x55 (byte 0xAA in
// byte mode) while the part reads the array or its autoselect codes; then
// query offset n reads at word n (byte 2n in byte mode, A-1 not decoded;
// DQ7..DQ0, the upper byte 0): "QRY" at 0x10..0x12 and the device size as 2^n bytes at 0x27
// (JESD68). The other offsets are not modelled and read 0. 0xF0 returns to
// the array.
//
// High-voltage protection (programming equipment method): A9 and OE at 12 V,
// CE low, a WE pulse: A6 low protects the sector addressed (pulse >= 100 us),
// A6 high unprotects every sector (pulse >= 10 ms). RESET# at 12 V unprotects
// for the while (temporary unprotect); RESET# low resets.
//
// Protection register (AT49BV32x): word 0x80 is the lock word (bit 1 low
// locks the user words), 0x81..0x84 the factory words, 0x85..0x88 the user
// words. A program into a locked or factory word is refused and reported.
//
// Page-mode parts (MX29F1610/1611/1615): after the unlock pair and 0xA0 the
// part takes up to a page of bytes (words) of one page, each within the load
// window of the one before; when the window runs out it programs them all
// (data polling on the last one loaded). A byte of another page during a load
// is a violation and is not taken. Their command addresses are 0x5555/0x2AAA on
// A14..A0, A-1 not decoded in byte mode. Chip unprotect: unlock, 0x60, unlock,
// 0x40 at any address; sector protect the same with 0x20 at the sector.
// Parts with a VPP pin (MX29F1615) take commands at any VPP but start a
// program, erase or unprotect only with VPP in its window (else refused, the
// cells unchanged), and VPP leaving the window during one is a violation that
// leaves its cells undefined. A part without WE (MX29F1615, an EPROM pin-out)
// takes a write cycle from CE low with OE high, ended by CE rising; OE falling
// first abandons it.
//
// Violations: VCC above its absolute maximum; 12 V on any pin but A9, OE,
// RESET# (and WP#/ACC where the part takes it, VPP), or on those before VCC is
// up; a bus cycle while BYTE# changes under it is not checked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/chips/byte_wide.h"
#include "sim/sim_chip.h"

// Chip pins of a 48-pin TSOP flash (numbered as in the data sheets); 0 for a
// signal the package does not bring out.
struct WideFlashPinout {
  int pinCount = 48;
  int vcc = 37;
  int gnd[2] = {27, 46};
  int ce = 26, oe = 28, we = 11, reset = 12, byteMode = 47, wpAcc = 14, ready = 15;
  int data[16] = {29, 31, 33, 35, 38, 40, 42, 44, 30, 32, 34, 36, 39, 41, 43, 45};
  int address[22] = {25, 24, 23, 22, 21, 20, 19, 18, 8, 7, 6, 5, 4, 3, 2, 1, 48, 17, 16, 9, 10, 13};
  int vcc2 = 0;  // a second VCC pin (joined to the first inside the part)
  int vpp = 0;   // the program voltage pin of parts that have one
};
// Byte-only parts in the 48-pin TSOP use the same positions: A0.. where the
// 16-bit parts have their word lines, DQ0..DQ7; DQ8..DQ15 and BYTE# unused.
const WideFlashPinout& Tsop48FlashPins();
// The 40-pin TSOP of the byte-only 8 and 16 Mbit parts: A0..A20 (A20 on pin
// 38, not connected on 8 Mbit parts), DQ0..DQ7, VCC 30 and 31, VSS 23 and 39,
// CE 22, OE 24, WE 9, RESET# 10, RY/BY# 12.
const WideFlashPinout& Tsop40FlashPins();
// The 44-pin SO of the boot-sector parts: word lines A0..A18, DQ0..DQ15
// (DQ15 is A-1), BYTE# 33, VCC 23, VSS 13 and 32, CE 12, OE 14, WE 43,
// RESET# 44; pin 1 is RY/BY# on parts up to 8 Mbit and A19 on the 16 Mbit
// ones. Byte-only parts in it take A0.. on the same pins, DQ0..DQ7.
const WideFlashPinout& Sop44FlashPins();
// The 44-pin SO of the 16 Mbit page-mode parts (MX29F1610/1611): as above with
// A19 on pin 1 and pin 44 not connected (no RESET#).
const WideFlashPinout& Mx16Sop44FlashPins();
// The 42-pin DIP of the 16-bit page-mode part (MX29F1615), the 27C160 EPROM
// pin-out: A0..A19 on 10..3, 1, 2, 32..41 as below, Q0..Q15 on 14..29, CE 11,
// OE 13, VSS 12 and 30, VPP 31, VCC 42; no WE, BYTE# or RESET#.
const WideFlashPinout& Dip42FlashPins();

struct WideFlashDescription {
  std::string name;
  uint32_t size = 0;              // bytes, a power of two up to 8 MiB
  std::vector<uint32_t> sectors;  // sector sizes in bytes from address 0 up
  bool wordWide = true;           // has BYTE#: 16-bit in word mode
  uint16_t manufacturerId = 0;    // word mode: the word; byte mode: its low byte
  uint16_t deviceId = 0;
  uint32_t byteUnlock1 = 0x555;   // byte-only parts: byte addresses and mask
  uint32_t byteUnlock2 = 0x2AA;
  uint32_t byteUnlockMask = 0x7FF;
  // Word-wide parts: the unlock word addresses and the lines decoded; in byte
  // mode A-1 joins them (byte addresses 0xAAA/0x555) unless it is not decoded.
  uint32_t wordUnlock1 = 0x555;
  uint32_t wordUnlock2 = 0x2AA;
  uint32_t wordUnlockMask = 0x7FF;
  bool byteModeDecodesAMinus1 = true;
  // Page-mode program: bytes per page (0: one byte or word per program).
  uint32_t pageBytes = 0;
  uint64_t pageLoadWindowNs = 100'000;
  uint64_t pageProgramNs = 0;
  uint64_t pageProgramMaxNs = 0;
  bool softProtect = false;       // the 0x60 protect / chip-unprotect commands
  uint64_t softProtectNs = 0;
  int vppMinMv = 0;               // 0: no VPP pin in use
  int vppMaxMv = 0;
  bool protectionRegister = false;
  uint16_t extendedId[2] = {0, 0};  // autoselect words 0x0E and 0x0F; 0: not answered there
  bool cfiQuery = false;
  bool accHighVoltage = false;    // WP#/ACC takes 12 V
  std::vector<int> protectedSectors;
  const WideFlashPinout* package = nullptr;  // where the part usually sits; nullptr: the 48-pin TSOP
  uint64_t programNs = 11'000;
  uint64_t programMaxNs = 300'000;
  uint64_t sectorEraseNs = 700'000'000;
  uint64_t sectorEraseMaxNs = 15'000'000'000;
  uint64_t eraseWindowNs = 50'000;
  uint64_t protectPulseNs = 100'000;
  uint64_t unprotectPulseNs = 10'000'000;
  bool worstCase = false;
  int vccMinMv = 2700;
  int vccMaxMv = 3600;
  int vccAbsoluteMaxMv = 4000;
};

// Parts by name ("29LV160T", "29LV160B", "29LV320T", "29LV320B", "29LV640T",
// "29LV640B", "29F400T", "29F400B", "29F800T", "29F800B", "AT49BV321", the
// MirrorBit "S29GL032A" and "S29GL064A" (with the CFI query), and the
// byte-only 5 V parts of 64 KiB sectors "29F080", "29F016", "MBM29F080A",
// "MBM29F016A", in the 40-pin TSOP), and the page-mode parts "MX29F1610",
// "MX29F1610A", "MX29F1611" (44-pin SO) and "MX29F1615" (42-pin DIP); throws
// std::invalid_argument for another.
WideFlashDescription WideFlashPart(const std::string& name);
std::vector<std::string> WideFlashPartNames();

class Flash29w : public SimChip {
 public:
  // Throws std::invalid_argument for a description the pin-out cannot carry.
  // Without a pin-out the part sits in its own package.
  explicit Flash29w(WideFlashDescription description);
  Flash29w(WideFlashDescription description, const WideFlashPinout& pins);

  std::string Name() const override { return d_.name; }
  int PinCount() const override { return pins_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  // On parts with two VCC pins, the one that carries the supply.
  SimSupplyWindow SupplyWindow() const override { return {supplyPin_, d_.vccMinMv, d_.vccMaxMv}; }

  const WideFlashDescription& description() const { return d_; }
  const WideFlashPinout& pins() const { return pins_; }
  bool WordMode() const { return wordMode_; }
  int SectorCount() const { return int(start_.size()); }
  uint32_t SectorStart(int s) const { return start_[size_t(s)]; }  // byte address
  int SectorOf(uint32_t byteAddress) const;
  void Protect(int sector, bool on = true) { protected_.at(size_t(sector)) = on; }
  bool Protected(int sector) const { return protected_.at(size_t(sector)); }
  bool Busy() const { return phase_ != Phase::kIdle; }
  // Words 0x80..0x88.
  std::array<uint16_t, 9> protectionRegister{};
  bool ProtectionRegisterLocked() const { return !(protectionRegister[0] & 2); }

  std::vector<uint8_t> memory;  // bytes, words low byte first; erased 0xFF
  CellFaults faults;            // by byte address
  bool neverReady = false;

 private:
  enum class Step { kRead, kU1, kU2, kProgram, kRegister, kErase, kEU1, kEU2, kProtect, kPU1, kPU2 };
  enum class Phase { kIdle, kPageLoad, kProgram, kEraseWindow, kErase, kFailed };

  void Command(uint32_t address, uint16_t data);
  void StartProgram(uint32_t address, uint16_t data);
  void LoadPage(uint32_t address, uint16_t data);
  void ProgramPage();
  void SoftProtect(uint32_t address, uint8_t code);
  bool VppGood() const;
  // The unlock cycle addresses as this mode decodes them.
  bool AtUnlock(uint32_t address, bool first) const;
  void ProgramRegister(uint32_t address, uint16_t data);
  void StartErase(uint64_t at);
  void ProtectPulse();
  void CheckRatings(const SimChipPins& pins, bool vccUp);
  void Update();
  void Abort();
  void Refresh();
  uint32_t ByteAddress(uint32_t busAddress) const { return wordMode_ ? busAddress * 2 : busAddress; }
  uint16_t ReadValue() const;
  uint16_t Status() const;
  uint16_t Autoselect() const;
  uint16_t Query() const;
  bool AtQuery(uint32_t address) const;

  WideFlashDescription d_;
  WideFlashPinout pins_;
  int lines_;  // address lines A0.. in use (word lines on word-wide parts)
  int supplyPin_;
  std::vector<uint32_t> start_;
  std::vector<bool> protected_;
  uint64_t now_ = 0;
  uint64_t breached_ = 0;
  // The supplies and VCC state the ratings were last checked against: the
  // same again cannot break a rating anew.
  uint64_t ratedSupply_ = 0;
  bool ratedVccUp_ = false;

  bool powered_ = false;
  bool wordMode_ = true;
  bool reading_ = false, writing_ = false, writeInhibit_ = false, hvPulse_ = false;
  bool tempUnprotect_ = false, idVoltage_ = false;
  int vppMv_ = 0;
  uint32_t address_ = 0, writeAddress_ = 0;  // bus addresses (words in word mode)
  uint16_t writeData_ = 0xFFFF;
  uint64_t writeSince_ = 0;
  bool driving_ = false;
  uint16_t out_ = 0xFFFF;

  Step step_ = Step::kRead;
  bool autoselect_ = false;
  bool query_ = false;
  Phase phase_ = Phase::kIdle;
  uint64_t busyUntil_ = 0, windowEnd_ = 0;
  std::vector<bool> eraseSectors_;
  uint32_t programAddress_ = 0;  // byte address
  uint16_t programData_ = 0xFFFF;
  std::vector<std::pair<uint32_t, uint8_t>> programCells_;  // byte address, value after the program
  PageLoad page_{0};
  uint64_t loadEnd_ = 0;
  bool programRefused_ = false, programFails_ = false, toggle_ = false;
};
