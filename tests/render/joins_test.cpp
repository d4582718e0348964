// The joins of the montage's sound, encoded for real: every join of two stretches that
// do not continue each other fades out and in, so that no join clicks; a clip that
// continues the one before it exactly plays on without a dip; and clips cut at the
// pauses of their files keep their sound where it belongs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cut/session.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/probe.hpp"
#include "media/pauses.hpp"
#include "render/encode.hpp"
#include "render/frame_grid.hpp"
#include "render/render.hpp"
#include "silence/detect.hpp"
#include "support/coded.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::run_fixture_ffmpeg;  // the fixtures are made by an FFmpeg with every source and encoder

constexpr double kRate = 48000.0;

// A steady low tone of `hz` with a small test picture, 8 s, AAC stereo.
fs::path tone(int hz) {
  return fixtures::fixture("tone_" + std::to_string(hz) + "hz.mp4", [hz](const fs::path& out) {
    run_fixture_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=8", "-f", "lavfi", "-i",
                        "sine=frequency=" + std::to_string(hz) + ":sample_rate=48000:duration=8", "-c:v", "libx264",
                        "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-ac", "2",
                        ffmpeg_path_arg(out)});
  });
}

// The montage of `clips` (sound as recorded, or as `levels` say) and its sound.
std::vector<short> rendered_sound(const Plan& clips, const fs::path& out, const Levels& levels = {}) {
  Settings settings{.output = out, .size = FrameSize{160, 90}, .fps = 25.0, .speed = "ultrafast"};
  settings.levels = levels;
  render(clips, settings);
  return fixtures::sound_samples(out);
}

// The sample index of every join of `clips` in the montage.
std::vector<long long> joins_of(const Plan& clips) {
  std::vector<long long> joins;
  long long at = 0;
  const std::vector<long long> counts = grid_counts(clips, kRate);
  for (std::size_t i = 0; i + 1 < counts.size(); ++i) joins.push_back(at += counts[i]);
  return joins;
}

int step_at(const std::vector<short>& sound, std::size_t i) { return std::abs(sound[i + 1] - sound[i]); }

// The largest step between neighbouring samples within 10 ms of `join`, and inside the
// clips: more than 20 ms from every join and from the montage's ends.
int step_near(const std::vector<short>& sound, long long join) {
  int most = 0;
  for (long long i = join - 480; i < join + 480; ++i) most = std::max(most, step_at(sound, std::size_t(i)));
  return most;
}
int step_inside(const std::vector<short>& sound, const std::vector<long long>& joins) {
  int most = 0;
  for (std::size_t i = 960; i + 961 < sound.size(); ++i) {
    const auto within = [&](long long j) { return std::llabs(j - static_cast<long long>(i)) < 960; };
    const bool near = std::any_of(joins.begin(), joins.end(), within);
    if (!near) most = std::max(most, step_at(sound, i));
  }
  return most;
}

// The smallest level of a steady tone of `hz` within 10 ms of `join`, against its level
// 40 ms before: the level of a tone at n is the length of (x[n], x[n + a quarter period]).
double dip_at(const std::vector<short>& sound, long long join, int hz) {
  const long long quarter = std::llround(kRate / hz / 4);
  const auto level = [&](long long n) {
    return std::hypot(double(sound[std::size_t(n)]), double(sound[std::size_t(n + quarter)]));
  };
  double least = 1e9;
  for (long long n = join - 480 - quarter; n < join + 480; ++n) least = std::min(least, level(n));
  double before = 0;
  for (long long n = join - 1920; n < join - 1920 + 2 * quarter; ++n) before = std::max(before, level(n));
  return least / before;
}

TEST(RenderJoins, NoJoinOfSteadyTonesClicksAndAContinuedStretchPlaysOn) {
  REQUIRE_FFMPEG();
  const Source low = probe(tone(55));
  const Source high = probe(tone(83));
  // Starts and ends where a hard join would step far: the tones well away from 0 there.
  struct Case {
    const char* what;
    Plan clips;
    bool faded;  // the join dips to silence and back (told on the 55 Hz tone alone)
  };
  const Case cases[] = {
      {"two files, back and forth",
       {Clip(low, 0.504, 1.3), Clip(high, 1.009, 1.1), Clip(low, 2.713, 1.2), Clip(high, 3.137, 0.9)},
       true},
      {"one file, a stretch further on", {Clip(low, 1.004, 1.2), Clip(low, 4.417, 1.2)}, true},
      {"one file, the next stretch where the last ended", {Clip(low, 1.004, 1.2), Clip(low, 2.204, 1.4)}, false},
  };
  fixtures::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<short> sound = rendered_sound(c.clips, dir / "joins.mp4");
    const std::vector<long long> joins = joins_of(c.clips);
    ASSERT_GT(sound.size(), static_cast<std::size_t>(joins.back() + 4800));
    const int inside = step_inside(sound, joins);
    ASSERT_GT(inside, 10) << "the tones are there";
    for (long long join : joins) {
      SCOPED_TRACE("join at sample " + std::to_string(join));
      EXPECT_LE(step_near(sound, join), 1.5 * inside);
      if (c.clips.front().source() != c.clips.back().source()) continue;
      if (c.faded) {
        EXPECT_LT(dip_at(sound, join, 55), 0.7);
      } else {
        EXPECT_GT(dip_at(sound, join, 55), 0.9);
      }
    }
  }
}

