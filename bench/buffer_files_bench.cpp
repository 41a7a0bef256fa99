// Loading and saving the whole 32 MiB buffer as Intel HEX (about 90 MB of text)
// and loading it as S3 records, each beside objcopy doing the same conversion on
// the same file in the same run. The counter objcopy_ratio is objcopy's time over
// ours: above 1, we are faster.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ground/shell_state.h"
#include "shell/buffer_files.h"
#include "shell/file_format.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string BenchFile(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("quolvender_bench.") + name)).string();
}

void FillPattern() {
  uint32_t x = 1;
  for (size_t i = 0; i < kCodeBufferSize; ++i) {
    x = x * 1103515245u + 12345u;
    CodeBuffer[i] = uint8_t(x >> 16);
  }
  CodeEnd = int32_t(kCodeBufferSize - 1);
  AddressBase = 0;
}

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Best of three runs of an objcopy command, in seconds; 0 when it fails.
double ObjcopySeconds(const std::string& arguments) {
  double best = 0;
  for (int round = 0; round < 3; ++round) {
    const auto start = Clock::now();
    if (!Run("objcopy " + arguments)) return 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (best == 0 || seconds < best) best = seconds;
  }
  return best;
}

// Runs `once` for every iteration and sets the ratio against objcopy's time.
template <typename F>
void MeasureAgainst(benchmark::State& state, double objcopy, F once) {
  if (objcopy == 0) {
    state.SkipWithError("objcopy is missing or failed: scripts/setup installs binutils");
    return;
  }
  double ours = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!once()) {
      state.SkipWithError("the file did not load or save whole");
      return;
    }
    ours += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCodeBufferSize));
  state.counters["objcopy_s"] = objcopy;
  state.counters["objcopy_ratio"] = objcopy / (ours / double(state.iterations()));
}

bool LoadWhole(bool (*load)()) { return load() && LoadedEnd == CodeEnd; }

void BM_SaveIntelHex32MiB(benchmark::State& state) {
  FillPattern();
  const std::string bin = BenchFile("bin");
  const std::string hex = BenchFile("hex");
  std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(CodeBuffer), kCodeBufferSize);
  const double objcopy = ObjcopySeconds("-I binary -O ihex " + bin + " " + BenchFile("objcopy.hex"));
  DataFileName = hex;
  MeasureAgainst(state, objcopy, [] { return SaveIntelHex(); });
  for (const char* name : {"bin", "hex", "objcopy.hex"}) std::filesystem::remove(BenchFile(name));
}
BENCHMARK(BM_SaveIntelHex32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadIntelHex32MiB(benchmark::State& state) {
  FillPattern();
  DataFileName = BenchFile("hex");
  SaveIntelHex();
  const double objcopy = ObjcopySeconds("-I ihex -O binary " + DataFileName + " " + BenchFile("objcopy.bin"));
  FileFormat.fillMode = kFillNone;
  MeasureAgainst(state, objcopy, [] { return LoadWhole(LoadHexFile); });
  for (const char* name : {"hex", "objcopy.bin"}) std::filesystem::remove(BenchFile(name));
}
BENCHMARK(BM_LoadIntelHex32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadS3_32MiB(benchmark::State& state) {
  FillPattern();
  const std::string bin = BenchFile("bin");
  std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(CodeBuffer), kCodeBufferSize);
  // S3 records of 32 data bytes, written by objcopy.
  DataFileName = BenchFile("s3");
  if (!Run("objcopy -I binary -O srec --srec-forceS3 --srec-len=32 " + bin + " " + DataFileName)) {
    state.SkipWithError("objcopy is missing or failed: scripts/setup installs binutils");
    return;
  }
  const double objcopy = ObjcopySeconds("-I srec -O binary " + DataFileName + " " + BenchFile("objcopy.bin"));
  FileFormat.fillMode = kFillNone;
  MeasureAgainst(state, objcopy, [] { return LoadWhole(LoadSRecordFile); });
  for (const char* name : {"bin", "s3", "objcopy.bin"}) std::filesystem::remove(BenchFile(name));
}
BENCHMARK(BM_LoadS3_32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
