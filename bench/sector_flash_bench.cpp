// Reading and writing the largest row of the sector-map flash modules, an
// 8 MiB 16-bit 29LV640B on the TSOP48 adapter, through P29F640 and the
// adapter-bus configuration, against the simulated programmer opened through
// the USB stack: host time and bulk transfers per KiB.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/detect.h"
#include "modules/family_entries.h"
#include "sim/chips/flash_29w.h"
#include "sim/config_adapter_bus.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr const char* kLine = "P29F640 14 #C2 00 CB 22 mem=7 dly=2000 ptw=14 vcc=3300";

std::shared_ptr<Flash29w> Setup() {
  OpenSimulatedProgrammer(3000, "6.00");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("29LV640B"));
  InsertOnAdapterBus(TheSimProgrammer(), chip, "tsop48s29gl");
  ExpectedId[0] = 0;  // no identification read in the figures
  SelectSimulatedChip(P29F640_Entry, "MX29LV640B", kLine, 14);
  Options[64] = 0;
  Options[65] = ChipInfo[lastCodeAddress];
  Options[66] = 0;
  return chip;
}

uint8_t Pattern(uint32_t a) { return uint8_t(a * 131 + (a >> 9)); }

}  // namespace

static void BM_SectorFlashRead8MiB(benchmark::State& state) {
  auto chip = Setup();
  for (uint32_t a = 0; a < chip->memory.size(); ++a) chip->memory[a] = Pattern(a);
  TransferTally tally;
  for (auto _ : state) {
    TransferTally::Restart();
    const int32_t failed = P29F640_Entry(kOpRead, CodeBuffer, Options, nullptr);
    tally.Add(failed != 0 || std::memcmp(CodeBuffer, chip->memory.data(), chip->memory.size()) != 0);
  }
  ReportTransfersPerKiB(state, tally.writes, tally.reads, tally.failures);
  ReportWriteSizes(state);
}
BENCHMARK(BM_SectorFlashRead8MiB)->Unit(benchmark::kSecond)->Iterations(1);

static void BM_SectorFlashWrite8MiB(benchmark::State& state) {
  auto chip = Setup();
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = Pattern(a);
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    std::memset(chip->memory.data(), 0xFF, chip->memory.size());
    TransferTally::Restart();
    state.ResumeTiming();
    const int32_t failed = P29F640_Entry(kOpWrite, CodeBuffer, Options, nullptr);
    tally.Add(failed != 0 || std::memcmp(CodeBuffer, chip->memory.data(), size) != 0);
  }
  ReportTransfersPerKiB(state, tally.writes, tally.reads, tally.failures);
  ReportWriteSizes(state);
}
BENCHMARK(BM_SectorFlashWrite8MiB)->Unit(benchmark::kSecond)->Iterations(1);
