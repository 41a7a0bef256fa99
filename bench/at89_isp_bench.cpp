// Reading and writing an 8 KB AT89S52 on a board at the in-circuit cable
// through AT89S52ISP, against the simulated programmer opened through the USB
// stack: at step 0 (a 12 MHz crystal, whole bytes) and at step 3 (a 2 MHz
// crystal, bits clocked with two delay units per half bit). Host time and bulk
// transfers per KiB of flash.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/cable_board.h"
#include "sim/chips/at89_flash.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/config_at89s52isp.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

// Model 3000 with firmware 4 (configuration files), the chip on the cable,
// selected.
std::shared_ptr<At89Flash> Setup(uint32_t crystalHz) {
  OpenSimulatedProgrammer(3000, "4.00");
  auto chip = std::make_shared<At89Flash>(*FindAt89Part("AT89S52"), Mcs51Dip40());
  chip->crystalHz = crystalHz;
  TheSimProgrammer().InsertChip(std::make_shared<CableBoard>(chip, SerialIspCable(9, 6, 7, 8, {40}, {20})), 1);
  SelectSimulatedChip(AT89S52ISP_Entry, "AT89S52", "AT89S52ISP 1 len=8192", 1);
  return chip;
}

void Run(benchmark::State& state, int32_t op, uint32_t crystalHz) {
  auto chip = Setup(crystalHz);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0, reads = 0, failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (op == kOpWrite) {
      std::memset(chip->code.data(), 0xFF, chip->code.size());
    } else {
      std::memcpy(chip->code.data(), CodeBuffer, size);
      std::memset(CodeBuffer, 0, size);
    }
    sim.bulkWrites = sim.bulkReads = 0;
    state.ResumeTiming();
    failures += AT89S52ISP_Entry(op, CodeBuffer, Options, nullptr);
    failures += std::memcmp(CodeBuffer, chip->code.data(), size) != 0;
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  ReportTransfersPerKiB(state, writes, reads, failures);
}

}  // namespace

static void BM_At89IspWriteStep0(benchmark::State& state) { Run(state, kOpWrite, 12'000'000); }
BENCHMARK(BM_At89IspWriteStep0)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_At89IspReadStep0(benchmark::State& state) { Run(state, kOpRead, 12'000'000); }
BENCHMARK(BM_At89IspReadStep0)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_At89IspWriteStep3(benchmark::State& state) { Run(state, kOpWrite, 2'000'000); }
BENCHMARK(BM_At89IspWriteStep3)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_At89IspReadStep3(benchmark::State& state) { Run(state, kOpRead, 2'000'000); }
BENCHMARK(BM_At89IspReadStep3)->Unit(benchmark::kMillisecond)->Iterations(3);
