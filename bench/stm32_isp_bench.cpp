// A 128 KiB STM32F103CB on the in-circuit cable written in one pass (unprotect,
// erase, write, read back, readout protection) and verified through STM32ISP
// and the UART bridge, against the simulated programmer opened through the USB
// stack (firmware 6: the built-in pin map): host time and bulk transfers per
// KiB. A 256-byte block leaves with its captures in one bulk write and its
// acknowledgements come back in one reply.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/family_entries.h"
#include "sim/chips/stm32_loader.h"
#include "sim/sim_programmer.h"
#include "sim_link.h"

namespace {

constexpr uint32_t kSize = 128 * 1024;
constexpr int32_t kOpVerify = 24;
constexpr int32_t kOpAutoWrite = 40;

void BM_Stm32f103cbOnePassAndVerify(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "6.00");
  auto chip = std::make_shared<Stm32Loader>(*FindStm32LoaderPart("STM32F103CB"));
  TheSimProgrammer().InsertChip(StmLoaderOn(chip, kStmCablePlace), 1);
  SelectSimulatedChip(STM32ISP_Entry, "STM32F103CB", "STM32ISP 0 len=131072 isp=1", 0);
  for (uint32_t a = 0; a < kSize; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  const std::vector<uint8_t> image(CodeBuffer, CodeBuffer + kSize);
  TransferTally tally;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
    const std::vector<uint8_t> factory = Stm32FactoryOptions();
    std::copy(factory.begin(), factory.end(), chip->options.begin());
    TransferTally::Restart();
    state.ResumeTiming();
    bool failed = STM32ISP_Entry(kOpAutoWrite, CodeBuffer, Options, nullptr) != 0 ||
                  !std::equal(image.begin(), image.end(), chip->Flash().begin());
    // The chip is read protected now: unprotect it for the verify.
    state.PauseTiming();
    chip->options[0] = 0xA5;
    chip->options[1] = 0x5A;
    state.ResumeTiming();
    failed = STM32ISP_Entry(kOpVerify, CodeBuffer, Options, nullptr) != 0 || failed;
    tally.Add(failed);
  }
  const double kib = double(kSize) / 1024.0 * double(state.iterations());
  state.counters["bulk writes/KiB"] = double(tally.writes) / kib;
  state.counters["bulk reads/KiB"] = double(tally.reads) / kib;
  state.counters["failures"] = double(tally.failures);
  ReportWriteSizes(state);
}

}  // namespace

BENCHMARK(BM_Stm32f103cbOnePassAndVerify)->Unit(benchmark::kMillisecond)->Iterations(2);
