// Queuing and flushing a typical 1024-byte block write, through the USB stack to
// the simulated programmer, which parses every packet.
#include <benchmark/benchmark.h>

#include <cstring>

#include "sim_link.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "sim/sim_programmer.h"

namespace {

// Per byte: data on port 2, a strobe pulse, the write strobe and a program wait.
void QueueBlockWrite() {
  for (int i = 0; i < 1024; ++i) {
    WritePort(2, uint8_t(i));
    PutCmd1(0x1D);
    PutCmd2(0x08, 35);
    PutCmd1(0x1A);
  }
}
constexpr uint64_t kCommandsPerBlock = 4 * 1024;

}  // namespace

static void BM_QueueBlockWrite(benchmark::State& state) {
  for (auto _ : state) {
    QueueBlockWrite();
    benchmark::DoNotOptimize(CommandLength);
    CommandLength = 0;
  }
  state.counters["commands/s"] =
      benchmark::Counter(double(kCommandsPerBlock * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QueueBlockWrite);

static void BM_BlockWriteSequence(benchmark::State& state) {
  if (!OpenSimulatedProgrammer(3000, "6.00")) {
    state.SkipWithError("the simulated programmer did not open");
    return;
  }
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t bytes = 0;
  uint64_t before = sim.bulkWrites;
  for (auto _ : state) {
    QueueBlockWrite();
    bytes += CommandLength;
    FlushCommands();
  }
  uint64_t writes = sim.bulkWrites - before;
  if (writes != uint64_t(state.iterations()) || !sim.errors.empty()) {
    state.SkipWithError("the writes did not reach the programmer whole");
  }
  state.counters["commands/s"] =
      benchmark::Counter(double(kCommandsPerBlock * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes/write"] = double(bytes) / double(writes ? writes : 1);
  state.counters["writes/block"] = double(writes) / double(state.iterations());
  CloseUsbDriver();
}
BENCHMARK(BM_BlockWriteSequence);
