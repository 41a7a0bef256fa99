// The largest SH88F part, a 64 KiB SH88F516 in DIP40, written with its
// configuration value and protection in one pass through SH88FISP and the
// programmer's UART bridge, against the simulated programmer opened through
// the USB stack (firmware 6: the built-in pin map): host time and bulk
// transfers per KiB. Each 64-byte record leaves as text, one character per
// bridge command, and its answer is read back before the next.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chips/sh88f_loader.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr uint32_t kSize = 64 * 1024;
constexpr int32_t kOpAutoWrite = 40;

void BM_Sh88f516OnePass(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "6.00");
  SelectSimulatedChip(SH88FISP_Entry, "SH88F516", "SH88FISP 0 len=65536 pkg=40 cfg=0 vcc=5000", 0);
  for (uint32_t a = 0; a < kSize; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  const std::vector<uint8_t> image(CodeBuffer, CodeBuffer + kSize);
  Options[0] = 0x40000100;
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh chip each time: the pass leaves the last one protected.
    auto chip = std::make_shared<Sh88fLoader>(*FindSh88fPart("SH88F516"));
    TheSimProgrammer().RemoveChip();
    TheSimProgrammer().InsertChip(chip, 1);
    TransferTally::Restart();
    state.ResumeTiming();
    const bool failed = SH88FISP_Entry(kOpAutoWrite, CodeBuffer, Options, nullptr) != 0 ||
                        !std::equal(image.begin(), image.end(), chip->Flash().begin()) || !chip->Protected();
    tally.Add(failed);
  }
  const double kib = double(kSize) / 1024.0 * double(state.iterations());
  state.counters["bulk writes/KiB"] = double(tally.writes) / kib;
  state.counters["bulk reads/KiB"] = double(tally.reads) / kib;
  state.counters["failures"] = double(tally.failures);
  ReportWriteSizes(state);
}

}  // namespace

BENCHMARK(BM_Sh88f516OnePass)->Unit(benchmark::kMillisecond)->Iterations(2);
