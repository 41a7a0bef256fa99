#include "sim/pic18_pin_maps.h"

#include "sim/config_pic18.h"

namespace {

constexpr int kPic18Function = 22;

struct Pic18MapPins {
  const char* name;
  int pgmPin;   // RB5/PGM, held low by the engine; 0 where the placement has none
  int rx;
};

// RB5/PGM of each placement: chip pin 38 of 40 at row 1, 26 of 28 at row 7,
// 11 of 18 at row 12; the cable has none.
constexpr Pic18MapPins kPins[] = {
    {"pic18dip40", 38, 20},
    {"pic18dip28", 32, 20},
    {"pic18dip18", 22, 20},
    {"pic18isp", 0, 20},
};

}  // namespace

std::vector<std::pair<std::string, SimPinMap>> Pic18PinMaps() {
  std::vector<std::pair<std::string, SimPinMap>> maps;
  for (const Pic18MapPins& p : kPins) {
    for (const Pic18Wiring& wiring : Pic18Wirings()) {
      if (std::string(wiring.name) != p.name) continue;
      SimPinMap map = EmptySimPinMap(kPic18Function);
      map.sck = uint8_t(wiring.clockPin);
      map.sdi = uint8_t(wiring.dataPin);
      if (p.pgmPin != 0) SetPins(map.bus, {0, 0, p.pgmPin, 0, 0});
      map.rx = uint8_t(p.rx);
      maps.emplace_back(wiring.name, map);
    }
  }
  return maps;
}
