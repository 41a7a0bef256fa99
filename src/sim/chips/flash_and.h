// An identification-only stand-in for the AND-type flash HN29V25611. How the
// part is programmed and erased on its adapters is not published, so the
// simulator models only what a check of the part needs:
// 3.3 V on VCC, bus cycles as the 29F parts' (WE low, or CE low on a pin-out
// without WE, with OE high), and the identifier after 0xAA, 0x55, 0x90 at the
// word addresses 0x555/0x2AA or 0x5555/0x2AAA: the manufacturer at word 0, the
// device at word 1, until 0xF0 or 0xFF. Any other write cycle, and a read of
// the array, is a violation ("not modelled"): the stand-in never answers what
// the real part might.
#pragma once

#include <cstdint>
#include <string>

#include "sim/chips/flash_29w.h"
#include "sim/sim_chip.h"

struct AndFlashDescription {
  std::string name = "HN29V25611";
  uint16_t manufacturerId = 0x07;
  uint16_t deviceId = 0x25;
  int vccMinMv = 3000;
  int vccMaxMv = 3600;
};

// Values as remembered (no data sheet at hand): manufacturer 07H, device 25H.
AndFlashDescription FlashHN29V25611();

class AndFlashStandIn : public SimChip {
 public:
  // On a 16-bit pin-out (the adapter's: AdapterBusChipPins).
  AndFlashStandIn(AndFlashDescription description, const WideFlashPinout& pins);

  std::string Name() const override { return d_.name; }
  int PinCount() const override { return pins_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  SimSupplyWindow SupplyWindow() const override { return {pins_.vcc, d_.vccMinMv, d_.vccMaxMv}; }
  bool Identifying() const { return identifier_; }

 private:
  void Command(uint32_t word, uint8_t code);

  AndFlashDescription d_;
  WideFlashPinout pins_;
  bool powered_ = false, writing_ = false, reading_ = false, identifier_ = false;
  int step_ = 0;  // unlock cycles seen
  uint32_t address_ = 0, writeAddress_ = 0;
  uint16_t writeData_ = 0xFFFF;
};
