// The text picker runs on nearly every progress and log call of a device operation.
#include <benchmark/benchmark.h>

#include "ground/texts.h"

static void BM_LangTextBilingual(benchmark::State& state) {
  LanguageFlag = int(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(LangText("Ошибка чтения!*读错误!"));
}
BENCHMARK(BM_LangTextBilingual)->Arg(0)->Arg(1);

static void BM_LangTextWordTableMiss(benchmark::State& state) {
  LanguageFlag = 1;
  for (auto _ : state) benchmark::DoNotOptimize(LangText("no such operation word"));
}
BENCHMARK(BM_LangTextWordTableMiss);
