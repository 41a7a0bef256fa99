#include "sim/config_p93cxxx.h"

#include <string>

namespace {

constexpr uint8_t kSampleDo = 0x01;

class P93cxxx : public SimConfiguration {
 public:
  std::string Name() const override { return "p93cxxx"; }
  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == kSampleDo ? 1 : 0; }
  void Execute(SimProgrammer& p, const uint8_t*, size_t) override {
    const int level = p.PinLevel(kP93DoPin);
    p.Trace("sample DO " + std::to_string(level));
    p.Latch(uint8_t(level));
  }
};

}  // namespace

std::unique_ptr<SimConfiguration> MakeP93cxxxConfiguration() { return std::make_unique<P93cxxx>(); }
