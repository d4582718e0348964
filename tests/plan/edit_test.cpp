#include "plan/edit.hpp"

#include <gtest/gtest.h>

#include <set>

#include "base/numtext.hpp"
#include "plan/support.hpp"

namespace tavrin::plan {
namespace {

using testing::src;

std::string reroll_failure(const Plan& plan, std::size_t index, double L) {
  Rng rng{Seed(1)};
  try {
    reroll(plan, index, L, &rng);
  } catch (const ImpossiblePlan& e) {
    return e.what();
  }
  return "(re-rolled)";
}

// The plan is unchanged everywhere but at `index`.
void expect_only_changed_at(const Plan& before, const Plan& after, std::size_t index) {
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    if (i != index) {
      EXPECT_EQ(before[i], after[i]) << i;
    }
  EXPECT_EQ(after[index].shared_source(), before[index].shared_source());
}

TEST(Edit, SlotsAndStride) {
  struct Case {
    double duration, L;
    std::int64_t n;
    double stride;
  };
  const Case cases[] = {{30, 4, 7, 30.0 / 7}, {10, 5, 2, 5}, {3, 5, 1, 3}, {1.0, 0.1, 9, 1.0 / 9}, {20, 0, 1, 20}};
  for (const Case& c : cases) {
    const auto [n, stride] = _slots_and_stride(src("/f/a.mp4", c.duration), c.L);
    EXPECT_EQ(n, c.n) << c.duration << " / " << c.L;
    EXPECT_EQ(stride, c.stride) << c.duration << " / " << c.L;
  }
}

TEST(Edit, WallsAreTheNeighboursOnEitherSide) {
  const Source a = src("/f/a.mp4", 60), b = src("/f/b.mp4", 60);
  const Plan plan{Clip(a, 10, 5), Clip(b, 22, 5), Clip(a, 30, 5), Clip(a, 18, 6), Clip(a, 45, 5), Clip(b, 14, 2)};
  struct Case {
    double around, lo, hi;
  };
  const Case cases[] = {
      {20, 0, 30},  // the clip 18..24 runs across 20: no wall; b's clips are no walls
      {26, 24, 30},
      {24, 24, 30},  // an end at `around` is a lower wall
      {45, 35, 45},  // a start at `around` is an upper wall
      {55, 50, 60},  // the end of the file
      {5, 0, 18},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_walls(plan, 0, c.around), std::make_pair(c.lo, c.hi)) << c.around;
  }
}

TEST(Edit, RerollWorkedExample) {
  // 30 s, L = 4: 7 slots of 30/7 s. Clips in slots 0, 2 and 6; re-rolling the one in slot 2
  // may land in slots 1, 3, 4 and 5 only.
  const Source s = src("/f/talk.mp4", 30), other = src("/f/other.mp4", 30);
  // The clip of another source lies in slot 3 of its own file and takes nothing here.
  const Plan plan{Clip(s, 0.1, 4), Clip(s, 9.0, 4), Clip(other, 13.5, 4), Clip(s, 26.2, 4)};
  const double stride = 30.0 / 7;
  const std::vector<int> free{1, 3, 4, 5};
  std::set<int> landed;
  for (long long seed = 0; seed < 200; ++seed) {
    Rng rng{Seed(seed)};
    const Plan after = reroll(plan, 1, 4, &rng);
    expect_only_changed_at(plan, after, 1);
    const double start = after[1].start();
    const int slot = static_cast<int>(start / stride);
    EXPECT_TRUE(std::count(free.begin(), free.end(), slot)) << start;
    EXPECT_LE(start, slot * stride + (stride - 4) + 0.0005);
    EXPECT_EQ(after[1].duration(), 4.0);
    landed.insert(slot);

    // The draws: one uniform choice among the free slots, then one uniform real.
    Rng twin{Seed(seed)};
    const int k = free[twin.below(free.size())];
    EXPECT_EQ(start, num::round3(k * stride + twin.uniform(0.0, stride - 4)));
  }
  EXPECT_EQ(landed, (std::set<int>{1, 3, 4, 5}));
}

TEST(Edit, RerollNeverLandsOnFootageThatANudgedClipReachesInto) {
  // 30 s, L = 4: 7 slots of 30/7 s. The clip of slot 2 (from 8.857), nudged half a second
  // later, ends at 13.357, inside slot 3 (from 12.857): slot 3 is taken as well.
  const Source s = src("/f/talk.mp4", 30);
  const double stride = 30.0 / 7;
  const Plan plan{Clip(s, 0.1, 4), Clip(s, num::round3(2 * stride + 0.5), 4)};
  const double taken_from = plan[1].start(), taken_to = plan[1].start() + 4;
  std::set<int> landed;
  for (long long seed = 0; seed < 200; ++seed) {
    Rng rng{Seed(seed)};
    const Clip moved = reroll(plan, 0, 4, &rng)[0];
    EXPECT_TRUE(moved.start() + moved.duration() <= taken_from || moved.start() >= taken_to) << moved.start();
    landed.insert(static_cast<int>(moved.start() / stride));
  }
  EXPECT_EQ(landed, (std::set<int>{1, 4, 5, 6}));
  // A clip that ends exactly where a slot begins takes only its own.
  const Plan flush{Clip(s, 0.1, 4), Clip(s, 3 * stride - 4, 4)};
  std::set<int> flush_landed;
  for (long long seed = 0; seed < 200; ++seed) {
    Rng rng{Seed(seed)};
    flush_landed.insert(static_cast<int>(reroll(flush, 0, 4, &rng)[0].start() / stride));
  }
  EXPECT_EQ(flush_landed, (std::set<int>{1, 3, 4, 5, 6}));
}

TEST(Edit, RerollRefusals) {
  const Source one_slot("/f/clip.final.mov", 7, 1920, 1080, 30.0, true);
  const Source thirty = src("/f/talk.mp4", 30);
  Plan full;
  for (int k = 0; k < 7; ++k) full.emplace_back(thirty, k * 30.0 / 7 + 0.1, 4);
  const std::string tail = " moment left that isn't already in the montage.";
  EXPECT_EQ(reroll_failure({Clip(one_slot, 1.5, 4)}, 0, 4), "clip.final.mov has no other 4s" + tail);
  EXPECT_EQ(reroll_failure({Clip(src("/f/short.mp4", 3), 0, 3)}, 0, 5), "short.mp4 has no other 5s" + tail);
  EXPECT_EQ(reroll_failure(full, 3, 4), "talk.mp4 has no other 4s" + tail);
  EXPECT_EQ(reroll_failure({Clip(src("/f/a.mp4", 4), 0, 2.5)}, 0, 2.5), "a.mp4 has no other 2.5s" + tail);
  // With one slot left that holds no neighbour, that slot is the only choice.
  Plan six = full;
  six.erase(six.begin() + 5);
  for (long long seed = 0; seed < 5; ++seed) {
    Rng rng{Seed(seed)};
    EXPECT_EQ(static_cast<int>(reroll(six, 2, 4, &rng)[2].start() / (30.0 / 7)), 5);
  }
}

TEST(Edit, RerollWithTwoSlotsMovesToTheOther) {
  const Source s = src("/f/a.mp4", 10);
  for (long long seed = 0; seed < 20; ++seed) {
    Rng rng{Seed(seed)};
    EXPECT_EQ(reroll({Clip(s, 0.3, 5)}, 0, 5, &rng), (Plan{Clip(s, 5.0, 5)}));
    // A shortened clip keeps its length, rounded, and may sit later in its slot.
    const Plan after = reroll({Clip(s, 5.2, 3.45678)}, 0, 5, &rng);
    EXPECT_EQ(after[0].duration(), 3.457);
    EXPECT_GE(after[0].start(), 0.0);
    EXPECT_LE(after[0].start(), 5 - 3.45678 + 0.0005);
  }
  // Without a generator of its own a re-roll still works.
  EXPECT_EQ(reroll({Clip(s, 0.3, 5)}, 0, 5), (Plan{Clip(s, 5.0, 5)}));
}

TEST(Edit, RerollSnapsBetweenWallsAroundTheUnsnappedStart) {
  // 30 s, L = 10: slots 0, 1, 2. The target holds slot 0 and a neighbour slot 2, so the
  // new start is exactly 10; the neighbour at 20 is the upper wall, and the clip of
  // another file is none.
  const Source s = src("/f/a.mp4", 30), other = src("/f/b.mp4", 30);
  const Plan plan{Clip(s, 0.0, 10), Clip(s, 20.0, 10), Clip(other, 11, 10)};
  const PointsMap points{{"/f/a.mp4", {6.0, 19.0}}, {"/f/b.mp4", {10.5, 21.0}}};
  for (long long seed = 0; seed < 5; ++seed) {
    Rng rng{Seed(seed)};
    const Plan after = reroll(plan, 0, 10, &rng, &points);
    expect_only_changed_at(plan, after, 0);
    EXPECT_EQ(after[0], Clip(s, 6.0, 13.0));
  }
  // An empty entry leaves the new clip unsnapped.
  const PointsMap none{{"/f/a.mp4", {}}};
  Rng rng{Seed(0)};
  EXPECT_EQ(reroll(plan, 0, 10, &rng, &none)[0], Clip(s, 10.0, 10));
  // A neighbour that reaches into slot 1 (5..14.9) takes it: nothing is left.
  Plan crossed = plan;
  crossed.emplace_back(s, 5.0, 9.9);
  EXPECT_EQ(reroll_failure(crossed, 0, 10), "a.mp4 has no other 10s moment left that isn't already in the montage.");
}

TEST(Edit, NudgeWorkedExample) {
  const Source s = src("/f/a.mp4", 60);
  Plan plan{Clip(s, 10.0, 5), Clip(s, 15.2, 5), Clip(s, 21.0, 5)};
  const std::pair<double, double> steps[] = {{-0.5, 15.0}, {-0.5, 15.0}, {0.5, 15.5}, {0.5, 16.0}, {0.5, 16.0}};
  for (const auto& [delta, start] : steps) {
    const Plan after = nudge(plan, 1, delta);
    expect_only_changed_at(plan, after, 1);
    EXPECT_EQ(after[1], Clip(s, start, 5));
    plan = after;
  }
}

TEST(Edit, NudgeCaseTable) {
  const Source a = src("/f/a.mp4", 20), b = src("/f/b.mp4", 20);
  struct Case {
    const char* what;
    Plan plan;
    double delta, start;
  };
  const Case cases[] = {
      {"stops at the start of the file", {Clip(a, 0.2, 5)}, -0.5, 0.0},
      {"stays at the start of the file", {Clip(a, 0.0, 5)}, -0.5, 0.0},
      {"stops at the end of the file", {Clip(a, 14.7, 5)}, 0.5, 15.0},
      {"an overlapping neighbour is no limit", {Clip(a, 10, 5), Clip(a, 8, 5), Clip(a, 13, 5)}, 0.5, 10.5},
      {"an overlapping neighbour is no limit", {Clip(a, 10, 5), Clip(a, 8, 5), Clip(a, 13, 5)}, -0.5, 9.5},
      {"clips of other sources are no limit", {Clip(a, 10, 5), Clip(b, 9, 1), Clip(b, 15, 5)}, -0.5, 9.5},
      {"clips of other sources are no limit", {Clip(a, 10, 5), Clip(b, 9, 1), Clip(b, 15, 5)}, 0.5, 10.5},
      {"a clip hemmed in on both sides", {Clip(a, 5, 5), Clip(a, 0, 5), Clip(a, 10, 5)}, 0.5, 5.0},
      {"a shortened clip keeps its length", {Clip(a, 18.7, 1.234)}, 0.5, 18.766},
      // Paths differ only in letter case: the same file on Windows only.
#ifdef _WIN32
      {"letter case", {Clip(a, 10, 5), Clip(src("/F/A.MP4", 20), 15.2, 5)}, 0.5, 10.2},
#else
      {"letter case", {Clip(a, 10, 5), Clip(src("/F/A.MP4", 20), 15.2, 5)}, 0.5, 10.5},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Plan after = nudge(c.plan, 0, c.delta);
    expect_only_changed_at(c.plan, after, 0);
    EXPECT_EQ(after[0].start(), c.start);
    EXPECT_EQ(after[0].duration(), c.plan[0].duration());
  }
}

}  // namespace
}  // namespace tavrin::plan
