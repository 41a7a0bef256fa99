// Erasing, writing and verifying a whole 29C040A (page-write flash, AT29CX) and
// a 28F020 (command-register flash, PI28F) against the simulated programmer
// opened through the USB stack: host time per run, and bulk transfers per KiB.
// Each run starts from a chip holding other data.
#include <memory>

#include "write_verify.h"
#include "modules/family_entries.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/flash_28f.h"
#include "sim/chips/flash_29c.h"

namespace {

template <class MakeChip>
void EraseWriteAndVerify(benchmark::State& state, FamilyEntry entry, MakeChip makeChip) {
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  Options[64] = 0;
  Options[65] = int32_t(size - 1);
  Options[66] = 0;
  Options[128] = 0;
  SimProgrammer& sim = TheSimProgrammer();
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    auto chip = makeChip();
    for (uint32_t a = 0; a < size; ++a) chip->memory[a] = uint8_t(a * 7 + 3);
    sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    TransferTally::Restart();
    state.ResumeTiming();

    bool failed = entry(kOpErase, CodeBuffer, Options, nullptr) != 0;
    failed |= entry(kOpWrite, CodeBuffer, Options, nullptr) != 0;
    failed |= entry(kOpVerify, CodeBuffer, Options, nullptr) != 0;
    failed |= std::memcmp(CodeBuffer, chip->memory.data(), size) != 0;
    tally.Add(failed);
  }
  ReportTransfersPerKiB(state, tally.writes, tally.reads, tally.failures);
  ResetSimProgrammer();
}

}  // namespace

static void BM_AT29CXEraseWriteVerify29C040A(benchmark::State& state) {
  SelectOnSimulator(AT29CX_Entry, "29C040A", "AT29CX 7", 7);
  EraseWriteAndVerify(state, AT29CX_Entry, [] { return std::make_shared<Flash29C>(*FindFlash29CPart("29C040A")); });
}
BENCHMARK(BM_AT29CXEraseWriteVerify29C040A)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_PI28FEraseWriteVerify28F020(benchmark::State& state) {
  SelectOnSimulator(PI28F_Entry, "28F020", "PI28F 5", 5);
  EraseWriteAndVerify(state, PI28F_Entry, [] { return std::make_shared<Flash28F>(Flash28F020()); });
}
BENCHMARK(BM_PI28FEraseWriteVerify28F020)->Unit(benchmark::kMillisecond)->Iterations(3);
