// Writing and verifying a W27E040 (512 KiB) through the electrically erased
// EPROM module against the simulated programmer opened through the USB stack:
// host time, and bulk transfers per KiB.
#include <memory>

#include "write_verify.h"
#include "modules/family_entries.h"
#include "sim/chips/eprom_27e.h"

static void BM_PW27WriteAndVerifyW27E040(benchmark::State& state) {
  SelectOnSimulator(PW27_Entry, "W27E040", "PW27 4", 4);
  auto make = [] { return std::make_shared<EeEprom27>(*FindEeEpromPart("W27E040")); };
  WriteAndVerifyWholeChip(state, PW27_Entry, make, 5);
}
BENCHMARK(BM_PW27WriteAndVerifyW27E040)->Unit(benchmark::kMillisecond)->Iterations(3);
