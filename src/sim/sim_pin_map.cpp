#include "sim/sim_pin_map.h"

namespace {

// Reads the payload bytes in the order the programmer takes them.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint8_t Next() { return bytes_[at_++]; }
  template <size_t N>
  void Fill(std::array<uint8_t, N>& row) {
    for (uint8_t& slot : row) slot = Next();
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

}  // namespace

SimPinMap EmptySimPinMap(int function) {
  SimPinMap map;
  map.function = function;
  for (SimPinRow& row : map.out) row.fill(kSimNoPin);
  for (SimPinRow& row : map.in) row.fill(kSimNoPin);
  map.bus.fill(kSimNoPin);
  map.low.fill(kSimNoPin);
  map.high.fill(kSimNoPin);
  return map;
}

std::optional<SimPinMap> DecodePinMap(const std::vector<uint8_t>& blocks) {
  if (blocks.size() != kSimPinMapBytes) return std::nullopt;
  SimPinMap map;
  Reader r(blocks);
  // Block 1: the function (high byte first), the output rows, the single signals.
  map.function = r.Next() << 8;
  map.function |= r.Next();
  if (map.function >= 0x8000) map.function -= 0x10000;
  for (SimPinRow& row : map.out) r.Fill(row);
  for (uint8_t* single : {&map.dir0, &map.dir1, &map.dir2, &map.dir13, &map.sck, &map.sdi, &map.sdi2, &map.rst,
                          &map.sdo}) {
    *single = r.Next();
  }
  // Block 2: the bus row and the input rows.
  r.Fill(map.bus);
  for (SimPinRow& row : map.in) r.Fill(row);
  // Block 3: pins held low and high, then chip type, package, size and receive pin.
  r.Fill(map.low);
  r.Fill(map.high);
  map.type = r.Next();
  map.pkg = r.Next();
  map.size = r.Next();
  map.rx = r.Next();
  return map;
}

void SetControlLinePins(SimPinMap& map, int line, std::initializer_list<int> pins) {
  if (line < 1 || line > 4) return;
  SetPins(map.out[size_t(line - 1)], pins);
  SetPins(map.in[size_t(line - 1)], pins);
}
