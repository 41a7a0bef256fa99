// Reading and writing the largest 25-series chip of the SPI modules, a 16 MiB
// W25Q128, through ACTRANS25 and the SPI configuration, against the simulated
// programmer opened through the USB stack: host time, bulk transfers, and chip
// bytes per transfer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "sim_link.h"
#include "catalogue/contract.h"
#include "catalogue/device_list.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "shell/shell_state.h"
#include "sim/chips/flash_25.h"
#include "sim/sim_programmer.h"

namespace {

constexpr const char* kW25Q128Line = "ACTRANS25 1 #EF 40 18 00 len=16777216 pag=256 dly=3 era=200000 vcc=3300";

// The simulated programmer on the USB link with firmware 4 (configurations
// load from files), the chip in the socket, the chip selected.
std::shared_ptr<Flash25> Setup() {
  OpenSimulatedProgrammer(3000, "4.00");
  SimProgrammer& programmer = TheSimProgrammer();

  auto chip = std::make_shared<Flash25>(*FindFlash25Part("W25Q128"));
  programmer.InsertChip(chip, 17);
  DeviceName = "W25Q128";
  DeviceLine = kW25Q128Line;
  ChipIndex = 1;
  ACTRANS25_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  ACTRANS25_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  CodeEnd = ChipInfo[lastCodeAddress];
  return chip;
}

}  // namespace

static void BM_Spi25ReadW25Q128(benchmark::State& state) {
  auto chip = Setup();
  for (uint32_t a = 0; a < chip->memory.size(); ++a) chip->memory[a] = uint8_t(a * 131 + (a >> 9));
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0, reads = 0, failures = 0;
  for (auto _ : state) {
    sim.bulkWrites = sim.bulkReads = 0;
    failures += ACTRANS25_Entry(kOpRead, CodeBuffer, Options, nullptr);
    failures += std::memcmp(CodeBuffer, chip->memory.data(), chip->memory.size()) != 0;
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  ReportTransfers(state, writes, reads, failures);
}
BENCHMARK(BM_Spi25ReadW25Q128)->Unit(benchmark::kSecond)->Iterations(1);

static void BM_Spi25WriteW25Q128(benchmark::State& state) {
  auto chip = Setup();
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0, reads = 0, failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memset(chip->memory.data(), 0xFF, chip->memory.size());
    sim.bulkWrites = sim.bulkReads = 0;
    state.ResumeTiming();
    failures += ACTRANS25_Entry(kOpWrite, CodeBuffer, Options, nullptr);
    failures += std::memcmp(CodeBuffer, chip->memory.data(), size) != 0;
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  ReportTransfers(state, writes, reads, failures);
}
BENCHMARK(BM_Spi25WriteW25Q128)->Unit(benchmark::kSecond)->Iterations(1);
