// Writing and reading a 4K-word EM78P456 under EMC78P156E (8 KiB of image)
// through the serial EM78 configuration against the simulated programmer
// opened through the USB stack: host time and bulk transfers per KiB of image
// (a flush every eight words written, 32 words a reply).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/em78_otp.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

// Returns null when the name yields no Em78Otp or the programmer does not open, so callers test
// the result before using it. The image is filled last because its length comes from CodeEnd, read
// after the chip is selected.
std::shared_ptr<Em78Otp> Setup() {
  auto chip = std::dynamic_pointer_cast<Em78Otp>(MakeSimChipByName("EM78P456"));
  if (chip == nullptr || !OpenSimulatedProgrammer(3000, "4.00")) return nullptr;
  const SimSocketPlace place = SimChipPlace(*chip, 3000);
  TheSimProgrammer().InsertChip(chip, place.row, 0, place.turned);
  SelectSimulatedChip(EMC78P156E_Entry, "EM78P456", "EMC78P156E 3 cfg=0", 3);
  // Odd addresses hold a word's high byte, masked to five bits so that no word exceeds 13 bits:
  // bytes 2 and 3 become 0x06 and 0x15, making word 1 0x1506.
  for (int32_t a = 0; a <= CodeEnd; ++a) CodeBuffer[a] = uint8_t(a % 2 ? (a * 7) & 0x1F : a * 131 + (a >> 9));
  return chip;
}

bool ChipHoldsTheImage(const Em78Otp& chip) {
  for (size_t w = 0; w < chip.program.size(); ++w)
    if (chip.program[w] != (CodeBuffer[2 * w] | CodeBuffer[2 * w + 1] << 8)) return false;
  return true;
}

// The closing comparison runs with the clock on, so its host time is part of the result; a failed
// operation skips it.
template <class Prepare>
void Run(benchmark::State& state, int32_t op, Prepare prepare, const Em78Otp& chip) {
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    // Runs before the tally restarts and off the clock, once per iteration, so no pass starts from
    // the previous one's result.
    prepare();
    TransferTally::Restart();
    state.ResumeTiming();
    const bool failed = EMC78P156E_Entry(op, CodeBuffer, Options, nullptr) != 0;
    tally.Add(failed || !ChipHoldsTheImage(chip));
  }
  ReportTransfersPerKiB(state, tally.writes, tally.reads, tally.failures);
}

}  // namespace

static void BM_Em78WriteEm78P456(benchmark::State& state) {
  auto chip = Setup();
  if (!chip) return state.SkipWithError("EM78P456 is not modelled");
  Run(state, kOpWrite, [&] { std::fill(chip->program.begin(), chip->program.end(), kEm78Blank); }, *chip);
}
BENCHMARK(BM_Em78WriteEm78P456)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Em78ReadEm78P456(benchmark::State& state) {
  auto chip = Setup();
  if (!chip) return state.SkipWithError("EM78P456 is not modelled");
  // The chip takes the image here because each pass clears the buffer, leaving the chip as the
  // reference for the comparison.
  for (size_t w = 0; w < chip->program.size(); ++w) chip->program[w] = CodeBuffer[2 * w] | CodeBuffer[2 * w + 1] << 8;
  // CodeEnd is the last address, inclusive, hence the + 1.
  Run(state, kOpRead, [&] { std::fill(CodeBuffer, CodeBuffer + CodeEnd + 1, 0); }, *chip);
}
BENCHMARK(BM_Em78ReadEm78P456)->Unit(benchmark::kMillisecond)->Iterations(3);
