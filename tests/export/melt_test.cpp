// The exported MLT timeline played by MLT's own renderer, melt, against tavrin's render of
// the same cut: the same number of frames, the same picture in every frame (both fits),
// and every clip's sound within one frame of its place.
//
// The footage is constant-rate with AAC sound: MLT places variable-rate footage and some
// sound formats 40 to 85 ms off by itself. Its pictures tell their frames apart (each
// frame's grey level differs from its neighbours' by 60 or 80 levels, over a ramp that
// shows how the frame is cropped or padded), and its sound is noise, which lines up
// with itself at one place only. The pictures are compared small, 64 x 36 (each of their
// pixels ten of the montage's): there a frame one off costs some 20 dB and black bars
// where the render has none 15 dB or more, while the pixel by which the two programs may
// place a padded picture otherwise (the render puts its left edge on an even column) costs
// a few.
//
// Each clip starts in the later half of a frame's time. tavrin's render gives every slot
// of the montage the frame nearest its time, the first slot the first frame at or after
// the clip's start; for a clip that starts in the earlier half of a frame's time that
// first frame is shown twice and the rest follow one frame late, which no timeline can
// say (its clip starts at the first frame at or after the start and runs on from it).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "export/timeline_file.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/probe.hpp"
#include "render/render.hpp"
#include "support/coded.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"
#include "sys/which.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

constexpr int kFps = 25;
constexpr int kSmallWidth = 64, kSmallHeight = 36;  // the pictures are compared at this size, in grey
constexpr int kSoundRate = 8000;

// A 6 s source of `width` x `height` at 25 fps: grey level 16 + 40 x/w + 40 y/h +
// 20 ((3 n + k) mod 7) in frame n; white noise (seed `k`) as AAC stereo at 48 kHz.
fs::path coded(int width, int height, int k) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  return fixtures::fixture("melt_" + size + ".mp4", [&](const fs::path& out) {
    fixtures::run_fixture_ffmpeg(
        {"-f", "lavfi", "-i",
         "nullsrc=size=" + size + ":rate=" + std::to_string(kFps) + ":duration=6,format=yuv420p,geq=lum='16+40*X/W+40*Y/H+" +
             "20*mod(3*N+" + std::to_string(k) + ",7)':cb=128:cr=128",
         "-f", "lavfi", "-i",
         "anoisesrc=color=white:amplitude=0.3:sample_rate=48000:duration=6:seed=" + std::to_string(k), "-ac", "2",
         "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k",
         ffmpeg_path_arg(out)});
  });
}

// The frames of a video, each as kSmallWidth x kSmallHeight grey bytes.
std::vector<std::string> small_frames(const fs::path& file) {
  const proc::Finished done = proc::run(
      {find_binaries().first, "-hide_banner", "-loglevel", "error", "-nostdin", "-i", ffmpeg_path_arg(file), "-an",
       "-vf", "scale=" + std::to_string(kSmallWidth) + ":" + std::to_string(kSmallHeight) + ":flags=area",
       "-pix_fmt", "gray", "-fps_mode", "passthrough", "-f", "rawvideo", "-"});
  EXPECT_EQ(done.exit_code(), 0) << done.err;
  const std::size_t size = std::size_t{kSmallWidth} * kSmallHeight;
  std::vector<std::string> frames;
  for (std::size_t at = 0; at + size <= done.out.size(); at += size) frames.push_back(done.out.substr(at, size));
  return frames;
}

