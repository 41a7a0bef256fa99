// A 64 KB SM59R09A5 in DIP40 written and read through SM59R09A5, whose frames
// go out a whole byte per command through the programmer's byte engine,
// against the simulated programmer opened through the USB stack (firmware 6:
// the built-in pin map): host time and bulk transfers per KiB. The write
// flushes once per 256-byte page; the read is one stream, a reply per 64 bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chips/syncmos_icp.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr uint32_t kSize = 0x10000;

void BM_Sm59r09a5WriteRead64K(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "6.00");
  auto chip = MakeSyncmosIcp("SM59R09A5");
  InsertSyncmosIcp(TheSimProgrammer(), chip, "sm59r09a5icp_40pin");
  SelectSimulatedChip(SM59R09A5_Entry, "SM59R09A5", "SM59R09A5 2", 2);
  for (uint32_t a = 0; a < kSize; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  const std::vector<uint8_t> image(CodeBuffer, CodeBuffer + kSize);
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(chip->Code().begin(), chip->Code().end(), 0xFF);
    TransferTally::Restart();
    state.ResumeTiming();
    bool failed = SM59R09A5_Entry(kOpWrite, CodeBuffer, Options, nullptr) != 0;
    std::fill(CodeBuffer, CodeBuffer + kSize, 0);
    failed = failed || SM59R09A5_Entry(kOpRead, CodeBuffer, Options, nullptr) != 0 ||
             !std::equal(image.begin(), image.end(), CodeBuffer);
    tally.Add(failed);
  }
  const double kib = double(kSize) / 1024.0 * double(state.iterations());
  state.counters["bulk writes/KiB"] = double(tally.writes) / kib;
  state.counters["bulk reads/KiB"] = double(tally.reads) / kib;
  state.counters["failures"] = double(tally.failures);
  ReportWriteSizes(state);
}

}  // namespace

BENCHMARK(BM_Sm59r09a5WriteRead64K)->Unit(benchmark::kMillisecond)->Iterations(2);
