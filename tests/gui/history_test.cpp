// The review on a real window: edits that survive actions which change nothing they
// depend on (and pauses that arrive later), and the history of the plan walked back and
// forth with the buttons and the keys.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "gui/tip_texts.hpp"
#include "gui_harness.hpp"
#include "plan/planner.hpp"
#include "plan/snap.hpp"
#include "support/moments.hpp"

namespace tavrin {
namespace {

using testing::AppAccess;
using testing::Window;

using testing::Moments;
using testing::moments;
using testing::sorted;

class GuiReview : public ::testing::Test {
 protected:
  Window w;
  AppAccess inside() { return w.inside(); }

  // Lists `found` as the probe worker would, and waits for its plan.
  void list(std::vector<Source> found, std::vector<std::string> failed = {}) {
    inside().events->post(Probed{std::move(found), std::move(failed)});
    ASSERT_TRUE(w.wait_ticks(1));
  }
  std::string card(std::size_t index, const char* button) {
    return inside().shots_inner + ".c" + std::to_string(index) + button;
  }
  static std::string cut_row() { return ".body.cut.row"; }
  // Nudges card `index` later or, where a neighbour right behind it leaves no room,
  // earlier: a nudge that moves the clip.
  void nudge(std::size_t index) {
    const double before = inside().review().clips.at(index).start();
    w.call({card(index, ".bottom.later"), "invoke"});
    if (inside().review().clips.at(index).start() == before) w.call({card(index, ".bottom.earlier"), "invoke"});
    ASSERT_NE(inside().review().clips.at(index).start(), before);
  }
  void key(const char* sequence) {
    w.call({"event", "generate", inside().tree, sequence});
    w.tk->update();
  }
};

// With no seed every replan draws new moments: an action that changes nothing the plan
// depends on must not replan, and one that does must keep the clips as they stand.
TEST_F(GuiReview, ActionsThatChangeNothingKeepTheEdits) {
  w.open();
  const Source a("/f/a.mp4", 600, 1920, 1080, 30, true);
  const Source b("/f/b.mp4", 600, 1920, 1080, 30, true);
  inside().cut_at_pauses.set("0");
  list({a, b});
  ASSERT_EQ(inside().review().clips.size(), 6u);
  w.call({card(0, ".top.reroll"), "invoke"});
  nudge(1);
  const Moments edited = moments(inside().review().clips);

  // Remove with nothing selected; files that all fail to be read.
  w.app->remove_selected();
  EXPECT_EQ(moments(inside().review().clips), edited);
  list({}, {"broken.mp4: not readable as video"});
  EXPECT_EQ(moments(inside().review().clips), edited);
  EXPECT_EQ(w.dialogs->shown.back().title, "Some files were skipped");

  // Shuffle off: the same clips in file order; on again: the same clips.
  w.call({cut_row() + ".shuffle", "invoke"});
  ASSERT_EQ(inside().shuffle.get(), "0");
  EXPECT_EQ(moments(inside().review().clips), moments(plan::in_source_order(inside().review().clips)));
  EXPECT_EQ(sorted(moments(inside().review().clips)), sorted(edited));
  w.call({cut_row() + ".shuffle", "invoke"});
  ASSERT_EQ(inside().shuffle.get(), "1");
  EXPECT_EQ(sorted(moments(inside().review().clips)), sorted(edited));
  const Plan before = inside().review().clips;

  // Pauses found in a.mp4 while the box is on: its cuts move into them, b.mp4's stay,
  // and every moment is where it was within the snap's reach.
  inside().cut_at_pauses.set("1");
  std::vector<double> cuts;
  for (double t = 0.3; t < 600; t += 1.7) cuts.push_back(t);
  const PointsMap found{{a.key(), cuts}};
  inside().events->post(PausesFound{found});
  ASSERT_TRUE(w.wait_ticks(1));
  const Plan expected = plan::snapped_to(before, found, 30, 5);
  EXPECT_EQ(moments(inside().review().clips), moments(expected));
  ASSERT_EQ(inside().review().clips.size(), before.size());
  int moved = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const Clip& now = inside().review().clips[i];
    ASSERT_EQ(now.source().key(), before[i].source().key());
    if (now.source().key() == b.key()) {
      EXPECT_EQ(now.start(), before[i].start());  // (the last clip may end earlier, to fit the total)
      continue;
    }
    moved += now.start() != before[i].start();
    EXPECT_NEAR(now.start(), before[i].start(), 5 * plan::TOLERANCE);
    const bool on_a_cut =
        std::any_of(cuts.begin(), cuts.end(), [&](double cut) { return std::abs(cut - now.start()) < 0.001; });
    EXPECT_TRUE(on_a_cut) << now.start();
  }
  EXPECT_GT(moved, 0);
  EXPECT_EQ(w.status(), "Found " + std::to_string(cuts.size()) + " pauses — cuts will land in them.");

