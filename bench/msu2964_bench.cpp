// Writing and verifying a 64 KB MSU2964 through its module: every byte by its
// own JEDEC program sequence (65,536 of them, one bulk write per 256 bytes),
// verified in 64-byte sampled replies, against the simulated programmer opened
// through the USB stack: host time, bulk transfers per KiB, and the largest
// bulk write (the command queue of one flush).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "sim/chips/msu29.h"
#include "sim/sim_programmer.h"
#include "write_verify.h"

static void BM_MSU2964WritesAndVerifiesA64KPart(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "6.00");
  DeviceName = "MSU2964";
  DeviceLine = "MSU2964 1";
  ChipIndex = 1;
  MSU2964_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  MSU2964_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  const auto insert = [size](SimProgrammer& sim) {
    auto chip = std::make_shared<Msu2964>(*FindMsu29Part("MSU2964"), Mcs51Dip40());
    sim.InsertChip(chip, 1);
    return [chip, size] { return std::equal(CodeBuffer, CodeBuffer + size, chip->code().begin()); };
  };
  TimeWriteAndVerify(state, MSU2964_Entry, size, insert);

  // One more write, untimed and recorded, for the size of its bulk writes.
  OpenSimulatedProgrammer(3000, "6.00");
  MSU2964_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  SimProgrammer& sim = TheSimProgrammer();
  insert(sim);
  sim.recording = true;
  MSU2964_Entry(kOpWrite, CodeBuffer, Options, nullptr);
  size_t largest = 0;
  for (const auto& w : sim.writes) largest = std::max(largest, w.size());
  state.counters["largest bulk write (bytes)"] = double(largest);
  ResetSimProgrammer();
}
BENCHMARK(BM_MSU2964WritesAndVerifiesA64KPart)->Unit(benchmark::kMillisecond)->Iterations(3);
