#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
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

}  // namespace

// A grid of 60 stills of the 10-minute 1080p file grabbed one after another through a
// fresh cache (as a still worker does: png, which looks FFmpeg up, runs it and files the
// bytes), each paired with the bare ffmpeg command of the same still run directly. The
// two runs of a pair take turns going first, so that the load of the machine and the
// file cache hit both alike. Counters: median seconds per still and the whole 60 for
// each, ours over bare for both, and the median of the ratios of the pairs.
static void BM_Stills60(benchmark::State& state) {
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
        const auto png = cache.png(file, time);
        ours.push_back(seconds_since(start));
        if (!png) throw std::runtime_error("no still at " + std::to_string(time));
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
  for (double s : ours) ours_total += s;
  for (double s : bare) bare_total += s;
  const double rounds = static_cast<double>(state.iterations());
  state.counters["ours_median_s"] = bench::median(ours);
  state.counters["bare_median_s"] = bench::median(bare);
  state.counters["ours_60_s"] = ours_total / rounds;
  state.counters["bare_60_s"] = bare_total / rounds;
  state.counters["median_ratio"] = bench::median(ours) / bench::median(bare);
  state.counters["total_ratio"] = ours_total / bare_total;
  std::vector<double> pair_ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) pair_ratios.push_back(ours[i] / bare[i]);
  state.counters["pair_ratio_median"] = bench::median(pair_ratios);
}
BENCHMARK(BM_Stills60)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// A still that is already cached: the lock, the lookup and the copy of its bytes.
static void BM_StillFromCache(benchmark::State& state) {
  const fs::path& file = bench::long_file();
  ThumbCache cache(160);
  if (!cache.png(file, still_time(0))) throw std::runtime_error("no still");
  for (auto _ : state) benchmark::DoNotOptimize(cache.png(file, still_time(0)));
}
BENCHMARK(BM_StillFromCache);
