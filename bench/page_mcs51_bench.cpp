// Writing and verifying a 64 KB P89C51RD2 by the page method, through the
// T89C51RD2 module (256-byte block reads) and the AT89C51RD2 module (64-byte
// strobe reads, two program strobes a page), against the simulated programmer
// opened through the USB stack: host time, and bulk transfers per KiB. The
// write reads its pages back, so a write and verify reads the chip twice.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "sim/chips/p89_page.h"
#include "sim/sim_programmer.h"
#include "write_verify.h"

namespace {

void RunPageBench(benchmark::State& state, FamilyEntry entry, const char* line) {
  OpenSimulatedProgrammer(3000, "6.00");
  DeviceName = "P89C51RD2";
  DeviceLine = line;
  ChipIndex = 4;
  entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));

  TimeWriteAndVerify(state, entry, size, [](SimProgrammer& sim) {
    auto chip = std::make_shared<P89PageFlash>(*FindP89PagePart("P89C51RD2"), Mcs51Dip40());
    sim.InsertChip(chip, 1);
    return [chip] { return std::equal(chip->code.begin(), chip->code.end(), CodeBuffer); };
  });
}

}  // namespace

static void BM_T89C51RD2WriteAndVerify(benchmark::State& state) {
  RunPageBench(state, T89C51RD2_Entry, "T89C51RD2 4");
}
BENCHMARK(BM_T89C51RD2WriteAndVerify)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_AT89C51RD2WriteAndVerify(benchmark::State& state) {
  RunPageBench(state, AT89C51RD2_Entry, "AT89C51RD2 4");
}
BENCHMARK(BM_AT89C51RD2WriteAndVerify)->Unit(benchmark::kMillisecond)->Iterations(3);
