// The EPROM families on address-register configurations (W27C4096 for the
// electrically erasable and the one-time 16-bit parts, I27CX for the UV-erased
// 16-bit parts up to 4 MiB, W27C512X for the electrically erasable W27C512):
// the configuration holds a 24-bit address register that the programmer steps
// after each word, a data latch (0x45 word or port-3 byte), numbered control
// lines on port 2 and the 8 KiB block read. The size comes from mem=. A family
// file keeps its chip table, key table, lists and the few points where it
// differs (AdapterEpromVariant); the handlers are here.
#pragma once

#include <array>
#include <cstdint>

#include "modules/memory/adapter_bus.h"

constexpr uint8_t kAdapterNextAddress = 0x46;  // the address register + 1 (below firmware 5)
// The levels no source gives for the rows without their own (the ST 16-bit
// parts, the one-time and generic rows): unsourced, with VCC at vcc= while
// programming.
constexpr int32_t kAdapterEpromProgramMv = 12700;
// The electrically erasable Winbond parts program at 12 V +-0.5 V, as the other
// Winbond EE-EPROMs: 12.7 V would program nothing. For the W27C4096 itself no
// source gives its levels (unsourced); VCC stays at vcc=.
constexpr int32_t kAdapterEeEpromProgramMv = 12000;
constexpr int32_t kAdapterEpromEraseMv = 14000;

// A row: the adapter core (bitstream, width, VCC, ground and VPP pins, contact
// masks by mem=), the line that strobes a program pulse, the second pin that
// takes the erase voltage (0: the chip is not electrically erasable), the last
// address each mem= gives (0: the row has no such size), the picture, and the
// programming levels where a maker publishes them.
struct AdapterEpromRow {
  AdapterBusRow bus;
  int8_t programLine;
  int8_t erasePin;
  std::array<uint32_t, kAdapterMemSizes> lastAddress;
  const char* package;  // the package picture; nullptr: the chip in the socket
  int8_t pinCount;      // of the chip shown in the socket
  int32_t programVppMv = 0;  // 0: the family's level
  int32_t programVccMv = 0;  // VCC while programming; 0: vcc=, as for reading
};

// Atmel's levels for its 16-bit EPROMs: VPP 13.0 V and VCC 6.5 V, each +-0.25 V
// (the AT27C1024 data sheet; the 27C2048 and 27C4096 are taken to follow it).
// Reading stays at vcc=.
constexpr AdapterEpromRow WithAtmelLevels(AdapterEpromRow row) {
  row.programVppMv = 13000;
  row.programVccMv = 6500;
  return row;
}

// Last addresses of the 16-bit rows by mem=: 2^(15 + mem) - 1 for mem= first
// to last, 0 (no such size) for the others.
constexpr std::array<uint32_t, kAdapterMemSizes> WordEpromSizes(int first, int last) {
  std::array<uint32_t, kAdapterMemSizes> sizes{};
  for (int m = first; m <= last; ++m) sizes[static_cast<size_t>(m)] = (uint32_t{1} << (15 + m)) - 1;
  return sizes;
}

// The 16-bit rows W27C4096 and I27CX share (row 0 the placeholder): the 42-pin
// DIP, the 40-pin DIP of the 27C1024/2048 (program line PGM) and of the
// 27C4096 (programmed by CE, erased with A9 at the erase voltage), and the
// same two on the 44-pin SO adapter.
constexpr uint64_t kDip40Mask = SocketPins(1, 40);
constexpr uint64_t kDip40NoPin38 = SocketPins(1, 37) | SocketPins(39, 40);
constexpr AdapterEpromRow kWordEpromRows[6] = {
    {{nullptr, 0, 16, 0, 0, 0, 0, 0, 0, 0, {}}, 0, 0, {}, nullptr, 0},
    {{"m27c160dip42.bit", 0, 16, 21, 0, 100, 31, 0, 0, 0,
      {0, 0, SocketPins(2, 23) | SocketPins(25, 40), SocketPins(2, 40), kDip40Mask, kDip40Mask | SocketPins(48, 48),
       SocketPins(1, 41) | SocketPins(48, 48)}},
     2, 0, WordEpromSizes(2, 6), "DIP42.bmp", 42},
    {{"at27c2048dip40.bit", 0, 16, 40, 0, 100, 1, 0, 0, 0, {0, 0, kDip40NoPin38, kDip40Mask, kDip40Mask}},
     4, 0, WordEpromSizes(2, 4), nullptr, 40},
    {{"at27c4096dip40.bit", 0, 16, 40, 0, 100, 1, 0, 0, 0, {0, 0, 0, 0, kDip40Mask}},
     2, 31, WordEpromSizes(4, 4), nullptr, 40},
    {{"at27c2048p44.bit", 0, 16, 42, 0, 100, 48, 0, 0, 0, {0, 0, kDip40NoPin38, kDip40Mask}},
     4, 0, WordEpromSizes(2, 3), "SOP44.bmp", 44},
    {{"at27c4096p44.bit", 0, 16, 42, 0, 12, 48, 0, 0, 0, {0, 0, 0, 0, kDip40Mask}},
     2, 31, WordEpromSizes(4, 4), "SOP44.bmp", 44},
};

// Where the families differ.
struct AdapterEpromVariant {
  uint8_t settleWait;     // the wait after VCC comes on
  bool erases;            // an electrical erase on the rows with an erase pin
  bool pulseBox;          // option box 1 picks one or two pulses a word, each followed by a gap
  bool evenStart;         // a write must start at an even address and buffer offset
  uint32_t progressStep;  // bytes between progress steps of the write
};

struct AdapterEpromState : AdapterBusState {
  const AdapterEpromRow* eprom = nullptr;
  const AdapterEpromVariant* variant = nullptr;
  int32_t vcc = 0;
  bool programming = false;  // the next power-up is a write's: the programming VCC
};

bool ServesAdapterEpromRow(const AdapterEpromRow& row);
// Choose of the three families: the row of ChipIndex, mem= (a size the row
// has) and vcc=.
bool TakeAdapterEpromRow(AdapterEpromState& s, const AdapterEpromRow* row, const AdapterEpromVariant& variant);
template <size_t N>
bool ChooseAdapterEprom(AdapterEpromState& s, AdapterEpromRow (&table)[N], const AdapterEpromRow (&rows)[N],
                        const AdapterEpromVariant& variant) {
  const AdapterEpromRow* row = SelectRow(s, table, rows, ServesAdapterEpromRow);
  return row != nullptr && TakeAdapterEpromRow(s, row, variant);
}

void AdapterEpromInit(AdapterEpromState& s);
ChipDescription AdapterEpromChip(const AdapterEpromState& s);
// Whether the selected row's chip is electrically erasable (a family that
// erases, a row with an erase pin).
bool AdapterEpromErasable(const AdapterEpromState& s);

void AdapterEpromErase(AdapterEpromState& s);
void AdapterEpromBlankCheck(AdapterEpromState& s);
void AdapterEpromWrite(AdapterEpromState& s);
void AdapterEpromVerify(AdapterEpromState& s);
void AdapterEpromRead(AdapterEpromState& s);

extern const FamilyOp<AdapterEpromState> kAdapterEpromOps[5];