double psnr(const std::string& a, const std::string& b) {
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    squares += d * d;
  }
  const double mse = squares / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The sound of a video, mixed to one channel at kSoundRate (read as WAV, which every
// FFmpeg build writes).
std::vector<float> sound(const fs::path& file) {
  const std::vector<short> samples = fixtures::sound_samples(file, kSoundRate);
  return std::vector<float>(samples.begin(), samples.end());
}

// Where the stretch [from, to) of `reference` lies in `other`, as the offset (in samples,
// within `reach` either way) that matches it best, and how well (normalised correlation).
std::pair<long, double> offset_of(const std::vector<float>& reference, const std::vector<float>& other, long from,
                                  long to, long reach) {
  long best = 0;
  double best_score = -2;
  for (long lag = -reach; lag <= reach; ++lag) {
    double cross = 0, a2 = 0, b2 = 0;
    for (long i = from; i < to; ++i) {
      const long j = i + lag;
      const double a = reference[static_cast<std::size_t>(i)];
      const double b = j >= 0 && j < static_cast<long>(other.size()) ? other[static_cast<std::size_t>(j)] : 0.0;
      cross += a * b;
      a2 += a * a;
      b2 += b * b;
    }
    const double score = a2 > 0 && b2 > 0 ? cross / std::sqrt(a2 * b2) : 0;
    if (score > best_score) {
      best_score = score;
      best = lag;
    }
  }
  return {best, best_score};
}

TEST(ExportMelt, MeltPlaysTheTimelineAsTavrinRendersTheCut) {
  REQUIRE_FFMPEG();
  const std::optional<std::string> melt = which("melt");
#ifdef _WIN32
  if (!melt) GTEST_SKIP() << "melt is not installed here";
#else
  ASSERT_TRUE(melt) << "melt is not installed (scripts/install-deps.sh brings it)";
#endif
  const auto wide = std::make_shared<const Source>(probe(coded(640, 360, 1)));
  const auto tall = std::make_shared<const Source>(probe(coded(360, 640, 4)));
  // Starts 10 ms before a frame, in the later half of the frame before it; lengths that
  // are not whole frames, so that the montage's grid rounds them.
  const Plan clips{Clip(wide, 1.03, 0.93), Clip(tall, 0.27, 1.17), Clip(wide, 3.55, 0.81),
                   Clip(tall, 4.11, 0.66), Clip(wide, 0.07, 1.05), Clip(tall, 2.39, 0.71)};

  for (const FitMode fit : {FitMode::crop, FitMode::pad}) {
    SCOPED_TRACE(std::string(fit_text(fit)));
    const fixtures::TempDir dir;
    const Settings settings{.output = dir / "tavrin.mp4", .size = FrameSize{640, 360}, .fps = 0.0, .fit = fit,
                            .quality = "high", .speed = "ultrafast"};
    render(clips, settings);
    const Timeline timeline = make_timeline(clips, settings, "montage");
    write_timeline(dir / "montage.mlt", timeline);
    // melt has been seen, on a loaded machine, to end with status 0 before its muxer had
    // written the file's index ("moov atom not found"): such a file is played again, once.
    for (int attempt = 1;; ++attempt) {
      const proc::Finished played = proc::run(
          {*melt, "-quiet", path_text(dir / "montage.mlt"), "-consumer", "avformat:" + path_text(dir / "melt.mp4"),
           "vcodec=libx264", "preset=ultrafast", "qp=0", "acodec=aac", "ab=192k", "ar=48000", "channels=2",
           "real_time=-1"});
      ASSERT_EQ(played.exit_code(), 0) << played.err;
      const proc::Finished read = proc::run(
          {find_binaries().second, "-v", "error", "-show_entries", "format=duration", ffmpeg_path_arg(dir / "melt.mp4")});
      if (read.exit_code() == 0 || attempt == 2) break;
      std::fprintf(stderr, "melt wrote a file that cannot be read (%s); playing it again\n", read.err.c_str());
    }

    const std::vector<std::string> ours = small_frames(dir / "tavrin.mp4");
    const std::vector<std::string> theirs = small_frames(dir / "melt.mp4");
    ASSERT_EQ(static_cast<long long>(ours.size()), timeline.frames);
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t k = 0; k < ours.size(); ++k) EXPECT_GE(psnr(ours[k], theirs[k]), 35.0) << "frame " << k;

    const std::vector<float> heard = sound(dir / "tavrin.mp4");
    const std::vector<float> played_sound = sound(dir / "melt.mp4");
    const long frame = kSoundRate / kFps;
    for (const TimelineClip& clip : timeline.clips) {
      // The middle of the clip, clear of its neighbours by two frames.
      const long from = (clip.at + 2) * frame, to = (clip.at + clip.frames - 2) * frame;
      const auto [lag, score] = offset_of(heard, played_sound, from, to, 2 * frame);
      EXPECT_GE(score, 0.8) << "the clip at frame " << clip.at << " does not sound the same";
      EXPECT_LE(std::abs(lag), frame) << "the clip at frame " << clip.at << " sounds " << lag << " samples off";
    }
  }
}

}  // namespace
}  // namespace tavrin
