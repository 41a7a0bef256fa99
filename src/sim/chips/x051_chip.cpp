/*
 * Runs the supply and RST sequence shared by the protocols built on it. Inputs brings the clock up
 * to date, checks the voltages, follows RST's edges through EnterProgramming and LeaveProgramming,
 * and calls Update last, so a protocol sees its new mode already in place. Advance moves time on
 * and calls Tick while the chip is powered.
 */
#include "sim/chips/x051_chip.h"

X051Chip::X051Chip(const X051Part& part, int vccMinMv, int vccMaxMv)
    : code(PowerOfTwoAtLeast(part.size), 0xFF),
      signature(part.signature),
      part_(part),
      vccMinMv_(vccMinMv),
      vccMaxMv_(vccMaxMv) {
  // Step masks the counter with size - 1, which wraps properly only for a power of two.
  part_.size = PowerOfTwoAtLeast(part.size);
}

uint8_t X051Chip::DataPort(const SimChipPins& pins) {
  uint8_t value = 0;
  for (int bit = 0; bit < 8; ++bit) value = uint8_t(value | (pins.Level(Pin(Mcs51Port(1, bit))) & 1) << bit);
  return value;
}

int X051Chip::DataOutput(int pin, bool driving, uint8_t value) const {
  const int bit = pin - Pin(Mcs51Port(1, 0));
  if (!driving || bit < 0 || bit > 7) return -1;
  return (value >> bit) & 1;
}

void X051Chip::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  const int vccMv = pins.Millivolts(Pin(kMcs51Vcc));
  if (vccMv > kVccAbsMaxMv && !vccOverNoted_) {
    Violation(std::to_string(vccMv) + " mV on VCC, above its absolute maximum of 6.6 V");
  }
  vccOverNoted_ = vccMv > kVccAbsMaxMv;

  const bool powered = SupplyGood(pins, Pin(kMcs51Vcc), Pin(kMcs51Gnd), vccMinMv_, vccMaxMv_);
  const bool highVoltage = pins.Millivolts(Pin(kMcs51Rst)) > kHighVoltageMv;
  if (highVoltage && !powered && !highVoltageNoted_) Violation("programming voltage on RST/VPP without VCC");
  highVoltageNoted_ = highVoltage && !powered;

  // Stamped before RST is examined: VCC and RST rising in one call are 0 ns apart, so nothing is
  // entered.
  if (powered && !powered_) poweredAt_ = Now();
  if (!powered && powered_) {
    programming_ = false;
    LeaveProgramming(true);
  }
  powered_ = powered;

  const int rst = Level(pins, kMcs51Rst);
  if (powered && rst && !rst_) {
    counter_ = 0;
    if (Now() - poweredAt_ < kPowerUpNs) {
      Violation("RST raised " + Duration(Now() - poweredAt_) + " after VCC; the sheet asks for more than 10 ms");
      programming_ = false;
    } else {
      programming_ = EnterProgramming(pins);
    }
  } else if (!rst && rst_ && programming_) {
    programming_ = false;
    LeaveProgramming(false);
  }
  // Followed without power too, so RST already high when VCC arrives is not taken as a rise.
  rst_ = rst;
  if (powered) Update(pins);
}

void X051Chip::Advance(uint64_t ns) {
  clock_.Advance(ns);
  if (powered_) Tick();
}

std::vector<uint8_t> ErasedX051Code(uint32_t size, const ChipFaults& faults) {
  std::vector<uint8_t> erased(size, 0xFF);
  faults.ApplyStuck(erased, 0, size);
  return erased;
}
