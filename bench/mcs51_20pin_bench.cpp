// Writing and verifying an 89C4051 at the socket's foot through P2051 against
// the simulated programmer opened through the USB stack: one bulk write per
// byte (its strobe and 2 ms of waits), the write's read-back and the verify in
// replies of 64 samples. Host time, and bulk transfers per KiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/at89c2051.h"
#include "sim/sim_programmer.h"
#include "write_verify.h"

static void BM_AT89C4051WriteAndVerify(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "6.00");
  DeviceName = "AT89C4051";
  DeviceLine = "P2051 3";
  ChipIndex = 3;
  P2051_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  P2051_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  Options[129] = 0;  // "2 мс"

  TimeWriteAndVerify(state, P2051_Entry, size, [](SimProgrammer& sim) {
    auto chip = std::make_shared<At89cX051>(*FindAt89cX051Part("AT89C4051"));
    sim.InsertChip(chip, StandardSocketRow(20));
    return [chip] { return std::equal(chip->code.begin(), chip->code.end(), CodeBuffer); };
  });
}
BENCHMARK(BM_AT89C4051WriteAndVerify)->Unit(benchmark::kMillisecond)->Iterations(5);
