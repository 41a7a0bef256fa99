// What the two MSU29 modules share: 40-pin 8051 flash parts with 16-bit
// addresses (bits 8 to 15 on P2.0 to P2.7), in the socket or on the 44-pin
// adapter. MSU2958 programs byte by byte with an ALE/P3.7 strobe and erases by
// a timed pulse; MSU2964 speaks the JEDEC flash commands over swapped ports
// (msu29.cpp holds the rest of what both need).
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/family_frame.h"
#include "modules/mcs51/mcs51_frame.h"

struct MsuRow {
  char name[20];
  int32_t lastAddress;  // inclusive
};

// Bits 8 to 15 on pins 21 to 28.
constexpr AddressLine kMsuBits8To15[] = {{8, 21},  {9, 22},  {10, 23}, {11, 24},
                                         {12, 25}, {13, 26}, {14, 27}, {15, 28}};
constexpr Mcs51Bus kMsuBus{kMsuBits8To15, {}};

struct MsuState : Mcs51State {
  MsuState() : Mcs51State(kMsuBus) {}
  const MsuRow* msuRow = nullptr;
};

// Socket pins by their port roles.
struct PinMsu {
  static constexpr int kAle = Pin51::kProg;
  static constexpr int kP37 = Pin51::P3(7);  // program strobe with ALE
};

constexpr DeviceKey kMsuKeys[] = {kMcs51GridKey};
constexpr const char* kMsuGrid[] = {"0: (只有一种类型)", "$end"};

bool ServesMsuRow(const MsuRow& row);

// The row of ChipIndex and the placement (DIP40 or the adapter).
template <size_t N>
bool ChooseMsu(MsuState& s, MsuRow (&table)[N], const MsuRow (&rows)[N]) {
  const MsuRow* row = SelectRow(s, table, rows, ServesMsuRow);
  if (row == nullptr) return false;
  s.msuRow = row;
  s.lastAddress = static_cast<uint32_t>(row->lastAddress);
  return ChooseMcs51Placement(s);
}

// Picture, configuration, ground, then the two levels.
void SetUpMsu(MsuState& s, int32_t vppMv, int32_t vccMv);
ChipDescription MsuChip(const MsuState& s);

// The number of erase steps for the item of the erase-delay box; an item the
// box has not got (a stored Options word) takes the preselected one.
int32_t MsuEraseSteps(const MsuState& s, const int32_t (&steps)[3]);
