// Writing and verifying a 27C080 (1 MiB) through the UV EPROM module against the
// simulated programmer opened through the USB stack: host time, and bulk
// transfers per KiB.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "sim_link.h"
#include "catalogue/contract.h"
#include "catalogue/device_list.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "shell/shell_state.h"
#include "sim/chips/eprom_27.h"
#include "sim/sim_programmer.h"

namespace {

// The simulated programmer on the USB link, a model with a 40-pin socket and
// built-in pin maps, and the 27C080 selected.
void Setup() {
  OpenSimulatedProgrammer(2009, "6.00");

  DeviceName = "AT27C080";
  DeviceLine = "P27 19 #1E 8A 00 00";
  ChipIndex = 19;
  P27_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  P27_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
}

}  // namespace

static void BM_P27WriteAndVerify27C080(benchmark::State& state) {
  Setup();
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  Options[64] = 0;
  Options[65] = int32_t(size - 1);
  Options[66] = 0;
  Options[128] = 0;  // 100 µs

  TimeWriteAndVerify(state, P27_Entry, size, [size](SimProgrammer& sim) {
    auto chip = std::make_shared<Eprom27>(Eprom27C080());
    sim.InsertChip(chip, 5);
    return [chip, size] { return std::memcmp(CodeBuffer, chip->memory.data(), size) == 0; };
  });
}
BENCHMARK(BM_P27WriteAndVerify27C080)->Unit(benchmark::kMillisecond)->Iterations(3);
