// Many clips from sources of the common frame rates, encoded for real: every clip keeps
// exactly its slots of the montage's frame grid and its sound stays with its picture to
// the last clip.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/probe.hpp"
#include "media/output_shape.hpp"
#include "render/render.hpp"
#include "support/coded.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 160;
constexpr int kHeight = 90;
constexpr double kSeconds = 12.0;
constexpr int kFlashLevel = 235;

// A source whose frames tell what they are: frame n is one flat grey level,
// 16 + (37 n + offset) mod 181, so each frame differs from its neighbours by at least
// 37 levels; its colour (cb, cr) tells the source. From every odd second on for 50 ms
// the picture is white (the flash) and a 1 kHz tone sounds (the beep); otherwise the
// sound, where there is sound, is silent.
struct Coded {
  std::string rate;  // as ffmpeg takes it
  double fps;
  int offset, cb, cr;
  bool sound;
};

const Coded kSources[] = {
    {"25", 25.0, 0, 80, 128, true},
    {"30000/1001", 30000.0 / 1001, 45, 176, 128, true},
    {"30", 30.0, 90, 128, 80, true},
    {"60", 60.0, 135, 128, 176, false},
};

int level_of(const Coded& c, long long frame) { return 16 + static_cast<int>((37 * frame + c.offset) % 181); }

fs::path coded_source(const Coded& c) {
  const std::string name = "coded_" + std::to_string(std::lround(c.fps * 1000)) + (c.sound ? "_a" : "") + ".mp4";
  return fixtures::fixture(name, [&](const fs::path& out) {
    const std::string gate = "between(mod(T+0.000001,2),1,1.05)";
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        "nullsrc=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":rate=" + c.rate +
            ":duration=" + num::general(kSeconds) + ",format=yuv420p,geq=lum='if(" + gate + "," +
            std::to_string(kFlashLevel) + ",16+mod(37*N+" + std::to_string(c.offset) + ",181))':cb=" +
            std::to_string(c.cb) + ":cr=" + std::to_string(c.cr)};
    if (c.sound) {
      std::string beep = gate;
      beep.replace(beep.find('T'), 1, "t");
      args.insert(args.end(), {"-f", "lavfi", "-i",
                               "sine=frequency=1000:sample_rate=48000:samples_per_frame=48:duration=" +
                                   num::general(kSeconds) + ",volume=volume='" + beep + "':eval=frame"});
    }
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p"});
    if (c.sound) args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k", "-ac", "1"});
    args.push_back(ffmpeg_path_arg(out));
    fixtures::run_ffmpeg(args);
  });
}

// The mean Y, Cb and Cr of the middle of each frame.
struct Means {
  double y, cb, cr;
};

std::vector<Means> frame_means(const fs::path& file) {
  const proc::Finished done =
      proc::run({find_binaries().first, "-hide_banner", "-loglevel", "error", "-nostdin", "-i", ffmpeg_path_arg(file),
                 "-an", "-pix_fmt", "yuv420p", "-fps_mode", "passthrough", "-f", "rawvideo", "-"});
  EXPECT_EQ(done.exit_code(), 0) << done.err;
  const std::size_t luma = std::size_t{kWidth} * kHeight;
  const std::size_t frame = luma * 3 / 2;
  auto mean = [&](std::size_t at, int width, int height) {
    double sum = 0;
    int count = 0;
    for (int row = height / 4; row < height * 3 / 4; ++row) {
      for (int col = width / 4; col < width * 3 / 4; ++col) {
        sum += static_cast<unsigned char>(done.out[at + static_cast<std::size_t>(row * width + col)]);
        ++count;
      }
    }
    return sum / count;
  };
  std::vector<Means> means;
  for (std::size_t at = 0; at + frame <= done.out.size(); at += frame) {
    means.push_back({mean(at, kWidth, kHeight), mean(at + luma, kWidth / 2, kHeight / 2),
                     mean(at + luma * 5 / 4, kWidth / 2, kHeight / 2)});
  }
  return means;
}

struct Planned {
  Clip clip;
  const Coded* coded;
};

// 24 clips of 0.6 to 1.9 s, never two of one source in a row, each starting at least
// 3 ms away from any frame of its source (so which frame comes first is not a matter
// of rounding) and at a whole millisecond.
std::vector<Planned> many_clips(const std::vector<Source>& sources) {
  std::vector<Planned> plan;
  for (int i = 0; i < 24; ++i) {
    const int which = (i + i / 4) % 4;
    const Coded& c = kSources[which];
    const double duration = std::round((0.6 + std::fmod(i * 0.377, 1.3)) * 1000) / 1000;
    double start = std::round((0.2 + std::fmod(i * 2.718, kSeconds - 2.2)) * 1000) / 1000;
    const double from_frame = start * c.fps - std::floor(start * c.fps);
    if (from_frame < 0.003 * c.fps || from_frame > 1 - 0.003 * c.fps) start += 0.007;
    plan.push_back({Clip(sources[static_cast<std::size_t>(which)], start, duration), &c});
  }
  return plan;
}

