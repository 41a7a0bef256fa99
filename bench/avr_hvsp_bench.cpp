// Writing and verifying an ATtiny25 (2 KiB) by high-voltage serial programming
// in the socket, against the simulated programmer opened through the USB
// stack: host time and bulk transfers per KiB of flash.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "write_verify.h"
#include "modules/family_entries.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/avr_hvsp.h"

static void BM_AvrHvspWriteVerifyATtiny25(benchmark::State& state) {
  SelectOnSimulator(ATTINY25_Entry, "ATtiny25-HV", "ATTINY25 1 #1E 91 08 00 cfg=1", 1);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  TimeWriteAndVerify(state, ATTINY25_Entry, size, [size](SimProgrammer& sim) {
    auto chip = std::make_shared<AvrHvsp>(*FindAvrPart("ATtiny25"));
    sim.InsertChip(chip, 11);
    return [chip, size] { return std::equal(CodeBuffer, CodeBuffer + size, chip->core.flash.begin()); };
  });
}
BENCHMARK(BM_AvrHvspWriteVerifyATtiny25)->Unit(benchmark::kMillisecond)->Iterations(3);
