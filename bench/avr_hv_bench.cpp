// Writing and verifying an ATmega168 (16 KiB) by high-voltage parallel
// programming in the socket, verify in slow mode (every byte), against the
// simulated programmer opened through the USB stack: host time and bulk
// transfers per KiB of flash.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "sim_link.h"
#include "catalogue/contract.h"
#include "catalogue/device_list.h"
#include "modules/family_entries.h"
#include "shell/shell_state.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/avr_parallel.h"
#include "sim/sim_programmer.h"

namespace {

constexpr const char* kATmega168Line =
    "ATMEGA48 3 #1E 94 06 00 len=16384 fps=128 ee=512 eps=4 fus=3 cal=1 cfg=1 osc=1 pkg=28";
constexpr int32_t kSlowVerify = 1;

// Model 3000 with firmware 4 (configuration files), the chip in DIP28, selected.
std::shared_ptr<AvrParallel> Setup() {
  OpenSimulatedProgrammer(3000, "4.00");
  auto chip = std::make_shared<AvrParallel>(*FindAvrPart("ATmega168"));
  TheSimProgrammer().InsertChip(chip, StandardSocketRow(chip->PinCount()));
  SelectSimulatedChip(ATMEGA_ALL_Entry, "ATmega168-HV", kATmega168Line, 3);
  Options[129] = kSlowVerify;
  Options[64] = 0xFFFFF;  // no calibration copy into the image
  return chip;
}

void Run(benchmark::State& state, int32_t op) {
  auto chip = Setup();
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0, reads = 0, failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (op == kOpWrite) {
      std::memset(chip->core.flash.data(), 0xFF, chip->core.flash.size());
    } else {
      std::memcpy(chip->core.flash.data(), CodeBuffer, size);
    }
    sim.bulkWrites = sim.bulkReads = 0;
    state.ResumeTiming();
    failures += ATMEGA_ALL_Entry(op, CodeBuffer, Options, nullptr);
    failures += std::memcmp(CodeBuffer, chip->core.flash.data(), size) != 0;
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  ReportTransfersPerKiB(state, writes, reads, failures);
}

}  // namespace

static void BM_AvrHvWriteATmega168(benchmark::State& state) { Run(state, kOpWrite); }
BENCHMARK(BM_AvrHvWriteATmega168)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_AvrHvVerifyATmega168(benchmark::State& state) { Run(state, kOpVerify); }
BENCHMARK(BM_AvrHvVerifyATmega168)->Unit(benchmark::kMillisecond)->Iterations(3);
