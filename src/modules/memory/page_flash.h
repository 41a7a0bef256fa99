// What the 16 Mbit page-mode flash families (MX29X161X, MX29F1615) share: the
// adapter runs the command sequences (AA, 55, then A0, 80, 10, 90 as bus
// sequences 1..7); a page of 128 bytes goes either byte by byte through the
// ports (older firmware) or as one uploaded block and the page command; a
// write ends by reading its last page back. Here: the state, the bus
// sequences, the power-up, the unprotect, the page write and the reading
// operations; a family file keeps its rows, keys, lists, erase, identification
// and set-up.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "catalogue/device_keys.h"
#include "modules/memory/adapter_bus.h"
#include "modules/memory/sector_flash.h"

// Bus sequences of the page-mode adapters (their command table's entries).
constexpr uint8_t kBusUnlock1 = 1;       // AA
constexpr uint8_t kBusUnlock2 = 2;       // 55
constexpr uint8_t kBusPageProgram = 3;   // A0
constexpr uint8_t kBusEraseSetup = 4;    // 80
constexpr uint8_t kBusChipErase = 5;     // 10
constexpr uint8_t kBusAutoselect = 7;    // 90

constexpr int kDipVppPin = 31;

constexpr std::array<uint64_t, 8> kSop44Masks = {0, 0, 0, 0, Pins(4, 37), Pins(1, 42) | Pins(47, 48)};
constexpr std::array<uint64_t, 8> kDip42Masks = {0, 0, 0, 0, 0, Pins(1, 41) | Pin(48)};

// The parts are 5 V only; the supply has no safe default.
constexpr DeviceKey kPageVccKey{"vcc=", KeyKind::kVoltage, 0, 4500, 5500, true};

struct PageFlashState;

struct PageFlashVariant {
  bool dip;  // MX29F1615: VPP, writes by CE, its own bus-sequence routine
  // The module's identification read: four bytes into LastReadId, power off.
  bool (*fetchId)(PageFlashState&);
};

struct PageFlashState : AdapterBusState {
  const PageFlashVariant* variant = nullptr;
  int32_t dly = 0, vcc = 0;
};

// Before erase and write (and so Go): the four bytes the chip answers against
// the device line's; a line without them is not checked.
bool PageFlashCheckId(PageFlashState& s);

// A bus sequence (0: none). MX29F1615's part has no WE: the adapter runs the
// selected sequence's cycle when CE goes low and high.
void BusMode(const PageFlashState& s, uint8_t code);
void BusModes(const PageFlashState& s, std::initializer_list<uint8_t> codes);

// Progress closed, power off.
void PageFlashEnd();

// Clears every sector's protect bit; a sector still protected fails at its
// address. Power off at the end.
bool Unprotect(PageFlashState& s);

void PageFlashWrite(PageFlashState& s);
void PageFlashBlankCheck(PageFlashState& s);
void PageFlashVerify(PageFlashState& s);
void PageFlashRead(PageFlashState& s);
ChipDescription PageFlashChip(const PageFlashState& s);

// Choose of both families: the row of ChipIndex, mem=, dly= and vcc=; a mem=
// the row does not offer is refused.
bool TakePageFlashRow(PageFlashState& s, const AdapterBusRow* row, const PageFlashVariant& variant);
template <size_t N>
bool ChoosePageFlash(PageFlashState& s, AdapterBusRow (&table)[N], const AdapterBusRow (&rows)[N],
                     const PageFlashVariant& variant) {
  const AdapterBusRow* row = SelectRow(s, table, rows, ServesAdapterRow);
  return row != nullptr && TakePageFlashRow(s, row, variant);
}
