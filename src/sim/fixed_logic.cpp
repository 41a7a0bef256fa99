#include "sim/fixed_logic.h"

#include <string>

#include "sim/config_at25spi.h"
#include "sim/config_vtm2003.h"

namespace {

constexpr uint8_t kLatchDataPort = 0x03;

class Vtm853Logic : public SimConfiguration {
 public:
  std::string Name() const override { return "vtm853"; }
  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == kLatchDataPort ? 1 : 0; }
  void Execute(SimProgrammer& p, const uint8_t*, size_t) override {
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) byte = uint8_t(byte | p.PinLevel(kVtmDataPins[bit]) << bit);
    p.Trace("latch data port");
    p.Latch(byte);
  }
};

}  // namespace

int VppSwitchMillivolts(int32_t model, int vppMv, int vccMv) {
  return model == kModel853 && vppMv == 0 ? vccMv : vppMv;
}

bool LowPinGroundsChip(int32_t model) { return model == kModel853; }

std::unique_ptr<SimConfiguration> MakeFixedLogic(int32_t model) {
  if (model == kModel853) return std::make_unique<Vtm853Logic>();
  if (model > 0 && model < kCableModelsBelow) return MakeAt25IspConfiguration();
  return nullptr;
}
