#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "media/pauses.hpp"
#include "silence/detect.hpp"
#include "support/long_media.hpp"
#include "sys/process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tavrin;

// A 54-minute 720p30 recording whose sound is a tone that stops for 0.6 s every 7 s
// (about 460 pauses), made once and kept under the build folder.
const fs::path& recording() {
  static const fs::path file = [] {
    const fs::path dir = bench::media_folder();
    const fs::path target = dir / "recording_720p30_54min.mp4";
    if (fs::is_regular_file(target)) return target;
    fs::create_directories(dir);
    const fs::path temp = dir / ("recording_720p30_54min.part-" + std::to_string(::getpid()) + ".mp4");
    std::fprintf(stderr, "making %s (once, a few minutes)...\n", target.c_str());
    proc::Options options;
    options.out = proc::Output::Discard;
    const auto done = proc::run(
        {find_binaries().first, "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
         "testsrc=size=1280x720:rate=30:duration=3240", "-f", "lavfi", "-i",
         "sine=frequency=220:sample_rate=48000:duration=3240,volume=volume=0:enable='lt(mod(t,7),0.6)'", "-c:v",
         "libx264", "-preset", "ultrafast", "-crf", "28", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-b:a",
         "128k", ffmpeg_path_arg(temp)},
        options);
    if (done.exit_code() != 0) throw std::runtime_error("cannot make the benchmark file: " + done.err);
    fs::rename(temp, target);
    return target;
  }();
  return file;
}

// Wall and processor seconds (user + system of the children that ended) of each step.
struct Samples {
  std::vector<double> wall, cpu;
  static double children_cpu() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  template <typename Step>
  void measure(Step&& step) {
    const auto w0 = std::chrono::steady_clock::now();
    const double c0 = children_cpu();
    step();
    cpu.push_back(children_cpu() - c0);
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
  }
};

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The scan's ffmpeg command run on its own: spawned, both streams collected, nothing
// looked up and nothing read.
std::size_t bare(const std::vector<std::string>& args) {
  const proc::Finished done = proc::run(args);
  return done.err.size();
}

// Each round: detect() of the recording and the bare scan with the same arguments,
// in alternating order, and every fourth round the bare scan without "-vn" (it decodes the whole picture).
// Medians in seconds, wall ("_s") and processor time of FFmpeg ("_cpu"); ratios of
// detect to the bare scan and of the scan without "-vn" to the one with it.
void BM_DetectAgainstBareScan(benchmark::State& state) {
  const fs::path& file = recording();
  const std::vector<std::string> args = silence::_detect_args(find_binaries().first, file, silence::NOISE_DB,
                                                               silence::MIN_PAUSE);
  std::vector<std::string> with_video = args;
  with_video.erase(std::find(with_video.begin(), with_video.end(), "-vn"));
  Samples ours, plain, no_vn;
  std::size_t pauses = 0;
  int round = 0;
  for (auto _ : state) {
    // Which of the two goes first alternates, so that neither always follows the other.
    const auto scan_ours = [&] { ours.measure([&] { pauses = silence::detect(file).size(); }); };
    const auto scan_bare = [&] { plain.measure([&] { benchmark::DoNotOptimize(bare(args)); }); };
    if (round % 2 == 0) {
      scan_ours();
      scan_bare();
    } else {
      scan_bare();
      scan_ours();
    }
    if (round++ % 4 == 0) no_vn.measure([&] { benchmark::DoNotOptimize(bare(with_video)); });
  }
  for (const auto& [name, samples] : {std::pair{"detect", &ours}, std::pair{"bare", &plain}, std::pair{"no_vn", &no_vn}}) {
    std::fprintf(stderr, "%-7s wall", name);
    for (double v : samples->wall) std::fprintf(stderr, " %.2f", v);
    std::fprintf(stderr, "  cpu");
    for (double v : samples->cpu) std::fprintf(stderr, " %.2f", v);
    std::fprintf(stderr, "\n");
  }
  state.counters["pauses"] = static_cast<double>(pauses);
  state.counters["detect_s"] = median_of(ours.wall);
  state.counters["bare_s"] = median_of(plain.wall);
  state.counters["without_vn_s"] = median_of(no_vn.wall);
  state.counters["detect_cpu"] = median_of(ours.cpu);
  state.counters["bare_cpu"] = median_of(plain.cpu);
  state.counters["without_vn_cpu"] = median_of(no_vn.cpu);
  state.counters["detect_vs_bare"] = median_of(ours.wall) / median_of(plain.wall);
  state.counters["detect_vs_bare_cpu"] = median_of(ours.cpu) / median_of(plain.cpu);
  state.counters["without_vn_vs_bare"] = median_of(no_vn.wall) / median_of(plain.wall);
  state.counters["without_vn_vs_bare_cpu"] = median_of(no_vn.cpu) / median_of(plain.cpu);
}
BENCHMARK(BM_DetectAgainstBareScan)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(12);

// Reading a long report: ~1000 pauses in the error output of one scan.
void BM_ReadReport(benchmark::State& state) {
  std::string report;
  for (int i = 0; i < 1000; ++i) {
    const std::string t = std::to_string(i * 7) + ".123";
    report += "[silencedetect @ 0x55d0c0a1e2c0] silence_start: " + t + "\n";
    report += "[silencedetect @ 0x55d0c0a1e2c0] silence_end: " + std::to_string(i * 7) +
              ".723 | silence_duration: 0.6\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(silence::_read_report(report));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(report.size()));
}
BENCHMARK(BM_ReadReport);

}  // namespace
