#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "plan/planner.hpp"
#include "plan/snap.hpp"

namespace {

using namespace tavrin;

Source source(const std::string& path, double duration) { return Source(path, duration, 1920, 1080, 30.0, true); }

// The window replans after every edit: ten 10-minute sources, 30 s of 5 s clips.
void PlanTenSources(benchmark::State& state) {
  std::vector<Source> sources;
  for (int i = 0; i < 10; ++i) sources.push_back(source("/footage/take" + std::to_string(i) + ".mp4", 600));
  long long seed = 0;
  for (auto _ : state) benchmark::DoNotOptimize(plan::build(sources, 30, 5, Seed(seed++)));
}
BENCHMARK(PlanTenSources)->Unit(benchmark::kMicrosecond);

// One 10-hour source in 0.1 s clips: 359,999 slots in one pool, 600 clips.
void PlanTenHourSource(benchmark::State& state) {
  const std::vector<Source> sources{source("/footage/stream.mkv", 36000)};
  long long seed = 0;
  for (auto _ : state) benchmark::DoNotOptimize(plan::build(sources, 60, 0.1, Seed(seed++)));
}
BENCHMARK(PlanTenHourSource)->Unit(benchmark::kMillisecond);

// Snapping a 60-clip plan (six sources) with 1,000 cut points per source.
void SnapSixtyClips(benchmark::State& state) {
  std::vector<Source> sources;
  PointsMap points;
  for (int i = 0; i < 6; ++i) {
    sources.push_back(source("/footage/talk" + std::to_string(i) + ".mp4", 3000));
    std::vector<double>& list = points[sources.back().key()];
    for (int k = 0; k < 1000; ++k) list.push_back(num::round3(1.1 + k * 2.99 + (k % 5) * 0.13));
  }
  const Plan planned = plan::build(sources, 300, 5, Seed(1));
  for (auto _ : state) benchmark::DoNotOptimize(plan::_snap_all(planned, 5, points));
}
BENCHMARK(SnapSixtyClips)->Unit(benchmark::kMicrosecond);

// A whole plan with snapping, as the window makes it once pause points have arrived.
void PlanSixtyClipsSnapped(benchmark::State& state) {
  std::vector<Source> sources;
  PointsMap points;
  for (int i = 0; i < 6; ++i) {
    sources.push_back(source("/footage/talk" + std::to_string(i) + ".mp4", 3000));
    std::vector<double>& list = points[sources.back().key()];
    for (int k = 0; k < 1000; ++k) list.push_back(num::round3(1.1 + k * 2.99 + (k % 5) * 0.13));
  }
  long long seed = 0;
  for (auto _ : state) benchmark::DoNotOptimize(plan::build(sources, 300, 5, Seed(seed++), true, false, &points));
}
BENCHMARK(PlanSixtyClipsSnapped)->Unit(benchmark::kMicrosecond);

}  // namespace
