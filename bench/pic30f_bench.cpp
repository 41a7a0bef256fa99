// Writing, verifying and reading the largest dsPIC30F the simulator models, a
// dsPIC30F6014A (48K instruction words) on the in-circuit cable, against the
// simulated programmer opened through the USB stack: host time and bulk
// transfers per KiB of the buffer image (a flush per 32-word row, a reply per
// 16 words read), on firmware 4 (two filler bytes a frame) and 6.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/dspic30.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr const char* kLine = "PIC30F 1 fla=49152 ee=4096 isp=1 cfg=2";

std::shared_ptr<Dspic30> Setup(const char* firmware) {
  OpenSimulatedProgrammer(3100, firmware);
  auto chip = std::make_shared<Dspic30>(*FindDspic30Part("dsPIC30F6014A"));
  TheSimProgrammer().InsertChip(Dspic30OnIspCable(chip), 1);
  SelectSimulatedChip(PIC30F_Entry, "dsPIC30F6014A", kLine, 1);
  // Each instruction word takes four buffer bytes, low byte first, and the fourth is kept zero
  // because the word has only 24 bits. Offsets 0 to 3 hold 0x00, 0x83, 0x06 and 0x00.
  for (int32_t a = 0; a <= CodeEnd; ++a) CodeBuffer[a] = a % 4 == 3 ? 0 : uint8_t(a * 131 + (a >> 9));
  return chip;
}

// Builds the 24-bit word n from its first three bytes and ignores the fourth. Word 1 comes from
// offsets 4 to 6, which Setup fills with 0x0C, 0x8F and 0x12, giving 0x128F0C.
uint32_t WordAt(uint32_t n) {
  return CodeBuffer[4 * n] | CodeBuffer[4 * n + 1] << 8 | uint32_t(CodeBuffer[4 * n + 2]) << 16;
}

// Compares through WordAt, so the filler byte of each word is not checked, not even after a read.
bool ChipHoldsTheImage(const Dspic30& chip) {
  for (uint32_t n = 0; n < chip.program.size(); ++n) {
    if (chip.program[n] != WordAt(n)) return false;
  }
  return true;
}

template <class Prepare>
void Run(benchmark::State& state, int32_t op, Prepare prepare, const Dspic30& chip) {
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    TransferTally::Restart();
    state.ResumeTiming();
    const bool failed = PIC30F_Entry(op, CodeBuffer, Options, nullptr) != 0;
    // The word-by-word comparison is kept out of the measured time. The timer has to be running
    // again before the iteration ends, because the next PauseTiming expects it so.
    state.PauseTiming();
    // A run counts as one failure whether the module reports an error or the contents differ;
    // after an error the comparison is skipped.
    tally.Add(failed || !ChipHoldsTheImage(chip));
    state.ResumeTiming();
  }
  ReportTransfersPerKiB(state, tally.writes, tally.reads, tally.failures);
}

void Write(benchmark::State& state, const char* firmware) {
  auto chip = Setup(firmware);
  // An erased 24-bit word has all its bits set, so each write starts from a blank program area.
  Run(state, kOpWrite, [&] { std::fill(chip->program.begin(), chip->program.end(), 0xFFFFFF); }, *chip);
}

void Verify(benchmark::State& state, const char* firmware) {
  auto chip = Setup(firmware);
  for (uint32_t n = 0; n < chip->program.size(); ++n) chip->program[n] = WordAt(n);
  // Nothing needs preparing between runs, as the chip was loaded from the buffer above and a
  // verify should leave both as they are.
  Run(state, kOpVerify, [] {}, *chip);
}

void Read(benchmark::State& state, const char* firmware) {
  auto chip = Setup(firmware);
  // WordAt reads the buffer, so the chip has to be loaded before Run clears it.
  for (uint32_t n = 0; n < chip->program.size(); ++n) chip->program[n] = WordAt(n);
  // Clearing makes the check depend on the read: otherwise the image left by Setup would already
  // match the chip.
  Run(state, kOpRead, [&] { std::fill(CodeBuffer, CodeBuffer + CodeEnd + 1, 0); }, *chip);
}

}  // namespace

static void BM_Pic30fWrite48KFw4(benchmark::State& state) { Write(state, "4.00"); }
BENCHMARK(BM_Pic30fWrite48KFw4)->Unit(benchmark::kMillisecond)->Iterations(1);
static void BM_Pic30fWrite48KFw6(benchmark::State& state) { Write(state, "6.00"); }
BENCHMARK(BM_Pic30fWrite48KFw6)->Unit(benchmark::kMillisecond)->Iterations(1);
static void BM_Pic30fVerify48KFw6(benchmark::State& state) { Verify(state, "6.00"); }
BENCHMARK(BM_Pic30fVerify48KFw6)->Unit(benchmark::kMillisecond)->Iterations(1);
static void BM_Pic30fRead48KFw4(benchmark::State& state) { Read(state, "4.00"); }
BENCHMARK(BM_Pic30fRead48KFw4)->Unit(benchmark::kMillisecond)->Iterations(1);
static void BM_Pic30fRead48KFw6(benchmark::State& state) { Read(state, "6.00"); }
BENCHMARK(BM_Pic30fRead48KFw6)->Unit(benchmark::kMillisecond)->Iterations(1);
