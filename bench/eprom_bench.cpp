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
  SimProgrammer& sim = TheSimProgrammer();
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  Options[64] = 0;
  Options[65] = int32_t(size - 1);
  Options[66] = 0;
  Options[128] = 0;  // 100 µs

  uint64_t writes = 0;
  uint64_t reads = 0;
  uint64_t failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto chip = std::make_shared<Eprom27>(Eprom27C080());
    sim.InsertChip(chip, 5);
    sim.bulkWrites = sim.bulkReads = 0;
    state.ResumeTiming();

    failures += P27_Entry(kOpWrite, CodeBuffer, Options, nullptr);
    failures += P27_Entry(kOpVerify, CodeBuffer, Options, nullptr);
    failures += std::memcmp(CodeBuffer, chip->memory.data(), size) != 0;
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  const double kib = double(size) / 1024.0 * double(state.iterations());
  state.counters["transfers/KiB"] = double(writes + reads) / kib;
  state.counters["bulk writes/KiB"] = double(writes) / kib;
  state.counters["bulk reads/KiB"] = double(reads) / kib;
  state.counters["failures"] = double(failures);
  ResetSimProgrammer();
}
BENCHMARK(BM_P27WriteAndVerify27C080)->Unit(benchmark::kMillisecond)->Iterations(3);
