// The buffer view over the whole 32 MiB buffer: the screen formatted at every
// scroll position from the first line to the last, and a search from the start
// to a match at the very end. Both must stay well inside one frame per step
// (per page) and without a visible pause (a whole search).
#include <benchmark/benchmark.h>

#include <cstring>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "shell/buffer_view.h"

namespace {

// A 32 MiB chip: code from 0 to the buffer's last full 32 MiB.
void WholeBuffer(uint8_t fill) {
  ResetShellState();
  ResetBufferView();
  std::memset(CodeBuffer, fill, kCodeBufferSize);
  ChipInfo[bufferKind] = 8;
  CodeEnd = ViewEnd = int32_t(kCodeBufferSize) - 2;
}

// Every scroll position, as the scroll bar is dragged from top to bottom.
void BM_ScrollEveryLine(benchmark::State& state) {
  WholeBuffer(0x5A);
  ChipInfo[bufferKind] = int32_t(state.range(0));
  const int32_t positions = ViewEnd / kLineBytes + 1;
  size_t characters = 0;
  for (auto _ : state) {
    for (int32_t position = 0; position < positions; ++position) {
      ScrollBar1Change(position);
      for (const std::string& line : PageLines()) characters += line.size();
    }
  }
  benchmark::DoNotOptimize(characters);
  state.counters["pages"] = double(positions);
  state.counters["per_page"] = benchmark::Counter(
      double(positions), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScrollEveryLine)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

// One search across the buffer: the only match sits at the end. Arg 0: an
// erased buffer and a pattern that never starts there; arg 1: the pattern's
// first byte everywhere (the search for the end of the data in an erased image).
void BM_SearchWholeBuffer(benchmark::State& state) {
  const bool adversarial = state.range(0) == 1;
  WholeBuffer(0xFF);
  const char* hex = adversarial ? "FF00FF00" : "41424344";
  const uint8_t match[4] = {uint8_t(adversarial ? 0xFF : 0x41), uint8_t(adversarial ? 0x00 : 0x42),
                            uint8_t(adversarial ? 0xFF : 0x43), uint8_t(adversarial ? 0x00 : 0x44)};
  std::memcpy(CodeBuffer + CodeEnd - 4, match, 4);
  for (auto _ : state) {
    SearchPos = 0;
    benchmark::DoNotOptimize(FindNextClick(hex));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * CodeEnd);
}
BENCHMARK(BM_SearchWholeBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A typed digit sums the code area again.
void BM_SumWholeBuffer(benchmark::State& state) {
  WholeBuffer(0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(ShowBufferSum());
  state.SetBytesProcessed(int64_t(state.iterations()) * CodeEnd);
}
BENCHMARK(BM_SumWholeBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
