// Writing and verifying an AT89S8252 (8 KB flash and 2 KB data EEPROM) and a
// 20 KB AT89C55 through the parallel 8051 modules against the simulated
// programmer opened through the USB stack: host time, and bulk transfers per KiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "sim/chips/at89_flash.h"
#include "sim/sim_programmer.h"
#include "write_verify.h"

namespace {

// The simulated programmer on the USB link, a model with built-in pin maps, and
// the AT89S8252 selected with its signature.
void Setup() {
  OpenSimulatedProgrammer(3000, "6.00");
  DeviceName = "AT89S8252";
  DeviceLine = "AT89X8252 1 #1E 72 00 00";
  ChipIndex = 1;
  ExpectedId[0] = 0x1E;
  ExpectedId[1] = 0x72;
  AT89X8252_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  AT89X8252_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
}

}  // namespace

static void BM_AT89X8252WriteAndVerify(benchmark::State& state) {
  Setup();
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));

  TimeWriteAndVerify(state, AT89X8252_Entry, size, [](SimProgrammer& sim) {
    auto chip = std::make_shared<At89Flash>(*FindAt89Part("AT89S8252"), Mcs51Dip40());
    sim.InsertChip(chip, 1);
    // Flash, then the data EEPROM right above it, as the module addresses them.
    return [chip] {
      return std::equal(chip->code.begin(), chip->code.end(), CodeBuffer) &&
             std::equal(chip->data.begin(), chip->data.end(), CodeBuffer + chip->code.size());
    };
  });
}
BENCHMARK(BM_AT89X8252WriteAndVerify)->Unit(benchmark::kMillisecond)->Iterations(5);

// A 20 KB AT89C55 through the P89C51 module: 16 bytes to a bulk write, each
// followed by its 2 ms write cycle.
static void BM_AT89C55WriteAndVerify(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "6.00");
  DeviceName = "AT89C55";
  DeviceLine = "P89C51 5 #1E 55 00 00";
  ChipIndex = 5;
  ExpectedId[0] = 0x1E;
  ExpectedId[1] = 0x55;
  P89C51_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  P89C51_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));

  TimeWriteAndVerify(state, P89C51_Entry, size, [](SimProgrammer& sim) {
    auto chip = std::make_shared<At89Flash>(*FindAt89Part("AT89C55"), Mcs51Dip40());
    sim.InsertChip(chip, 1);
    return [chip] { return std::equal(chip->code.begin(), chip->code.end(), CodeBuffer); };
  });
}
BENCHMARK(BM_AT89C55WriteAndVerify)->Unit(benchmark::kMillisecond)->Iterations(5);
