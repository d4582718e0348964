#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "base/pathtext.hpp"
#include "base/temp_folder.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/probe.hpp"
#include "media/output_shape.hpp"
#include "render/encode.hpp"
#include "render/frame_grid.hpp"
#include "render/render.hpp"
#include "support/long_media.hpp"
#include "sys/process.hpp"

namespace {

using namespace tavrin;

// A plan of n clips over 12 files, a third of them without sound.
Plan make_plan(int n) {
  std::vector<std::shared_ptr<const Source>> files;
  for (int f = 0; f < 12; ++f) {
    const bool portrait = f % 4 == 0;
    files.push_back(std::make_shared<const Source>("/media/footage/clip-" + std::to_string(f) + ".mp4", 600.0,
                                                   portrait ? 1080 : 1920, portrait ? 1920 : 1080,
                                                   f % 5 == 0 ? 59.94 : 29.97, f % 3 != 0));
  }
  Plan plan;
  for (int i = 0; i < n; ++i) plan.emplace_back(files[i % files.size()], 10.0 * i, 2.5);
  return plan;
}

// The graph grows by two chains per clip; the render builds it once per encode.
void BM_BuildGraph(benchmark::State& state) {
  const Plan plan = make_plan(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(build_graph(plan, 1920, 1080, 29.97, FitMode::crop, false));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildGraph)->Arg(10)->Arg(100)->Arg(1000);

// The whole command: the vote over the plan's files, the graph, the graph file, the arguments.
void BM_BuildCommand(benchmark::State& state) {
  const Plan plan = make_plan(static_cast<int>(state.range(0)));
  const TempFolder folder("tavrin-bench-");
  const auto graph = folder.path() / "graph.txt";
  const Settings settings{.output = "/media/out/montage.mp4"};
  for (auto _ : state) benchmark::DoNotOptimize(build_command(plan, settings, graph, "/usr/bin/ffmpeg", {}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildCommand)->Arg(10)->Arg(100)->Arg(1000);

// The window votes over every listed file on every replan.
void BM_TargetShape(benchmark::State& state) {
  std::vector<Source> sources;
  for (int i = 0; i < state.range(0); ++i) {
    sources.emplace_back("f.mp4", 60.0, 1920 - 2 * (i % 7), 1080, 24.0 + i % 9, true);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(target_size(sources));
    benchmark::DoNotOptimize(target_fps(sources));
  }
}
BENCHMARK(BM_TargetShape)->Arg(10)->Arg(200);

}  // namespace

// ---- The encode with the real FFmpeg, against its lower bounds ----



namespace {

namespace fs = std::filesystem;
using namespace tavrin;

const fs::path& media_dir() {
  static const fs::path dir = [] {
    fs::create_directories(bench::media_folder());
    return bench::media_folder();
  }();
  return dir;
}

const std::string& ffmpeg() {
  static const std::string path = find_binaries().first;
  return path;
}

// Runs an ffmpeg argument list (program first) to its end; fails with its error text.
void run_plain(const std::vector<std::string>& args) {
  proc::Options options;
  options.out = proc::Output::Discard;
  const proc::Finished done = proc::run(args, options);
  if (done.exit_code() != 0) throw std::runtime_error(args[0] + " failed: " + done.err);
}

// A bench file made once by `make` (given a temporary path with the same extension)
// and kept under the build folder.
fs::path cached(const std::string& name, const std::function<void(const fs::path&)>& make) {
  const fs::path target = media_dir() / name;
  if (fs::is_regular_file(target)) return target;
  const fs::path temp = media_dir() / (fs::path(name).stem().string() + ".part-" + std::to_string(::getpid()) +
                                       fs::path(name).extension().string());
  std::fprintf(stderr, "making %s (once)...\n", target.c_str());
  make(temp);
  fs::rename(temp, target);
  return target;
}

// One minute of 1080-line footage of one kind.
fs::path footage(const std::string& name, int width, int height, int rate, bool sound) {
  return cached(name, [&](const fs::path& out) {
    std::vector<std::string> args = {ffmpeg(), "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                                     "-i",
                                     "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                                         ":rate=" + std::to_string(rate) + ":duration=60"};
    if (sound) {
      args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=60", "-c:a", "aac",
                               "-ac", "1"});
    }
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", ffmpeg_path_arg(out)});
    run_plain(args);
  });
}

// Six clips of 5 s, two from each of the three kinds of footage: landscape 30 fps
// with sound, portrait 60 fps without, 4:3 at 25 fps with sound.
Plan montage_plan() {
  const std::string ffprobe = find_binaries().second;
  const Source landscape = probe(footage("landscape_1920x1080r30_60s.mp4", 1920, 1080, 30, true), ffprobe);
  const Source portrait = probe(footage("portrait_1080x1920r60_60s.mp4", 1080, 1920, 60, false), ffprobe);
  const Source square = probe(footage("fourthree_1440x1080r25_60s.mp4", 1440, 1080, 25, true), ffprobe);
  return {Clip(landscape, 10, 5), Clip(portrait, 20, 5), Clip(square, 30, 5),
          Clip(landscape, 40, 5), Clip(portrait, 50, 5), Clip(square, 15, 5)};
}

// 1080p at 30 fps, the window's quality and encoder speed.
Settings settings_for(const fs::path& output) {
  return {.output = output, .size = FrameSize{1920, 1080}, .fps = 30.0, .fit = FitMode::crop};
}

// The plan normalised into one 30 s file, as raw frames and PCM sound or as H.264/AAC.
fs::path normalised(const Plan& plan, bool raw) {
  return cached(raw ? "normalised_raw_30s.nut" : "normalised_h264_30s.mp4", [&](const fs::path& out) {
    const TempFolder temp("tavrin-bench-");
    std::vector<std::string> args =
        build_command(plan, settings_for(out), temp.path() / "graph.txt", ffmpeg(), ffmpeg_version(ffmpeg()));
    // Keep everything up to the graph's mapping; replace the encoders.
    const auto codec = std::find(args.begin(), args.end(), "-c:a");
    args.erase(codec, args.end());
    if (raw) {
      args.insert(args.end(), {"-c:a", "pcm_s16le", "-c:v", "rawvideo", "-pix_fmt", "yuv420p", ffmpeg_path_arg(out)});
    } else {
      args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-c:v", "libx264", "-preset", "medium", "-crf", "21",
                               "-pix_fmt", "yuv420p", "-movflags", "+faststart", ffmpeg_path_arg(out)});
    }
    run_plain(args);
  });
}

// The encode alone: the normalised file through the render's encoder settings.
void encode_normalised(const fs::path& input, const fs::path& output) {
  run_plain({ffmpeg(), "-hide_banner", "-loglevel", "error", "-y", "-nostats", "-i", ffmpeg_path_arg(input),
             "-map", "0:v", "-map", "0:a", "-c:a", "aac", "-b:a", "192k", "-c:v", "libx264", "-preset", "medium",
             "-crf", "21", "-pix_fmt", "yuv420p", "-movflags", "+faststart", ffmpeg_path_arg(output)});
}

// The other way to make the montage: every clip normalised and encoded into a file of
// its own, then the files joined without re-encoding.
void cut_and_join(const Plan& plan, const fs::path& output) {
  const TempFolder temp("tavrin-bench-");
  std::string list;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const fs::path part = temp.path() / ("clip" + std::to_string(i) + ".mp4");
    run_plain(build_command(std::span(plan).subspan(i, 1), settings_for(part),
                            temp.path() / ("graph" + std::to_string(i) + ".txt"), ffmpeg(),
                            ffmpeg_version(ffmpeg())));
    list += "file '" + path_text(part) + "'\n";
  }
  std::ofstream(temp.path() / "list.txt") << list;
  run_plain({ffmpeg(), "-hide_banner", "-loglevel", "error", "-y", "-nostats", "-f", "concat", "-safe", "0", "-i",
             ffmpeg_path_arg(temp.path() / "list.txt"), "-c", "copy", "-movflags", "+faststart",
             ffmpeg_path_arg(output)});
}

