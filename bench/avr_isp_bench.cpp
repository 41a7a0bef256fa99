// Writing and verifying the largest AVR of the serial module, an ATmega128 on
// the in-circuit cable, at the fastest speed step (one command per byte),
// against the simulated programmer opened through the USB stack: host time and
// bulk transfers per KiB of flash.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/avr_serial.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr const char* kATmega128Line =
    "ATMEGA_ALL_ISP 1 #1E 97 02 00 len=131072 fps=256 ee=4096 fus=2 cal=4 cfg=8 osc=2 pkg=64 vcc=5000";

// Model 3000 with firmware 4 (configuration files), the chip on the cable,
// selected.
std::shared_ptr<AvrSerial> Setup() {
  OpenSimulatedProgrammer(3000, "4.00");
  auto chip = std::make_shared<AvrSerial>(*FindAvrPart("ATmega128"));
  TheSimProgrammer().InsertChip(AvrOnIspCable(chip), 1);
  SelectSimulatedChip(ATMEGA_ALL_ISP_Entry, "ATmega128", kATmega128Line, 1);
  return chip;
}

void Run(benchmark::State& state, int32_t op) {
  auto chip = Setup();
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0, reads = 0, failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (op == kOpWrite) {
      std::memset(chip->core.flash.data(), 0xFF, chip->core.flash.size());
    } else {
      std::memcpy(chip->core.flash.data(), CodeBuffer, size);
    }
    sim.bulkWrites = sim.bulkReads = 0;
    state.ResumeTiming();
    failures += ATMEGA_ALL_ISP_Entry(op, CodeBuffer, Options, nullptr);
    failures += std::memcmp(CodeBuffer, chip->core.flash.data(), size) != 0;
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  ReportTransfersPerKiB(state, writes, reads, failures);
}

}  // namespace

static void BM_AvrIspWriteATmega128(benchmark::State& state) { Run(state, kOpWrite); }
BENCHMARK(BM_AvrIspWriteATmega128)->Unit(benchmark::kSecond)->Iterations(1);

static void BM_AvrIspVerifyATmega128(benchmark::State& state) { Run(state, kOpVerify); }
BENCHMARK(BM_AvrIspVerifyATmega128)->Unit(benchmark::kSecond)->Iterations(1);
