// Writing and reading an 8 KB P89LPC932 in its 28-pin socket place through
// P89LPC932 (the register bridge), against the simulated programmer opened
// through the USB stack: host time and bulk transfers per KiB of flash.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/lpc900.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

// Model 3000 with firmware 4 (configuration files), the part in its row-1
// place, selected without an identification to compare.
std::shared_ptr<Lpc900Flash> Setup() {
  OpenSimulatedProgrammer(3000, "4.00");
  auto chip = std::make_shared<Lpc900Flash>(*FindLpc900Part("P89LPC932"));
  TheSimProgrammer().InsertChip(chip, SimChipPlace(*chip, 3000).row);
  SelectSimulatedChip(P89LPC932_Entry, "P89LPC932", "P89LPC932 1 len=8192 sec=64 vcc=3300", 1);
  TheSimProgrammer().recording = false;
  return chip;
}

void Run(benchmark::State& state, int32_t op) {
  auto chip = Setup();
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  const std::vector<uint8_t> image(CodeBuffer, CodeBuffer + size);
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    if (op == kOpWrite) {
      std::fill(chip->Code().begin(), chip->Code().end(), 0x00);
      std::copy(image.begin(), image.end(), CodeBuffer);
    } else {
      std::copy(image.begin(), image.end(), chip->Code().begin());
      std::memset(CodeBuffer, 0, size);
    }
    TransferTally::Restart();
    state.ResumeTiming();
    const bool failed = P89LPC932_Entry(op, CodeBuffer, Options, nullptr) != 0 ||
                        !std::equal(image.begin(), image.end(), chip->Code().begin()) ||
                        !std::equal(image.begin(), image.end(), CodeBuffer);
    tally.Add(failed);
  }
  ReportTransfersPerKiB(state, tally.writes, tally.reads, tally.failures);
}

}  // namespace

static void BM_P89LPC932Write8K(benchmark::State& state) { Run(state, kOpWrite); }
BENCHMARK(BM_P89LPC932Write8K)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_P89LPC932Read8K(benchmark::State& state) { Run(state, kOpRead); }
BENCHMARK(BM_P89LPC932Read8K)->Unit(benchmark::kMillisecond)->Iterations(3);
