// The simulator's cost of one socket edge: a pin command on the wire, the
// programmer's bookkeeping, and the chip in the socket reading its pins and
// supplies again, as every module round trip pays it millions of times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/chips/flash_29f.h"
#include "sim/sim_programmer.h"

namespace {

constexpr int kRow32 = 5;      // a 32-pin chip in the 40-pin rows
constexpr int kVccChipPin = 32;
constexpr int kGndChipPin = 16;
constexpr int kA0ChipPin = 12;
constexpr int kEdgesPerPacket = 32;  // pin high, pin low: two bytes each

}  // namespace

// A 29F040 powered in the socket, its A0 driven high and low by the pin
// commands of 64-byte packets: every command is one edge the chip is told of.
static void BM_SimSocketEdge(benchmark::State& state) {
  SimProgrammer sim;
  sim.recording = false;
  sim.InsertChip(std::make_shared<Flash29f>(Flash29F040()), kRow32);
  sim.vccMv = 5000;
  sim.pins[sim.SocketPinOf(kVccChipPin)].vcc = true;
  sim.pins[sim.SocketPinOf(kGndChipPin)].gnd = true;
  sim.PinsChanged();
  const uint8_t a0 = uint8_t(sim.SocketPinOf(kA0ChipPin));
  std::vector<uint8_t> packet;
  for (int i = 0; i < kEdgesPerPacket; ++i) {
    packet.push_back(i % 2 ? 0x09 : 0x08);
    packet.push_back(a0);
  }
  for (auto _ : state) sim.BulkOut(packet.data(), packet.size());
  state.SetItemsProcessed(int64_t(state.iterations()) * kEdgesPerPacket);
  if (!sim.errors.empty()) state.SkipWithError(sim.errors.front().c_str());
}
BENCHMARK(BM_SimSocketEdge);
