#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/probe.hpp"
#include "support/long_media.hpp"
#include "sys/process.hpp"

namespace fs = std::filesystem;
using namespace tavrin;
using bench::long_file;
using bench::median;
using bench::run_direct;

namespace {

const std::string& ffprobe() {
  static const std::string path = find_binaries().second;
  return path;
}

}  // namespace

// probe() of the 10-minute file: ffprobe plus our process layer, JSON reading and the
// Source record.
static void BM_ProbeLongFile(benchmark::State& state) {
  const fs::path& file = long_file();
  for (auto _ : state) benchmark::DoNotOptimize(probe(file, ffprobe()));
}
BENCHMARK(BM_ProbeLongFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same ffprobe command run directly.
static void BM_FfprobeDirect(benchmark::State& state) {
  const auto args = detail::probe_args(long_file(), ffprobe());
  for (auto _ : state) benchmark::DoNotOptimize(run_direct(args));
}
BENCHMARK(BM_FfprobeDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Both, interleaved pair by pair so that the load of the machine hits them alike; the
// counters give each median and the overhead of our layer in percent.
static void BM_ProbeOverhead(benchmark::State& state) {
  const fs::path& file = long_file();
  const auto args = detail::probe_args(file, ffprobe());
  std::vector<double> layer, direct;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(run_direct(args));
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(probe(file, ffprobe()));
    const auto t2 = std::chrono::steady_clock::now();
    direct.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    layer.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  const double d = median(direct), l = median(layer);
  state.counters["direct_median_ms"] = d;
  state.counters["probe_median_ms"] = l;
  state.counters["overhead_pct"] = (l - d) / d * 100.0;
}
BENCHMARK(BM_ProbeOverhead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(101);
