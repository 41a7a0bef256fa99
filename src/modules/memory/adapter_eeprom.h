// The 5 V parallel EEPROMs on address-register configurations (X28HC256 for
// the X28HC256 in 28- and 32-pin packages and the X28C010 and X28C020, by
// pages; HN58C1001 for the HN58C1001, byte by byte): the address register and
// the 8 KiB block read of the EPROM configurations, the data byte on port 3,
// the write strobe on control line 4, the address stepped by a write to port
// 0, and the JEDEC command sequences by bus codes. The size comes from len=.
// No address range is shown: every operation runs from Options [64] to the
// chip's end, chip address a on buffer byte [66] + (a - [64]).
#pragma once

#include <cstdint>

#include "modules/memory/adapter_bus.h"

// A row: the adapter core (bitstream, VCC and ground pins, contact mask at
// index 0) and the size the table gives (len= replaces it; 0: no chip).
struct AdapterEepromRow {
  AdapterBusRow bus;
  uint32_t tableLast;
};

// Row k (1..6) of both families' tables on the configuration `name`: 28-pin
// 8 KiB and 32 KiB, the same in the 32-pin package, 128 KiB and 256 KiB DIP32
// (row 0, without a name, is the placeholder).
constexpr AdapterEepromRow AdapterEepromTableRow(const char* name, int k) {
  constexpr uint64_t kPackage32 =
      SocketPins(8, 15) | SocketPins(17, 20) | SocketPins(22, 26) | SocketPins(28, 28) | SocketPins(31, 33);
  constexpr struct {
    int8_t vccPin;
    uint64_t mask;
    uint32_t last;
  } kRows[] = {{0, 0, 0},
               {34, SocketPins(8, 31) | SocketPins(33, 34), 0x1FFF},
               {34, SocketPins(7, 34), 0x7FFF},
               {36, kPackage32, 0x1FFF},
               {36, kPackage32, 0x7FFF},
               {36, SocketPins(6, 33) | SocketPins(35, 36), 0x1FFFF},
               {36, SocketPins(6, 36), 0x3FFFF}};
  const auto& r = kRows[k];
  return {{name, 0, 8, r.vccPin, 0, static_cast<int8_t>(name != nullptr ? kMemGroundPin : 0), 0, 0, 0, 0, {r.mask}},
          r.last};
}

// X28HC256 and HN58C1001 differ in the write and the power-up.
struct AdapterEepromVariant {
  bool byteWrites;  // byte by byte, each with its own wait; else pages of pag=
};

struct AdapterEepromState : AdapterBusState {
  const AdapterEepromRow* eeprom = nullptr;
  const AdapterEepromVariant* variant = nullptr;
  int32_t page = 1;
};

bool ServesAdapterEepromRow(const AdapterEepromRow& row);
// Choose of both families: the row of ChipIndex, len= (and pag= for pages).
bool TakeAdapterEepromRow(AdapterEepromState& s, const AdapterEepromRow* row, const AdapterEepromVariant& variant);
template <size_t N>
bool ChooseAdapterEeprom(AdapterEepromState& s, AdapterEepromRow (&table)[N], const AdapterEepromRow (&rows)[N],
                         const AdapterEepromVariant& variant) {
  const AdapterEepromRow* row = SelectRow(s, table, rows, ServesAdapterEepromRow);
  return row != nullptr && TakeAdapterEepromRow(s, row, variant);
}

void AdapterEepromInit(AdapterEepromState& s);
ChipDescription AdapterEepromChip(const AdapterEepromState& s);

void AdapterEepromUnprotect(AdapterEepromState& s);
void AdapterEepromWrite(AdapterEepromState& s);
void AdapterEepromVerify(AdapterEepromState& s);
void AdapterEepromRead(AdapterEepromState& s);

extern const FamilyOp<AdapterEepromState> kAdapterEepromOps[4];
