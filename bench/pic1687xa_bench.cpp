// Writing, verifying and reading a PIC16F877A under PIC1687XA (8192 words, 16
// KiB of image, the identification check first), through the PIC ICSP
// configuration against the simulated programmer opened through the USB stack:
// host time and bulk transfers per KiB of image (a flush every eight words
// written, 32 words a reply).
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

constexpr const char* kPic16f877aLine = "PIC1687XA 8 #0E 20 00 00 fla=8192 ee=256 dly=2 pkg=40 cfg=1";

// The simulated programmer on the USB link with firmware 4 (configurations
// load from files), the chip where the module places it, the chip selected, and
// an image of every bit pattern in the buffer.
std::shared_ptr<PicMidrange> Setup() {
  const PicMidrangePart* part = FindPicMidrangePart("PIC16F877A");
  if (part == nullptr) return nullptr;
  OpenSimulatedProgrammer(3000, "4.00");
  SimProgrammer& programmer = TheSimProgrammer();
  auto chip = std::make_shared<PicMidrange>(*part);
  const SimSocketPlace place = SimChipPlace(*chip, 3000);
  programmer.InsertChip(chip, place.row, 0, place.turned);
  SelectSimulatedChip(PIC1687XA_Entry, "PIC16F877A", kPic16f877aLine, 8);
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
    failures += PIC1687XA_Entry(op, CodeBuffer, Options, nullptr);
    failures += !ChipHoldsTheImage(chip);
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  ReportTransfersPerKiB(state, writes, reads, failures);
}

}  // namespace

static void BM_Pic1687xaWritePic16F877A(benchmark::State& state) {
  auto chip = Setup();
  if (!chip) return state.SkipWithError("PIC16F877A is not modelled");
  Run(state, kOpWrite, [&] { std::fill(chip->program.begin(), chip->program.end(), 0x3FFF); }, *chip);
}
BENCHMARK(BM_Pic1687xaWritePic16F877A)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_Pic1687xaVerifyPic16F877A(benchmark::State& state) {
  auto chip = Setup();
  if (!chip) return state.SkipWithError("PIC16F877A is not modelled");
  for (size_t w = 0; w < chip->program.size(); ++w) chip->program[w] = CodeBuffer[2 * w] | CodeBuffer[2 * w + 1] << 8;
  Run(state, kOpVerify, [] {}, *chip);
}
BENCHMARK(BM_Pic1687xaVerifyPic16F877A)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Pic1687xaReadPic16F877A(benchmark::State& state) {
  auto chip = Setup();
  if (!chip) return state.SkipWithError("PIC16F877A is not modelled");
  for (size_t w = 0; w < chip->program.size(); ++w) chip->program[w] = CodeBuffer[2 * w] | CodeBuffer[2 * w + 1] << 8;
  Run(state, kOpRead, [&] { std::fill(CodeBuffer, CodeBuffer + CodeEnd + 1, 0); }, *chip);
}
BENCHMARK(BM_Pic1687xaReadPic16F877A)->Unit(benchmark::kMillisecond)->Iterations(3);
