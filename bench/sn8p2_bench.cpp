// Writing and verifying the largest SN8P2 part, the 8K-word SN8P2708 (16 KiB
// of image), under SN8P2602 against the simulated programmer opened through
// the USB stack: host time and bulk transfers per KiB. Below firmware 5 the
// configuration shifts each byte (0x38 b); from 5 on the module clocks every
// bit on the control lines.
#include <benchmark/benchmark.h>

#include <memory>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chips/sn8p2.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

std::shared_ptr<Sn8p2Flash> FreshChip() {
  const Sn8p2Part* part = FindSn8p2Part("SN8P2708");
  if (part == nullptr) return nullptr;
  auto chip = std::make_shared<Sn8p2Flash>(*part);
  TheSimProgrammer().InsertChipAt(chip, Sn8p2SocketPins(*part));
  return chip;
}

bool ChipHoldsTheImage(const Sn8p2Flash& chip) {
  for (size_t w = 0; w < chip.words.size(); ++w)
    if (chip.words[w] != (CodeBuffer[2 * w] | CodeBuffer[2 * w + 1] << 8)) return false;
  return true;
}

void WriteAndVerify(benchmark::State& state, const char* firmware) {
  if (!OpenSimulatedProgrammer(3000, firmware)) return state.SkipWithError("no simulated programmer");
  if (FreshChip() == nullptr) return state.SkipWithError("SN8P2708 is not modelled");
  SelectSimulatedChip(SN8P2602_Entry, "SN8P2708A 48Pin", "SN8P2602 26 len=8192", 26);
  for (int32_t a = 0; a <= CodeEnd; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    auto chip = FreshChip();
    TransferTally::Restart();
    state.ResumeTiming();
    bool failed = SN8P2602_Entry(kOpWrite, CodeBuffer, Options, nullptr) != 0;
    failed = SN8P2602_Entry(kOpVerify, CodeBuffer, Options, nullptr) != 0 || failed;
    tally.Add(failed || !ChipHoldsTheImage(*chip));
  }
  ReportTransfersPerKiB(state, tally.writes, tally.reads, tally.failures);
  ReportWriteSizes(state);
}

}  // namespace

static void BM_Sn8p2WriteVerifySn8p2708Firmware4(benchmark::State& state) { WriteAndVerify(state, "4.00"); }
BENCHMARK(BM_Sn8p2WriteVerifySn8p2708Firmware4)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_Sn8p2WriteVerifySn8p2708Firmware6(benchmark::State& state) { WriteAndVerify(state, "6.00"); }
BENCHMARK(BM_Sn8p2WriteVerifySn8p2708Firmware6)->Unit(benchmark::kMillisecond)->Iterations(2);
