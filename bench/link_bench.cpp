// Queuing and flushing a typical 1024-byte block write through the simulated programmer.
#include <benchmark/benchmark.h>

#include <cstring>

#include "link/commands.h"
#include "link/link_state.h"
#include "sim/sim_programmer.h"

static void BM_BlockWriteSequence(benchmark::State& state) {
  ProgrammerModel = 3000;
  std::strcpy(FirmwareVersion, "6.00");
  TheSimProgrammer().recording = false;
  uint64_t commands = 0;
  uint64_t writes = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    // Per byte: data on port 2, a strobe, a program wait and the address step.
    for (int i = 0; i < 1024; ++i) {
      WritePort(2, uint8_t(i));
      PutCmd1(0x1D);
      PutCmd2(0x08, 35);
      PutCmd1(0x1A);
      commands += 4;
    }
    bytes += CommandLength;
    FlushCommands();
    ++writes;
  }
  state.counters["commands/s"] = benchmark::Counter(double(commands), benchmark::Counter::kIsRate);
  state.counters["bytes/write"] = double(bytes) / double(writes ? writes : 1);
}
BENCHMARK(BM_BlockWriteSequence);
