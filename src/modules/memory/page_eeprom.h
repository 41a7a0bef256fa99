// What the three page-write EEPROM modules (AT28CX, AT28C256, HN58C256A) share:
// their row, the address setter with write enable held high, the page write by
// 0x53 loads with write enable held low, the JEDEC software data protection on
// and off, the chip erase, and the read, verify and blank-check loops. Each
// module file keeps its table, its keys, its directives and the style below.
#pragma once

#include <cstdint>

#include "modules/memory/memory_frame.h"

constexpr uint8_t kCmdPageLoad = 0x53;  // one byte of a page load at the counter, then the next address
constexpr uint8_t kCmdStrobe35 = 0x2B;  // write strobe on socket pin 35
constexpr uint8_t kCmdStrobe33 = 0x2C;  // write strobe on socket pin 33

// vcc= of AT28C256 and HN58C256A: the supply of low-voltage variants, 2.5 V up.
constexpr DeviceKey kPageEepromVccKey{"vcc=", KeyKind::kVoltage, 5000, 2500, 5500, false};

// How the chip clears itself: the 12 V chip clear (OE at 12 V, CE low, a long WE
// pulse) or the maker's six-byte software chip erase.
enum class EraseForm : uint8_t { kNone, kTwelveVoltClear, kSoftwareErase };

// A row: the frame's core (programPin = the write-enable pin, no VPP), the
// chip's page, and whether the chip has the JEDEC software data protection:
// to a chip without it the protection commands are data writes.
struct PageEepromRow {
  ChipRow chip;
  uint32_t pageMask;  // page size - 1
  EraseForm erase;
  bool dataProtection = true;
};

// 28-pin chips have WE on socket pin 33, 32-pin ones on 35: forced-high bits of
// the size, no VPP pin.
constexpr PageEepromRow EepromRow(const char* name, uint32_t last, uint32_t page, int vccPin, int wePin,
                                  uint64_t mask, EraseForm erase = EraseForm::kNone) {
  return {MemoryRow(name, last, vccPin, 0, wePin, 0, mask), page - 1, erase};
}
constexpr PageEepromRow WithoutDataProtection(PageEepromRow row) {
  row.dataProtection = false;
  return row;
}

// What differs between the modules beyond their rows. The page-write flash
// (29C, 29EE) erases a page before it writes it: the page that completes a
// protection command must go back whole, or its last byte would read FF.
struct PageEepromStyle {
  bool speedBox;        // the wait after a page: option box 1 (item + 2 long waits); else pageWaits
  int commandPause;     // 0x1C waits before the protection commands (and before protect's read)
  bool clearPinsAfterRead;
  int pageWaits = 1;               // long waits after a page without the option box
  uint32_t readBackEvery = 256;    // the write reads back the page at each such boundary, and the last
  bool wholeCommandPage = false;   // the protection command's page goes back with all its bytes
  int powerOnWaits = 0;            // long waits after VCC before the chip takes a write
  bool uploadPages = false;        // from firmware 3: each page uploaded, then loaded by 0x4F 0x19
};

// A row names a chip whose blocks the code buffer holds and whose page is a
// power of two no larger than the chip.
bool ServesPageEeprom(const PageEepromRow& row);

struct PageEepromState : MemoryState {
  const PageEepromRow* eeprom = nullptr;
  const PageEepromStyle* style = nullptr;
  uint32_t pageSize = 0;  // bytes one page load takes
};

// Choose: the row of ChipIndex (refused when it names no chip), its pins in the
// standard placement and its last address.
template <size_t N>
bool ChoosePageEepromRow(PageEepromState& s, PageEepromRow (&table)[N], const PageEepromRow (&rows)[N],
                         const PageEepromStyle& style) {
  const PageEepromRow* row = SelectRow(s, table, rows, ServesPageEeprom);
  if (row == nullptr) return false;
  s.eeprom = row;
  s.row = &row->chip;
  s.lastAddress = row->chip.lastAddress;
  s.pins = StandardPlacement(row->chip);
  s.style = &style;
  s.pageSize = row->pageMask + 1;
  return true;
}

// Set-up shared by the three: configuration, picture, ground, supply, the 12 V
// of the chip clear, port modes.
void PageEepromInit(PageEepromState& s, int32_t vccMv);

// Drives the address (A14 and up by the row's pin-out) and raises write enable.
void PageEepromSetAddress(MemoryState& s, uint32_t address);

// The operations, as the modules' handlers. Erase, write and protection on and
// off first compare the chip's identification with the device line's (where it
// gives one); the write ends by reading back every byte of its range.
// Protection on and off is refused for a chip without software data
// protection; protection on cannot be read back, and its result line says so.
void PageEepromWrite(PageEepromState& s);
void PageEepromVerify(PageEepromState& s);
void PageEepromRead(PageEepromState& s);
void PageEepromUnprotect(PageEepromState& s);
void PageEepromProtect(PageEepromState& s);
void PageEepromErase(PageEepromState& s);
void PageEepromBlankCheck(PageEepromState& s);
// The chip's identification bytes by 12 V on A9, with its supply checked first.
void PageEepromReadId(PageEepromState& s);
