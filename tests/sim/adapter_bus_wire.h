// The adapter-bus wire as a module drives it: signals on port 2, the address
// registers, bus sequences, block reads; and a session on one wiring loaded
// from its stand-in file (firmware 4) or from its pin map (firmware 6).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/config_adapter_bus.h"
#include "support/sim_link.h"

namespace adapter_wire {

inline void Signal(int n, int level) { WritePort(2, uint8_t(level ? n | 0x80 : n)); }
inline void Address(uint32_t a) {
  WriteRegister(0x15, uint8_t(a));
  WriteRegister(0x16, uint8_t(a >> 8));
  WriteRegister(0x17, uint8_t(a >> 16));
}
inline void Bus(std::initializer_list<int> codes) {
  for (int code : codes) {
    WritePort(2, uint8_t(code * 16 + 7));
    SetControlLine(4);
    ClearControlLine(4);
  }
}
inline void ReadMode(uint32_t a) {
  Signal(1, 1);
  Signal(3, 0);
  Signal(2, 0);
  Address(a);
}
inline std::vector<uint8_t> ReadBlocks(uint8_t n) {
  PutCmd2(0x41, n);
  FlushCommands();
  std::vector<uint8_t> block(size_t(n) * 64);
  ReceiveBulk(block.data(), uint32_t(block.size()));
  return block;
}
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i * 29 + seed + (i >> 7));
  return data;
}

struct Road {
  const char* firmware;
  bool pinMap;
};
inline const Road kRoads[] = {{"4.00", false}, {"6.00", true}};

// One programmer session with `wiring` loaded by the road's firmware.
class Session {
 public:
  Session(const Road& road, const std::string& wiring)
      : scope(std::make_unique<SimLinkScope>(3000, road.firmware)), saved_(ProgramFolder) {
    scope->Assume(3000, road.firmware);
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    if (road.pinMap) {
      LoadPinMap(AdapterBusPinMapText(*FindAdapterBusWiring(wiring)));
    } else {
      LoadFpgaBitstream(wiring + ".bit");
    }
    FlushCommands();
    // A pin map the same as another's loads either: the two decode alike.
    const AdapterBusWiring* loaded = FindAdapterBusWiring(scope->sim.ConfigurationName());
    if (!loaded) {
      ADD_FAILURE() << wiring << " loads no adapter wiring";
    } else if (road.pinMap) {
      EXPECT_TRUE(AdapterBusPinMap(*loaded) == AdapterBusPinMap(*FindAdapterBusWiring(wiring))) << wiring;
    } else {
      EXPECT_EQ(loaded->name, wiring);
    }
  }
  ~Session() { ProgramFolder = saved_; }
  SimProgrammer& sim() { return scope->sim; }
  void ExpectNoFaults() {
    EXPECT_TRUE(scope->sim.errors.empty()) << scope->sim.errors.front();
  }

  std::unique_ptr<SimLinkScope> scope;

 private:
  std::string saved_;
};

}  // namespace adapter_wire
