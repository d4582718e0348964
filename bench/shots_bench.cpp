// The shot check against the render it serves: a plan of twelve 2 s clips from 1080p30
// H.264 footage, rendered, and looked at for unusable shots (nothing looked at before, as
// right after a new plan), side by side.
//
//   build/tavrin_bench --benchmark_filter=Shots

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "base/temp_folder.hpp"
#include "cut/session.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/probe.hpp"
#include "render/render.hpp"
#include "shots/look.hpp"
#include "support/long_media.hpp"
#include "sys/process.hpp"

namespace {

using namespace tavrin;
namespace fs = std::filesystem;

// Two minutes of a moving 1080p30 picture with sound, a key frame every 2 s as phones
// and cameras write them, made once beside the long test file.
const fs::path& footage() {
  static const fs::path path = [] {
    const fs::path file = bench::long_file().parent_path() / "shots-1080p30.mp4";
    if (!fs::exists(file)) {
      const fs::path part = fs::path(file).replace_extension(".part.mp4");
      proc::run({find_binaries().first, "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                 "testsrc2=size=1920x1080:rate=30:duration=120", "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=48000:duration=120", "-c:v", "libx264", "-preset", "veryfast", "-g",
                 "60", "-pix_fmt", "yuv420p", "-c:a", "aac", ffmpeg_path_arg(part)},
                {});
      fs::rename(part, file);
    }
    return file;
  }();
  return path;
}

Plan twelve_clips() {
  const Source source = probe(footage(), find_binaries().second);
  Plan plan;
  for (int i = 0; i < 12; ++i) plan.emplace_back(source, 3.0 + 9.5 * i, 2.0);
  return plan;
}

void BM_ShotsRenderTwelveClips(benchmark::State& state) {
  const Plan plan = twelve_clips();
  const TempFolder folder("tavrin-bench-");
  for (auto _ : state) {
    Settings settings{.output = folder.path() / "montage.mp4", .size = FrameSize{1920, 1080}, .fps = 30.0};
    render(plan, settings);
  }
}
BENCHMARK(BM_ShotsRenderTwelveClips)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Every clip's stretch looked at once, as a check of a new plan does first.
void BM_ShotsLookTwelveClips(benchmark::State& state) {
  const Plan plan = twelve_clips();
  for (auto _ : state) {
    shots::Looks looks;
    shots::look_missing(plan, looks);
    benchmark::DoNotOptimize(looks);
  }
}
BENCHMARK(BM_ShotsLookTwelveClips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
