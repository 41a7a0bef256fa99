// Writing and verifying the 60 KB program area (0x0000-0xEFFF, the default
// range) of a 64 KB Megawin part in DIP40 through MEGAWIN_ICP, against the
// simulated programmer opened through the USB stack: host time and bulk
// transfers per KiB of the range. Every written byte costs an address and four
// byte transactions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chips/megawin_icp.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr uint32_t kRange = 0xF000;

void BM_MegawinWriteVerify60K(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "4.00");
  auto chip = std::make_shared<MegawinChip>(*FindMegawinPart("MPC82G516A"));
  InsertMegawin(TheSimProgrammer(), chip, "Megawin_icp_40pin");
  SelectSimulatedChip(MEGAWIN_ICP_Entry, "MPC82G516A", "MEGAWIN_ICP 2 cfg=0 len=65536", 2);
  // The option boxes and the word grid as the selection shows them.
  Options[128] = 0;
  Options[130] = 0;
  Options[64] = 0xFF00;
  for (uint32_t a = 0; a < kRange; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  const std::vector<uint8_t> image(CodeBuffer, CodeBuffer + kRange);
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(chip->Code().begin(), chip->Code().end(), 0xFF);
    TransferTally::Restart();
    state.ResumeTiming();
    const bool failed = MEGAWIN_ICP_Entry(kOpWrite, CodeBuffer, Options, nullptr) != 0 ||
                        MEGAWIN_ICP_Entry(kOpVerify, CodeBuffer, Options, nullptr) != 0 ||
                        !std::equal(image.begin(), image.end(), chip->Code().begin());
    tally.Add(failed);
  }
  const double kib = double(kRange) / 1024.0 * double(state.iterations());
  state.counters["bulk writes/KiB"] = double(tally.writes) / kib;
  state.counters["bulk reads/KiB"] = double(tally.reads) / kib;
  state.counters["failures"] = double(tally.failures);
  ReportWriteSizes(state);
}

}  // namespace

BENCHMARK(BM_MegawinWriteVerify60K)->Unit(benchmark::kMillisecond)->Iterations(2);
