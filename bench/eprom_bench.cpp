// Writing and verifying a 27C080 (1 MiB) through the UV EPROM module against the
// simulated programmer opened through the USB stack: host time, and bulk
// transfers per KiB.
#include <memory>

#include "write_verify.h"
#include "modules/family_entries.h"
#include "sim/chips/eprom_27.h"

static void BM_P27WriteAndVerify27C080(benchmark::State& state) {
  SelectOnSimulator(P27_Entry, "AT27C080", "P27 19 #1E 8A 00 00", 19);  // at 100 µs
  auto make = [] { return std::make_shared<Eprom27>(Eprom27C080()); };
  WriteAndVerifyWholeChip(state, P27_Entry, make, 5);
}
BENCHMARK(BM_P27WriteAndVerify27C080)->Unit(benchmark::kMillisecond)->Iterations(3);
