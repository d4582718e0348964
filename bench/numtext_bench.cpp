#include <benchmark/benchmark.h>

#include "base/numtext.hpp"

// round3 runs once per planned clip and per snapped clip.
static void BM_Round3(benchmark::State& state) {
  double x = 17.142857142857142;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tavrin::num::round3(x));
    x += 0.001;
  }
}
BENCHMARK(BM_Round3);
