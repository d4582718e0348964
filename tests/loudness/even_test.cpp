// Even loudness, encoded for real: footage recorded at different levels comes out with
// every clip at the target (the quiet one raised no more than the cap), silence stays
// silence, and the montage's true peak stays under the ceiling after the AAC encode,
// with the limiter on only where the gains alone would pass it.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cut/session.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/probe.hpp"
#include "loudness/measure.hpp"
#include "render/frame_grid.hpp"
#include "render/render.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"

namespace tavrin::loudness {
namespace {

namespace fs = std::filesystem;
using fixtures::run_fixture_ffmpeg;  // the fixtures are made by an FFmpeg with every source and encoder

// 8 s of a test picture with the sound `sound` (a lavfi source), brought to `lufs`
// where given: the raw sound is measured first and turned by the difference.
fs::path footage(const std::string& name, const std::string& sound, std::optional<double> lufs) {
  return fixtures::fixture("loud_" + name + ".mp4", [&](const fs::path& out) {
    const fs::path raw = out.parent_path() / (out.stem().string() + "-raw.wav");
    run_fixture_ffmpeg({"-f", "lavfi", "-i", sound + ":duration=8", "-ac", "2", "-ar", "48000", ffmpeg_path_arg(raw)});
    double turn = 0.0;
    if (lufs) {
      const std::optional<Measure> measured = measure(Clip(Source(raw, 8.0, 0, 0, 0.0, true), 0.0, 8.0));
      if (!measured) throw std::runtime_error("the raw sound of " + name + " cannot be measured");
      turn = *lufs - measured->lufs;
    }
    run_fixture_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=8", "-i", ffmpeg_path_arg(raw),
                        "-map", "0:v", "-map", "1:a", "-af", "volume=" + std::to_string(turn) + "dB", "-c:v",
                        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "256k",
                        ffmpeg_path_arg(out)});
    fs::remove(raw);
  });
}

fs::path pink(int lufs) {
  return footage("pink_" + std::to_string(-lufs), "anoisesrc=color=pink:amplitude=0.1:seed=" + std::to_string(-lufs) +
                     ":sample_rate=48000", lufs);
}

fs::path clicks() {
  // A soft tone with sharp clicks near full scale: raised to the target, its clicks
  // would peak far over the ceiling.
  return footage(
      "clicks",
      "aevalsrc=exprs='0.02*sin(2*PI*300*t)+0.9*lt(mod(t\\,0.5)\\,0.002)*sin(2*PI*3000*t)':sample_rate=48000",
      std::nullopt);
}

fs::path digital_silence() {
  return footage("digital_silence", "anullsrc=channel_layout=stereo:sample_rate=48000", std::nullopt);
}

// The footage at its levels. Its sources (pink noise, an expression) are missing from
// lean FFmpeg builds: the Windows tests have it made here first, by the native tests.
TEST(LoudFootage, IsMadeAtItsLevels) {
  REQUIRE_FFMPEG();
  for (const int lufs : {-35, -23, -12}) {
    const Source made = probe(pink(lufs));
    const std::optional<Measure> got = measure(Clip(made, 0.5, 7.0));
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->lufs, lufs, 0.5);
  }
  const std::optional<Measure> sharp = measure(Clip(probe(clicks()), 0.5, 7.0));
  ASSERT_TRUE(sharp);
  EXPECT_GT(sharp->peak_dbtp + (TARGET_LUFS - sharp->lufs), 0.0) << "at the target, the clicks pass full scale";
  const std::optional<Measure> hush = measure(Clip(probe(digital_silence()), 0.5, 7.0));
  ASSERT_TRUE(hush);
  EXPECT_LE(hush->lufs, SILENT_LUFS);
}

// The montage of `clips` with even loudness, and the stretch of each clip in it.
struct Montage {
  fs::path file;
  Levels levels;
  std::vector<Clip> stretches;  // clip i's stretch of the montage, 20 ms in from each end
};

