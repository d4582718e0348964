// The encode end to end with the real FFmpeg, on small sources made at test time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "ffmpeg/errors.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/probe.hpp"
#include "render/render.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"

#ifdef _WIN32
#include "base/win32.hpp"
#else
#include <csignal>
#include <signal.h>
#endif

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::live_children;
using fixtures::ScopedEnv;
using fixtures::TempDir;
using nlohmann::json;
using testing::HasSubstr;
using testing::IsEmpty;

// Sources whose every frame is one flat grey level that changes from frame to frame:
// Y = 16 + (37 n + offset) mod 219 for frame n, so neighbouring frames differ by at
// least 37 levels and frames of different sources differ by their offset. Three
// seconds long; with sound, a 440 Hz tone.
struct Counting {
  int width, height, rate;
  bool audio;
  int offset;
};

fs::path counting_source(const Counting& c) {
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  const std::string name = "counting_" + size + "r" + std::to_string(c.rate) + "o" + std::to_string(c.offset) +
                           (c.audio ? "_a" : "") + ".mp4";
  return fixtures::fixture(name, [&](const fs::path& out) {
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        "nullsrc=size=" + size + ":rate=" + std::to_string(c.rate) + ":duration=3,format=yuv420p,geq=lum='16+mod(N*37+" +
            std::to_string(c.offset) + ",219)':cb=128:cr=128"};
    if (c.audio) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3"});
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    if (c.audio) args.insert(args.end(), {"-c:a", "aac", "-ac", "1"});  // mono 44.1 kHz: the render makes it stereo 48 kHz
    args.push_back(ffmpeg_path_arg(out));
    fixtures::run_ffmpeg(args);
  });
}

// The three kinds of footage: landscape 30 fps with sound, portrait 60 fps without,
// a third shape at 25 fps with sound.
struct Footage {
  Source landscape, portrait, small;
};

Footage footage() {
  const std::string ffprobe = find_binaries().second;
  return {probe(counting_source({320, 180, 30, true, 0}), ffprobe),
          probe(counting_source({180, 320, 60, false, 73}), ffprobe),
          probe(counting_source({256, 144, 25, true, 146}), ffprobe)};
}

json ffprobe_report(const fs::path& file) {
  const proc::Finished done = proc::run({find_binaries().second, "-v", "error", "-print_format", "json",
                                         "-show_format", "-show_streams", ffmpeg_path_arg(file)});
  EXPECT_EQ(done.exit_code(), 0) << done.err;
  return json::parse(done.out);
}

double number(const json& text) { return num::parse_number(text.get<std::string>()).value_or(-1.0); }

double rate_of(const json& fraction) {
  const std::string text = fraction.get<std::string>();
  const std::size_t slash = text.find('/');
  return *num::parse_number(text.substr(0, slash)) / *num::parse_number(text.substr(slash + 1));
}

// The types of the file's top-level MP4 boxes, in file order.
std::vector<std::string> top_level_boxes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::uint64_t file_size = fs::file_size(file);
  std::vector<std::string> boxes;
  std::uint64_t at = 0;
  while (at + 8 <= file_size) {
    unsigned char head[16];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(head), 8)) break;
    std::uint64_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | head[i];
    boxes.emplace_back(reinterpret_cast<char*>(head + 4), 4);
    if (size == 1) {  // a 64-bit size follows the type
      if (!in.read(reinterpret_cast<char*>(head + 8), 8)) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | head[i];
    } else if (size == 0) {  // to the end of the file
      break;
    }
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

// The luma planes of all frames of `file` as stored, after `filter` (at width x height).
std::vector<std::vector<std::uint8_t>> luma_frames(const fs::path& file, const std::string& filter, int width,
                                                   int height) {
  const proc::Finished done =
      proc::run({find_binaries().first, "-hide_banner", "-loglevel", "error", "-nostdin", "-i", ffmpeg_path_arg(file),
                 "-an", "-vf", filter + (filter.empty() ? "" : ",") + "format=yuv420p", "-fps_mode", "passthrough",
                 "-f", "rawvideo", "-"});
  EXPECT_EQ(done.exit_code(), 0) << done.err;
  const std::size_t luma = static_cast<std::size_t>(width) * height;
  const std::size_t frame = luma + 2 * (luma / 4);
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t at = 0; at + frame <= done.out.size(); at += frame) {
    frames.emplace_back(done.out.begin() + static_cast<std::ptrdiff_t>(at),
                        done.out.begin() + static_cast<std::ptrdiff_t>(at + luma));
  }
  return frames;
}

double mean_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / static_cast<double>(a.size());
}

// What a finished montage must be.
struct Expected {
  int width, height;
  double fps;
  bool sound;
};

