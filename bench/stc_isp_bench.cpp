// The largest part of three STC boot-loader families, erased, written and
// configured in one pass through its module and the programmer's UART bridge,
// against the simulated programmer opened through the USB stack (firmware 6:
// the built-in pin map): host time and bulk transfers per KiB. Each block
// leaves with its receive set-up in one bulk write and is answered in one bulk
// read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chips/stc_loader.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr int32_t kOpAutoWrite = 40;

using Entry = int32_t (*)(int32_t, uint8_t*, int32_t*, const char**);

// `part` in DIP40, selected by `name` and device line `line`, `size` bytes.
void OnePass(benchmark::State& state, Entry entry, const char* part, const char* name, const char* line,
             uint32_t size) {
  OpenSimulatedProgrammer(3000, "6.00");
  auto chip = std::make_shared<StcLoader>(*FindStcLoaderPart(part));
  TheSimProgrammer().InsertChip(chip, 1);
  SelectSimulatedChip(entry, name, line, 1);
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  const std::vector<uint8_t> image(CodeBuffer, CodeBuffer + size);
  Options[0] = 0xFF;
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
    TransferTally::Restart();
    state.ResumeTiming();
    const bool failed = entry(kOpAutoWrite, CodeBuffer, Options, nullptr) != 0 ||
                        !std::equal(image.begin(), image.end(), chip->Flash().begin());
    tally.Add(failed);
  }
  const double kib = double(size) / 1024.0 * double(state.iterations());
  state.counters["bulk writes/KiB"] = double(tally.writes) / kib;
  state.counters["bulk reads/KiB"] = double(tally.reads) / kib;
  state.counters["failures"] = double(tally.failures);
  ReportWriteSizes(state);
}

void BM_Stc12c5a60s2OnePass(benchmark::State& state) {
  OnePass(state, STC12C5AISP_Entry, "STC12C5A60S2", "STC12C5A60S2", "STC12C5AISP 1 len=61440 pkg=40 vcc=5000",
          60 * 1024);
}

void BM_Stc11f60xeOnePass(benchmark::State& state) {
  OnePass(state, STC11F32ISP_Entry, "STC11F60XE", "STC11F60XE", "STC11F32ISP 1 len=61440 pkg=40 vcc=5000",
          60 * 1024);
}

void BM_Stc89c516rdPlusOnePass(benchmark::State& state) {
  OnePass(state, STC89C52ISP_Entry, "STC89C516RD+", "STC89C516RD+(ISP)", "STC89C52ISP 1 len=62464 pkg=40 vcc=5000",
          61 * 1024);
}

}  // namespace

BENCHMARK(BM_Stc12c5a60s2OnePass)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Stc11f60xeOnePass)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Stc89c516rdPlusOnePass)->Unit(benchmark::kMillisecond)->Iterations(2);