// Wall time and the processor time (user + system) of the children that ended, so far.
struct Clock {
  std::chrono::steady_clock::time_point wall;
  double cpu;
  static Clock now() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {std::chrono::steady_clock::now(), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
  }
};

// Wall and processor seconds of one measured step.
struct Samples {
  std::vector<double> wall, cpu;
  template <typename Step>
  void measure(Step&& step) {
    const Clock t0 = Clock::now();
    step();
    const Clock t1 = Clock::now();
    wall.push_back(std::chrono::duration<double>(t1.wall - t0.wall).count());
    cpu.push_back(t1.cpu - t0.cpu);
  }
};

// One round per benchmark iteration: every way once, the order rotating from round to
// round so that each way takes each place and the machine's changing load hits all alike.
template <std::size_t N>
void run_rounds(benchmark::State& state, const std::pair<const char*, std::function<void()>> (&ways)[N]) {
  std::size_t round = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < N; ++k) {
      const auto& [name, run] = ways[(round + k) % N];
      run();
      std::fprintf(stderr, "round %zu %s\n", round, name);
    }
    ++round;
  }
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Prints one way's samples to the error stream and sets its counters: the medians of
// wall seconds ("_s") and of FFmpeg's processor seconds ("_cpu").
void report(benchmark::State& state, const char* name, const Samples& samples) {
  std::fprintf(stderr, "%-12s wall", name);
  for (double v : samples.wall) std::fprintf(stderr, " %.2f", v);
  std::fprintf(stderr, "  cpu");
  for (double v : samples.cpu) std::fprintf(stderr, " %.1f", v);
  std::fprintf(stderr, "\n");
  state.counters[std::string(name) + "_s"] = median_of(samples.wall);
  state.counters[std::string(name) + "_cpu"] = median_of(samples.cpu);
}