// Checks the encoded file: one H.264 yuv420p stream of the size and rate chosen, one
// AAC stereo 48 kHz stream unless muted, the plan's total length within one frame,
// the index at the front, and at the beginning of every clip and 0.2 s before its
// end the very frame of its source that the plan names.
void check_montage(const fs::path& file, const Plan& clips, FitMode fit, const Expected& want) {
  const json report = ffprobe_report(file);
  std::vector<json> video, audio;
  for (const json& stream : report["streams"]) {
    (stream["codec_type"] == "video" ? video : audio).push_back(stream);
  }
  double total = 0;
  for (const Clip& clip : clips) total += clip.duration();
  const double frame = 1.0 / want.fps;

  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0]["codec_name"], "h264");
  EXPECT_EQ(video[0]["pix_fmt"], "yuv420p");
  EXPECT_EQ(video[0]["width"], want.width);
  EXPECT_EQ(video[0]["height"], want.height);
  EXPECT_NEAR(rate_of(video[0]["avg_frame_rate"]), want.fps, 1e-6);
  EXPECT_NEAR(number(video[0]["duration"]), total, frame);
  EXPECT_NEAR(number(report["format"]["duration"]), total, frame);
  if (want.sound) {
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0]["codec_name"], "aac");
    EXPECT_EQ(audio[0]["channels"], 2);
    EXPECT_EQ(audio[0]["sample_rate"], "48000");
    EXPECT_NEAR(number(audio[0]["duration"]), total, frame);
  } else {
    EXPECT_THAT(audio, IsEmpty());
  }
  const std::vector<std::string> boxes = top_level_boxes(file);
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(mdat, boxes.end());
  EXPECT_LT(moov, mdat) << "the index stands after the media data";

  const auto montage = luma_frames(file, "", want.width, want.height);
  EXPECT_NEAR(static_cast<double>(montage.size()), total * want.fps, 1.0);
  std::map<std::string, std::vector<std::vector<std::uint8_t>>> sources;
  double place = 0;  // where the clip begins in the montage
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Clip& clip = clips[i];
    auto& frames = sources[clip.source().key()];
    if (frames.empty()) {
      frames = luma_frames(clip.source().path(), geometry_filter(want.width, want.height, fit), want.width,
                           want.height);
    }
    for (const double offset : {0.0, clip.duration() - 0.2}) {
      SCOPED_TRACE(testing::Message() << "clip " << i << " from " << clip.source().name() << " at "
                                      << clip.start() << ", " << offset << " s in");
      const auto at = static_cast<std::size_t>(std::lround((place + offset) * want.fps));
      const double time = clip.start() + offset;  // in the source
      const auto wanted = static_cast<std::ptrdiff_t>(std::lround(time * clip.source().fps()));
      ASSERT_LT(at, montage.size());
      // The closest of the source's frames around the wanted one must be that frame. A
      // source of a higher rate than the montage's has several frames within half an
      // output frame of that time, and the rate conversion may show any of them.
      std::ptrdiff_t best = -1;
      double best_difference = 1e9;
      for (std::ptrdiff_t k = wanted - 2; k <= wanted + 2; ++k) {
        if (k < 0 || k >= static_cast<std::ptrdiff_t>(frames.size())) continue;
        const double d = mean_difference(montage[at], frames[static_cast<std::size_t>(k)]);
        if (d < best_difference) {
          best = k;
          best_difference = d;
        }
      }
      EXPECT_LE(std::fabs(static_cast<double>(best) / clip.source().fps() - time), 0.5 / want.fps + 1e-9)
          << "shows frame " << best << " where frame " << wanted << " belongs";
      EXPECT_LT(best_difference, 4.0);
    }
    place += clip.duration();
  }
}

// Entries of a folder (none when it does not exist).
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(path_text(e.path().filename()));
  return names;
}

// Renders into a scratch folder, with the system's temporary location pointed at a
// folder of the test's own, and records what that location held during the encode.
class RenderMedia : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FFMPEG();
    fs::create_directories(temp_);
  }

  // Runs render; on each progress report notes the graph files in the temporary location.
  // `weight`: the batch weight (render/encode.hpp); 1 renders every clip in a batch of its own.
  fs::path run(const Plan& clips, const Settings& settings, const CancelCallback& should_cancel = {},
               double weight = BATCH_WEIGHT) {
    detail::EncodeDriver driver = detail::real_driver();
    driver.batch_weight = weight;
    return detail::render_with(
        driver, clips, settings,
        [this](double) {
          for (const std::string& name : entries(temp_)) {
            if (name.rfind("tavrin-", 0) == 0 && fs::is_regular_file(temp_ / name / "graph.txt")) seen_graph_ = true;
          }
        },
        should_cancel);
  }

  TempDir scratch_;
  fs::path temp_ = scratch_ / "tmp";
  ScopedEnv tmpdir_{"TMPDIR", path_text(temp_)};
