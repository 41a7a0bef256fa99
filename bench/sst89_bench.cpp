// Writing and verifying an SST89E564RD (72 KB: block 0 and, behind the block
// select, block 1) through the P89V51RD2 module against the simulated
// programmer opened through the USB stack: host time, and bulk transfers per
// KiB. The write reads its bytes back, so a write and verify reads the chip
// twice.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "sim/chips/sst89.h"
#include "sim/sim_programmer.h"
#include "write_verify.h"

static void BM_P89V51RD2WriteAndVerify564RD(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "6.00");
  DeviceName = "SST89E564RD";
  DeviceLine = "SST89E564 4";
  ChipIndex = 4;
  P89V51RD2_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  P89V51RD2_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));

  TimeWriteAndVerify(state, P89V51RD2_Entry, size, [size](SimProgrammer& sim) {
    auto chip = std::make_shared<Sst89Flash>(*FindSst89Part("SST89E564RD"), Mcs51Dip40());
    sim.InsertChip(chip, 1);
    return [chip, size] {
      return chip->code.size() == size && std::equal(chip->code.begin(), chip->code.end(), CodeBuffer);
    };
  });
}
BENCHMARK(BM_P89V51RD2WriteAndVerify564RD)->Unit(benchmark::kMillisecond)->Iterations(3);
