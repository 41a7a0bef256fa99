// Writing (five 100 us pulses per byte, then the read-back) and verifying a
// 32 KB one-time 87C58 through the EPROM module against the simulated
// programmer opened through the USB stack: host time, and bulk transfers per KiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "sim/chips/eprom_87c5x.h"
#include "sim/sim_programmer.h"
#include "write_verify.h"

static void BM_PHI8758Write87C58AndVerify(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "6.00");
  SelectSimulatedChip(PHI8758_Entry, "87C58", "PHI8758 6 #15 BD C2 00", 6);
  ExpectedId[0] = 0x15;
  ExpectedId[1] = 0xBD;
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));

  TimeWriteAndVerify(state, PHI8758_Entry, size, [](SimProgrammer& sim) {
    auto chip = std::make_shared<Eprom87c5x>(*FindEprom87c5xPart("87C58"), Mcs51Dip40());
    sim.InsertChip(chip, 1);
    return [chip] { return std::equal(chip->code.begin(), chip->code.end(), CodeBuffer); };
  });
}
BENCHMARK(BM_PHI8758Write87C58AndVerify)->Unit(benchmark::kMillisecond)->Iterations(3);