#ifdef _WIN32
  ScopedEnv tmp_{"TMP", path_text(temp_)};  // Windows reads TMP, then TEMP
  ScopedEnv temp_env_{"TEMP", path_text(temp_)};
#endif
  bool seen_graph_ = false;
};

TEST_F(RenderMedia, CropWithSoundFromThreeKindsOfFootage) {
  const Footage f = footage();
  // Mixed rates and shapes, a silent source twice; every cut on a frame of every rate.
  const Plan clips{Clip(f.landscape, 1.2, 1.0), Clip(f.portrait, 0.4, 0.6), Clip(f.small, 2.0, 0.8),
                   Clip(f.portrait, 2.2, 0.6)};
  const fs::path output = scratch_ / "not" / "yet" / "there" / "montage.mp4";
  // Size and rate from the footage: three sizes once each, the two largest tie on area,
  // so the first one's wins; 30, 60 and 25 once each, so the highest rate.
  const Settings settings{.output = output, .fit = FitMode::crop, .speed = "ultrafast"};
  EXPECT_EQ(run(clips, settings), output);
  EXPECT_TRUE(seen_graph_) << "the graph file sat in a tavrin- folder of the temporary location";
  EXPECT_THAT(entries(temp_), IsEmpty());
  check_montage(output, clips, FitMode::crop, {320, 180, 60.0, true});
}

TEST_F(RenderMedia, PadMutedAtAnOddSizeAndAGivenRate) {
  const Footage f = footage();
  const Plan clips{Clip(f.small, 0.4, 0.8), Clip(f.landscape, 2.0, 0.6), Clip(f.portrait, 1.0, 1.0)};
  const fs::path output = scratch_ / "montage.mp4";
  const Settings settings{
      .output = output, .size = FrameSize{181, 321}, .fps = 25.0, .fit = FitMode::pad, .speed = "ultrafast",
      .mute = true};
  EXPECT_EQ(run(clips, settings), output);
  EXPECT_THAT(entries(temp_), IsEmpty());
  check_montage(output, clips, FitMode::pad, {180, 320, 25.0, false});
}

TEST_F(RenderMedia, ACancelledRenderStopsFfmpegAndCleansUp) {
  const Footage f = footage();
  const Plan clips{Clip(f.landscape, 0, 3.0), Clip(f.small, 0, 3.0), Clip(f.portrait, 0, 3.0)};
  for (const double weight : {BATCH_WEIGHT, 1.0}) {
    SCOPED_TRACE(weight == 1.0 ? "in batches" : "in one run");
    int polls = 0;
    try {
      run(clips, {.output = scratch_ / "cancelled.mp4", .speed = "ultrafast"}, [&] { return ++polls >= 1; }, weight);
      ADD_FAILURE() << "the render was not cancelled";
    } catch (const Cancelled& e) {
      EXPECT_STREQ(e.what(), "render cancelled");
    }
    EXPECT_EQ(polls, 1);
    EXPECT_THAT(live_children(), IsEmpty()) << "an ffmpeg is still there";
    EXPECT_THAT(entries(temp_), IsEmpty());
  }
}

TEST_F(RenderMedia, ASourceGoneAfterPlanningFailsWithFfmpegsOwnWords) {
  const Footage f = footage();
  const fs::path gone = scratch_ / "gone.mp4";
  fs::copy_file(f.landscape.path(), gone);
  const Source source = probe(gone);
  const Plan clips{Clip(f.small, 0, 1.0), Clip(f.portrait, 0, 0.5), Clip(source, 0.5, 1.0), Clip(f.small, 1, 0.5)};
  fs::remove(gone);
  for (const double weight : {BATCH_WEIGHT, 1.0}) {
    SCOPED_TRACE(weight == 1.0 ? "in batches" : "in one run");
    try {
      run(clips, {.output = scratch_ / "out" / "failed.mp4", .speed = "ultrafast"}, {}, weight);
      ADD_FAILURE() << "the render succeeded";
    } catch (const RenderFailed& e) {
      // FFmpeg's words name the file and the system's reason: "{path}: No such file or
      // directory" up to FFmpeg 6, "Error opening input file {path}." and the reason on
      // lines of their own from 7.0 on. In batches, the clips of the batch come first.
      EXPECT_THAT(e.what(), HasSubstr(path_text(gone)));
      EXPECT_THAT(e.what(), HasSubstr("No such file or directory"));
      if (weight == 1.0) {
        EXPECT_THAT(e.what(), testing::StartsWith("FFmpeg could not decode clip 3 ("));
      }
    }
  }
  EXPECT_THAT(entries(temp_), IsEmpty());
  EXPECT_TRUE(fs::is_directory(scratch_ / "out")) << "a created output folder stays";
  EXPECT_THAT(live_children(), IsEmpty());
}

