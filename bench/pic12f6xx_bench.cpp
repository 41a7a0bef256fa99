// Writing, verifying and reading the largest chip of PIC12F6XX, a PIC16F688
// (4096 words, 8 KiB of image), through the PIC ICSP configuration against the
// simulated programmer opened through the USB stack: host time and bulk
// transfers per KiB of image (a flush every eight words written, 32 words a reply).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "sim_link.h"
#include "catalogue/contract.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "shell/shell_state.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pic_midrange.h"
#include "sim/sim_programmer.h"

namespace {

constexpr const char* kPic16f688Line = "PIC12F6XX 1 #11 80 00 00 fla=4095 ee=256 dly=3 pkg=14 cfg=2";

// The simulated programmer on the USB link with firmware 4 (configurations
// load from files), the chip where the module places it, the chip selected, and
// an image of every bit pattern in the buffer.
std::shared_ptr<PicMidrange> Setup() {
  OpenSimulatedProgrammer(3000, "4.00");
  SimProgrammer& programmer = TheSimProgrammer();
  auto chip = std::make_shared<PicMidrange>(*FindPicMidrangePart("PIC16F688"));
  const SimSocketPlace place = SimChipPlace(*chip, 3000);
  programmer.InsertChip(chip, place.row, 0, place.turned);
  SelectSimulatedChip(PIC12F6XX_Entry, "PIC16F688", kPic16f688Line, 1);
  for (int32_t a = 0; a <= CodeEnd; ++a) CodeBuffer[a] = uint8_t(a % 2 ? (a * 7) & 0x3F : a * 131 + (a >> 9));
  return chip;
}

bool ChipHoldsTheImage(const PicMidrange& chip) {
  for (size_t w = 0; w < chip.program.size(); ++w) {
    if (chip.program[w] != (CodeBuffer[2 * w] | CodeBuffer[2 * w + 1] << 8)) return false;
  }
  return true;
}

// Runs `op` once per iteration, after `prepare` (untimed), counting transfers.
template <class Prepare>
void Run(benchmark::State& state, int32_t op, Prepare prepare, const PicMidrange& chip) {
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0, reads = 0, failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    sim.bulkWrites = sim.bulkReads = 0;
    state.ResumeTiming();
    failures += PIC12F6XX_Entry(op, CodeBuffer, Options, nullptr);
    failures += !ChipHoldsTheImage(chip);
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  ReportTransfersPerKiB(state, writes, reads, failures);
}

}  // namespace

static void BM_Pic12f6xxWritePic16F688(benchmark::State& state) {
  auto chip = Setup();
  Run(state, kOpWrite, [&] { std::fill(chip->program.begin(), chip->program.end(), 0x3FFF); }, *chip);
}
BENCHMARK(BM_Pic12f6xxWritePic16F688)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_Pic12f6xxVerifyPic16F688(benchmark::State& state) {
  auto chip = Setup();
  for (size_t w = 0; w < chip->program.size(); ++w) chip->program[w] = CodeBuffer[2 * w] | CodeBuffer[2 * w + 1] << 8;
  Run(state, kOpVerify, [] {}, *chip);
}
BENCHMARK(BM_Pic12f6xxVerifyPic16F688)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Pic12f6xxReadPic16F688(benchmark::State& state) {
  auto chip = Setup();
  for (size_t w = 0; w < chip->program.size(); ++w) chip->program[w] = CodeBuffer[2 * w] | CodeBuffer[2 * w + 1] << 8;
  Run(state, kOpRead, [&] { std::fill(CodeBuffer, CodeBuffer + CodeEnd + 1, 0); }, *chip);
}
BENCHMARK(BM_Pic12f6xxReadPic16F688)->Unit(benchmark::kMillisecond)->Iterations(3);
