// The sector-map flash families (P29F640 and its near-copy P29F322X): 8- and
// 16-bit 29F, 29LV, 39-series and S29GL-type flash on adapter-bus
// configurations, with a sector map chosen by cfg=, per-sector protection
// through the grid, and the AT49BV32x protection register. A family file keeps
// its chip table, key table, fixed lists and the few points where it differs
// (SectorFlashVariant); the handlers are here.
#pragma once

#include <cstdint>
#include <span>

#include "modules/memory/adapter_bus.h"

constexpr int kMaxSectors = 1024;
constexpr int kSectorLayouts = 16;  // cfg= 0..15

// The mem= values a row offers, as AdapterBusRow::memOffered.
constexpr uint8_t Offered(int first, int last) {
  uint8_t bits = 0;
  for (int m = first; m <= last; ++m) bits = static_cast<uint8_t>(bits | 1 << m);
  return bits;
}

// Contact masks of the adapters by mem= 0..7 (0: no check).
constexpr std::array<uint64_t, 8> kTsop48At49 = {
    0,
    Pins(2, 40) | Pins(43, 46),
    Pins(1, 40) | Pins(43, 46),
    Pins(1, 40) | Pins(43, 46),
    Pins(1, 40) | Pins(43, 46) | Pin(48),
    Pins(1, 40) | Pins(43, 48),
    Pins(1, 40) | Pins(43, 48),
    Pins(1, 40) | Pins(42, 48)};
constexpr std::array<uint64_t, 8> kTsop48P29 = {
    0,
    Pins(5, 30) | Pins(32, 40),
    Pins(2, 30) | Pins(32, 40),
    Pins(1, 30) | Pins(32, 40),
    Pins(1, 30) | Pins(32, 40) | Pin(43) | Pin(48),
    Pins(1, 30) | Pins(32, 41) | Pin(43) | Pin(48),
    Pins(1, 30) | Pins(32, 43) | Pin(48),
    Pins(1, 30) | Pins(32, 43) | Pin(45) | Pin(48)};
constexpr uint64_t kTsop40F008 = Pins(2, 18) | Pins(20, 26) | Pins(29, 40);
constexpr std::array<uint64_t, 8> kSop44P29 = {
    0, Pins(2, 31) | Pins(33, 42), Pins(2, 42), Pins(1, 42), Pins(1, 42) | Pin(48), Pins(1, 42) | Pins(47, 48)};
constexpr uint64_t kTsop48F016 = Pins(1, 6) | Pins(11, 28) | Pin(30) | Pins(35, 40) | Pins(43, 44) | Pins(47, 48);
constexpr uint64_t kTsop48F008 = Pins(1, 13) | Pin(15) | Pin(17) | Pin(19) | Pins(21, 22) | Pin(24) | Pin(26) |
    Pins(28, 30) | Pins(32, 36) | Pins(38, 40) | Pin(43) | Pin(48);
constexpr std::array<uint64_t, 8> kTsop48S29gl = {
    0,
    Pins(5, 30) | Pins(32, 40),
    Pins(2, 30) | Pins(32, 40),
    Pins(1, 30) | Pins(32, 40),
    Pins(1, 30) | Pins(32, 40),
    Pins(1, 30) | Pins(32, 40),
    Pins(1, 13) | Pins(15, 44) | Pins(47, 48),
    Pins(1, 40)};

// Where the two families differ.
struct SectorFlashVariant {
  int firstPollPass;      // the erase polls the chip's status from this pass on
  bool switchVccAtWrite;  // the write switches the VCC pin once more after power-up
  bool dataArea;          // ext= gives a data area after the code
};

struct SectorFlashState : AdapterBusState {
  const SectorFlashVariant* variant = nullptr;
  int32_t cfg = 0, dly = 1, cm3 = 0, ptw = 0, msk = 0, ext = 0, vcc = 0;
  uint32_t sectorStart[kMaxSectors] = {};  // byte addresses
  bool protectFlags[kMaxSectors] = {};
  int sectorCount = 0;
};

// The layout text of cfg= (pairs of a sector size in bytes and a count, each
// followed by a comma, ended by a size of 0; odd cfg= small sectors at the
// bottom, even at the top), and the map it gives.
const char* SectorLayout(int32_t cfg);
// Fills sectorStart and sectorCount from the layout of cfg=.
void BuildSectorMap(SectorFlashState& s, int32_t cfg);

// Choose of both families: the programmer's identity, the row, mem= and cfg=.
// The key table has read cfg=, dly=, cm3=, ptw=, msk=, ext=, mem= and vcc=.
template <size_t N>
bool ChooseSectorFlash(SectorFlashState& s, AdapterBusRow (&table)[N], const AdapterBusRow (&rows)[N],
                       const SectorFlashVariant& variant);
bool TakeSectorFlashRow(SectorFlashState& s, const AdapterBusRow* row, const SectorFlashVariant& variant);
bool RefusedProgrammer(SectorFlashState& s);
bool ServesAdapterRow(const AdapterBusRow& row);

template <size_t N>
bool ChooseSectorFlash(SectorFlashState& s, AdapterBusRow (&table)[N], const AdapterBusRow (&rows)[N],
                       const SectorFlashVariant& variant) {
  if (RefusedProgrammer(s)) return false;
  const AdapterBusRow* row = SelectRow(s, table, rows, ServesAdapterRow);
  return row != nullptr && TakeSectorFlashRow(s, row, variant);
}

void SectorFlashInit(SectorFlashState& s);
ChipDescription SectorFlashChip(const SectorFlashState& s);

// Describe (operation 2) of both families: DeviceInfo, the fixed list, the
// address range, the "Protect reg" words (msk= bit 3) and the sector grid
// (cfg= not 0).
void SectorFlashDescribe(SectorFlashState& s, const char* const* fixedList, int32_t* info, const char** directives);

void SectorFlashUnprotect(SectorFlashState& s);
void SectorFlashErase(SectorFlashState& s);
void SectorFlashBlankCheck(SectorFlashState& s);
void SectorFlashWrite(SectorFlashState& s);
void SectorFlashVerify(SectorFlashState& s);
void SectorFlashWriteConfig(SectorFlashState& s);
void SectorFlashProtect(SectorFlashState& s);
void SectorFlashRead(SectorFlashState& s);
void SectorFlashReadId(SectorFlashState& s);
void SectorFlashReadConfig(SectorFlashState& s);

// The handlers as the frame runs them.
extern const FamilyOp<SectorFlashState> kSectorFlashOps[10];
