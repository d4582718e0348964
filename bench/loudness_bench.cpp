// Even loudness against the render it serves: a plan of twelve clips from 1080p footage
// rendered as the files sound, and rendered with every clip measured first (nothing
// measured before, as when Render is pressed straight away), side by side; and the
// measuring alone.
//
//   build/tavrin_bench --benchmark_filter=Loudness

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "base/temp_folder.hpp"
#include "cut/session.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/probe.hpp"
#include "loudness/measure.hpp"
#include "render/render.hpp"
#include "support/long_media.hpp"

namespace {

using namespace tavrin;

// Twelve clips of 3 s spread over the long 1080p file with sound.
Plan twelve_clips() {
  const Source source = probe(bench::long_file(), find_binaries().second);
  Plan plan;
  for (int i = 0; i < 12; ++i) plan.emplace_back(source, 17.0 + 47.0 * i, 3.0);
  return plan;
}

// arg 0: the sound as the file has it; arg 1: even loudness, every clip measured first.
void BM_LoudnessRenderTwelveClips(benchmark::State& state) {
  const Plan plan = twelve_clips();
  const bool even = state.range(0) == 1;
  const TempFolder folder("tavrin-bench-");
  for (auto _ : state) {
    Settings settings{.output = folder.path() / "montage.mp4", .size = FrameSize{1920, 1080}, .fps = 25.0};
    OutputChoice output;
    output.even_loudness = even;
    loudness::Measures measures;  // nothing measured in the background
    settings.levels = sound_levels(output, plan, measures);
    render(plan, settings);
  }
}
BENCHMARK(BM_LoudnessRenderTwelveClips)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The measuring alone, each clip's stretch once.
void BM_LoudnessMeasureTwelveClips(benchmark::State& state) {
  const Plan plan = twelve_clips();
  for (auto _ : state) {
    loudness::Measures measures;
    loudness::measure_missing(plan, measures);
    benchmark::DoNotOptimize(measures);
  }
}
BENCHMARK(BM_LoudnessMeasureTwelveClips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
