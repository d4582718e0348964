/*
 * Checks the command line's progress text, clip table, plan line and JSON against exact expected
 * values. The progress tests first pin the functions that format one line, then drive a
 * ProgressBar on a clock moved by hand, so elapsed and remaining times come out the same on each
 * run. The report tests build a PlanReport from made-up sources through src and report_of. Some
 * then edit that report between assertions, so later expectations depend on the edits above them.
 */
#include "cli/report.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "cli/progress_bar.hpp"
#include "plan/planner.hpp"

namespace tavrin::cli {
namespace {

using testing::ElementsAre;

TEST(CliProgress, ClockPercentAndLines) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Seconds are cut down, not rounded (5.9 gives 0:05), and an hour field appears only when
  // needed: 3725 is 3600 + 2 * 60 + 5. Negative and NaN input must still give printable text.
  const std::vector<std::pair<double, std::string>> clocks = {
      {0, "0:00"}, {5.9, "0:05"}, {65, "1:05"}, {600, "10:00"}, {3725, "1:02:05"}, {-1, "0:00"}, {nan, "0:00"}};
  for (const auto& [seconds, text] : clocks) EXPECT_EQ(clock_text(seconds), text) << seconds;
  // The fraction is cut down to a whole percent (45.6 gives 45), and values outside 0 to 1 are
  // held at the ends.
  EXPECT_EQ(percent(0.456), 45);
  EXPECT_EQ(percent(0.999), 99);  // 100% only when the encode is through
  EXPECT_EQ(percent(1.2), 100);
  EXPECT_EQ(percent(-0.1), 0);

  // The time left is elapsed * (1 - f) / f: 3 s at 0.05 gives 3 * 0.95 / 0.05 = 57 s. At 0 that
  // would divide by zero and at 1 nothing is left, so both lines go without it. Half of ten cells
  // is five, the last of them the arrow head; half a cell draws nothing.
  EXPECT_EQ(bar_line(0, 0, 10), "Encoding [          ]   0%  0:00 elapsed");
  EXPECT_EQ(bar_line(0.5, 10, 10), "Encoding [====>     ]  50%  0:10 elapsed  0:10 left");
  EXPECT_EQ(bar_line(0.05, 3, 10), "Encoding [          ]   5%  0:03 elapsed  0:57 left");
  EXPECT_EQ(bar_line(1.0, 20, 10), "Encoding [==========] 100%  0:20 elapsed");
  EXPECT_EQ(plain_line(0.25, 5), "Encoding\u2026 25%  0:05 elapsed  0:15 left");
}

class FakeClock {
 public:
  // The start is the same in each copy, so the counter alone decides the time returned.
  ProgressBar::Clock::time_point operator()() const { return start + std::chrono::milliseconds(*ms); }
  void advance(int milliseconds) { *ms += milliseconds; }

