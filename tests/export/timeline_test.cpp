// The timeline model: each clip placed on the montage's frame grid with the source frame
// it starts with, counted at the timeline's rate; and the text pieces of its files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/file_text.hpp"
#include "export/timeline.hpp"
#include "render/frame_grid.hpp"

namespace tavrin {
namespace {

Source source(const char* path, double fps, int width = 320, int height = 180, bool audio = true) {
  return Source(path, 60.0, width, height, fps, audio);
}

// Worked examples of a clip's in-point: the first frame of its file at or after its start,
// then the first timeline frame at or after that frame's time.
TEST(Timeline, InPointIsTheFirstSourceFrameAtOrAfterTheStartAtTheTimelinesRate) {
  struct Case {
    double own, timeline, start;
    long long in;
  };
  const Case cases[] = {
      {25, 25, 1.01, 26},      // between frames 25 and 26: 26
      {25, 25, 1.04, 26},      // on frame 26 (1.04 * 25 is 26.000000000000004)
      {25, 25, 1.03, 26},      // 25.75: 26
      {25, 30, 1.01, 32},      // frame 26 of 25 fps shows from 1.04 s: timeline frame 31.2, so 32
      {25, 30, 0.5, 16},       // 12.5 -> frame 13 -> 15.6 -> 16
      {30, 30, 2.345, 71},     // 70.35 -> 71
      {60, 30, 1.01, 31},      // 60.6 -> frame 61 at 1.01667 s -> 30.5 -> 31
      {30000.0 / 1001, 29.97, 10.0, 300},  // 299.7 -> frame 300 at 10.01 s -> 299.9997 -> 300
      {24, 24, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.own << " fps in " << c.timeline << " fps from " << c.start << " s");
    const std::vector<Clip> clips{Clip(source("/f/a.mp4", c.own), c.start, 1.0)};
    const Timeline t = make_timeline(clips, {.size = FrameSize{320, 180}, .fps = c.timeline}, "m");
    ASSERT_EQ(t.clips.size(), 1u);
    EXPECT_EQ(t.clips[0].in, c.in);
  }
}

// The clips follow one another from frame 0, each with the render's frame count, and the
// montage has the size and rate the render gives it: voted over the files the plan uses
// where the settings name none, the size made even.
TEST(Timeline, ClipsAreContiguousOnTheRendersGrid) {
  const auto wide = std::make_shared<const Source>(source("/f/wide.mp4", 25, 321, 181));
  const auto tall = std::make_shared<const Source>(source("/f/tall.mp4", 30, 180, 320, false));
  const auto spare = std::make_shared<const Source>(source("/f/spare.mp4", 30, 180, 320));
  const std::vector<Clip> clips{Clip(wide, 1.01, 1.5), Clip(tall, 2.345, 1.2), Clip(wide, 0.5, 2.0),
                                Clip(spare, 3.0, 0.333)};
  const Timeline t = make_timeline(clips, {.fit = FitMode::pad}, "beach");
  EXPECT_EQ(t.name, "beach");
  const FrameGrid grid = frame_grid(clips, {});
  EXPECT_EQ(std::tie(t.width, t.height, t.fps), std::tie(grid.width, grid.height, grid.fps));
  EXPECT_EQ(std::tie(t.width, t.height), std::make_tuple(180, 320));  // two files of three are tall
  EXPECT_EQ(t.fps, 30.0);
  EXPECT_EQ(t.rate, (FrameRate{30, 1}));

  const std::vector<long long> counts = grid_counts(clips, 30.0);
  EXPECT_EQ(counts, (std::vector<long long>{45, 36, 60, 10}));
  ASSERT_EQ(t.clips.size(), 4u);
  long long at = 0;
  for (std::size_t i = 0; i < t.clips.size(); ++i) {
    EXPECT_EQ(t.clips[i].at, at) << i;
    EXPECT_EQ(t.clips[i].frames, counts[i]) << i;
    at += t.clips[i].frames;
  }
  EXPECT_EQ(t.frames, 151);  // round(5.033 s * 30)
  EXPECT_EQ(at, t.frames);
  // One media entry per file, in order of first use; sound where the file has it.
  ASSERT_EQ(t.media.size(), 3u);
  EXPECT_EQ(t.clips[2].media, 0u);
  EXPECT_EQ(t.media[1].name, "tall.mp4");
  EXPECT_EQ((std::vector<bool>{t.clips[0].sound, t.clips[1].sound, t.clips[2].sound}),
            (std::vector<bool>{true, false, true}));
  EXPECT_EQ(t.clips[0].gain_db, 0.0);
  // Pad shows all of the wide picture in the tall frame; crop fills the frame with it.
  EXPECT_DOUBLE_EQ(t.scale(t.clips[0]), 180.0 / 321);
  EXPECT_DOUBLE_EQ(make_timeline(clips, {.fit = FitMode::crop}, "m").scale(t.clips[0]), 320.0 / 181);
  EXPECT_DOUBLE_EQ(t.scale(t.clips[1]), 1.0);

  // Muted: no clip carries sound. Settings that name the size and rate are kept.
  const Timeline muted = make_timeline(clips, {.size = FrameSize{1081, 1921}, .fps = 23.976, .mute = true}, "m");
  EXPECT_EQ(std::tie(muted.width, muted.height), std::make_tuple(1080, 1920));
  EXPECT_EQ(muted.rate, (FrameRate{2997, 125}));
  for (const TimelineClip& clip : muted.clips) EXPECT_FALSE(clip.sound);
  EXPECT_THROW(make_timeline({}, {}, "m"), std::invalid_argument);
}

TEST(Timeline, RateIsTheExactFractionOfTheEncodersRate) {
  const std::pair<double, FrameRate> cases[] = {
      {25, {25, 1}},     {30, {30, 1}},        {29.97, {2997, 100}}, {23.976, {2997, 125}},
      {59.94, {2997, 50}}, {12.5, {25, 2}},    {60, {60, 1}},
  };
  for (const auto& [fps, rate] : cases) EXPECT_EQ(frame_rate(fps), rate) << fps;
}

TEST(TimelineText, FileUrlsOfPosixAndWindowsPaths) {
  struct Case {
    const char* path;
    bool windows;
    const char* url;
  };
  const Case cases[] = {
      {"/home/me/clips/a.mp4", false, "file:///home/me/clips/a.mp4"},
      {"/home/me/Beach Day #2 (100%).mp4", false, "file:///home/me/Beach%20Day%20%232%20%28100%25%29.mp4"},
      {"/tmp/é ü/ñ.mov", false, "file:///tmp/%C3%A9%20%C3%BC/%C3%B1.mov"},
      {"/x/a&b<c>'d\"?.mp4", false, "file:///x/a%26b%3Cc%3E%27d%22%3F.mp4"},
      {"/x/back\\slash.mp4", false, "file:///x/back%5Cslash.mp4"},
      {"C:\\Users\\Me\\My Videos\\a.mp4", true, "file:///C:/Users/Me/My%20Videos/a.mp4"},
      {"d:\\Clips\\été.mp4", true, "file:///d:/Clips/%C3%A9t%C3%A9.mp4"},
      {"\\\\server\\share\\a b.mp4", true, "file://server/share/a%20b.mp4"},
      {"\\\\?\\C:\\Long\\a.mp4", true, "file:///C:/Long/a.mp4"},
      {"\\\\?\\UNC\\server\\share\\a.mp4", true, "file://server/share/a.mp4"},
  };
  for (const Case& c : cases) EXPECT_EQ(file_url(c.path, c.windows), c.url) << c.path;
}

TEST(TimelineText, XmlTextIsEscapedOrRefused) {
  EXPECT_EQ(xml_escaped("a&b <c> \"d\" 'e' é"), "a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos; é");
  EXPECT_EQ(xml_escaped("tab\there"), "tab\there");
  for (const std::string& bad : {std::string("bell\x07.mp4"), std::string("\xff\xfe.mp4"), std::string("nul\0x", 5)}) {
    EXPECT_THROW(xml_escaped(bad), ExportFailed) << bad;
  }
  EXPECT_THROW(check_line_text("two\nlines", "A name"), ExportFailed);
  EXPECT_NO_THROW(check_line_text("ÿ & <ok>", "A name"));
}

}  // namespace
}  // namespace tavrin
