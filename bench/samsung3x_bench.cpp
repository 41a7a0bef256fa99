// The largest Samsung S3 line, the 16 KiB S3F8275 on the QFP44 adapter, written
// and verified through SAMSUNG3X against the simulated programmer (model 3100,
// firmware 6: the built-in pin map): host time and bulk transfers per KiB. Every
// bit is a control-line write; the write flushes before every 16th byte and
// reads itself back, verify reads 64 bytes to a reply.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chips/samsung_s3.h"
#include "sim/config_samsung3.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

void BM_S3f8275WriteVerify(benchmark::State& state) {
  OpenSimulatedProgrammer(3100, "6.00");
  auto chip = std::make_shared<SamsungS3>(*FindSamsungS3Part("S3F8275"));
  PlaceSamsungS3(TheSimProgrammer(), chip, "Samsung3f44pin");
  SelectSimulatedChip(SAMSUNG3X_Entry, "S3F8275*Q44", "SAMSUNG3X 4 len=16384 vpp=12000 pkg=44", 4);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(chip->Flash().begin(), chip->Flash().end(), 0xFF);
    TransferTally::Restart();
    state.ResumeTiming();
    bool failed = SAMSUNG3X_Entry(kOpWrite, CodeBuffer, Options, nullptr) != 0;
    failed = SAMSUNG3X_Entry(kOpVerify, CodeBuffer, Options, nullptr) != 0 || failed;
    failed = failed || !std::equal(CodeBuffer, CodeBuffer + size, chip->Flash().begin());
    tally.Add(failed);
  }
  ReportTransfersPerKiB(state, tally.writes, tally.reads, tally.failures);
  ReportWriteSizes(state);
}

}  // namespace

BENCHMARK(BM_S3f8275WriteVerify)->Unit(benchmark::kMillisecond)->Iterations(2);
