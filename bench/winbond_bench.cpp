// Reading and writing a 64 KB W78E366 over the nibble bus through W78E366, on
// firmware 6 (the built-in pin map), against the simulated programmer opened
// through the USB stack: two nibbles per programmed byte, two samples per read
// byte. Host time and bulk transfers per KiB of flash.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chips/w79e_core.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

std::shared_ptr<W79eChip> Setup() {
  OpenSimulatedProgrammer(3000, "6.00");
  auto chip = MakeW79eChip("W78E366");
  TheSimProgrammer().InsertChip(chip, chip->part().row);
  SelectSimulatedChip(W78E366_Entry, "W78E366", "W78E366 1 len=65536 pkg=40", 1);
  return chip;
}

void Run(benchmark::State& state, int32_t op) {
  auto chip = Setup();
  auto& code = chip->Cells(W79eSpace::Code);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0, reads = 0, failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (op == kOpWrite) {
      std::memset(code.data(), 0xFF, code.size());
    } else {
      std::memcpy(code.data(), CodeBuffer, size);
      std::memset(CodeBuffer, 0, size);
    }
    sim.bulkWrites = sim.bulkReads = 0;
    state.ResumeTiming();
    failures += W78E366_Entry(op, CodeBuffer, Options, nullptr);
    failures += std::memcmp(CodeBuffer, code.data(), size) != 0;
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  ReportTransfersPerKiB(state, writes, reads, failures);
}

}  // namespace

static void BM_W78E366Write64K(benchmark::State& state) { Run(state, kOpWrite); }
BENCHMARK(BM_W78E366Write64K)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_W78E366Read64K(benchmark::State& state) { Run(state, kOpRead); }
BENCHMARK(BM_W78E366Read64K)->Unit(benchmark::kMillisecond)->Iterations(3);