// Each round runs five ways of making the montage, one after another: render(); the
// same ffmpeg command run plainly; the encode of the normalised raw-frames file; of the
// normalised H.264 file; and cut-each-then-join. The order rotates from round to round
// so that each way takes each place once and the machine's changing load hits all
// alike. The counters are medians in seconds, wall ("_s") and processor time of FFmpeg
// ("_cpu"), and the ratios of render to each of the others; every sample also goes to
// the error stream.
void BM_RenderAgainstBounds(benchmark::State& state) {
  const Plan plan = montage_plan();
  const fs::path raw = normalised(plan, true);
  const fs::path h264 = normalised(plan, false);
  const fs::path out = media_dir() / "out";
  fs::create_directories(out);
  Samples ours, plain, from_raw, from_h264, joined;
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"render", [&] { ours.measure([&] { render(plan, settings_for(out / "render.mp4")); }); }},
      {"plain_cmd",
       [&] {
         const TempFolder temp("tavrin-bench-");
         const auto args = build_command(plan, settings_for(out / "plain.mp4"), temp.path() / "graph.txt", ffmpeg(), ffmpeg_version(ffmpeg()));
         plain.measure([&] { run_plain(args); });
       }},
      {"raw_encode", [&] { from_raw.measure([&] { encode_normalised(raw, out / "from_raw.mp4"); }); }},
      {"h264_encode", [&] { from_h264.measure([&] { encode_normalised(h264, out / "from_h264.mp4"); }); }},
      {"cut_join", [&] { joined.measure([&] { cut_and_join(plan, out / "joined.mp4"); }); }},
  };
  run_rounds(state, ways);
  const std::pair<const char*, const Samples*> all[] = {
      {"render", &ours}, {"plain_cmd", &plain}, {"raw_encode", &from_raw}, {"h264_encode", &from_h264},
      {"cut_join", &joined}};
  for (const auto& [name, samples] : all) {
    report(state, name, *samples);
    if (samples != &ours) {
      state.counters["render_vs_" + std::string(name)] = median_of(ours.wall) / median_of(samples->wall);
      state.counters["render_vs_" + std::string(name) + "_cpu"] = median_of(ours.cpu) / median_of(samples->cpu);
    }
  }
}
BENCHMARK(BM_RenderAgainstBounds)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(5);

}  // namespace

