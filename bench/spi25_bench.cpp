// Reading and writing the largest 25-series chip of the SPI modules, a 16 MiB
// W25Q128, through ACTRANS25 and the SPI configuration, against the simulated
// programmer opened through the USB stack: host time, bulk transfers, and chip
// bytes per transfer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "sim/chips/flash_25.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr const char* kW25Q128Line = "ACTRANS25 1 #EF 40 18 00 len=16777216 pag=256 dly=3 era=200000 vcc=3300";

// The simulated programmer on the USB link with firmware 4 (configurations
// load from files), the chip in the socket, the chip selected.
std::shared_ptr<Flash25> Setup() {
  OpenSimulatedProgrammer(3000, "4.00");
  SimProgrammer& programmer = TheSimProgrammer();

  auto chip = std::make_shared<Flash25>(*FindFlash25Part("W25Q128"));
  programmer.InsertChip(chip, 17);
  SelectSimulatedChip(ACTRANS25_Entry, "W25Q128", kW25Q128Line, 1);
  return chip;
}

}  // namespace

static void BM_Spi25ReadW25Q128(benchmark::State& state) {
  auto chip = Setup();
  for (uint32_t a = 0; a < chip->memory.size(); ++a) chip->memory[a] = uint8_t(a * 131 + (a >> 9));
  TransferTally tally;
  for (auto _ : state) {
    TransferTally::Restart();
    const int32_t failed = ACTRANS25_Entry(kOpRead, CodeBuffer, Options, nullptr);
    tally.Add(failed != 0 || std::memcmp(CodeBuffer, chip->memory.data(), chip->memory.size()) != 0);
  }
  ReportTransfers(state, tally.writes, tally.reads, tally.failures);
  ReportWriteSizes(state);
}
BENCHMARK(BM_Spi25ReadW25Q128)->Unit(benchmark::kSecond)->Iterations(1);

static void BM_Spi25WriteW25Q128(benchmark::State& state) {
  auto chip = Setup();
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    std::memset(chip->memory.data(), 0xFF, chip->memory.size());
    TransferTally::Restart();
    state.ResumeTiming();
    const int32_t failed = ACTRANS25_Entry(kOpWrite, CodeBuffer, Options, nullptr);
    tally.Add(failed != 0 || std::memcmp(CodeBuffer, chip->memory.data(), size) != 0);
  }
  ReportTransfers(state, tally.writes, tally.reads, tally.failures);
  ReportWriteSizes(state);
}
BENCHMARK(BM_Spi25WriteW25Q128)->Unit(benchmark::kSecond)->Iterations(1);

// Verify of a 16 Mbit chip (the W25Q128 line with len= 2 MiB): every byte, as
// by default, and the sampled compare the operator may choose (64 bytes of each
// KiB). Host time, and bulk transfers per KiB of chip.
static void BM_Spi25Verify16Mbit(benchmark::State& state) {
  auto chip = Setup();
  DeviceLine = "ACTRANS25 1 #EF 40 18 00 len=2097152 pag=256 dly=3 era=200000 vcc=3300";
  ACTRANS25_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  ACTRANS25_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) chip->memory[a] = CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  Options[128] = int32_t(state.range(0));  // 0 sampled, 1 every byte
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0, reads = 0, failures = 0;
  for (auto _ : state) {
    sim.bulkWrites = sim.bulkReads = 0;
    RestartWriteSizes();
    failures += ACTRANS25_Entry(kOpVerify, CodeBuffer, Options, nullptr);
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  ReportTransfers(state, writes, reads, failures);
  ReportWriteSizes(state);
  state.counters["transfers/KiB"] = double(writes + reads) / double(state.iterations()) / (double(size) / 1024.0);
}
BENCHMARK(BM_Spi25Verify16Mbit)->Arg(1)->Arg(0)->ArgNames({"everyByte"})->Unit(benchmark::kMillisecond)->Iterations(1);
