// Writing and verifying a 64 KB P89C51RD2 by its own byte method, through the
// PHI89RX2 module (one 100 us strobe a byte, one bulk write per 256 bytes),
// against the simulated programmer opened through the USB stack: host time,
// and bulk transfers per KiB. The write reads the chip back, so a write and
// verify reads it twice.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "sim/chips/p89_byte.h"
#include "sim/sim_programmer.h"
#include "write_verify.h"

static void BM_PHI89RX2WriteAndVerify(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "6.00");
  DeviceName = "P89C51RD2";
  DeviceLine = "PHI89RX2 4";
  ChipIndex = 4;
  PHI89RX2_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  PHI89RX2_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));

  TimeWriteAndVerify(state, PHI89RX2_Entry, size, [](SimProgrammer& sim) {
    auto chip = std::make_shared<P89ByteFlash>(*FindP89BytePart("P89C51RD2"), Mcs51Dip40());
    sim.InsertChip(chip, 1);
    return [chip] { return std::equal(chip->code.begin(), chip->code.end(), CodeBuffer); };
  });
}
BENCHMARK(BM_PHI89RX2WriteAndVerify)->Unit(benchmark::kMillisecond)->Iterations(3);
