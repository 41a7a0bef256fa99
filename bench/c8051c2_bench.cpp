// Writing and reading a 64 KB C8051F340 in its 48-pin socket package through
// C8051C2, against the simulated programmer opened through the USB stack:
// host time, bulk transfers per KiB of flash, and the C2 status polls (Address
// Read frames) per 128-byte block, counted on one recorded run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chips/c8051f_c2.h"
#include "sim/config_c2.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr uint32_t kBlock = 128;

// Model 3100 with firmware 4 (configuration files), the part in its socket
// package, selected; compares of every block.
std::shared_ptr<C8051fC2> Setup() {
  OpenSimulatedProgrammer(3100, "4.00");
  auto chip = std::make_shared<C8051fC2>(*FindC8051fPart("C8051F340"));
  PlaceC8051f(TheSimProgrammer(), chip, "C8051f340pin48");
  SelectSimulatedChip(C8051C2_Entry, "C8051F340", "C8051C2 9 len=0xFBFF vcc=3300", 9);
  Options[128] = 1;
  return chip;
}

// Address Read frames in the recorded writes.
size_t StatusPolls(const std::vector<std::vector<uint8_t>>& writes) {
  static const uint8_t frame[] = {0x61, 0x60, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x63, 0x02};
  size_t n = 0;
  for (const auto& w : writes)
    for (auto it = w.begin(); (it = std::search(it, w.end(), std::begin(frame), std::end(frame))) != w.end(); ++it)
      ++n;
  return n;
}

void Prepare(const std::shared_ptr<C8051fC2>& chip, int32_t op, uint32_t size) {
  if (op == kOpWrite) {
    std::fill(chip->flash().begin(), chip->flash().end(), 0xFF);
  } else {
    std::copy(CodeBuffer, CodeBuffer + size, chip->flash().begin());
    std::memset(CodeBuffer, 0, size);
  }
}

void Run(benchmark::State& state, int32_t op) {
  auto chip = Setup();
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a + 1 < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  CodeBuffer[size - 1] = 0xFF;
  const std::vector<uint8_t> image(CodeBuffer, CodeBuffer + size);
  SimProgrammer& sim = TheSimProgrammer();
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(image.begin(), image.end(), CodeBuffer);
    Prepare(chip, op, size);
    TransferTally::Restart();
    state.ResumeTiming();
    const bool failed = C8051C2_Entry(op, CodeBuffer, Options, nullptr) != 0 ||
                        !std::equal(image.begin(), image.end(), chip->flash().begin());
    tally.Add(failed);
  }
  ReportTransfersPerKiB(state, tally.writes, tally.reads, tally.failures);

  // One more run on the record, for the polls.
  std::copy(image.begin(), image.end(), CodeBuffer);
  Prepare(chip, op, size);
  sim.recording = true;
  sim.ClearRecord();
  C8051C2_Entry(op, CodeBuffer, Options, nullptr);
  state.counters["status polls/block"] = double(StatusPolls(sim.writes)) / double(size / kBlock);
  sim.recording = false;
  sim.ClearRecord();
}

}  // namespace

static void BM_C8051C2Write64K(benchmark::State& state) { Run(state, kOpWrite); }
BENCHMARK(BM_C8051C2Write64K)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_C8051C2Read64K(benchmark::State& state) { Run(state, kOpRead); }
BENCHMARK(BM_C8051C2Read64K)->Unit(benchmark::kMillisecond)->Iterations(2);
