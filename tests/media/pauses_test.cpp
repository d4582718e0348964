/*
 * Checks how pauses in the sound become candidate cut points, and how the candidate closest to a
 * wanted time is picked within a permitted range.
 */
#include "media/pauses.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tavrin::silence {
namespace {

TEST(CutPoints, MiddlesOfThePausesAscending) {
  // The pauses are passed in out of order and the points still come back sorted: 1.0 to 2.0 gives
  // 1.5, and 5.0 to 5.5 gives 5.25.
  EXPECT_EQ(cut_points({{5.0, 5.5}, {1.0, 2.0}}), (std::vector<double>{1.5, 5.25}));
  EXPECT_TRUE(cut_points({}).empty());
}

TEST(Nearest, ClosestPointWithinInclusiveBoundsEarlierOnATie) {
  const std::optional<double> none;
  const std::vector<double> one_two_three{1, 2, 3};
  struct Case {
    std::vector<double> points;
    // The bounds apply to the point, not to the target, which may lie outside them: target 9.0
    // within 0 to 2 gives 2.0.
    double target, lo, hi;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {one_two_three, 2.5, 0, 10, 2.0},  // 2 and 3 equally close: the earlier wins
      {one_two_three, 2.5, 2.6, 10, 3.0},
      {one_two_three, 2.5, 3.5, 10, none},
      {one_two_three, 2.5, 5, 4, none},  // lo above hi
      {{}, 2.5, 0, 10, none},
      {one_two_three, 0.0, 2, 10, 2.0},  // a point equal to lo qualifies
      {one_two_three, 9.0, 0, 2, 2.0},   // a point equal to hi qualifies
      {{18.0, 22.0}, 20.0, 0, 100, 18.0},
      {{3.2, 9.1, 14.8, 21.5}, 11.4, 1.4, 21.4, 9.1},
      {one_two_three, 2.0, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "target " << c.target << " in [" << c.lo << ", " << c.hi << "]");
    EXPECT_EQ(nearest(c.points, c.target, c.lo, c.hi), c.expected);
  }
}

}  // namespace
}  // namespace tavrin::silence
