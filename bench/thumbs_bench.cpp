#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ffmpeg/locate.hpp"
#include "support/long_media.hpp"
#include "thumbs/still.hpp"
#include "thumbs/thumb_cache.hpp"

namespace fs = std::filesystem;
using namespace tavrin;
using namespace tavrin::thumbs;

namespace {

constexpr int STILLS = 60;

// The n-th still's time: 4 s past the n-th key frame of the long file (one every 10 s),
// so every run decodes 100 frames of 1080p after its seek.
double still_time(int n) { return 10.0 * n + 4.0; }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 60 stills of the long file one after another, each grabbed by `ours` (given a fresh
// cache per round, the still's time and the bare command) and paired with the bare
// ffmpeg command of the same still run directly. The two runs of a pair take turns
// going first, so that the load of the machine and the file cache hit both alike.
// Counters: median seconds per still and the whole 60 for each, ours over bare for
// both, and the median of the ratios of the pairs.
using Ours = std::function<void(ThumbCache&, double time, const std::vector<std::string>& bare)>;

void stills_against_bare(benchmark::State& state, const Ours& ours_run) {
  const fs::path& file = bench::long_file();
  const std::string ffmpeg = find_binaries().first;
  const auto [width, height] = box_for(1920, 1080, 160);
  std::vector<double> ours, bare;
  for (auto _ : state) {
    ThumbCache cache(width, height, FitMode::crop);
    for (int n = 0; n < STILLS; ++n) {
      const double time = still_time(n);
      const auto args = _grab_args(ffmpeg, file, time, width, height, FitMode::crop);
      auto run_ours = [&] {
        const auto start = std::chrono::steady_clock::now();
        ours_run(cache, time, args);
        ours.push_back(seconds_since(start));
      };
      auto run_bare = [&] {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bench::run_direct(args));
        bare.push_back(seconds_since(start));
      };
      if (n % 2 == 0) {
        run_ours();
        run_bare();
      } else {
        run_bare();
        run_ours();
      }
    }
  }
  double ours_total = 0, bare_total = 0;
  std::vector<double> pair_ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    ours_total += ours[i];
    bare_total += bare[i];
    pair_ratios.push_back(ours[i] / bare[i]);
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["ours_median_s"] = bench::median(ours);
  state.counters["bare_median_s"] = bench::median(bare);
  state.counters["ours_60_s"] = ours_total / rounds;
  state.counters["bare_60_s"] = bare_total / rounds;
  state.counters["median_ratio"] = bench::median(ours) / bench::median(bare);
  state.counters["total_ratio"] = ours_total / bare_total;
  state.counters["pair_ratio_median"] = bench::median(pair_ratios);
}

}  // namespace

// Ours: png of the cache, as a still worker calls it (it looks FFmpeg up, runs it
// through the process layer and files the bytes).
static void BM_Stills60(benchmark::State& state) {
  const fs::path& file = bench::long_file();
  stills_against_bare(state, [&](ThumbCache& cache, double time, const std::vector<std::string>&) {
    if (!cache.png(file, time)) throw std::runtime_error("no still at " + std::to_string(time));
  });
}
BENCHMARK(BM_Stills60)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The control: the bare command against itself, which shows how far the ratios stray
// by chance on this machine.
static void BM_Stills60Control(benchmark::State& state) {
  stills_against_bare(state, [](ThumbCache&, double, const std::vector<std::string>& bare) {
    benchmark::DoNotOptimize(bench::run_direct(bare));
  });
}
BENCHMARK(BM_Stills60Control)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// A still that is already cached: the lock, the lookup and the copy of its bytes.
static void BM_StillFromCache(benchmark::State& state) {
  const fs::path& file = bench::long_file();
  ThumbCache cache(160);
  if (!cache.png(file, still_time(0))) throw std::runtime_error("no still");
  for (auto _ : state) benchmark::DoNotOptimize(cache.png(file, still_time(0)));
}
BENCHMARK(BM_StillFromCache);
