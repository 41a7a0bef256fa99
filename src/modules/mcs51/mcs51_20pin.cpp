#include "modules/mcs51/mcs51_20pin.h"

#include <algorithm>
#include <cstring>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"

namespace {

constexpr uint32_t kBlock = 64;
constexpr int kModePins[] = {Pin20::kP33, Pin20::kP34, Pin20::kP35, Pin20::kP37};

}  // namespace

bool ServesMcs51Row20(const Mcs51Row20& row) {
  return row.lastAddress > 0 && Mcs51FitsBuffer(static_cast<uint32_t>(row.lastAddress));
}

void Clock20(int pin) {
  SetPinHigh(pin);
  SetPinLow(pin);
}

void SetMode20(const char* levels) {
  for (size_t i = 0; i < std::size(kModePins) && levels[i] != '\0'; ++i) SetPin(levels[i] == 'H' ? 1 : 0, kModePins[i]);
}

bool Vpp20On() {
  SetVppPin(Pin20::kRst);
  return Mcs51SupplyHolds();
}

bool Read20Blocks(Mcs51State20& s, Mcs51Pass pass, Sample20 sample) {
  for (uint64_t a = 0; a <= s.lastAddress; a += kBlock) {
    const auto at = static_cast<uint32_t>(a);
    ShowProgress(static_cast<int32_t>(at));
    for (uint32_t i = 0; i < kBlock; ++i) sample(s, at + i);
    ReadReply64(ReplyBuffer);
    // A last block that runs past the chip keeps and compares only the chip's bytes.
    const uint32_t count = std::min<uint32_t>(kBlock, s.lastAddress - at + 1);
    if (pass == Mcs51Pass::kRead) {
      std::memcpy(s.buffer + at, ReplyBuffer, count);
      continue;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t expected = pass == Mcs51Pass::kBlankCheck ? 0xFF : s.buffer[at + i];
      if (ReplyBuffer[i] == expected) continue;
      ShowProgress(static_cast<int32_t>(at + i));
      FailAt(at + i, ReplyBuffer[i]);
      return false;
    }
  }
  ShowProgress(-1);
  PowerDown();
  return true;
}
