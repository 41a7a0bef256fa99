// The largest 95xxx line, the XC95288 on the JTAG cable, written and verified
// from a whole JEDEC text through XC95X against the simulated programmer
// (model 3100, firmware 6: the built-in pin map): host time and bulk transfers
// per array row. Write sends each row frame as its own scan; verify takes one
// reply per row.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "shell/jedec.h"
#include "sim/chips/xc9500.h"
#include "sim/config_jtag_scan.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr int kJbs = 256;
constexpr int kRows = 108 * 15;

// One L line per array row (n groups of 8 fuses on rows 0-8 of a block, of 6
// on rows 9-14), the read protection's cells left 0.
std::vector<std::string> Text() {
  std::vector<std::string> lines;
  int32_t fuse = 0;
  uint32_t x = 12345;
  for (int r = 0; r < kRows; ++r) {
    const int width = r % 15 < 9 ? 8 : 6;
    char label[24];
    std::snprintf(label, sizeof label, "L%07d", int(fuse));
    std::string line = label;
    for (int g = 0; g < kJbs / 8; ++g) {
      line += ' ';
      for (int c = 0; c < width; ++c) {
        x = x * 1664525u + 1013904223u;
        const bool protectCell = r == 11 * 15 + 3 && c == 6;
        line += !protectCell && (x >> 28) % 3 == 0 ? '1' : '0';
      }
    }
    lines.push_back(line + "*");
    fuse += width * kJbs / 8;
  }
  return lines;
}

void BM_Xc95288WriteVerify(benchmark::State& state) {
  OpenSimulatedProgrammer(3100, "6.00");
  auto chip = std::make_shared<Xc9500>(*FindXc9500Part("XC95288"));
  TheSimProgrammer().InsertChip(JtagOnBoard(chip, "jtag2", 5000), 1);
  SelectSimulatedChip(XC95X_Entry, "XC95288", "XC95X 1 vcc=5000 jbs=256", 1);
  JedecTextLines = Text();
  uint64_t writes = 0, reads = 0, failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t f = 0; f < chip->FuseCount(); ++f) chip->SetFuse(f, false);
    TransferTally::Restart();
    state.ResumeTiming();
    bool failed = XC95X_Entry(kOpWrite, CodeBuffer, Options, nullptr) != 0;
    failed = XC95X_Entry(kOpVerify, CodeBuffer, Options, nullptr) != 0 || failed;
    failures += failed ? 1 : 0;
    writes += TheSimProgrammer().bulkWrites;
    reads += TheSimProgrammer().bulkReads;
  }
  const double runs = double(state.iterations());
  state.counters["bulk writes/row"] = double(writes) / runs / kRows;
  state.counters["bulk reads/row"] = double(reads) / runs / kRows;
  state.counters["failures"] = double(failures);
}

}  // namespace

BENCHMARK(BM_Xc95288WriteVerify)->Unit(benchmark::kMillisecond)->Iterations(2);
