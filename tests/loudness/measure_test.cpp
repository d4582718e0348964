// The loudness rule without FFmpeg: what an ebur128 summary reads as, the one gain of a
// clip, and when the limiter comes in.

#include "loudness/measure.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "render/encode.hpp"

namespace tavrin::loudness {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Used negated, for the peak that the filter prints as "-inf" when there is no signal at all.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a report in the shape ebur128 prints at its end, with only the integrated loudness and
// the peak left open. The threshold and range lines keep fixed figures that also end in LUFS, so a
// reader that takes the wrong line returns -44.8 or -54.8 and fails the cases. The filter name in
// the first line must stay as it is, because a later test searches for it to rename the filter.
std::string summary(const std::string& lufs, const std::string& peak) {
  return "[Parsed_ebur128_1 @ 0x55] Summary:\n\n  Integrated loudness:\n    I:         " + lufs +
         " LUFS\n    Threshold: -44.8 LUFS\n\n  Loudness range:\n    LRA:        20.0 LU\n    Threshold: -54.8 "
         "LUFS\n    LRA low:   -54.8 LUFS\n    LRA high:  -34.8 LUFS\n\n  True peak:\n    Peak:      " +
         peak + " dBFS\n";
}

TEST(LoudnessSummary, ReadsTheIntegratedLoudnessAndTheTruePeak) {
  struct Case {
    std::string text;
    // Absent when either figure is missing or unreadable: one good number doesn't rescue the
    // other, as in the cases with "nan" or a peak of "inf".
    std::optional<Measure> expected;
  };
  const Case cases[] = {
      {summary("-34.8", "-25.3"), Measure{-34.8, -25.3}},
      {summary("-70.0", "-inf"), Measure{-70.0, -kInf}},  // digital silence
      {"size=N/A time=00:00:03.00\r\n" + summary("-12.0", "0.4"), Measure{-12.0, 0.4}},
      {summary("-40.0", "-9.0") + summary("-20.0", "-3.0"), Measure{-20.0, -3.0}},  // the last summary
      {"", std::nullopt},
      {"Integrated loudness:\n    I:  -20.0 LUFS\n", std::nullopt},  // no true peak
      {summary("nan", "-3.0"), std::nullopt},
      {summary("-2x", "-3.0"), std::nullopt},
      {summary("-inf", "-inf"), std::nullopt},  // a loudness is a number; only a peak may be minus infinity
      {summary("-20.0", "inf"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(_read_summary(c.text), c.expected);
  }
}

TEST(LoudnessSummary, OneAudioOnlyPassOverTheClipsOwnStretch) {
  // The leading dash is deliberate. FFmpeg would take such a name for an option, so the expected
  // arguments hold "./-talk.mp4".
  const Clip clip(Source("-talk.mp4", 60.0, 1920, 1080, 25.0, true), 12.5, 4.25);
  // ElementsAre fixes the order as well as the content. With -ss and -t ahead of -i they apply to
  // the input, so 4.25 s from 12.5 s are read and not the whole 60 s. The per-frame log is moved
  // to the verbose level, which leaves the summary in the default output.
  EXPECT_THAT(_measure_args("ffmpeg", clip),
              ElementsAre("ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-ss", "12.500", "-t", "4.250", "-i",
                          "./-talk.mp4", "-vn", "-sn", "-dn", "-af",
                          std::string(SOUND_FORMAT) + ",ebur128=peak=true:framelog=verbose", "-f", "null", "-"));
}

TEST(LoudnessSummary, SeveralClipsInOneRunEachReadFromItsOwnSummary) {
  const auto talk = std::make_shared<const Source>("talk.mp4", 60.0, 1920, 1080, 25.0, true);
  // Two different files, so that a mix-up between the inputs shows up in the times or the names.
  const Plan clips{Clip(talk, 1.0, 2.0), Clip(Source("-c.mov", 9.0, 640, 480, 30.0, true), 0.25, 3.5)};
  const std::string format(SOUND_FORMAT);
  // Each -ss and -t pair has to stand before its own -i, since input options apply to the next
  // input only. Input k feeds the chain that ends in [mk], and concat joins the chains into one
  // output, so a single null output pulls every clip through its own meter.
  EXPECT_THAT(_measure_all_args("ffmpeg", clips),
              ElementsAre("ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-ss", "1.000", "-t", "2.000", "-i",
                          "talk.mp4", "-ss", "0.250", "-t", "3.500", "-i", "./-c.mov", "-filter_complex",
                          "[0:a]" + format + ",ebur128=peak=true:framelog=verbose[m0];[1:a]" + format +
                              ",ebur128=peak=true:framelog=verbose[m1];[m0][m1]concat=n=2:v=0:a=1[all]",
                          "-map", "[all]", "-f", "null", "-"));
  // The summaries come in any order, each under its filter's name, the last one counting
  // (the graph set up once before the run leaves empty ones); clip 3's is missing.
  const auto named = [](int filter, const std::string& lufs, const std::string& peak) {
    std::string text = summary(lufs, peak);
    // The search text is 17 characters long, counting the space after the 1. The replacement puts
    // that space back, so the name stays separated from the address that follows.
    return text.replace(text.find("Parsed_ebur128_1 "), 17, "Parsed_ebur128_" + std::to_string(filter) + " ");
  };
  // Filter 3 reports before filter 1, and each first reports an empty summary of -70.0 and -inf.
  // Taking the first summary, or going by position in the text, would give wrong figures here.
  const std::string report = named(3, "-70.0", "-inf") + named(1, "-70.0", "-inf") + named(3, "-30.5", "-9.0") +
                             named(1, "-12.0", "-0.5") + "[concat @ 0x1] done\n";
  // Filter 1 belongs to the first clip and filter 3 to the second, a step of two per clip. The
  // result keeps the order of the clips and has three entries even though only two clips reported.
  EXPECT_THAT(_read_summaries(report, 3),
              ElementsAre(Measure{-12.0, -0.5}, Measure{-30.5, -9.0}, std::optional<Measure>()));
}

TEST(LoudnessRule, EachClipOneGainToTheTargetAtMostTwelveDecibels) {
  struct Case {
    std::optional<Measure> measure;
    // The target less the measured loudness, held to at most 12: -23 gives -16 + 23 = 7, while -35
    // would give 19 and is cut to 12. Lowering has no such case here, and -12 simply gives -4. At
    // -70.0 and below the clip counts as silence and gets 0, though -69.9 still gets the full 12.
    double gain;
  };
  const Case cases[] = {
      {Measure{-23.0, -10.0}, 7.0},
      {Measure{-12.0, -1.0}, -4.0},
      {Measure{-16.0, -5.0}, 0.0},
      {Measure{-35.0, -20.0}, 12.0},  // capped: a near-silent clip is not blown up
      {Measure{-69.9, -50.0}, 12.0},
      {Measure{-70.0, -kInf}, 0.0},  // silence
      {Measure{-kInf, -kInf}, 0.0},
      {std::nullopt, 0.0},  // no sound, or not measurable
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(gain_for(c.measure), c.gain);
}

TEST(LoudnessRule, TheLimiterOnlyWhereTheGainsAloneWouldPassTheCeiling) {
  struct Case {
    const char* what;
    std::vector<std::optional<Measure>> measures;
    // One answer for the whole list: a single clip whose peak plus its own gain passes the ceiling
    // is enough. In the third case the first clip ends at -12 + 7 = -5, but the second is raised
    // by the capped 12 and ends at 0, so the limiter comes in.
    bool limit;
  };
  const Case cases[] = {
      {"peaks stay under", {Measure{-23.0, -12.0}, Measure{-12.0, -2.0}, std::nullopt}, false},
      {"just under the ceiling", {Measure{-20.0, LIMIT_DBTP - 4.0 - 0.01}}, false},
      {"a raised clip's peak passes it", {Measure{-23.0, -12.0}, Measure{-30.0, -12.0}}, true},
      {"a clip as loud as wanted already peaks over it", {Measure{-16.0, -0.5}}, true},
      {"silence", {Measure{-70.0, -kInf}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Levels levels = levels_of(c.measures);
    // A clip without a measure still takes a place in the list, which keeps gains and clips
    // matched by index.
    EXPECT_EQ(levels.gain_db.size(), c.measures.size());
    EXPECT_EQ(levels.limit, c.limit);
  }
}

TEST(LoudnessStore, KeptByStretchAndMissingOnlyForClipsWithSound) {
  const auto talk = std::make_shared<const Source>("talk.mp4", 60.0, 1920, 1080, 25.0, true);
  const auto quiet = std::make_shared<const Source>("quiet.mp4", 60.0, 1920, 1080, 25.0, false);
  // The first and last clips are the same stretch of the same file, and the second has a source
  // without sound.
  const Plan clips{Clip(talk, 1.0, 2.0), Clip(quiet, 1.0, 2.0), Clip(talk, 5.0, 2.0), Clip(talk, 1.0, 2.0)};
  Measures measures;
  // The repeated stretch is listed once and the soundless clip not at all, so four clips need only
  // two measurements.
  EXPECT_THAT(measures.missing(clips), ElementsAre(clips[0], clips[2]));
  measures.put(stretch_of(clips[0]), Measure{-20.0, -6.0});
  EXPECT_THAT(measures.missing(clips), ElementsAre(clips[2]));
  measures.put(stretch_of(clips[2]), std::nullopt);  // could not be measured: not asked again
  EXPECT_TRUE(measures.missing(clips).empty());
  const Levels levels = even_levels(clips, measures);
  // The single stored measure serves both the first and the last clip: -16 + 20 = 4. The soundless
  // clip and the one stored as unmeasurable both stay at 0.
  EXPECT_THAT(levels.gain_db, ElementsAre(4.0, 0.0, 0.0, 4.0));
  EXPECT_FALSE(levels.limit);
}

}  // namespace
}  // namespace tavrin::loudness
