// Writing and verifying a W77E532 (128 KB of code and the 4 KB area behind it)
// through the W78E516 module, byte by byte with a strobe each and 256-byte
// block reads, against the simulated programmer opened through the USB stack:
// host time, and bulk transfers per KiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "sim/chips/w78e5x.h"
#include "sim/sim_programmer.h"
#include "write_verify.h"

static void BM_W78E516WritesAndVerifiesAW77E532(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "6.00");
  DeviceName = "W77E532";
  DeviceLine = "W78E516 8 cfg=2";
  ChipIndex = 8;
  W78E516_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  W78E516_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  constexpr uint32_t kCode = 0x20000;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));

  TimeWriteAndVerify(state, W78E516_Entry, size, [](SimProgrammer& sim) {
    auto chip = std::make_shared<W78BootFlash>(*FindW78e5xPart("W77E532"), Mcs51Dip40());
    sim.InsertChip(chip, 1);
    return [chip] {
      return std::equal(chip->code.begin(), chip->code.end(), CodeBuffer) &&
             std::equal(chip->boot.begin(), chip->boot.end(), CodeBuffer + kCode);
    };
  });
}
BENCHMARK(BM_W78E516WritesAndVerifiesAW77E532)->Unit(benchmark::kMillisecond)->Iterations(3);