// Ends a process of ours from outside, as a user or the system would.
void kill_from_outside(int pid) {
#ifdef _WIN32
  HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (h != nullptr) {
    TerminateProcess(h, 9);
    CloseHandle(h);
  }
#else
  ::kill(pid, SIGKILL);
#endif
}

// Whatever ends an encode early, the montage that was at the output before stays byte
// for byte, and no part of the new one is left beside it or in the temporary location.
TEST_F(RenderMedia, AnEarlierMontageOutlivesACancelAKillAndAFailure) {
  const Footage f = footage();
  const fs::path folder = scratch_ / "out";
  const fs::path output = folder / "montage.mp4";
  const Plan earlier{Clip(f.small, 0, 1.0)};
  ASSERT_EQ(run(earlier, {.output = output, .speed = "ultrafast"}), output);
  std::ifstream in(output, std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(before.size(), 1000u);

  const fs::path gone = scratch_ / "gone.mp4";
  fs::copy_file(f.landscape.path(), gone);
  const Source vanishing = probe(gone);
  const Plan long_one{Clip(f.landscape, 0, 3.0), Clip(f.small, 0, 3.0), Clip(f.portrait, 0, 3.0)};
  const struct {
    const char* what;
    Plan clips;
    std::function<bool()> during;
  } cases[] = {
      {"cancelled", long_one, [] { return true; }},
      {"ffmpeg killed from outside", long_one,
       [] {
         for (int pid : live_children()) kill_from_outside(pid);
         return false;
       }},
      {"a source gone", {Clip(f.small, 0, 1.0), Clip(vanishing, 0.5, 1.0)}, [] { return false; }},
  };
  fs::remove(gone);
  // At the footage's own small size a fast FFmpeg ends the whole encode before its first
  // progress report, the first moment a kill can come; at 1080p it is still encoding.
  const Settings settings{.output = output, .size = FrameSize{1920, 1080}, .speed = "ultrafast"};
  for (const auto& c : cases) {
   for (const double weight : {BATCH_WEIGHT, 1.0}) {
    SCOPED_TRACE(std::string(c.what) + (weight == 1.0 ? ", in batches" : ", in one run"));
    EXPECT_ANY_THROW(run(c.clips, settings, c.during, weight));
    std::ifstream again(output, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(again), {}) == before) << "the earlier montage changed";
    EXPECT_THAT(entries(folder), testing::ElementsAre("montage.mp4"));
    EXPECT_THAT(entries(temp_), IsEmpty());
    EXPECT_THAT(live_children(), IsEmpty());
   }
  }
}

// A picture stored 480x360 in pixels 4:3 wide is shown 640x360: it is measured at
// that size and framed as that shape, exactly as the same picture stored 640x360 in
// square pixels.
TEST_F(RenderMedia, PixelsThatAreNotSquareAreFramedAsShown) {
  const fs::path stored = fixtures::media({.width = 480, .height = 360, .audio = false, .sar = "4/3"});
  const fs::path shown = fixtures::fixture("media_v480x360_sar4-3_as_square.mp4", [&](const fs::path& out) {
    fixtures::run_ffmpeg({"-i", ffmpeg_path_arg(stored), "-vf", "scale=640:360,setsar=1", "-c:v", "libx264", "-preset",
                          "ultrafast", "-qp", "0", ffmpeg_path_arg(out)});
  });
  const Source narrow = probe(stored);
  const Source square = probe(shown);
  EXPECT_EQ(narrow.size(), std::make_pair(640, 360));
  EXPECT_EQ(square.size(), std::make_pair(640, 360));
  for (const FitMode fit : {FitMode::crop, FitMode::pad}) {
    SCOPED_TRACE(fit_text(fit));
    const Settings settings{.output = scratch_ / "narrow.mp4", .size = FrameSize{240, 240}, .fps = 25.0, .fit = fit,
                            .speed = "ultrafast", .mute = true};
    Settings reference = settings;
    reference.output = scratch_ / "square.mp4";
    run({Clip(narrow, 0.5, 0.4)}, settings);
    run({Clip(square, 0.5, 0.4)}, reference);
    const auto got = luma_frames(settings.output, "", 240, 240);
    const auto want = luma_frames(reference.output, "", 240, 240);
    ASSERT_EQ(got.size(), 10u);
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_LT(mean_difference(got[i], want[i]), 2.0) << "frame " << i;
  }
}

}  // namespace
}  // namespace tavrin
