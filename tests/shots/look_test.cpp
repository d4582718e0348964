// Looking for unusable shots: the rule on what a look shows, the nudge past a cut at an
// edge, and the detectors run for real on footage whose black, frozen and cut stretches
// are known.

#include <gtest/gtest.h>

#include <algorithm>

#include "ffmpeg/probe.hpp"
#include "shots/check.hpp"
#include "shots/look.hpp"
#include "support/media.hpp"
#include "support/shot_media.hpp"

namespace tavrin::shots {
namespace {

namespace fs = std::filesystem;

Look look_over(Span seen, std::vector<Span> black, std::vector<Span> frozen, std::vector<double> cuts) {
  return Look{seen, std::move(black), std::move(frozen), std::move(cuts)};
}

TEST(ShotRule, JudgesAStretchByWhatItsLookShows) {
  const struct {
    const char* what;
    Look look;
    double start;
    Fault fault;
  } cases[] = {
      {"clean", look_over({9, 13}, {}, {}, {}), 10.0, Fault::none},
      {"a tenth black is still usable", look_over({9, 13}, {{11.8, 12.0}}, {}, {}), 10.0, Fault::none},
      {"more than a tenth black", look_over({9, 13}, {{11.7, 13}}, {}, {}), 10.0, Fault::black},
      {"black in pieces adds up", look_over({9, 13}, {{10.0, 10.15}, {11.0, 11.15}}, {}, {}), 10.0, Fault::black},
      {"half frozen is still usable", look_over({9, 13}, {}, {{11.0, 13.0}}, {}), 10.0, Fault::none},
      {"more than half frozen", look_over({9, 13}, {}, {{10.9, 13.0}}, {}), 10.0, Fault::frozen},
      {"frozen pieces are not one picture", look_over({9, 13}, {}, {{10.0, 10.9}, {11.0, 11.9}}, {}), 10.0,
       Fault::none},
      {"a cut in the middle", look_over({9, 13}, {}, {}, {11.0}), 10.0, Fault::none},
      {"a cut just after the start", look_over({9, 13}, {}, {}, {10.2}), 10.0, Fault::cut_at_edge},
      {"a cut just before the end", look_over({9, 13}, {}, {}, {11.75}), 10.0, Fault::cut_at_edge},
      {"a cut right at the start", look_over({9, 13}, {}, {}, {10.0}), 10.0, Fault::none},
      {"a cut right at the end", look_over({9, 13}, {}, {}, {12.0}), 10.0, Fault::none},
      {"a cut outside", look_over({9, 13}, {}, {}, {9.8, 12.2}), 10.0, Fault::none},
      {"black comes first", look_over({9, 13}, {{10, 12}}, {{10, 12}}, {10.1}), 10.0, Fault::black},
      {"a look that does not reach over it tells nothing", look_over({10.5, 13}, {{10, 12}}, {}, {}), 10.0,
       Fault::none},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_of(c.start, 2.0, c.look), c.fault) << c.what;
}

TEST(ShotRule, NudgesAClipPastACutAtOneEdge) {
  const Source file("/footage/a.mp4", 60.0, 320, 180, 25.0, false);
  const Look look = look_over({9, 13.5}, {}, {}, {10.24, 12.84});
  // A cut 0.24 s after the start: the start moves onto the cut's first picture.
  Plan plan{Clip(file, 10.0, 2.0)};
  std::optional<Plan> moved = _past_the_cut(plan, 0, look);
  ASSERT_TRUE(moved);
  EXPECT_DOUBLE_EQ(moved->front().start(), 10.24);
  EXPECT_EQ(fault_of(moved->front(), look), Fault::none);
  // A cut 0.16 s before the end: the end moves back onto it.
  plan = {Clip(file, 11.0, 2.0)};
  moved = _past_the_cut(plan, 0, look);
  ASSERT_TRUE(moved);
  EXPECT_DOUBLE_EQ(moved->front().end(), 12.84);
  // A neighbour in the way: no nudge.
  plan = {Clip(file, 10.0, 2.0), Clip(file, 12.1, 2.0)};
  EXPECT_FALSE(_past_the_cut(plan, 0, look));
  // Cuts near both edges: no nudge clears them.
  EXPECT_FALSE(_past_the_cut({Clip(file, 10.1, 2.9)}, 0, look));
}

TEST(ShotLook, ReadsEachStretchsPrinterAndPassesOverWhatIsNoTime) {
  // Stretch 0 starts its file's time line at 1.5 s; stretch 2 never printed a frame.
  const std::vector<Stretch> stretches{{"/f/a.mp4", 1.5, {0.0, 5.0}, {}},
                                       {"/f/b.mp4", 0.0, {10.0, 15.0}, {}},
                                       {"/f/c.mp4", 0.0, {0.0, 5.0}, {}}};
  const std::string report =
      "[metadata@s0 @ 0x1] frame:0    pts:0       pts_time:1.5\r\n"
      "[metadata@s0 @ 0x1] lavfi.black_start=2.5\n"
      "[metadata@s0 @ 0x1] lavfi.black_end=3\n"
      "[metadata@s0 @ 0x1] lavfi.scd.time=4.5\n"
      "[metadata@s0 @ 0x1] lavfi.scd.time=nan\n"        // no time: passed over
      "[metadata@s0 @ 0x1] lavfi.black_start=inf\n"
      "[metadata@s0 @ 0x1] lavfi.scd.time=1e400\n"
      "[blackdetect @ 0x2] lavfi.black_start: 0.1\n"      // another filter's own line
      "[metadata@s1 @ 0x3] frame:0    pts:0       pts_time:10\n"
      "[metadata@s1 @ 0x3] lavfi.freezedetect.freeze_start=12\n"  // frozen to the end
      "[metadata@s7 @ 0x4] frame:0    pts:0       pts_time:0\n"   // no such stretch
      "[metadata@s2 @ 0x5] lavfi.scd.time=1\n";
  const std::vector<std::optional<Look>> looks = _read_looks(report, stretches);
  ASSERT_EQ(looks.size(), 3u);
  ASSERT_TRUE(looks[0] && looks[1]);
  EXPECT_EQ(*looks[0], look_over({0.0, 5.0}, {{1.0, 1.5}}, {}, {3.0}));
  EXPECT_EQ(*looks[1], look_over({10.0, 15.0}, {}, {{12.0, 15.0}}, {}));
  EXPECT_FALSE(looks[2]);
}

TEST(ShotFootage, IsMadeAtItsLengths) {
  REQUIRE_FFMPEG();
  EXPECT_NEAR(probe(fixtures::mixed_shots()).duration(), 40.0, 0.05);
  EXPECT_NEAR(probe(fixtures::clean_shots()).duration(), 40.0, 0.05);
  EXPECT_NEAR(probe(fixtures::still_shots()).duration(), 20.0, 0.05);
}

TEST(ShotLook, FindsTheKnownBlackFrozenAndCutStretches) {
  REQUIRE_FFMPEG();
  const Source mixed = probe(fixtures::mixed_shots());
  // The whole file, in stretches as clips would be looked at, two runs at once.
  Plan clips;
  for (double at = 0.5; at + 2.0 <= mixed.duration(); at += 3.0) clips.emplace_back(mixed, at, 2.0);
  Looks looks;
  look_missing(clips, looks);
  for (const Clip& clip : clips) {
    const auto found = looks.find(clip.source().key(), look_span(clip));
    ASSERT_TRUE(found && *found) << clip.start();
    const Look& look = **found;
    const fixtures::ShotTruth truth = fixtures::mixed_truth(look.seen.from, look.seen.to);
    for (double cut : truth.cuts) {
      if (cut <= look.seen.from) continue;  // no picture before it in this look
      EXPECT_TRUE(std::any_of(look.cuts.begin(), look.cuts.end(), [&](double t) { return std::abs(t - cut) < 0.02; }))
          << "the cut at " << cut << " in the look from " << look.seen.from;
    }
    EXPECT_EQ(look.cuts.size(), std::count_if(truth.cuts.begin(), truth.cuts.end(),
                                              [&](double cut) { return cut > look.seen.from; }))
        << look.seen.from;
    const auto total = [](const std::vector<Span>& spans) {
      double sum = 0.0;
      for (const Span& s : spans) sum += s.to - s.from;
      return sum;
    };
    EXPECT_NEAR(total(look.black), total(truth.black), 0.05) << look.seen.from;
    EXPECT_NEAR(total(look.frozen), total(truth.frozen), FREEZE_LEAST + 0.05) << look.seen.from;
  }
}

}  // namespace
}  // namespace tavrin::shots
