/*
 * Filters chip rows, sets up the socket and its two supply levels, and turns the erase-delay
 * choice into a step count for the MSU29 modules.
 */
#include "modules/mcs51/msu29.h"

#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

namespace {
constexpr int kEraseBox = 1;
constexpr int32_t kPreselectedItem = 1;
}  // namespace

bool ServesMsuRow(const MsuRow& row) {
  return row.lastAddress > 0 && Mcs51FitsBuffer(static_cast<uint32_t>(row.lastAddress));
}

void SetUpMsu(MsuState& s, int32_t vppMv, int32_t vccMv) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVppLevel(vppMv);
  SetVccLevel(vccMv);
}

ChipDescription MsuChip(const MsuState& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

int32_t MsuEraseSteps(const MsuState& s, const int32_t (&steps)[3]) {
  // Word 128 holds the choice; a stored 7 or -1 becomes item 1.
  int32_t item = s.arg[127 + kEraseBox];
  if (item < 0 || item > 2) item = kPreselectedItem;
  return steps[item];
}
