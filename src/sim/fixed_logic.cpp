/*
 * Chooses the built-in logic and two power rules from the model number alone, keeping no state.
 */
#include "sim/fixed_logic.h"

#include <iterator>

#include "sim/config_at25spi.h"
#include "sim/config_p93cxxx.h"
#include "sim/config_vtm2003.h"

namespace {

constexpr uint8_t kLatchDataPort = 0x03;

}  // namespace

int VppSwitchMillivolts(int32_t model, int vppMv, int vccMv) {
  return model == kModel853 && vppMv == 0 ? vccMv : vppMv;
}

bool LowPinGroundsChip(int32_t model) { return model == kModel853; }

std::unique_ptr<SimConfiguration> MakeFixedLogic(int32_t model) {
  if (model == kModel853) {
    return MakePinLatchConfiguration("vtm853", kLatchDataPort, {std::begin(kVtmDataPins), std::end(kVtmDataPins)});
  }
  // Model 853 has already returned, so this takes 1 to 799; zero, negative numbers and the rest
  // get nullptr.
  if (model > 0 && model < kCableModelsBelow) return MakeAt25IspConfiguration();
  return nullptr;
}
