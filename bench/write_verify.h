// Writing and verifying a whole chip through a memory module against the
// simulated programmer: the benchmarks' common run and its figures.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

// The simulated programmer opened (a model with a 40-pin socket and built-in
// pin maps) and the device chosen as the selection dialog does.
inline void SelectOnSimulator(FamilyEntry entry, const char* name, const char* line, int32_t index) {
  OpenSimulatedProgrammer(2009, "6.00");
  DeviceName = name;
  DeviceLine = line;
  ChipIndex = index;
  entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
}

// Write then verify of `size` bytes of CodeBuffer through `entry`, timed, a
// fresh chip each round: `insert` puts it in (untimed) and returns a check
// that the chip holds the buffer afterwards. Counters: bulk transfers per KiB,
// and failures (a failed operation, or a chip that does not hold the buffer).
template <typename Insert>
void TimeWriteAndVerify(benchmark::State& state, FamilyEntry entry, uint32_t size, Insert insert) {
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0;
  uint64_t reads = 0;
  uint64_t failures = 0;
  RestartWriteSizes();
  for (auto _ : state) {
    state.PauseTiming();
    auto holdsBuffer = insert(sim);
    sim.bulkWrites = sim.bulkReads = 0;
    state.ResumeTiming();

    failures += uint64_t(entry(kOpWrite, CodeBuffer, Options, nullptr));
    failures += uint64_t(entry(kOpVerify, CodeBuffer, Options, nullptr));
    failures += !holdsBuffer();
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  const double kib = double(size) / 1024.0 * double(state.iterations());
  state.counters["transfers/KiB"] = double(writes + reads) / kib;
  state.counters["bulk writes/KiB"] = double(writes) / kib;
  state.counters["bulk reads/KiB"] = double(reads) / kib;
  state.counters["failures"] = double(failures);
  ReportWriteSizes(state);
  ResetSimProgrammer();
}

// Write then verify of the whole chip at the first item of option box 1, a
// fresh chip from `makeChip` in the socket at `row` each run.
template <class MakeChip>
void WriteAndVerifyWholeChip(benchmark::State& state, FamilyEntry entry, MakeChip makeChip, int row) {
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  Options[64] = 0;
  Options[65] = int32_t(size - 1);
  Options[66] = 0;
  Options[128] = 0;
  TimeWriteAndVerify(state, entry, size, [&](SimProgrammer& sim) {
    auto chip = makeChip();
    sim.InsertChip(chip, row);
    return [chip, size] { return std::memcmp(CodeBuffer, chip->memory.data(), size) == 0; };
  });
}
