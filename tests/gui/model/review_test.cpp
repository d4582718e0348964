// The review without a window: the plan and its line, the edits on it (re-roll, nudge,
// order, cuts moved into pauses) and the history that walks them back and forth.

#include "gui/model/review.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "cut/session.hpp"
#include "plan/planner.hpp"
#include "plan/snap.hpp"
#include "support/moments.hpp"

namespace tavrin {
namespace {

using testing::Moments;
using testing::moments;
using testing::sorted;

const Source A("/f/a.mp4", 600, 1920, 1080, 30, true);
const Source B("/f/b.mp4", 300, 1280, 720, 25, true);

// A review of `sources` planned with the window's start values, "cut at pauses" off.
Review planned(std::vector<Source> sources, const std::string& seed = "") {
  Review review;
  review.recipe.cut_at_pauses = false;
  review.recipe.seed = seed;
  review.begin();
  review.sources = std::move(sources);
  review.replan();
  review.record();
  return review;
}

TEST(Review, ThePlanLineTellsThePlanOrWhyThereIsNone) {
  struct Case {
    std::vector<Source> sources;
    std::string total, clip;
    std::string line;  // empty: the plan's own line
    bool hint = false;  // no plan, and nothing wrong: the next step
  };
  const std::vector<Case> cases = {
      {{}, "30", "5", "Add some footage to begin.", true},
      {{A}, "3x", "5", "Lengths must be numbers."},
      {{A}, "30", "", "Lengths must be numbers."},
      {{A}, "0.005", "5", "Total length is too short for a clip."},
      {{A}, "30", "5", ""},
      {{A, B}, " 1_00 ", "2.5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total + " / " + c.clip);
    Review review;
    review.sources = c.sources;
    review.recipe.total = c.total;
    review.recipe.clip = c.clip;
    review.recipe.cut_at_pauses = false;
    review.replan();
    if (c.line.empty()) {
      ASSERT_FALSE(review.clips.empty());
      const double clip = review.recipe.recipe()->clip;
      EXPECT_EQ(review.line, (PlanLine{plan_line(review.clips, c.sources, clip, false, "source"), true}));
    } else {
      EXPECT_TRUE(review.clips.empty());
      EXPECT_EQ(review.line, (PlanLine{c.line, false, c.hint}));
    }
  }
  // An impossible plan says why in the planner's words.
  Review review;
  review.sources = {Source("/f/short.mp4", 1, 1920, 1080, 30, true)};
  review.recipe.clip = "-1";
  review.replan();
  EXPECT_TRUE(review.clips.empty());
  EXPECT_EQ(review.line, (PlanLine{"Clip length must be greater than zero.", false}));
  // The line follows the output's size without a new plan.
  review = planned({A, B});
  const Plan before = review.clips;
  review.output.size = "vertical";
  review.retell();
  EXPECT_EQ(review.clips, before);
  EXPECT_NE(review.line.text.find("1080\u00d71920"), std::string::npos) << review.line.text;
}

// Re-rolls and nudges change one clip; the order box keeps every edit; a seed's own
// clips come back in the seed's own order.
TEST(Review, EditsAndTheOrderKeepTheClipsAsTheyStand) {
  Review review = planned({A, B});
  ASSERT_EQ(review.clips.size(), 6u);
  Rng rng = make_rng(Seed(5));
  const Plan before = review.clips;
  ASSERT_TRUE(review.reroll(0, &rng));
  EXPECT_EQ(review.clips[0].source(), before[0].source());
  EXPECT_NE(review.clips[0].start(), before[0].start());
  EXPECT_TRUE(std::equal(review.clips.begin() + 1, review.clips.end(), before.begin() + 1));
  EXPECT_FALSE(review.reroll(6, &rng));

  const double start = review.clips[1].start();
  const bool later = review.nudge(1, 0.5);
  if (later) {
    EXPECT_DOUBLE_EQ(review.clips[1].start(), start + 0.5);
  } else {
    ASSERT_TRUE(review.nudge(1, -0.5));  // a neighbour right behind it: earlier instead
    EXPECT_DOUBLE_EQ(review.clips[1].start(), start - 0.5);
  }
  EXPECT_FALSE(review.nudge(9, 0.5));
  const Plan edited = review.clips;

  review.recipe.shuffle = false;
  review.reorder();
  EXPECT_EQ(moments(review.clips), moments(plan::in_source_order(edited)));
  review.recipe.shuffle = true;
  review.reorder(&rng);
  EXPECT_EQ(sorted(moments(review.clips)), sorted(moments(edited)));

  // Nothing else is free: the re-roll says why; a clip length that is no number too.
  Review full = planned({Source("/f/c.mp4", 10, 1920, 1080, 30, true)});
  full.recipe.total = "10";
  full.replan();
  EXPECT_THROW(full.reroll(0, &rng), std::invalid_argument);
  full.recipe.clip = "five";
  EXPECT_THROW(full.reroll(0, &rng), std::invalid_argument);
  // A clip against the end of its file goes no further.
  Review end;
  end.recipe.total = "5";
  end.recipe.cut_at_pauses = false;
  end.sources = {Source("/f/d.mp4", 8, 1920, 1080, 30, true)};
  end.replan();
  ASSERT_EQ(end.clips.size(), 1u);
  int moves = 0;
  while (end.nudge(0, 0.5) && moves < 20) ++moves;
  EXPECT_LT(moves, 20);
  EXPECT_LE(end.clips[0].start() + end.clips[0].duration(), 8.0);
  EXPECT_FALSE(end.nudge(0, 0.5));

  Review seeded = planned({A, B}, "42");
  for (const bool order : {false, true}) {
    seeded.recipe.shuffle = order;
    seeded.reorder();
    EXPECT_EQ(moments(seeded.clips), moments(plan::build({A, B}, 30, 5, Seed::from_text("42"), order)));
  }
}

// The points a plan snaps to: every file scanned that has any, listed or not; none with
// the box off or when no file has one.
TEST(Review, PausePointsInUse) {
  Review review;
  review.recipe.cut_at_pauses = true;
  review.sources = {A};
  review.points = {{"/f/a.mp4", {1.0, 7.5, 12.0}}, {"/f/c.mp4", {}}, {"/gone/x.mp4", {3.0}}};
  const PointsMap expected = {{"/f/a.mp4", {1.0, 7.5, 12.0}}, {"/gone/x.mp4", {3.0}}};
  EXPECT_EQ(review.points_in_use(), expected);
  review.recipe.cut_at_pauses = false;
  EXPECT_EQ(review.points_in_use(), std::nullopt);
  review.recipe.cut_at_pauses = true;
  review.points = {{"/f/c.mp4", {}}};
  EXPECT_EQ(review.points_in_use(), std::nullopt);
}

// Pauses found while the box is on move the cuts of that file's clips into them, within
// the snap's reach; with the box off nothing moves. (The window hands over the pauses of
// each file once, when they are found.)
TEST(Review, PausesFoundMoveTheCutsOfThatFileOnly) {
  Review review = planned({A, B}, "pauses");
  const Plan before = review.clips;
  std::vector<double> cuts;
  for (double t = 0.3; t < 600; t += 1.7) cuts.push_back(t);
  const PointsMap found{{A.key(), cuts}};
  EXPECT_FALSE(review.snap_in_place(found));  // the box is off
  review.recipe.cut_at_pauses = true;
  review.points = found;
  ASSERT_TRUE(review.snap_in_place(found));
  EXPECT_EQ(moments(review.clips), moments(plan::snapped_to(before, found, 30, 5)));
  for (std::size_t i = 0; i < before.size(); ++i) {
    const Clip& now = review.clips[i];
    if (now.source() == B) continue;
    EXPECT_NEAR(now.start(), before[i].start(), 5 * plan::TOLERANCE);
    EXPECT_TRUE(std::any_of(cuts.begin(), cuts.end(), [&](double cut) { return std::abs(cut - now.start()) < 0.001; }))
        << now.start();
  }
  EXPECT_NE(review.line.text.find("cut at pauses"), std::string::npos) << review.line.text;
}

// Every recorded change is a step: undo walks back through the footage, the recipe, the
// plan and its line, redo forward again, and a new change drops what was undone. The
// output settings come back only on the steps either side of an opened cut.
TEST(Review, UndoAndRedoWalkTheStepsBackAndForth) {
  Review review;
  review.recipe.cut_at_pauses = false;
  review.recipe.seed = "undo";  // a plan whose second clip has room for a nudge
  review.replan();
  review.begin();
  EXPECT_FALSE(review.undo());
  struct State {
    std::vector<Source> sources;
    Moments clips;
    RecipeFields recipe;
    PlanLine line;
    bool operator==(const State&) const = default;
  };
  auto now = [&] { return State{review.sources, moments(review.clips), review.recipe, review.line}; };
  std::vector<State> states{now()};
  auto change = [&](auto edit) {
    edit();
    EXPECT_TRUE(review.record());
    states.push_back(now());
  };
  change([&] {
    review.sources = {A};
    review.replan();
  });
  change([&] { review.reroll(0); });
  change([&] { ASSERT_TRUE(review.nudge(1, 0.5) || review.nudge(1, -0.5)); });
  change([&] {
    review.sources.push_back(B);
    review.replan();
  });
  change([&] {
    review.recipe.total = "20";
    review.replan();
  });
  EXPECT_FALSE(review.record());  // nothing changed since: no step
  ASSERT_EQ(review.undo_steps(), states.size() - 1);

  for (std::size_t i = states.size() - 1; i-- > 0;) {
    ASSERT_TRUE(review.undo());
    EXPECT_EQ(now(), states[i]) << i;
  }
  EXPECT_FALSE(review.undo());
  for (std::size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(review.redo());
    EXPECT_EQ(now(), states[i]) << i;
  }
  EXPECT_FALSE(review.redo());
  review.undo();
  review.undo();
  review.reroll(0);
  review.record();
  EXPECT_EQ(review.redo_steps(), 0u);

  // An opened cut brings its own output settings: undo gives back the ones before it,
  // redo the cut's; the plan line tells the shape of the settings it comes back to.
  review.output.size = "720p";
  review.keep_outputs();
  review.sources = {B};
  review.output.size = "square";
  review.replan();
  review.record(false);
  review.keep_outputs();
  review.output.size = "vertical";  // changed by hand after the opening
  ASSERT_TRUE(review.undo());
  EXPECT_EQ(review.output.size, "720p");
  EXPECT_NE(review.line.text.find("1280\u00d7720"), std::string::npos) << review.line.text;
  ASSERT_TRUE(review.redo());
  EXPECT_EQ(review.output.size, "vertical");  // as it was left
  EXPECT_NE(review.line.text.find("1080\u00d71920"), std::string::npos) << review.line.text;
  ASSERT_TRUE(review.undo());
  ASSERT_TRUE(review.undo());
  EXPECT_EQ(review.output.size, "720p");  // a step without output settings leaves them
}

TEST(Review, TheHistoryHoldsTheLatestSteps) {
  Review review = planned({Source("/f/a.mp4", 3600, 1920, 1080, 30, true)});
  const Moments first = moments(review.clips);
  auto nudge = [&] {
    ASSERT_TRUE(review.nudge(0, 0.5) || review.nudge(0, -0.5));
    review.record();
  };
  for (int i = 0; i < 150; ++i) nudge();
  EXPECT_EQ(review.undo_steps(), 151u);  // the listing and every nudge
  for (int i = 0; i < 150; ++i) review.undo();
  EXPECT_EQ(moments(review.clips), first);
  for (int i = 0; i < 150; ++i) review.redo();
  for (int i = 0; i < 100; ++i) nudge();
  EXPECT_EQ(review.undo_steps(), UNDO_STEPS);
}

}  // namespace
}  // namespace tavrin
