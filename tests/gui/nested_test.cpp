// Calls into the window from outside the event loop while work waits: the events a
// worker posted, and the pump's tick and a replan both due. A Tk command that creates,
// destroys or moves a window may service events in its middle (Tk on Windows can, from
// its window procedures); the window never runs its own work nested there, and the grid
// shows exactly the plan after every call.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gui_harness.hpp"

namespace tavrin {
namespace {

using testing::AppAccess;
using testing::Window;

class GuiNested : public ::testing::Test {
 protected:
  Window w;
  AppAccess inside() { return w.inside(); }

  // The pump's tick and any replan asked for are due from here on.
  static void let_work_fall_due() {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(PUMP_INTERVAL, REPLAN_DELAY) + 40));
  }

  // Work that waits in the queue: a file more to list, a still for card 0 and progress.
  void post_work(const Source& more) {
    inside().events->post(Probed{{more}, {}});
    inside().events->post(ThumbReady{inside().thumb_generation(), 0, "/nowhere/still.png", 1.0});
    inside().events->post(SetupLine{"a line from a worker"});
  }

  // The cards are the plan: one per clip up to the most shown, each with its clip's
  // number and file, and no other card in the grid.
  void expect_grid_is_plan(const std::string& after) {
    SCOPED_TRACE("after " + after);
    const Plan& clips = inside().review().clips;
    const std::size_t shown = std::min(clips.size(), static_cast<std::size_t>(MAX_CELLS));
    ASSERT_EQ(inside().cards().size(), shown);
    std::vector<std::string> cards;
    for (const std::string& child : w.tk->call_list({"winfo", "children", inside().shots_inner}))
      if (child.rfind(inside().shots_inner + ".c", 0) == 0) cards.push_back(child);
    EXPECT_EQ(cards.size(), shown);
    for (std::size_t i = 0; i < shown; ++i) {
      const std::string card = inside().shots_inner + ".c" + std::to_string(i);
      EXPECT_EQ(w.text(card + ".name"), std::to_string(i + 1) + ". " + clips[i].source().name()) << "card " << i;
    }
    EXPECT_EQ(w.tk->call({"winfo", "exists", inside().shots_inner + ".empty"}), clips.empty() ? "1" : "0");
    EXPECT_EQ(w.tk->nested_fires(), 0);
  }
};

TEST_F(GuiNested, DirectCallsWithWorkWaitingKeepTheGridThePlan) {
  w.open();
  const Source a("/f/a.mp4", 600, 1920, 1080, 30, true);
  const Source b("/f/b.mp4", 600, 1920, 1080, 30, true);
  const Source c("/f/c.mp4", 600, 1920, 1080, 30, true);
  const Source d("/f/d.mp4", 600, 1920, 1080, 30, true);
  inside().cut_at_pauses.set("0");
  inside().events->post(Probed{{a, b}, {}});
  ASSERT_TRUE(w.wait_ticks(1));
  inside().total.set("90");
  ASSERT_TRUE(w.wait_until([&] { return !inside().replan_pending() && inside().review().clips.size() == 18; }));
  // The review goes on with the Footage tab in front: the cards are not drawn.
  w.call({inside().tabs, "select", 0});
  w.tk->update();
  expect_grid_is_plan("the review");

  post_work(c);
  let_work_fall_due();
  w.app->undo();  // back to fewer clips
  expect_grid_is_plan("undo to fewer clips");

  inside().total.set("120");  // a replan is asked for, and falls due below
  post_work(d);
  let_work_fall_due();
  w.app->clear_sources();
  expect_grid_is_plan("clear");
  EXPECT_TRUE(inside().review().clips.empty());

  let_work_fall_due();
  w.app->undo();  // the files and clips before the clear
  expect_grid_is_plan("undo of the clear");
  ASSERT_FALSE(inside().review().clips.empty());

  post_work(d);
  let_work_fall_due();
  const std::vector<std::string> rows = w.tk->call_list({inside().tree, "children", ""});
  ASSERT_FALSE(rows.empty());
  w.call({inside().tree, "selection", "set", rows.front()});
  w.app->remove_selected();
  expect_grid_is_plan("remove");

  // The waiting work runs in the loop, after all of it.
  ASSERT_TRUE(w.wait_ticks(2));
  ASSERT_TRUE(w.wait_until([&] { return !inside().replan_pending(); }));
  expect_grid_is_plan("the pump");
  EXPECT_EQ(w.tk->background_errors(), 0);
}

}  // namespace
}  // namespace tavrin
