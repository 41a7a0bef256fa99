// Writing and verifying a 128 KB SM59128 through the SM59128 module (a
// 256-byte block of byte cycles per bulk write, 256-byte block reads) against
// the simulated programmer opened through the USB stack: host time, and bulk
// transfers per KiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "sim/chips/sm59128.h"
#include "sim/sim_programmer.h"
#include "write_verify.h"

static void BM_SM59128WritesAndVerifiesAnSM59128(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "6.00");
  DeviceName = "SM59128";
  DeviceLine = "SM59128 7";
  ChipIndex = 7;
  SM59128_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  SM59128_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  Options[128] = 0;  // no ISP area: verify compares the whole chip
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));

  TimeWriteAndVerify(state, SM59128_Entry, size, [size](SimProgrammer& sim) {
    auto chip = std::make_shared<Sm59Flash>(*FindSm59Part("SM59128"), Mcs51Dip40());
    sim.InsertChip(chip, 1);
    return [chip, size] { return std::equal(CodeBuffer, CodeBuffer + size, chip->code.begin()); };
  });
}
BENCHMARK(BM_SM59128WritesAndVerifiesAnSM59128)->Unit(benchmark::kMillisecond)->Iterations(3);
