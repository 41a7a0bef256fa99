// The identification check of the memory modules before erase and write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "catalogue/device_list.h"
#include "modules/family_frame.h"

// The chip's identification `read` against the device line's first n bytes:
// equal, or another chip the operator goes on with (WrongChipGoesOn).
inline bool IdAccepted(const uint8_t* read, size_t n) {
  return std::equal(read, read + n, ExpectedId) || WrongChipGoesOn(ExpectedId, read, n);
}
