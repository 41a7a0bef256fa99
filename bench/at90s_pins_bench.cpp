// Writing and verifying an AT90S8515 (8 KiB) by high-voltage parallel
// programming on named socket pins (AT90S, the generic configuration's data
// port), against the simulated programmer opened through the USB stack: host
// time and bulk transfers per KiB of flash.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "write_verify.h"
#include "modules/family_entries.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/avr_core.h"
#include "sim/chips/avr_parallel.h"

static void BM_At90sPinsWriteVerifyAT90S8515(benchmark::State& state) {
  SelectOnSimulator(AT90S_Entry, "AT90S8515-HVN", "AT90S 4 #1E 93 01 00 cfg=0", 4);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  TimeWriteAndVerify(state, AT90S_Entry, size, [size](SimProgrammer& sim) {
    auto chip = std::make_shared<AvrParallel>(*FindAvrClassicPart("AT90S8515"));
    sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    return [chip, size] { return std::equal(CodeBuffer, CodeBuffer + size, chip->core.flash.begin()); };
  });
}
BENCHMARK(BM_At90sPinsWriteVerifyAT90S8515)->Unit(benchmark::kMillisecond)->Iterations(3);