  // Pauses that arrive with the box off change nothing.
  inside().cut_at_pauses.set("0");
  const Moments snapped = moments(inside().review().clips);
  inside().events->post(PausesFound{{{b.key(), cuts}}});
  ASSERT_TRUE(w.wait_ticks(1));
  EXPECT_EQ(moments(inside().review().clips), snapped);
}

// With a seed and the seed's own clips, toggling the order gives the seed's plan in that
// order, as a fresh start with the seed would.
TEST_F(GuiReview, TheOrderOfASeedsPlanIsTheSeeds) {
  w.open();
  inside().cut_at_pauses.set("0");
  inside().seed.set("42");
  list({Source("/f/a.mp4", 600, 1920, 1080, 30, true), Source("/f/b.mp4", 300, 1280, 720, 25, false)});
  ASSERT_TRUE(w.wait_until([&] { return !inside().replan_pending(); }));
  for (const char* order : {"0", "1"}) {
    w.call({cut_row() + ".shuffle", "invoke"});
    ASSERT_EQ(inside().shuffle.get(), order);
    EXPECT_EQ(moments(inside().review().clips),
              moments(plan::build(inside().review().sources, 30, 5, Seed::from_text("42"), std::string(order) == "1")));
  }
}

// Every change of the plan is a step: undo walks back through them, with the footage
// list and the lengths, and redo walks forward again; a new change drops what was undone.
TEST_F(GuiReview, UndoAndRedoWalkBackAndForth) {
  w.open();
  const std::string& undo = inside().undo_button;
  const std::string& redo = inside().redo_button;
  EXPECT_TRUE(w.disabled(undo));
  EXPECT_TRUE(w.disabled(redo));
  EXPECT_EQ(w.call({"winfo", "toplevel", undo}), ".");

  struct State {
    std::vector<std::string> rows;
    Moments clips;
    std::string total, line;
    bool operator==(const State&) const = default;
  };
  auto now = [&] { return State{w.rows(), moments(inside().review().clips), inside().total.get(), w.plan_line()}; };
  std::vector<State> states{now()};
  // The change that led to each state, as the status line names it when it is undone or redone.
  std::vector<std::string> changes{""};
  inside().cut_at_pauses.set("0");
  list({Source("/f/a.mp4", 600, 1920, 1080, 30, true)});
  states.push_back(now());
  changes.push_back("adding a.mp4");
  w.call({card(0, ".top.reroll"), "invoke"});
  states.push_back(now());
  changes.push_back("re-roll of shot 1");
  nudge(1);
  states.push_back(now());
  changes.push_back("nudge of shot 2");
  list({Source("/f/b.mp4", 300, 1280, 720, 25, true), Source("/f/c.mp4", 300, 1280, 720, 25, true)});
  states.push_back(now());
  changes.push_back("adding 2 files");
  w.call({inside().tree, "selection", "set", w.tk->call_list({inside().tree, "children", ""}).at(0)});
  w.app->remove_selected();
  states.push_back(now());
  changes.push_back("removing 1 file");
  inside().total.set("20");
  ASSERT_TRUE(w.wait_until([&] { return !inside().replan_pending(); }));
  states.push_back(now());
  changes.push_back("new plan");
  ASSERT_EQ(inside().review().undo_steps(), states.size() - 1);
  for (std::size_t i = 1; i < states.size(); ++i) EXPECT_NE(states[i], states[i - 1]) << i;
  EXPECT_FALSE(w.disabled(undo));
  EXPECT_TRUE(w.disabled(redo));

  // Back to the start: the button, then Ctrl+Z.
  for (std::size_t i = states.size() - 1; i-- > 0;) {
    SCOPED_TRACE(i);
    if (i % 2 == 0) {
      w.call({undo, "invoke"});
    } else {
      key("<Control-z>");
    }
    EXPECT_EQ(now(), states[i]);
    EXPECT_EQ(w.status(), "Undone: " + changes[i + 1] + ".");
    EXPECT_EQ(w.disabled(undo), i == 0);
    EXPECT_FALSE(w.disabled(redo));
  }
  w.app->undo();  // nothing left: no change
  EXPECT_EQ(now(), states[0]);

  // Forward again: the button, Ctrl+Shift+Z and Ctrl+Y.
  const char* forward[] = {"button", "<Control-Z>", "<Control-y>"};
  for (std::size_t i = 1; i < states.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string way = forward[i % 3];
    if (way == "button") {
      w.call({redo, "invoke"});
    } else {
      key(way.c_str());
    }
    EXPECT_EQ(now(), states[i]);
    EXPECT_EQ(w.status(), "Redone: " + changes[i] + ".");
  }
  EXPECT_TRUE(w.disabled(redo));

  // Two back, then a new change: what was undone is gone.
  w.app->undo();
  w.app->undo();
  EXPECT_EQ(now(), states[states.size() - 3]);
  w.call({card(0, ".top.reroll"), "invoke"});
  EXPECT_TRUE(w.disabled(redo));
  EXPECT_EQ(inside().review().redo_steps(), 0u);
  w.app->redo();
  EXPECT_NE(now(), states.back());

  // A length typed and not yet planned is the change that Ctrl+Z takes back.
  const State edited = now();
  inside().total.set("10");
  ASSERT_TRUE(inside().replan_pending());
  key("<Control-z>");
  EXPECT_EQ(now(), edited);
  EXPECT_FALSE(inside().replan_pending());

  // Not while a render runs.
  inside().busy = true;
  w.app->undo();
  EXPECT_EQ(now(), edited);
  inside().busy = false;
}

// Hundreds of nudges: the newest UNDO_STEPS of them can be undone.
TEST_F(GuiReview, TheHistoryHoldsTheLatestSteps) {
  w.open();
  inside().cut_at_pauses.set("0");
  list({Source("/f/a.mp4", 3600, 1920, 1080, 30, true)});
  const Moments first = moments(inside().review().clips);
  for (int i = 0; i < 150; ++i) nudge(0);
  EXPECT_EQ(inside().review().undo_steps(), 151u);  // the listing and every nudge
  for (int i = 0; i < 150; ++i) w.app->undo();
  EXPECT_EQ(moments(inside().review().clips), first);
  for (int i = 0; i < 150; ++i) w.app->redo();
  for (int i = 0; i < 100; ++i) nudge(0);
  EXPECT_EQ(inside().review().undo_steps(), UNDO_STEPS);
}

}  // namespace
}  // namespace tavrin
