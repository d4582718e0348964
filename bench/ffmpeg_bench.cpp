#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/numtext.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/process.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace tavrin;

namespace {

// A 10-minute 1080p file with sound, made once and kept under the build folder.
const fs::path& long_file() {
  static const fs::path file = [] {
    const fs::path dir = TAVRIN_BENCH_MEDIA;
    const fs::path target = dir / "testsrc_1080p25_600s.mp4";
    if (fs::is_regular_file(target)) return target;
    fs::create_directories(dir);
    const fs::path temp = dir / ("testsrc_1080p25_600s.part-" + std::to_string(::getpid()) + ".mp4");
    std::fprintf(stderr, "making %s (once)...\n", target.c_str());
    proc::Options options;
    options.out = proc::Output::Discard;
    const auto done = proc::run({find_binaries().first, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                 "-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25:duration=600",
                                 "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=600",
                                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                 "-c:a", "aac", "-b:a", "128k", ffmpeg_path_arg(temp)},
                                options);
    if (done.exit_code != 0) throw std::runtime_error("cannot make the benchmark file: " + done.err);
    fs::rename(temp, target);
    return target;
  }();
  return file;
}

const std::string& ffprobe() {
  static const std::string path = find_binaries().second;
  return path;
}

// The same ffprobe command run with nothing of ours around it: posix_spawn, both pipes
// drained with poll(), waitpid. The output is collected, not parsed.
std::size_t run_direct(const std::vector<std::string>& args) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  close(err[1]);
  std::string collected;
  char buf[65536];
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    poll(fds, 2, -1);
    for (auto& p : fds) {
      if (p.fd >= 0 && (p.revents & (POLLIN | POLLHUP))) {
        const ssize_t n = read(p.fd, buf, sizeof buf);
        if (n > 0) {
          collected.append(buf, static_cast<std::size_t>(n));
        } else {
          close(p.fd);
          p.fd = -1;
          --open_count;
        }
      }
    }
  }
  int status;
  waitpid(pid, &status, 0);
  return collected.size();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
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
  const auto args = _probe_args(long_file(), ffprobe());
  for (auto _ : state) benchmark::DoNotOptimize(run_direct(args));
}
BENCHMARK(BM_FfprobeDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Both, interleaved pair by pair so that the load of the machine hits them alike; the
// counters give each median and the overhead of our layer in percent.
static void BM_ProbeOverhead(benchmark::State& state) {
  const fs::path& file = long_file();
  const auto args = _probe_args(file, ffprobe());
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
