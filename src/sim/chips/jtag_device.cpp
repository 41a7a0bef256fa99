/*
 * Turns pin updates into scan operations on one shift register, shift_, which serves instruction
 * and data scans alike. A capture state fills it, shift states move it, and entering an update
 * state hands it over. The derived part supplies register contents and reactions through the
 * virtual hooks.
 */
#include "sim/chips/jtag_device.h"

#include <utility>

JtagBits JtagBitsOf(uint64_t value, int length) {
  JtagBits bits(size_t(length), 0);
  for (int i = 0; i < length && i < 64; ++i) bits[size_t(i)] = uint8_t(value >> i & 1);
  return bits;
}

// Positions past the end of the register read as 0.
uint64_t JtagValueOf(const JtagBits& bits, int from, int length) {
  uint64_t value = 0;
  for (int i = 0; i < length && i < 64 && size_t(from + i) < bits.size(); ++i) {
    value |= uint64_t(bits[size_t(from + i)] & 1) << i;
  }
  return value;
}

JtagDevice::JtagDevice(std::string name, JtagPinOut pins, int irLength, int minMv, int maxMv)
    : name_(std::move(name)), pins_(std::move(pins)), irLength_(irLength), minMv_(minMv), maxMv_(maxMv) {}

void JtagDevice::Inputs(const SimChipPins& pins) {
  now_ = pins.Now();
  bool supplied = true;
  for (int pin : pins_.vcc) {
    const int mv = pins.Millivolts(pin);
    if (mv > maxMv_ + 500) Violation("VCC pin " + std::to_string(pin) + " at " + std::to_string(mv) + " mV, past the rating");
    if (mv < minMv_) supplied = false;
  }
  for (int pin : pins_.gnd) {
    if (!pins.Grounded(pin)) supplied = false;
  }
  if (!supplied) {
    if (powered_) PoweredDown();
    powered_ = false;
    tap_.Reset();
    return;
  }
  if (!powered_) {
    powered_ = true;
    tap_.Reset();
    // Adopts the present TCK level, so a clock already high at power-up does not count as a rising
    // edge.
    tap_.SetTck(pins.Level(pins_.tck));
    ir_ = ResetInstruction();
    TestLogicReset();
  }
  const int tms = pins.Level(pins_.tms);
  const int tdi = pins.Level(pins_.tdi);
  JtagTap::Edge edge{};
  if (!tap_.Pins(pins.Level(pins_.tck), tms, edge)) return;
  switch (edge.from) {
    case TapState::kCaptureIr: shift_ = JtagBitsOf(CaptureIr(), irLength_); break;
    case TapState::kCaptureDr: shift_ = DrLength(ir_) > 0 ? CaptureDr(ir_) : JtagBits{0}; break;
    case TapState::kShiftIr:
    case TapState::kShiftDr:
      if (!shift_.empty()) {
        // With bit 0 at the front, {1,0,1} and TDI 0 become {0,1,0}. The length stays the same.
        shift_.erase(shift_.begin());
        shift_.push_back(uint8_t(tdi & 1));
      }
      break;
    default: break;
  }
  if (edge.to == TapState::kUpdateIr) {
    ir_ = JtagValueOf(shift_, 0, irLength_);
    UpdateIr(ir_);
  } else if (edge.to == TapState::kUpdateDr) {
    // An instruction without a register of its own went through the one-bit bypass, so the part
    // gets nothing.
    if (DrLength(ir_) > 0) UpdateDr(ir_, shift_);
  } else if (edge.to == TapState::kTestLogicReset && edge.from != TapState::kTestLogicReset) {
    // Runs on entry only; further edges with TMS high do not repeat the reset.
    ir_ = ResetInstruction();
    TestLogicReset();
  }
}

int JtagDevice::Output(int pin) const {
  if (pin != pins_.tdo || !powered_ || !IsShiftState(tap_.state()) || shift_.empty()) return -1;
  return shift_.front();
}
