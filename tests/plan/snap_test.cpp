/*
 * Checks how planned clips are moved onto the pause points of their source. _snap_one places a
 * single clip between a lower and an upper wall: it first looks for a point near the planned
 * start, then for an end point measured from the start it settled on. _snap_all derives those
 * walls from the neighbouring clips of the same source and keeps the plan's order, and build
 * applies it before the final shuffle. Fixed tables cover the limits, and random plans cover how
 * clips interact.
 */
#include "plan/snap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/numtext.hpp"
#include "plan/planner.hpp"
#include "plan/support.hpp"

namespace tavrin::plan {
namespace {

using testing::by_path;
using testing::src;

// For the clip at 44.7, the point 41.7 is 3.0 away and 47.9 is 3.2 away, so it starts at 41.7. Its
// end may lie 6.5 to 13.5 s later, from 48.2 to 55.2, which leaves only 55.0 and a length of 13.3.
// The clip at 11.4 moves to 9.1 and ends at 21.5 in the same way. B has no entry and stays put.
TEST(Snap, WorkedExample) {
  const Source a = src("/f/A.mp4", 66), b = src("/f/B.mp4", 40);
  const PointsMap points{{"/f/A.mp4", {3.2, 9.1, 14.8, 21.5, 33.0, 41.7, 47.9, 55.0}}};
  const Plan plan{Clip(a, 44.7, 10), Clip(b, 5.0, 10), Clip(a, 11.4, 10)};
  const Plan snapped = _snap_all(plan, 10, points);
  EXPECT_EQ(snapped, (Plan{Clip(a, 41.7, 13.3), Clip(b, 5.0, 10), Clip(a, 9.1, 12.4)}));
  // A single clip of A: floor 0, ceiling A's duration.
  EXPECT_EQ(_snap_all({Clip(a, 44.7, 10)}, 10, points), (Plan{Clip(a, 41.7, 13.3)}));
}

TEST(Snap, SnapOneCaseTable) {
  struct Case {
    const char* what;
    double nominal, L;
    std::vector<double> points;
    double lo, hi;
    double start, duration;
  };
  // The end window runs from 0.65 to 1.35 times L after the chosen start, both limits included:
  // 16.5 and 23.5 for a start at 10 with L 10. With walls at 4 and 9 there is no room for the
  // shortest length of 6.5 s, so the nearby point at 4.5 is passed over and the clip is only cut
  // at the wall.
  const Case cases[] = {
      {"equally close points: the earlier", 20, 10, {18.0, 22.0}, 0, 100, 18.0, 10},
      {"a point on the lower bound of the start", 20, 10, {10.0}, 0, 100, 10.0, 10},
      {"a point on the upper bound of the end", 10, 10, {10.0, 23.5}, 0, 100, 10.0, 13.5},
      {"a point on the lower bound of the end", 10, 10, {10.0, 16.5}, 0, 100, 10.0, 6.5},
      {"the start stays within one clip length", 30, 10, {19.9, 45.0}, 0, 100, 30.0, 10},
      {"never before the lower wall", 12, 10, {9.0, 15.5}, 9.5, 100, 15.5, 10},
      {"the end stops at the upper wall", 20, 10, {20.0}, 0, 27, 20.0, 7},
      {"the end found no point and the wall is closer", 20, 10, {19.0}, 0, 26, 19.0, 7},
      {"walls too close for either search", 5, 10, {1.0, 4.5, 8.0}, 4, 9, 5.0, 4},
      {"no point found: the length comes back rounded", 1.0, 2.3456, {100.0}, 0, 50, 1.0, 2.346},
      {"the start is rounded", 1.23456, 2, {40.0}, 0, 50, 1.235, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [start, duration] = _snap_one(c.nominal, c.L, c.points, c.lo, c.hi);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(duration, c.duration);
  }
}

// An empty list and a missing entry both mean that the clip is returned unrounded. Once a source
// has points, its clips go through the search, and the result is rounded to milliseconds even when
// no point is in reach.
TEST(Snap, SourcesWithoutPointsAreLeftExactlyAlone) {
  const Source a = src("/f/a.mp4", 60), b = src("/f/b.mp4", 60), c = src("/f/c.mp4", 60);
  const Plan plan{Clip(a, 1.23456, 2.3456), Clip(b, 10.0004, 2.3456), Clip(c, 20, 2.3456)};
  const PointsMap points{{"/f/a.mp4", {}}, {"/f/c.mp4", {100.0}}};
  const Plan snapped = _snap_all(plan, 2.3456, points);
  EXPECT_EQ(snapped[0], plan[0]);  // empty entry
  EXPECT_EQ(snapped[1], plan[1]);  // absent entry
  EXPECT_EQ(snapped[2], Clip(c, 20, 2.346));  // has points, none in reach: rounded
}

TEST(Snap, PlansKeepTheirPromisesOverManySeeds) {
  Rng gen{Seed(777)};
  for (long long seed = 0; seed < 150; ++seed) {
    std::vector<Source> sources;
    PointsMap points;
    for (int i = 0; i < 3; ++i) {
      const double duration = std::round(gen.uniform(20, 400) * 10) / 10;
      sources.push_back(src("/f/s" + std::to_string(i) + ".mp4", duration));
      // The third source never gets an entry, so each plan can also show that its clips come
      // through unchanged.
      if (i == 2) continue;  // one source without points
      std::vector<double>& list = points[sources.back().key()];
      for (double t = gen.uniform(0, 3); t < duration; t += gen.uniform(0.3, 6)) list.push_back(std::round(t * 1000) / 1000);
    }
    const double L = std::round(gen.uniform(1, 8) * 10) / 10;
    const double total = std::round(gen.uniform(L, 60) * 10) / 10;
    Plan planned;
    try {
      planned = build(sources, total, L, Seed(seed), false);
    } catch (const ImpossiblePlan&) {
      continue;
    }
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " L " << L);
    const Plan snapped = _snap_all(planned, L, points);
    ASSERT_EQ(snapped.size(), planned.size());
    for (std::size_t i = 0; i < planned.size(); ++i) {
      const Clip &before = planned[i], &after = snapped[i];
      ASSERT_EQ(after.shared_source(), before.shared_source());
      const auto entry = points.find(before.source().key());
      if (entry == points.end()) {
        EXPECT_EQ(after, before);
        continue;
      }
      const auto& pts = entry->second;
      const auto is_point = [&](double t) {
        return std::any_of(pts.begin(), pts.end(), [&](double p) { return std::fabs(p - t) <= 0.0011; });
      };
      // A start either lands on a point or falls back to the planned start, rounded. No third
      // outcome is allowed.
      EXPECT_TRUE(is_point(after.start()) || after.start() == num::round3(before.start()));
      EXPECT_GE(after.start(), 0.0);
      EXPECT_LE(after.end(), after.source().duration() + 0.001);
      EXPECT_LE(std::fabs(after.start() - before.start()), L + 0.001);
      // The stretched range applies only to an end on a point. Otherwise the clip is at most its
      // normal length, and shorter where a wall cuts it.
      if (is_point(after.end())) {
        EXPECT_GE(after.duration(), 0.65 * L - 0.001);
        EXPECT_LE(after.duration(), 1.35 * L + 0.001);
      } else {
        EXPECT_LE(after.duration(), num::round3(L) + 0.0005);
      }
    }
    // In timeline order, no end passes where the next clip of its source was planned.
    std::vector<std::size_t> order(planned.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return std::make_pair(planned[x].source().key(), planned[x].start()) <
             std::make_pair(planned[y].source().key(), planned[y].start());
    });
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
      if (planned[order[k]].source().key() == planned[order[k + 1]].source().key()) {
        EXPECT_LE(snapped[order[k]].end(), planned[order[k + 1]].start() + 0.001);
      }
    }
    // A start may also move back towards the clip before it, so the final ranges are compared with
    // each other as well, not just with the planned starts.
    for (auto& [path, clips] : by_path(snapped)) {
      std::sort(clips.begin(), clips.end(), [](const Clip& x, const Clip& y) { return x.start() < y.start(); });
      for (std::size_t k = 1; k < clips.size(); ++k) EXPECT_GE(clips[k].start(), clips[k - 1].end() - 0.001) << path;
    }
  }
}

