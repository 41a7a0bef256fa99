// The identification check of the memory modules before erase and write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "catalogue/device_id_read.h"
#include "catalogue/device_list.h"
#include "link/power_pins.h"
#include "modules/family_frame.h"

// Before erase and write of a byte-wide chip: the maker and device bytes it
// answers to the catalogue's two-byte read (12 V on A9, `vccPin` powered)
// against the device line's. A line without identification bytes is not
// checked. The read sets a programming level of its own: the module's `vppMv`
// is set again after it. False at a weak supply or a wrong chip the operator
// does not go on with.
inline bool SignatureAccepted(int vccPin, int32_t vppMv, int holdHighPin = 0) {
  if (ExpectedId[0] == 0) return true;
  const bool read = FetchDeviceIdBytes(vccPin, holdHighPin);
  SetVppLevel(vppMv);
  return read && IdAccepted(LastReadId, 2);
}