 private:
  ProgressBar::Clock::time_point start{};
  // Shared, so that a copy of the clock handed to the bar follows advance() on the test's own
  // object. With a plain int a copy would stand still.
  std::shared_ptr<int> ms = std::make_shared<int>(0);
};

TEST(CliProgress, PlainLinesOnePerTenth) {
  std::ostringstream out;
  FakeClock clock;
  ProgressBar bar(out, false, clock);
  // 0.02 and 0.09 fall in the tenth already printed, and so does 0.15 after 0.1. The jump to 0.55
  // passes several tenths but prints one line.
  for (double f : {0.0, 0.02, 0.09, 0.1, 0.15, 0.55, 1.0}) {
    // The clock moves before the update, so the nth update is at n seconds. 0.55 comes sixth: 6 *
    // 0.45 / 0.55 is 4.9 s, shown as 0:05, so the time left is not cut down as elapsed time is.
    clock.advance(1000);
    bar.update(f);
  }
  // Adds nothing after the 100% line, which update(1.0) calls for by itself.
  bar.finish();
  EXPECT_EQ(out.str(),
            "Encoding\u2026 0%  0:01 elapsed\n"
            "Encoding\u2026 10%  0:04 elapsed  0:36 left\n"
            "Encoding\u2026 55%  0:06 elapsed  0:05 left\n"
            "Encoding\u2026 100%  0:07 elapsed\n");
}

TEST(CliProgress, TerminalRedrawsOneLine) {
  std::ostringstream out;
  FakeClock clock;
  ProgressBar bar(out, true, clock);
  bar.update(0.0);
  bar.update(0.001);  // same percent, same second: not drawn again
  clock.advance(1000);
  bar.update(0.5);
  clock.advance(1000);
  bar.update(1.0);
  bar.finish();
  const std::string zero = bar_line(0, 0);
  const std::string half = bar_line(0.5, 1);
  const std::string full = bar_line(1, 2);
  ASSERT_LT(full.size(), half.size());  // the estimate is gone: the rest of the old line is blanked
  // Each drawing starts with CR, and the one line feed comes at the end. Without the padding, the
  // eleven characters of the old "  0:01 left" would stay on the screen behind the full bar.
  EXPECT_EQ(out.str(), "\r" + zero + "\r" + half + "\r" + full + std::string(half.size() - full.size(), ' ') + "\n");
}

Source src(const std::string& path, double duration, int width = 1920, int height = 1080, double fps = 30,
           bool audio = true) {
  return Source(path, duration, width, height, fps, audio);
}

PlanReport report_of(std::vector<Source> sources, Plan clips, CliOptions options = {}) {
  PlanReport report;
  report.cut.sources = std::move(sources);
  report.cut.clips = std::move(clips);
  // The recipe and output are copied before options is moved from. From here on the report holds
  // them twice, in cut and in options, and the tests edit one or the other.
  report.cut.recipe = options.recipe;
  report.cut.output = options.output;
  report.cut.output.path = "/films/montage.mp4";
  report.options = std::move(options);
  return report;
}

TEST(CliReport, TableOfClips) {
  const Source a = src("/films/Beach Day.MP4", 20);
  const Source b = src("/films/b.mov", 9);
  // Rows follow the plan's order, not the source or the start time, and show the file's name
  // without its folder.
  EXPECT_EQ(plan_table({Clip(a, 12.345, 4), Clip(b, 0, 2.5), Clip(a, 1.5, 4)}),
            "clip       start    length  file\n"
            "   1      12.345     4.000  Beach Day.MP4\n"
            "   2       0.000     2.500  b.mov\n"
            "   3       1.500     4.000  Beach Day.MP4\n");
}

// The summary line is the window's plan line: the planner's summary, then the shape and
// frame rate over every source that was read.
TEST(CliReport, SummaryLineIsThePlanLine) {
  // The rates of a and b differ slightly, yet the line shows a single 29.97 for them.
  const Source a = src("/f/a.mp4", 20, 1920, 1080, 29.97002997);
  const Source b = src("/f/b.mp4", 9, 1920, 1080, 29.97);
  const Source c = src("/f/c.mp4", 2, 1080, 1920, 60);  // too short for a clip, still counted for the shape
  CliOptions options;
  options.recipe.clip = 4;
  const Plan clips{Clip(a, 0, 4), Clip(b, 4.2, 4), Clip(a, 8, 2)};
  PlanReport report = report_of({a, b, c}, clips, options);
  EXPECT_EQ(plan_line(report), plan::summarise(clips, {a, b, c}, 4) + "  \u00b7  1920\u00d71080 at 29.97 fps");
  // The same line spelt out, so a change in the planner's wording shows too. The total is 4 + 4 +
  // 2, and c gives no clip, hence 2 of 3.
  EXPECT_EQ(plan_line(report),
            "3 clips from 2 of 3 sources  \u00b7  10s total  \u00b7  4 unused slots in reserve  \u00b7  "
            "1920\u00d71080 at 29.97 fps");

  // Set on the cut only: the line must follow report.cut.output, not the copy in report.options.
  report.cut.output.size = "vertical";
  EXPECT_THAT(plan_line(report), testing::EndsWith("  \u00b7  1080\u00d71920 at 29.97 fps"));

  // Cut at pauses: only when asked for and some file has points.
  report.cut.recipe.cut_at_pauses = true;
  // An entry with an empty list is not enough; snapped needs at least one point.
  report.cut.points = {{"/f/a.mp4", {}}};
  EXPECT_FALSE(snapped(report));
  report.cut.points["/f/b.mp4"] = {3.5};
  EXPECT_TRUE(snapped(report));
  EXPECT_EQ(plan_line(report), plan::summarise(clips, {a, b, c}, 4, true) + "  \u00b7  1080\u00d71920 at 29.97 fps");
}

TEST(CliReport, JsonNamesEverySourceClipAndSetting) {
  const Source a = src("/f/a.mp4", 20.5, 1280, 720, 25, true);
  const Source b = src("/f/b \"q\".mov", 9, 640, 480, 29.97, false);
  CliOptions options;
  options.recipe.total = 6;
  options.recipe.clip = 2.5;
  options.recipe.seed = "beach-v3";
  options.seed_given = true;
  options.recipe.cut_at_pauses = true;
  options.recipe.shot_check = false;
  options.output.fit = FitMode::pad;
  // The first clip is from b, so its "source" must be 1: the index is the place in the list of
  // sources, not the order of use.
  PlanReport report = report_of({a, b}, {Clip(b, 0.125, 2.5), Clip(a, 17.001, 2.5), Clip(b, 5, 1)}, options);
  report.skipped = {{"/f/notes.txt", "notes.txt: not readable as video\nInvalid data"}};
  report.cut.points = {{"/f/a.mp4", {1.25, 7.5}}};

  // Parsed back before comparing, so layout and key order do not matter, while the quotes in b's
  // name must survive escaping.
  const nlohmann::json j = nlohmann::json::parse(plan_json_text(report));
  EXPECT_EQ(j["sources"].size(), 2u);
  // Whole objects are compared, so this also shows that a source without points has no
  // "cut_points" key.
  EXPECT_EQ(j["sources"][1], (nlohmann::json{{"path", "/f/b \"q\".mov"},
                                             {"name", "b \"q\".mov"},
                                             {"duration", 9.0},
                                             {"width", 640},
                                             {"height", 480},
                                             {"fps", 29.97},
                                             {"has_audio", false}}));
  EXPECT_EQ(j["sources"][0]["cut_points"], (nlohmann::json{1.25, 7.5}));
  EXPECT_EQ(j["skipped"], (nlohmann::json::parse(R"([{"path": "/f/notes.txt",
            "message": "notes.txt: not readable as video\nInvalid data"}])")));
  EXPECT_EQ(j["clips"], nlohmann::json::parse(R"([{"source": 1, "start": 0.125, "duration": 2.5},
            {"source": 0, "start": 17.001, "duration": 2.5}, {"source": 1, "start": 5, "duration": 1}])"));
  // Shuffle, size, quality, mute and loudness are not set above, so this pins their defaults as
  // well.
  EXPECT_EQ(j["settings"], nlohmann::json::parse(R"({"total": 6, "clip": 2.5, "seed": "beach-v3", "shuffle": true,
            "pauses": true, "shot_check": false, "size": "source", "fit": "pad", "quality": "balanced", "mute": false, "loudness": "even",
            "output": "/films/montage.mp4"})"));
  EXPECT_EQ(j["summary"], plan_line(report));

  report.options.seed_given = false;
  report.cut.recipe.seed.clear();
  EXPECT_TRUE(plan_json(report)["settings"]["seed"].is_null());
}

}  // namespace
}  // namespace tavrin::cli
