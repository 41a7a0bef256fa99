// Writing and verifying a 28C040 (512 KiB) through the page-write EEPROM module
// against the simulated programmer opened through the USB stack: host time, and
// bulk transfers per KiB.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "sim_link.h"
#include "catalogue/contract.h"
#include "catalogue/device_list.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "shell/shell_state.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/eeprom_28c.h"
#include "sim/sim_programmer.h"

namespace {

// The simulated programmer on the USB link, a model with a 40-pin socket and
// built-in pin maps, and the 28C040 selected.
void Setup() {
  OpenSimulatedProgrammer(2009, "6.00");

  DeviceName = "28C040";
  DeviceLine = "AT28CX 6";
  ChipIndex = 6;
  AT28CX_Entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  AT28CX_Entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
}

}  // namespace

static void BM_AT28CXWriteAndVerify28C040(benchmark::State& state) {
  Setup();
  SimProgrammer& sim = TheSimProgrammer();
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  Options[64] = 0;
  Options[65] = int32_t(size - 1);
  Options[66] = 0;
  Options[128] = 0;  // "Стандартная"

  uint64_t writes = 0;
  uint64_t reads = 0;
  uint64_t failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto chip = std::make_shared<Eeprom28C>(*FindEeprom28Part("28C040"));
    sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    sim.bulkWrites = sim.bulkReads = 0;
    state.ResumeTiming();

    failures += AT28CX_Entry(kOpWrite, CodeBuffer, Options, nullptr);
    failures += AT28CX_Entry(kOpVerify, CodeBuffer, Options, nullptr);
    failures += std::memcmp(CodeBuffer, chip->memory.data(), size) != 0;
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  const double kib = double(size) / 1024.0 * double(state.iterations());
  state.counters["transfers/KiB"] = double(writes + reads) / kib;
  state.counters["bulk writes/KiB"] = double(writes) / kib;
  state.counters["bulk reads/KiB"] = double(reads) / kib;
  state.counters["failures"] = double(failures);
  ResetSimProgrammer();
}
BENCHMARK(BM_AT28CXWriteAndVerify28C040)->Unit(benchmark::kMillisecond)->Iterations(3);
