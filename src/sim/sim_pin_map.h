// The simulated programmer's own reading of a built-in pin map: the three blocks
// of parameter 0x2D (59, 56 and 36 bytes after their 4-byte command) give the
// function to run and the socket pins of its signals. The simulator recognises
// a map by what these bytes say, so a fault in how the link encodes a map shows
// as a configuration the simulator does not know.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr size_t kSimPinMapBlock[3] = {59, 56, 36};
constexpr size_t kSimPinMapBytes = 59 + 56 + 36;
constexpr uint8_t kSimNoPin = 51;  // an empty slot
// The function of the serial engines that take a reset or chip-select line,
// clock, data in and data out (25-series memories, AVR and AT89S serial programming).
constexpr int kSerialFunction = 15;

using SimPinRow = std::array<uint8_t, 8>;

struct SimPinMap {
  int function = 0;
  std::array<SimPinRow, 6> out{};  // output rows y0..y5
  std::array<uint8_t, 16> bus{};
  uint8_t dir0 = kSimNoPin, dir1 = kSimNoPin, dir2 = kSimNoPin, dir13 = kSimNoPin;
  uint8_t sck = kSimNoPin, sdi = kSimNoPin, sdi2 = kSimNoPin, rst = kSimNoPin, sdo = kSimNoPin;
  std::array<SimPinRow, 5> in{};  // input rows i0, i1, i2, i3, i13
  std::array<uint8_t, 16> low{};
  std::array<uint8_t, 16> high{};
  uint8_t type = 0, pkg = 0, size = 0, rx = 0;

  bool operator==(const SimPinMap&) const = default;
};

// A map of `function` with every pin slot empty.
SimPinMap EmptySimPinMap(int function);

// The three blocks' payloads in order; nullopt unless there are exactly 151 bytes.
std::optional<SimPinMap> DecodePinMap(const std::vector<uint8_t>& blocks);

// Writes `pins` into a row from its first slot on.
template <size_t N>
void SetPins(std::array<uint8_t, N>& row, std::initializer_list<int> pins) {
  size_t i = 0;
  for (int pin : pins) {
    if (i < N) row[i++] = uint8_t(pin);
  }
}

// The serial engines drive their chip's extra lines with FPGA control lines 1
// to 4 (register 0x12); their maps list what line k drives in output row k-1,
// and the programmer reads back on the same pins (input row k-1).
void SetControlLinePins(SimPinMap& map, int line, std::initializer_list<int> pins);