// ---- Files without an index: the seek before a key frame, against the same footage in MP4 ----

namespace {

// The graph and command as they were when every input's time line started at its seek
// (no -copyts, the rate from 0, the sound pulled to the clip's start): the render of
// files with an index before the key-frame seek came, for a side-by-side measure.
std::vector<std::string> as_before(std::vector<std::string> args, const fs::path& graph_file) {
  args.erase(std::remove(args.begin(), args.end(), "-copyts"), args.end());
  std::ifstream in(graph_file);
  std::string graph((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at = 0; (at = graph.find(":start_time=", at)) != std::string::npos;) {
    at += 12;
    const std::size_t end = graph.find(',', at);
    graph.replace(at, end - at, "0");
  }
  const std::string placing = ",aresample=48000:async=1:first_pts=";
  for (std::size_t at = 0; (at = graph.find(placing, at)) != std::string::npos;) {
    graph.erase(at, graph.find(',', at + 1) - at);
  }
  std::ofstream(graph_file, std::ios::trunc) << graph;
  return args;
}

// One minute of camcorder-like 1080p30 with sound and a key frame every 5 s, as an MPEG
// transport stream and remuxed into MP4 (the same frames, with an index).
std::pair<Source, Source> sparse_key_footage() {
  const fs::path ts = cached("camcorder_1920x1080r30_g150_60s.ts", [](const fs::path& out) {
    run_plain({ffmpeg(), "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
               "testsrc2=size=1920x1080:rate=30:duration=60", "-f", "lavfi", "-i",
               "sine=frequency=330:sample_rate=48000:duration=60", "-c:v", "libx264", "-preset", "ultrafast", "-g",
               "150", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mpegts", ffmpeg_path_arg(out)});
  });
  const fs::path mp4 = cached("camcorder_1920x1080r30_g150_60s.mp4", [&](const fs::path& out) {
    run_plain({ffmpeg(), "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", ffmpeg_path_arg(ts), "-c",
               "copy", ffmpeg_path_arg(out)});
  });
  const std::string ffprobe = find_binaries().second;
  return {probe(ts, ffprobe), probe(mp4, ffprobe)};
}

// Six clips of 5 s at moments between the key frames.
Plan sparse_plan(const Source& source) {
  Plan plan;
  for (const double start : {7.3, 18.9, 26.1, 33.7, 41.2, 52.6}) plan.emplace_back(source, start, 5.0);
  return plan;
}

// Each round renders the plan over the transport stream, over the MP4, and over the MP4
// with the command as it was before, in a rotating order. Counters: medians of wall
// seconds, and the ratios transport stream / MP4 and MP4 / MP4 before.
void BM_RenderWithoutAnIndex(benchmark::State& state) {
  const auto [ts, mp4] = sparse_key_footage();
  const Plan over_ts = sparse_plan(ts);
  const Plan over_mp4 = sparse_plan(mp4);
  const fs::path out = media_dir() / "out";
  fs::create_directories(out);
  Samples ts_render, mp4_render, mp4_before;
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"ts", [&] { ts_render.measure([&] { render(over_ts, settings_for(out / "ts.mp4")); }); }},
      {"mp4", [&] { mp4_render.measure([&] { render(over_mp4, settings_for(out / "mp4.mp4")); }); }},
      {"mp4_before",
       [&] {
         const TempFolder temp("tavrin-bench-");
         const fs::path graph = temp.path() / "graph.txt";
         const auto args = as_before(
             build_command(over_mp4, settings_for(out / "before.mp4"), graph, ffmpeg(), ffmpeg_version(ffmpeg())),
             graph);
         mp4_before.measure([&] { run_plain(args); });
       }},
  };
  run_rounds(state, ways);
  for (const auto& [name, samples] : {std::pair{"ts", &ts_render}, {"mp4", &mp4_render}, {"mp4_before", &mp4_before}}) {
    std::fprintf(stderr, "%-10s wall", name);
    for (double v : samples->wall) std::fprintf(stderr, " %.2f", v);
    std::fprintf(stderr, "\n");
    state.counters[std::string(name) + "_s"] = median_of(samples->wall);
  }
  state.counters["ts_vs_mp4"] = median_of(ts_render.wall) / median_of(mp4_render.wall);
  state.counters["mp4_vs_before"] = median_of(mp4_render.wall) / median_of(mp4_before.wall);
}
BENCHMARK(BM_RenderWithoutAnIndex)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(5);

}  // namespace

// ---- Long plans: memory, argument lists and time against the number of clips ----

namespace {

// The peaks, over the run of `step`, of the memory that all children of this process
// hold at once (the sum of their resident sets) and of the memory of the largest one,
// looked at every 20 ms in the system's record of each child. In megabytes.
struct Memory {
  double together_mb = 0;
  double largest_mb = 0;
};

Memory children_resident() {
  const pid_t self = ::getpid();
  Memory now;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    char state = 0;
    long parent = 0;
    fields >> state >> parent;
    if (parent != self) continue;
    std::ifstream statm(entry.path() / "statm");
    long pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) continue;
    const double mb = static_cast<double>(resident) * ::sysconf(_SC_PAGESIZE) / 1e6;
    now.together_mb += mb;
    now.largest_mb = std::max(now.largest_mb, mb);
  }
  return now;
}

