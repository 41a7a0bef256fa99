// Writing and verifying the largest chip of the address-register EPROM
// modules, a 4 MiB 27C322 on its 42-pin adapter, through I27CX against the
// simulated programmer opened through the USB stack: host time and bulk
// transfers per KiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chips/eprom_27w.h"
#include "sim/config_adapter_bus.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr const char* kLine = "I27CX 6 mem=7 vcc=5000";

std::shared_ptr<WordEprom> Setup() {
  OpenSimulatedProgrammer(3000, "6.00");
  auto chip = std::make_shared<WordEprom>(*FindWordEpromPart("27C322"));
  InsertOnAdapterBus(TheSimProgrammer(), chip, "m27c322dip42");
  SelectSimulatedChip(I27CX_Entry, "M27C322", kLine, 6);
  Options[64] = 0;
  Options[65] = ChipInfo[lastCodeAddress];
  Options[66] = 0;
  Options[128] = 0;  // one pulse a word
  return chip;
}

uint8_t Pattern(uint32_t a) { return uint8_t(a * 131 + (a >> 9)); }

}  // namespace

static void BM_AdapterEpromWriteVerify4MiB(benchmark::State& state) {
  auto chip = Setup();
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = Pattern(a);
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(chip->memory.begin(), chip->memory.end(), uint16_t{0xFFFF});
    TransferTally::Restart();
    state.ResumeTiming();
    const int32_t failed =
        I27CX_Entry(kOpWrite, CodeBuffer, Options, nullptr) | I27CX_Entry(kOpVerify, CodeBuffer, Options, nullptr);
    tally.Add(failed != 0);
  }
  ReportTransfersPerKiB(state, tally.writes, tally.reads, tally.failures);
  ReportWriteSizes(state);
}
BENCHMARK(BM_AdapterEpromWriteVerify4MiB)->Unit(benchmark::kSecond)->Iterations(1);
