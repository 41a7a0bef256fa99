// A 60 KiB STC11F60XE in DIP40 erased, written and configured in one pass
// through STC11F32ISP and the programmer's UART bridge, against the simulated
// programmer opened through the USB stack (firmware 6: the built-in pin map):
// host time and bulk transfers per KiB. Each 128-byte block leaves with its
// receive set-up in one bulk write and is answered in one bulk read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "sim_link.h"
#include "catalogue/contract.h"
#include "modules/family_entries.h"
#include "shell/shell_state.h"
#include "sim/chips/stc_loader.h"
#include "sim/sim_programmer.h"

namespace {

constexpr uint32_t kSize = 60 * 1024;
constexpr int32_t kOpAutoWrite = 40;

void BM_Stc11f60xeOnePass(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "6.00");
  auto chip = std::make_shared<StcLoader>(*FindStcLoaderPart("STC11F60XE"));
  TheSimProgrammer().InsertChip(chip, 1);
  SelectSimulatedChip(STC11F32ISP_Entry, "STC11F60XE", "STC11F32ISP 1 len=61440 pkg=40 vcc=5000", 1);
  for (uint32_t a = 0; a < kSize; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  const std::vector<uint8_t> image(CodeBuffer, CodeBuffer + kSize);
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
    TransferTally::Restart();
    state.ResumeTiming();
    const bool failed = STC11F32ISP_Entry(kOpAutoWrite, CodeBuffer, Options, nullptr) != 0 ||
                        !std::equal(image.begin(), image.end(), chip->Flash().begin());
    tally.Add(failed);
  }
  const double kib = double(kSize) / 1024.0 * double(state.iterations());
  state.counters["bulk writes/KiB"] = double(tally.writes) / kib;
  state.counters["bulk reads/KiB"] = double(tally.reads) / kib;
  state.counters["failures"] = double(tally.failures);
  ReportWriteSizes(state);
}

}  // namespace

BENCHMARK(BM_Stc11f60xeOnePass)->Unit(benchmark::kMillisecond)->Iterations(2);
