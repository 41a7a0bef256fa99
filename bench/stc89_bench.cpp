// Writing and verifying an STC89C516RC+ (60 KB of code and the 4 KB data flash
// right above it) through the STC89 module, erased bytes stepped over and
// 256-byte block reads, against the simulated programmer opened through the
// USB stack: host time, and bulk transfers per KiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "sim/chips/stc89.h"
#include "sim/sim_programmer.h"
#include "write_verify.h"

static void BM_STC89WritesAndVerifiesAnSTC89C516RCPlus(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "6.00");
  DeviceName = "STC89C516RC+";
  DeviceLine = "STC89 6";
  ChipIndex = 6;
  STC89_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  STC89_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));

  TimeWriteAndVerify(state, STC89_Entry, size, [size](SimProgrammer& sim) {
    auto chip = std::make_shared<Stc89RcFlash>(*FindStc89Part("STC89C516RC+"), Mcs51Dip40());
    sim.InsertChip(chip, 1);
    return [chip, size] { return std::equal(CodeBuffer, CodeBuffer + size, chip->memory.begin()); };
  });
}
BENCHMARK(BM_STC89WritesAndVerifiesAnSTC89C516RCPlus)->Unit(benchmark::kMillisecond)->Iterations(3);
