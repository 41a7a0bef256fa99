// A mid-range PIC in the simulated programmer's socket under one of its
// modules, for the benchmarks of those modules: host time and bulk transfers
// per KiB of image (a flush every eight words written, 32 words a reply).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "sim_link.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pic_midrange.h"

// The chip and how the shell selects it.
struct MidrangeBenchChip {
  FamilyEntry entry;
  const char* part;  // the model's part name
  const char* line;  // its device line
  int32_t index;     // its row of the module
};

// The simulated programmer on the USB link with firmware 4 (configurations
// load from files), the chip where the module places it, the chip selected, and
// an image of every bit pattern in the buffer. Null when the part is not
// modelled.
inline std::shared_ptr<PicMidrange> SetupMidrangeBench(const MidrangeBenchChip& c) {
  const PicMidrangePart* part = FindPicMidrangePart(c.part);
  if (part == nullptr) return nullptr;
  OpenSimulatedProgrammer(3000, "4.00");
  auto chip = std::make_shared<PicMidrange>(*part);
  const SimSocketPlace place = SimChipPlace(*chip, 3000);
  TheSimProgrammer().InsertChip(chip, place.row, 0, place.turned);
  SelectSimulatedChip(c.entry, c.part, c.line, c.index);
  for (int32_t a = 0; a <= CodeEnd; ++a) CodeBuffer[a] = uint8_t(a % 2 ? (a * 7) & 0x3F : a * 131 + (a >> 9));
  return chip;
}

inline uint16_t MidrangeBenchImageWord(size_t w) { return CodeBuffer[2 * w] | CodeBuffer[2 * w + 1] << 8; }

inline void LoadMidrangeBenchImage(PicMidrange& chip) {
  for (size_t w = 0; w < chip.program.size(); ++w) chip.program[w] = MidrangeBenchImageWord(w);
}

inline bool MidrangeHoldsBenchImage(const PicMidrange& chip) {
  for (size_t w = 0; w < chip.program.size(); ++w) {
    if (chip.program[w] != MidrangeBenchImageWord(w)) return false;
  }
  return true;
}

// Runs `op` once per iteration, after `prepare` (untimed), counting transfers.
template <class Prepare>
void RunMidrangeBench(benchmark::State& state, const MidrangeBenchChip& c, int32_t op, Prepare prepare,
                      const PicMidrange& chip) {
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0, reads = 0, failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    sim.bulkWrites = sim.bulkReads = 0;
    state.ResumeTiming();
    failures += c.entry(op, CodeBuffer, Options, nullptr);
    failures += !MidrangeHoldsBenchImage(chip);
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  ReportTransfersPerKiB(state, writes, reads, failures);
}

// Write into an erased chip, verify and read back, as three benchmarks.
inline void MidrangeBenchWrite(benchmark::State& state, const MidrangeBenchChip& c) {
  auto chip = SetupMidrangeBench(c);
  if (!chip) return state.SkipWithError("the part is not modelled");
  RunMidrangeBench(state, c, kOpWrite, [&] { std::fill(chip->program.begin(), chip->program.end(), 0x3FFF); }, *chip);
}

inline void MidrangeBenchVerify(benchmark::State& state, const MidrangeBenchChip& c) {
  auto chip = SetupMidrangeBench(c);
  if (!chip) return state.SkipWithError("the part is not modelled");
  LoadMidrangeBenchImage(*chip);
  RunMidrangeBench(state, c, kOpVerify, [] {}, *chip);
}

inline void MidrangeBenchRead(benchmark::State& state, const MidrangeBenchChip& c) {
  auto chip = SetupMidrangeBench(c);
  if (!chip) return state.SkipWithError("the part is not modelled");
  LoadMidrangeBenchImage(*chip);
  RunMidrangeBench(state, c, kOpRead, [] { std::fill(CodeBuffer, CodeBuffer + CodeEnd + 1, 0); }, *chip);
}
