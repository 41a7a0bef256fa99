/*
 * Describes the X5045 and X5043 to the shared 25-series SPI model as plain data; the entries
 * differ only in name, pin-out and pin count.
 */
#include "sim/chips/eeprom_x5045.h"

namespace {

constexpr SpiPinout kDip8{1, 2, 3, 4, 5, 6, 0, 8, 0};
constexpr SpiPinout kFourteenPin{1, 2, 6, 7, 8, 9, 0, 14, 0};

Eeprom25Part Part(const char* name, const SpiPinout& pinout, int pinCount) {
  Eeprom25Part part;
  part.name = name;
  part.size = 512;
  part.pageSize = 16;
  part.addressBytes = 1;
  // 512 bytes need nine address bits and the single address byte holds eight, so the ninth travels
  // in the op-code.
  part.a8InOpcode = true;
  part.minMv = 4500;  // the 5 V grade (its reset threshold unconfirmed)
  part.maxMv = 5500;
  part.writeNs = 10'000'000;  // the longest write cycle (unsourced)
  part.pinout = pinout;
  part.pinCount = pinCount;
  part.statusBits = 0x3C;
  part.wpLocksWrites = true;
  part.overVoltageBreaks = true;
  return part;
}

}  // namespace

const std::vector<Eeprom25Part>& X5045Parts() {
  static const std::vector<Eeprom25Part> parts = {
      Part("X5045", kDip8, 8),
      Part("X5043", kDip8, 8),
      Part("X5045V14", kFourteenPin, 14),
      Part("X5043V14", kFourteenPin, 14),
  };
  return parts;
}