TEST(RenderJoins, AHardJoinWouldClick) {
  REQUIRE_FFMPEG();
  // The first join above without its fades: the measure there tells a click from none.
  // Each clip rendered alone (a montage's own ends are not faded), the two sounds then
  // set end to end.
  const Source low = probe(tone(55));
  const Source high = probe(tone(83));
  fixtures::TempDir dir;
  const std::vector<short> a = rendered_sound({Clip(low, 0.504, 1.3)}, dir / "a.mp4");
  const std::vector<short> b = rendered_sound({Clip(high, 1.009, 1.1)}, dir / "b.mp4");
  std::vector<short> joined(a.begin(), a.begin() + 62400);
  joined.insert(joined.end(), b.begin(), b.end());
  const int inside = step_inside(joined, {62400});
  EXPECT_GT(step_near(joined, 62400), 20 * inside);
}

// 8 s of a tone (1/8 of full scale) turned by `level` dB that is silent from 2.0 to 2.8 s and from 5.0 to 5.8 s.
fs::path talk_with_pauses(int level) {
  return fixtures::fixture("pauses_tone_" + std::to_string(level) + "db.mp4", [level](const fs::path& out) {
    run_fixture_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=8", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000:duration=8", "-map", "0:v", "-map", "1:a", "-af",
                        "volume=" + std::to_string(level) +
                            "dB,volume=0:enable='between(t,2.0,2.8)+between(t,5.0,5.8)'",
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2",
                        ffmpeg_path_arg(out)});
  });
}

TEST(RenderJoins, ClipsCutAtPausesKeepTheirSoundInPlaceWithEvenLoudness) {
  REQUIRE_FFMPEG();
  fixtures::TempDir dir;
  const std::vector<Source> sources{probe(talk_with_pauses(-6)), probe(talk_with_pauses(12))};
  const PointsMap points = silence::scan_pauses(sources);
  const Recipe recipe{.total = 8, .clip = 2, .seed = "pauses", .cut_at_pauses = true};
  const Plan clips = plan_cut(sources, recipe, points);
  loudness::Measures measures;
  const Levels levels = sound_levels(OutputChoice{}, clips, measures);
  ASSERT_EQ(levels.gain_db.size(), clips.size());
  const std::vector<short> sound = rendered_sound(clips, dir / "snapped.mp4", levels);

  // Where each clip's file has its tone and its pauses, the montage has them too: loud
  // 30 ms and more inside a stretch of tone, silent 30 ms and more inside a pause.
  const silence::Pause pauses[] = {{2.0, 2.8}, {5.0, 5.8}};
  const std::vector<long long> counts = grid_counts(clips, kRate);
  long long at = 0;
  int checked = 0;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    SCOPED_TRACE("clip " + std::to_string(i + 1));
    for (long long n = 1440; n + 1440 < counts[i]; n += 480) {
      const double t = clips[i].start() + double(n) / kRate;
      const auto in_pause = [&](double margin) {
        return std::any_of(std::begin(pauses), std::end(pauses),
                           [&](const silence::Pause& p) { return t > p.start - margin && t < p.end + margin; });
      };
      if (in_pause(0.03) && !in_pause(-0.03)) continue;  // too near an edge of a pause
      int peak = 0;
      for (long long k = at + n; k < at + n + 480; ++k) peak = std::max(peak, std::abs(int(sound[std::size_t(k)])));
      if (in_pause(-0.03)) {
        EXPECT_LT(peak, 200) << "at " << t << " s of the file";
      } else {
        EXPECT_GT(peak, 2000) << "at " << t << " s of the file";
      }
      ++checked;
    }
    at += counts[i];
  }
  EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace tavrin
