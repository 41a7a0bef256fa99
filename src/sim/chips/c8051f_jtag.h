// The JTAG port of the C8051F0xx microcontrollers (C8051F012 and kin), from
// the part's data sheet: a 16-bit instruction register, IDCODE (0x0004)
// selected after Test-Logic-Reset and BYPASS (0xFFFF). The flash access
// registers (instructions 0x0082 to 0x0085) and boundary scan are not
// modelled: a data scan under them is reported. The instruction register
// captures 0x0001: the data sheet gives no value, and the port standard
// fixes the two lowest bits at 01.
//
// Pins: the LQFP32 adapter's numbering, our wiring (1 TCK, 2 TMS, 3 TDI,
// 4 TDO, 5 GND, 6 VCC); the part runs from 2.7 V to 3.6 V.
#pragma once

#include <cstdint>
#include <string>

#include "sim/chips/jtag_device.h"

constexpr uint32_t kC8051f012Idcode = 0x00000243;

class C8051fJtag : public JtagDevice {
 public:
  explicit C8051fJtag(std::string name = "C8051F012", uint32_t idcode = kC8051f012Idcode);

 protected:
  uint64_t CaptureIr() const override { return 0x0001; }
  uint64_t ResetInstruction() const override { return 0x0004; }
  int DrLength(uint64_t instruction) const override;
  JtagBits CaptureDr(uint64_t instruction) override;

 private:
  uint32_t idcode_;
};