// Both builds use the same seed, so a draw made while snapping would change the later shuffle and
// put clips of different sources at the same position.
TEST(Snap, BuildSnapsBeforeOrderingAndDrawsNothing) {
  const std::vector<Source> sources{src("/f/a.mp4", 120), src("/f/b.mp4", 90)};
  PointsMap points{{"/f/a.mp4", {}}};
  for (double t = 0.7; t < 120; t += 2.9) points["/f/a.mp4"].push_back(t);
  for (long long seed = 0; seed < 10; ++seed) {
    const Plan plain = build(sources, 40, 5, Seed(seed));
    const Plan snapped = build(sources, 40, 5, Seed(seed), true, false, &points);
    ASSERT_EQ(plain.size(), snapped.size());
    // The same final shuffle: every position holds a clip of the same source, and the
    // clips of the source without points are untouched (except a fitted last clip).
    for (std::size_t i = 0; i < plain.size(); ++i) {
      EXPECT_EQ(plain[i].source().key(), snapped[i].source().key());
      // The last position is left out because snapped lengths earlier in the plan change how much
      // of the 40 s remains for it.
      if (plain[i].source().key() == "/f/b.mp4" && i + 1 < plain.size()) {
        EXPECT_EQ(plain[i], snapped[i]);
      }
    }
  }
}

}  // namespace
}  // namespace tavrin::plan