// Renders the clips at `fps` and checks every frame of the montage against the plan.
void check_frames_and_sound(double fps) {
  std::vector<Source> sources;
  for (const Coded& c : kSources) sources.push_back(probe(coded_source(c), find_binaries().second));
  const std::vector<Planned> planned = many_clips(sources);
  Plan clips;
  for (const Planned& p : planned) clips.push_back(p.clip);

  const fixtures::TempDir scratch;
  const fs::path output = scratch / "montage.mp4";
  render(clips, {.output = output, .size = FrameSize{kWidth, kHeight}, .fps = fps, .speed = "ultrafast"}, {}, {});
  const std::vector<Means> frames = frame_means(output);
  const std::vector<short> sound = fixtures::sound_samples(output);

  double total = 0;
  for (const Clip& clip : clips) total += clip.duration();
  ASSERT_EQ(static_cast<long long>(frames.size()), std::llround(total * fps));
  EXPECT_NEAR(static_cast<double>(sound.size()) / 48000, total, 0.5 / fps);

  double place = 0;  // where the clip is planned to begin in the montage
  int beeps = 0;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const Clip& clip = planned[i].clip;
    const Coded& c = *planned[i].coded;
    const long long first = std::llround(place * fps);
    const long long end = std::llround((place + clip.duration()) * fps);
    SCOPED_TRACE(testing::Message() << "clip " << i << " (" << c.rate << " fps, from " << clip.start() << " s for "
                                    << clip.duration() << " s): montage frames " << first << " to " << end - 1);
    // Every one of its frames and none of its neighbours' comes from its source.
    for (long long k = first; k < end; ++k) {
      const Means& m = frames[static_cast<std::size_t>(k)];
      ASSERT_NEAR(m.cb, c.cb, 8) << "montage frame " << k;
      ASSERT_NEAR(m.cr, c.cr, 8) << "montage frame " << k;
    }
    // Its first frame is the first of the source's frames at or after its start.
    const long long wanted = static_cast<long long>(std::ceil(clip.start() * c.fps));
    if (frames[static_cast<std::size_t>(first)].y < kFlashLevel - 20) {
      EXPECT_NEAR(frames[static_cast<std::size_t>(first)].y, level_of(c, wanted), 4)
          << "the frame next to it has level " << level_of(c, wanted - 1) << " or " << level_of(c, wanted + 1);
    }
    // Each flash inside the clip is seen within one frame of its beep being heard.
    for (double flash = 1; flash < kSeconds; flash += 2) {
      if (!c.sound || flash < clip.start() + 0.05 || flash > clip.start() + clip.duration() - 0.1) continue;
      long long shown = first;
      while (shown < end && frames[static_cast<std::size_t>(shown)].y < kFlashLevel - 20) ++shown;
      ASSERT_LT(shown, end) << "no flash in the clip";
      const double planned_at = place + flash - clip.start();
      auto at = static_cast<std::size_t>(std::max(0.0, (planned_at - 0.05) * 48000));
      while (at < sound.size() && std::abs(sound[at]) < 1000) ++at;
      ASSERT_LT(at, sound.size());
      const double heard = static_cast<double>(at) / 48000;
      EXPECT_NEAR(heard, planned_at, 0.003) << "the beep is heard where it belongs";
      EXPECT_NEAR(static_cast<double>(shown) / fps, heard, 1.0 / fps) << "flash at frame " << shown;
      ++beeps;
    }
    place += clip.duration();
  }
  EXPECT_GE(beeps, 5);
}

TEST(RenderFrames, EveryClipHoldsItsSlotsAndItsSoundStaysWithItsPictureAt30fps) {
  REQUIRE_FFMPEG();
  check_frames_and_sound(30.0);
}

TEST(RenderFrames, EveryClipHoldsItsSlotsAndItsSoundStaysWithItsPictureAt60fps) {
  REQUIRE_FFMPEG();
  check_frames_and_sound(60.0);
}

// A clip of slower footage is framed before its rate is set, any other after: the
// framing keeps time stamps, so both orders give the same frames, byte for byte (here
// with pixels that are not square, both fits, a start between frames and the last
// frame held).
TEST(RenderFrames, FramingBeforeOrAfterTheRateGivesTheSameFrames) {
  REQUIRE_FFMPEG();
  const fs::path source = fixtures::fixture("anamorphic_25.mp4", [](const fs::path& out) {
    fixtures::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3,setsar=4/3", "-c:v",
                          "libx264", "-g", "10", path_text(out)});
  });
  const std::string ffmpeg = find_binaries().first;
  for (const FitMode fit : {FitMode::crop, FitMode::pad}) {
    for (const char* fps : {"30", "60", "30000/1001"}) {
      SCOPED_TRACE(std::string(fit == FitMode::crop ? "crop at " : "pad at ") + fps);
      const std::string rate = std::string("fps=") + fps + ":start_time=0,tpad=stop_mode=clone:stop=-1,trim=end_frame=50";
      const std::string framing = geometry_filter(192, 108, fit) + ",setsar=1";
      auto frames_of = [&](const std::string& chain) {
        const proc::Finished done =
            proc::run({ffmpeg, "-v", "error", "-ss", "1.37", "-t", "1.2", "-i", ffmpeg_path_arg(source), "-vf",
                       chain + ",setpts=PTS-STARTPTS,format=yuv420p", "-f", "rawvideo", "-"});
        EXPECT_EQ(done.exit_code(), 0) << done.err;
        return done.out;
      };
      const std::string after = frames_of(rate + "," + framing);
      EXPECT_EQ(after.size(), 50u * 192 * 108 * 3 / 2);
      EXPECT_TRUE(frames_of(framing + "," + rate) == after);
    }
  }
}

}  // namespace
}  // namespace tavrin
