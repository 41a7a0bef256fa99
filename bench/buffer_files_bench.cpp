// Loading and saving the whole 32 MiB buffer as an Intel HEX file (about 90 MB of text).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "shell/buffer_files.h"
#include "shell/file_format.h"
#include "shell/shell_state.h"

namespace {

std::string BenchFile() { return (std::filesystem::temp_directory_path() / "quolvender_bench.hex").string(); }

void FillPattern() {
  uint32_t x = 1;
  for (size_t i = 0; i < kCodeBufferSize; ++i) {
    x = x * 1103515245u + 12345u;
    CodeBuffer[i] = uint8_t(x >> 16);
  }
  CodeEnd = int32_t(kCodeBufferSize - 1);
  DataFileName = BenchFile();
}

void BM_SaveIntelHex32MiB(benchmark::State& state) {
  FillPattern();
  for (auto _ : state) SaveIntelHex();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCodeBufferSize));
  std::filesystem::remove(BenchFile());
}
BENCHMARK(BM_SaveIntelHex32MiB)->Unit(benchmark::kMillisecond);

void BM_LoadIntelHex32MiB(benchmark::State& state) {
  FillPattern();
  SaveIntelHex();
  FileFormat.fillMode = kFillNone;
  for (auto _ : state) {
    LoadHexFile();
    if (LoadedEnd != CodeEnd) state.SkipWithError("the file did not load whole");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCodeBufferSize));
  std::filesystem::remove(BenchFile());
}
BENCHMARK(BM_LoadIntelHex32MiB)->Unit(benchmark::kMillisecond);

}  // namespace
