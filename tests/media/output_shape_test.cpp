/*
 * Checks how one frame size and one frame rate are chosen for a list of sources of mixed shapes,
 * how a picture is fitted into that size, and which named sizes exist. The choice is a vote in
 * which unmeasured sources don't count, with fixed defaults when no vote is left. The fitting is
 * compared as complete FFmpeg filter text, so a change in the order of the filters fails too.
 */
#include "media/output_shape.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin {
namespace {

// Varies only the size, while the helper below varies only the rate, so a failing case points at
// one measurement.
Source sized(int width, int height) { return Source("s.mp4", 10.0, width, height, 30.0, true); }
Source rated(double fps) { return Source("s.mp4", 10.0, 1920, 1080, fps, true); }

TEST(OutputShape, TargetSizeVotesByCountThenAreaThenFirstSeen) {
  struct Case {
    const char* what;
    std::vector<Source> sources;
    FrameSize expected;
  };
  // In the third case 3840x2160 has four times the area but one vote against two, and loses. In
  // the half-measured case 1080x0 appears twice, so it would beat 1280x720 if it were counted.
  const Case cases[] = {
      {"no sources", {}, {1920, 1080}},
      {"nothing measured", {sized(0, 0), sized(0, 0)}, {1920, 1080}},
      {"count beats area", {sized(1080, 1920), sized(3840, 2160), sized(1080, 1920)}, {1080, 1920}},
      {"larger area on equal counts", {sized(1280, 720), sized(1920, 1080)}, {1920, 1080}},
      {"first seen on equal counts and areas", {sized(1080, 1920), sized(1920, 1080)}, {1080, 1920}},
      {"first seen, other order", {sized(1920, 1080), sized(1080, 1920)}, {1920, 1080}},
      {"a half-measured size takes no part", {sized(1080, 0), sized(1080, 0), sized(0, 720), sized(1280, 720)},
       {1280, 720}},
      {"odd sizes as measured", {sized(1081, 1921)}, {1081, 1921}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(target_size(c.sources), c.expected);
  }
}

TEST(OutputShape, TargetFpsVotesRoundedRatesAndCapsAtSixty) {
  struct Case {
    std::vector<double> rates;
    double expected;
  };
  // Rates are rounded to three decimals before they are counted: 30000/1001 is 29.97003 and
  // becomes 29.97, which makes two votes against one for 30. On equal counts the higher rate wins,
  // as 60 does over 30. Zero and negative rates are left out, and 30 is the answer when nothing
  // remains.
  const Case cases[] = {
      {{30, 60}, 60.0},
      {{25, 25, 50}, 25.0},
      {{120, 120, 30}, 60.0},
      {{}, 30.0},
      {{0, 0}, 30.0},
      {{-5}, 30.0},
      {{30000.0 / 1001, 29.97, 30}, 29.97},  // agree to three decimals: one rate, counted twice
      {{60000.0 / 1001}, 59.94},
      {{24000.0 / 1001, 24000.0 / 1001, 0, 60}, 23.976},
  };
  for (const Case& c : cases) {
    std::vector<Source> sources;
    for (double r : c.rates) sources.push_back(rated(r));
    SCOPED_TRACE(testing::PrintToString(c.rates));
    EXPECT_EQ(target_fps(sources), c.expected);
  }
}

TEST(OutputShape, EvenDropsTheOddPixel) {
  // Evaluated by the compiler, so a wrong value stops the build rather than failing a run. It also
  // requires _even to stay constexpr.
  static_assert(_even(1081) == 1080 && _even(1080) == 1080 && _even(1) == 0 && _even(0) == 0);
}

TEST(OutputShape, GeometryFilterFramesByFit) {
  struct Case {
    std::string text;
    const char* expected;
  };
  // The first scale turns non-square pixels into square ones, without which the aspect ratio would
  // be judged wrongly. Crop then scales until the frame is covered and cuts the excess: 1920x1080
  // into 1080x1920 grows to about 3413x1920 and loses its sides. Pad scales until the picture fits
  // inside and centres it on the colour, black unless one is given.
  const Case cases[] = {
      {geometry_filter(1080, 1920, FitMode::crop), "scale=iw*sar:ih,scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920"},
      {geometry_filter(1920, 1080, FitMode::pad),
       "scale=iw*sar:ih,scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=black"},
      {geometry_filter(320, 180, FitMode::pad, "0xEDE6FF"),
       "scale=iw*sar:ih,scale=320:180:force_original_aspect_ratio=decrease,pad=320:180:(ow-iw)/2:(oh-ih)/2:color=0xEDE6FF"},
      {geometry_filter(1080, 1920, "crop"), "scale=iw*sar:ih,scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920"},
      {geometry_filter(1920, 1080, "pad"),
       "scale=iw*sar:ih,scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=black"},
      {geometry_filter(640, 360, "stretch"),  // any text but "crop" pads
       "scale=iw*sar:ih,scale=640:360:force_original_aspect_ratio=decrease,pad=640:360:(ow-iw)/2:(oh-ih)/2:color=black"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
  EXPECT_EQ(fit_text(fit_from_text("crop")), "crop");
  EXPECT_EQ(fit_text(fit_from_text("pad")), "pad");
}

TEST(OutputShape, SizePresetsInTheWindowsOrder) {
  std::vector<std::string_view> names;
  for (const SizePreset& preset : SIZE_PRESETS) names.push_back(preset.name);
  // Compares order and number as well as names, so adding or moving a preset means changing this
  // list.
  EXPECT_EQ(names, (std::vector<std::string_view>{"source", "1080p", "720p", "vertical", "square"}));
  struct Case {
    const char* name;
    std::optional<FrameSize> size;
  };
  // "source" is a listed preset yet has no size, the same answer an unknown name such as "4k"
  // gets.
  const Case cases[] = {
      {"source", std::nullopt},         {"1080p", FrameSize{1920, 1080}},  {"720p", FrameSize{1280, 720}},
      {"vertical", FrameSize{1080, 1920}}, {"square", FrameSize{1080, 1080}}, {"4k", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(preset_size(c.name), c.size);
  }
}

}  // namespace
}  // namespace tavrin
