// Writing and reading the largest P18F4XXX chip the simulator models, a
// PIC18F4620 (64 KiB, 64-byte write buffer), through the pic18dip40
// configuration against the simulated programmer opened through the USB stack:
// host time and bulk transfers per KiB (a flush per write-buffer block, 64
// table reads a reply), on firmware 4 (holds of short waits) and 6 (0x44).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pic18.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr const char* kPic18f4620Line = "P18F4XXX 1 fla=65536 ee=1024 dly=1 pkg=40 wbs=64 cfg=0";

// Opens the programmer, seats the chip, selects it, and only then fills the buffer. The returned
// pointer shares ownership with the inserted chip, so the callers can set and inspect its memory
// directly, without going through the module.
std::shared_ptr<Pic18> Setup(const char* firmware) {
  OpenSimulatedProgrammer(3000, firmware);
  auto chip = std::make_shared<Pic18>(*FindPic18Part("PIC18F4620"));
  const SimSocketPlace place = SimChipPlace(*chip, 3000);
  TheSimProgrammer().InsertChip(chip, place.row, 0, place.turned);
  SelectSimulatedChip(P18F4XXX_Entry, "PIC18F4620", kPic18f4620Line, 1);
  // CodeEnd is the last offset, hence the inclusive bound. a * 131 alone repeats every 256 bytes;
  // adding a >> 9 makes data 512 bytes apart differ: offset 0 holds 0, offset 512 holds 1.
  for (int32_t a = 0; a <= CodeEnd; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  return chip;
}

bool ChipHoldsTheImage(const Pic18& chip) { return std::equal(chip.program.begin(), chip.program.end(), CodeBuffer); }

// One check serves both operations, since a write changes the chip and a read changes the buffer,
// and either must end with the two equal.
template <class Prepare>
void Run(benchmark::State& state, int32_t op, Prepare prepare, const Pic18& chip) {
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0, reads = 0, failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    sim.bulkWrites = sim.bulkReads = 0;
    state.ResumeTiming();
    // Adds the return value itself, and the next line adds one for a mismatch, so a run returning
    // 1 with a mismatch adds 2.
    failures += P18F4XXX_Entry(op, CodeBuffer, Options, nullptr);
    failures += !ChipHoldsTheImage(chip);
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  ReportTransfersPerKiB(state, writes, reads, failures);
}

void Write(benchmark::State& state, const char* firmware) {
  auto chip = Setup(firmware);
  // Without this refill with the erased value, a later run could pass on data left by the one
  // before.
  Run(state, kOpWrite, [&] { std::fill(chip->program.begin(), chip->program.end(), 0xFF); }, *chip);
}

void Read(benchmark::State& state, const char* firmware) {
  auto chip = Setup(firmware);
  // Must precede Run, whose prepare step clears the buffer; from then on the chip holds the only
  // copy of the image.
  std::copy(CodeBuffer, CodeBuffer + chip->program.size(), chip->program.begin());
  Run(state, kOpRead, [&] { std::fill(CodeBuffer, CodeBuffer + CodeEnd + 1, 0); }, *chip);
}

}  // namespace

static void BM_P18f4xxxWritePic18F4620Fw4(benchmark::State& state) { Write(state, "4.00"); }
BENCHMARK(BM_P18f4xxxWritePic18F4620Fw4)->Unit(benchmark::kMillisecond)->Iterations(1);
static void BM_P18f4xxxWritePic18F4620Fw6(benchmark::State& state) { Write(state, "6.00"); }
BENCHMARK(BM_P18f4xxxWritePic18F4620Fw6)->Unit(benchmark::kMillisecond)->Iterations(1);
static void BM_P18f4xxxReadPic18F4620Fw4(benchmark::State& state) { Read(state, "4.00"); }
BENCHMARK(BM_P18f4xxxReadPic18F4620Fw4)->Unit(benchmark::kMillisecond)->Iterations(3);
static void BM_P18f4xxxReadPic18F4620Fw6(benchmark::State& state) { Read(state, "6.00"); }
BENCHMARK(BM_P18f4xxxReadPic18F4620Fw6)->Unit(benchmark::kMillisecond)->Iterations(3);