template <typename Step>
Memory measure_memory(Step&& step) {
  std::atomic<bool> done{false};
  Memory peak;
  std::thread watcher([&] {
    while (!done) {
      const Memory now = children_resident();
      peak.together_mb = std::max(peak.together_mb, now.together_mb);
      peak.largest_mb = std::max(peak.largest_mb, now.largest_mb);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  try {
    step();
  } catch (...) {
    done = true;
    watcher.join();
    throw;
  }
  done = true;
  watcher.join();
  return peak;
}

// The length of an argument list as one command line with every argument quoted.
std::size_t line_length(const std::vector<std::string>& args) {
  std::size_t length = 0;
  for (const std::string& arg : args) length += arg.size() + 3;
  return length;
}

// The longest command line that a render of `clips` runs: the one run's, or the longest
// of the encoder's and every batch's.
std::size_t longest_command(const Plan& clips, const Settings& settings, double weight) {
  const TempFolder temp("tavrin-bench-");
  const fs::path graph = temp.path() / "graph.txt";
  const std::vector<Batch> parts = batches(clips, weight);
  if (parts.size() <= 1) return line_length(build_command(clips, settings, graph, ffmpeg(), ffmpeg_version(ffmpeg())));
  const FrameGrid grid = frame_grid(clips, settings);
  std::size_t longest = line_length(build_encoder_command(clips, settings, grid, "picture", "sound", ffmpeg()));
  for (const Batch& batch : parts) {
    for (const BatchStream stream : {BatchStream::picture, BatchStream::sound}) {
      longest = std::max(longest, line_length(build_batch_command(clips, batch, stream, grid, settings, graph, ffmpeg(),
                                                                  ffmpeg_version(ffmpeg()))));
    }
  }
  return longest;
}

// n clips of 0.5 s at moments spread over one minute of camcorder-like 1080p30 footage.
Plan short_clips(int n) {
  const Source mp4 = sparse_key_footage().second;
  Plan plan;
  for (int i = 0; i < n; ++i) plan.emplace_back(mp4, std::fmod(0.37 + 7.13 * i, 59.0), 0.5);
  return plan;
}

// The same plan as its files would be named in an ordinary holiday folder (a path of
// about 120 characters): only the argument lists are measured with it.
Plan in_a_holiday_folder(const Plan& plan) {
  const auto renamed = std::make_shared<const Source>(
      "C:\\Users\\someone\\Pictures\\Holidays\\2026 Lake Garda with the whole family\\Camera roll\\"
      "VID_20260814_183205_camcorder.mp4",
      plan.front().source().duration(), plan.front().source().width(), plan.front().source().height(),
      plan.front().source().fps(), plan.front().source().has_audio());
  Plan out;
  for (const Clip& clip : plan) out.emplace_back(renamed, clip.start(), clip.duration());
  return out;
}

// One render of n clips of 0.5 s (1080p30 footage into a 720p montage), as render()
// does it (arg 1) or as one run whatever its length (arg 0). Counters: wall seconds,
// the peak memory of all children together and of the largest one, in MB, and the
// longest command line it runs with the files in a holiday folder, in characters.
void BM_LongPlan(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool batched = state.range(1) != 0;
  const Plan plan = short_clips(n);
  const fs::path out = media_dir() / "out";
  fs::create_directories(out);
  const Settings settings{.output = out / "long.mp4", .size = FrameSize{1280, 720}, .fit = FitMode::crop};
  detail::EncodeDriver driver = detail::real_driver();
  if (!batched) driver.batch_weight = 1e9;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const Memory memory = measure_memory([&] { detail::render_with(driver, plan, settings, {}, {}); });
    state.counters["wall_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["together_MB"] = memory.together_mb;
    state.counters["largest_MB"] = memory.largest_mb;
  }
  state.counters["command_chars"] =
      static_cast<double>(longest_command(in_a_holiday_folder(plan), settings, driver.batch_weight));
}
BENCHMARK(BM_LongPlan)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Args({10, 1})
    ->Args({40, 1})
    ->Args({200, 1})
    ->Args({1000, 1})
    ->Args({10, 0})
    ->Args({40, 0});

// Arg 12: twelve clips of 2.5 s of the three kinds of footage into a 1080p montage,
// rendered as one run (which is how render() renders a plan that fits one batch) and
// cut into three batches. Arg 40: the forty clips of 0.5 s of BM_LongPlan into a 720p
// montage, as one run and in render()'s own batches. In rotating rounds; counters:
// medians of wall seconds, and batches / one run.
void BM_BatchesAgainstOneRun(benchmark::State& state) {
  Plan plan;
  Settings settings;
  detail::EncodeDriver one_run = detail::real_driver();
  one_run.batch_weight = 1e9;
  detail::EncodeDriver batched = detail::real_driver();
  const fs::path out = media_dir() / "out";
  fs::create_directories(out);
  if (state.range(0) == 12) {
    for (const Clip& clip : montage_plan()) {
      plan.emplace_back(clip.shared_source(), clip.start(), 2.5);
      plan.emplace_back(clip.shared_source(), clip.start() + 2.5, 2.5);
    }
    settings = settings_for(out / "batches.mp4");
    batched.batch_weight = 4;
  } else {
    plan = short_clips(static_cast<int>(state.range(0)));
    settings = {.output = out / "batches.mp4", .size = FrameSize{1280, 720}, .fit = FitMode::crop};
  }
  Samples whole, parts;
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"one_run", [&] { whole.measure([&] { detail::render_with(one_run, plan, settings, {}, {}); }); }},
      {"batches", [&] { parts.measure([&] { detail::render_with(batched, plan, settings, {}, {}); }); }},
  };
  run_rounds(state, ways);
  report(state, "one_run", whole);
  report(state, "batches", parts);
  state.counters["batches_vs_one_run"] = median_of(parts.wall) / median_of(whole.wall);
}
BENCHMARK(BM_BatchesAgainstOneRun)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(5)->Arg(12)->Arg(40);

}  // namespace
