// Reading and writing serial EEPROMs clocked pin by pin, against the simulated
// programmer opened through the USB stack: a 93C86 (2 KiB, 8-bit) through P93
// on "p93cxxx", and a 24C256 (32 KiB) through P24C853 on model 853. Every
// location costs one exchange or more by design: host time, bulk transfers and
// chip bytes per transfer are reported, with no goal.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "sim/chips/eeprom_24c.h"
#include "sim/chips/eeprom_93c.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

using Entry = int32_t (*)(int32_t, uint8_t*, int32_t*, const char**);

struct Chip {
  Entry entry;
  std::vector<uint8_t>* memory;
  std::shared_ptr<SimChip> model;
};

// The chip selected as the shell does, option boxes at their defaults.
void Select(Entry entry, const char* name, const char* line, int32_t variant) {
  DeviceName = name;
  DeviceLine = line;
  ChipIndex = variant;
  entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  std::memset(Options, 0, sizeof Options);
  Options[128] = 3;  // 10 ms a location
}

Chip Setup93C86() {
  OpenSimulatedProgrammer(2009, "4.00");
  auto chip = std::make_shared<Eeprom93>(*FindEeprom93Part("93C86"));
  TheSimProgrammer().InsertChip(chip, 17);
  Select(P93_Entry, "AT93C86(x8)", "P93 8", 8);
  return {P93_Entry, &chip->memory, chip};
}

Chip Setup24C256() {
  OpenSimulatedProgrammer(853, "4.00");
  auto chip = std::make_shared<Eeprom24C>(*FindEeprom24Part("24C256"));
  TheSimProgrammer().InsertChip(chip, 17);
  Select(P24C853_Entry, "AT24C256", "P24C853 9", 9);
  return {P24C853_Entry, &chip->memory, chip};
}

void Read(benchmark::State& state, Chip chip) {
  for (size_t a = 0; a < chip.memory->size(); ++a) (*chip.memory)[a] = uint8_t(a * 131 + (a >> 9));
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0, reads = 0, failures = 0;
  for (auto _ : state) {
    sim.bulkWrites = sim.bulkReads = 0;
    failures += chip.entry(kOpRead, CodeBuffer, Options, nullptr);
    failures += std::memcmp(CodeBuffer, chip.memory->data(), chip.memory->size()) != 0;
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  ReportTransfers(state, writes, reads, failures);
}

void Write(benchmark::State& state, Chip chip) {
  const size_t size = chip.memory->size();
  for (size_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0, reads = 0, failures = 0;
  for (auto _ : state) {
    sim.bulkWrites = sim.bulkReads = 0;
    failures += chip.entry(kOpWrite, CodeBuffer, Options, nullptr);
    failures += std::memcmp(CodeBuffer, chip.memory->data(), size) != 0;
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  ReportTransfers(state, writes, reads, failures);
}

}  // namespace

static void BM_P93Read93C86(benchmark::State& state) { Read(state, Setup93C86()); }
BENCHMARK(BM_P93Read93C86)->Unit(benchmark::kMillisecond)->Iterations(1);
static void BM_P93Write93C86(benchmark::State& state) { Write(state, Setup93C86()); }
BENCHMARK(BM_P93Write93C86)->Unit(benchmark::kMillisecond)->Iterations(1);
static void BM_P24C853Read24C256(benchmark::State& state) { Read(state, Setup24C256()); }
BENCHMARK(BM_P24C853Read24C256)->Unit(benchmark::kMillisecond)->Iterations(1);
static void BM_P24C853Write24C256(benchmark::State& state) { Write(state, Setup24C256()); }
BENCHMARK(BM_P24C853Write24C256)->Unit(benchmark::kMillisecond)->Iterations(1);