Montage even_montage(const Plan& clips, const fs::path& out) {
  Measures measures;
  Montage montage{out, sound_levels(OutputChoice{}, clips, measures), {}};
  Settings settings{.output = out, .size = FrameSize{160, 90}, .fps = 25.0, .speed = "ultrafast"};
  settings.levels = montage.levels;
  render(clips, settings);
  const Source made = probe(out);
  double at = 0.0;
  for (const long long count : grid_counts(clips, 48000.0)) {
    const double seconds = double(count) / 48000.0;
    montage.stretches.push_back(Clip(made, at + 0.02, seconds - 0.04));
    at += seconds;
  }
  return montage;
}

TEST(EvenLoudness, EveryClipLandsAtTheTargetAndSilenceStaysSilent) {
  REQUIRE_FFMPEG();
  const Source quiet = probe(pink(-35));
  const Source middle = probe(pink(-23));
  const Source loud = probe(pink(-12));
  const Source hush = probe(digital_silence());
  const Source mute = probe(fixtures::media({.seconds = 8, .width = 160, .height = 90, .audio = false}));
  struct Case {
    Clip clip;
    std::optional<double> lufs;  // where it lands in the montage; absent: silent
  };
  const Case cases[] = {
      {Clip(quiet, 1.0, 2.5), -35.0 + MAX_GAIN_DB},  // -23: the gain is capped
      {Clip(middle, 2.0, 2.5), TARGET_LUFS},
      {Clip(mute, 1.0, 2.0), std::nullopt},
      {Clip(loud, 3.0, 2.5), TARGET_LUFS},
      {Clip(hush, 1.0, 2.0), std::nullopt},
      {Clip(quiet, 4.5, 2.5), -23.0},
  };
  Plan clips;
  for (const Case& c : cases) clips.push_back(c.clip);
  fixtures::TempDir dir;
  const Montage montage = even_montage(clips, dir / "even.mp4");
  EXPECT_FALSE(montage.levels.limit) << "the gains alone keep the peaks under the ceiling";
  for (std::size_t i = 0; i < clips.size(); ++i) {
    SCOPED_TRACE("clip " + std::to_string(i + 1));
    const std::optional<Measure> got = measure(montage.stretches[i]);
    ASSERT_TRUE(got);
    if (cases[i].lufs) {
      EXPECT_NEAR(got->lufs, *cases[i].lufs, 1.0);
    } else {
      EXPECT_LE(got->lufs, SILENT_LUFS);
      EXPECT_LT(got->peak_dbtp, -90.0);
    }
  }
  // The whole montage, after the AAC encode.
  const std::optional<Measure> whole = measure(Clip(probe(montage.file), 0.0, probe(montage.file).duration()));
  ASSERT_TRUE(whole);
  EXPECT_LE(whole->peak_dbtp, -1.0);
}

TEST(EvenLoudness, TheTruePeakStaysUnderTheCeilingWhereTheGainsWouldPassIt) {
  REQUIRE_FFMPEG();
  // Clicks near full scale on a soft tone: raised to the target, they would peak far over
  // the ceiling.
  const Source sharp = probe(clicks());
  const Source loud = probe(pink(-12));
  const Plan clips{Clip(loud, 1.0, 2.0), Clip(sharp, 1.0, 3.0), Clip(loud, 4.0, 2.0)};
  fixtures::TempDir dir;
  const Montage montage = even_montage(clips, dir / "limited.mp4");
  ASSERT_TRUE(montage.levels.limit);
  const std::optional<Measure> whole = measure(Clip(probe(montage.file), 0.0, probe(montage.file).duration()));
  ASSERT_TRUE(whole);
  EXPECT_LE(whole->peak_dbtp, -1.0);
  EXPECT_GT(whole->peak_dbtp, -4.0) << "the limiter holds the peaks at its ceiling, not far below";
  // The pink noise, whose gain alone keeps it under, keeps its loudness.
  for (std::size_t i : {0u, 2u}) {
    const std::optional<Measure> got = measure(montage.stretches[i]);
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->lufs, TARGET_LUFS, 1.0);
  }
}

}  // namespace
}  // namespace tavrin::loudness
