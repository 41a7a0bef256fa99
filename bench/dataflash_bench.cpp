// Reading and writing the largest DataFlash of the modules, an 8 MiB AT45DB642D
// with 1056-byte pages, through AT45DB and the at45dip8 configuration, against
// the simulated programmer opened through the USB stack: host time and bulk
// transfers per KiB of the chip.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "sim/chips/dataflash.h"
#include "sim/config_at25spi.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr const char* kAT45DB642DLine = "AT45DB 1 #1F 28 00 00 len=8650752 pag=1056 sec=32 pkg=8 cfg=3";

// Firmware 4 (configuration files), the chip at the socket's foot, selected.
std::shared_ptr<DataFlash> Setup() {
  OpenSimulatedProgrammer(3000, "4.00");
  auto chip = std::make_shared<DataFlash>(*FindDataFlashPart("AT45DB642D"));
  TheSimProgrammer().InsertChip(chip, kAt45Dip8Row);
  DeviceName = "AT45DB642D";
  DeviceLine = kAT45DB642DLine;
  ChipIndex = 1;
  AT45DB_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  AT45DB_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  CodeEnd = ChipInfo[lastCodeAddress];
  return chip;
}

uint32_t ChipSize() { return uint32_t(ChipInfo[lastCodeAddress]) + 1; }

void Report(benchmark::State& state, const TransferTally& tally) {
  const double kib = double(ChipSize()) / 1024.0 * double(state.iterations());
  state.counters["bulk writes/KiB"] = double(tally.writes) / kib;
  state.counters["bulk reads/KiB"] = double(tally.reads) / kib;
  state.counters["transfers/KiB"] = double(tally.writes + tally.reads) / kib;
  state.counters["failures"] = double(tally.failures);
}

}  // namespace

static void BM_DataFlashReadAT45DB642D(benchmark::State& state) {
  auto chip = Setup();
  for (uint32_t a = 0; a < chip->memory.size(); ++a) chip->memory[a] = uint8_t(a * 131 + (a >> 9));
  TransferTally tally;
  for (auto _ : state) {
    TransferTally::Restart();
    const int32_t failed = AT45DB_Entry(kOpRead, CodeBuffer, Options, nullptr);
    tally.Add(failed != 0 || std::memcmp(CodeBuffer, chip->memory.data(), ChipSize()) != 0);
  }
  Report(state, tally);
}
BENCHMARK(BM_DataFlashReadAT45DB642D)->Unit(benchmark::kSecond)->Iterations(1);

static void BM_DataFlashWriteAT45DB642D(benchmark::State& state) {
  auto chip = Setup();
  const uint32_t size = ChipSize();
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  std::fill(CodeBuffer + size, CodeBuffer + size + 128, 0xFF);  // the security register stays as it is
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(chip->memory.begin(), chip->memory.end(), 0xFF);
    TransferTally::Restart();
    state.ResumeTiming();
    const int32_t failed = AT45DB_Entry(kOpWrite, CodeBuffer, Options, nullptr);
    tally.Add(failed != 0 || std::memcmp(CodeBuffer, chip->memory.data(), size) != 0);
  }
  Report(state, tally);
}
BENCHMARK(BM_DataFlashWriteAT45DB642D)->Unit(benchmark::kSecond)->Iterations(1);
