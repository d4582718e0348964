// The plan line and replanning: how lengths and the seed are read, the debounce of
// typed changes, and output changes that reframe without replanning.

#include <gtest/gtest.h>

#include "gui_harness.hpp"
#include "plan/edit.hpp"

namespace tavrin {
namespace {

using testing::AppAccess;
using testing::Window;

class GuiReplan : public ::testing::Test {
 protected:
  Window w;
  AppAccess inside() { return w.inside(); }

  // Opens the window, "cut at pauses" off, with three listed sources: 600 s and 300 s at 1920x1080 30 fps,
  // 120 s at 1280x720 25 fps (capacity 204 clips of 5 s).
  void open_with_footage() {
    w.open();
    inside().cut_at_pauses.set("0");  // no pause scans of these made-up files
    inside().events->post(Probed{{Source("/f/a.mp4", 600, 1920, 1080, 30, true),
                                  Source("/f/b.mp4", 300, 1920, 1080, 30, false),
                                  Source("/f/c.mp4", 120, 1280, 720, 25, true)},
                                 {}});
    ASSERT_TRUE(w.wait_ticks(1));
  }

  // Sets the values as the controls would and waits for the debounced replan.
  void set_and_settle(const char* total, const char* clip, const char* seed = nullptr) {
    inside().total.set(total);
    inside().clip.set(clip);
    if (seed) inside().seed.set(seed);
    ASSERT_TRUE(w.wait_until([&] { return !inside().replan_pending(); }));
  }
};

TEST_F(GuiReplan, PlanLineForLengthsAsTyped) {
  open_with_footage();
  const char* NOT_NUMBERS = "Lengths must be numbers.";
  const struct {
    const char* total;
    const char* clip;
    const char* line;  // the plan line; a plan when it ends in fps
  } cases[] = {
      {"30", "5", "6 clips from 3 of 3 sources  ·  30s total  ·  198 unused slots in reserve  ·  1920×1080 at 30 fps"},
      {" 30 ", " 5. ", "6 clips from 3 of 3 sources  ·  30s total  ·  198 unused slots in reserve  ·  1920×1080 at 30 fps"},
      {"30", ".5", "60 clips from 3 of 3 sources  ·  30s total  ·  1980 unused slots in reserve  ·  1920×1080 at 30 fps"},
      {"1e2", "5", "20 clips from 3 of 3 sources  ·  1m 40s total  ·  184 unused slots in reserve  ·  1920×1080 at 30 fps"},
      {"1_000", "5", "200 clips from 3 of 3 sources  ·  16m 40s total  ·  4 unused slots in reserve  ·  1920×1080 at 30 fps"},
      {"30", "abc", NOT_NUMBERS},
      {"30", "inf", NOT_NUMBERS},
      {"30", "nan", NOT_NUMBERS},
      {"1e999", "5", NOT_NUMBERS},
      {"1__000", "5", NOT_NUMBERS},
      {"30", "5s", NOT_NUMBERS},
      {"", "5", NOT_NUMBERS},
      {"30", "0", "Clip length must be greater than zero."},
      {"0.005", "5", "Total length is too short for a clip."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.total) + " / " + c.clip);
    set_and_settle(c.total, c.clip);
    const bool plan = std::string(c.line).ends_with("fps");
    EXPECT_EQ(w.plan_line(), c.line);
    EXPECT_EQ(w.style(inside().plan_label), plan ? "Plan.TLabel" : "Bad.TLabel");
    EXPECT_EQ(w.disabled(inside().render_button), !plan);
    EXPECT_EQ(inside().review().clips.empty(), !plan);
  }
}

// How the seed box is read: tests/gui/model/fields_test.cpp.
TEST_F(GuiReplan, SeedsAsTyped) {
  open_with_footage();
  // The same seed makes the same cut on every replan; spellings of one seed agree.
  auto plan_for = [&](const char* seed) {
    set_and_settle("30", "5", seed);
    return inside().review().clips;
  };
  const Plan first = plan_for("42");
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(plan_for("042"), first);
  inside().replan();
  EXPECT_EQ(inside().review().clips, first);
  EXPECT_EQ(plan_for("beach-v3"), plan_for("3v-hcaeb"));
  EXPECT_NE(plan_for("beach-v3"), first);
  // No seed: every replan draws a new cut.
  const Plan blank = plan_for("");
  inside().replan();
  EXPECT_NE(inside().review().clips, blank);
}

TEST_F(GuiReplan, TypingATotalPlansOnceAfterTheLastKey) {
  open_with_footage();
  set_and_settle("30", "5", "1");
  const auto plans = w.record_texts(inside().plan_label);
  const std::string box = ".body.cut.row.total";
  w.call({"focus", "-force", box});
  w.call({box, "selection", "range", 0, "end"});
  w.tk->update();
  // Keys typed 50 ms apart: each restarts the wait, so the plan is made once, at the end.
  for (const char* key : {"2", "4", "0"}) {
    w.call({"event", "generate", box, "<KeyPress>", "-keysym", key});
    w.tk->run_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(inside().total.get(), "240");
  EXPECT_TRUE(plans->empty());
  ASSERT_TRUE(w.wait_until([&] { return !inside().replan_pending(); }));
  w.tk->run_for(std::chrono::milliseconds(300));
  EXPECT_EQ(plans->size(), 1u);
  EXPECT_EQ(w.plan_line(),
            "48 clips from 3 of 3 sources  ·  4m 0s total  ·  156 unused slots in reserve  ·  1920×1080 at 30 fps");

  // Shuffle replans at once.
  w.call({".body.cut.row.shuffle", "invoke"});
  EXPECT_EQ(inside().shuffle.get(), "0");
  EXPECT_EQ(plans->size(), 2u);
  for (std::size_t i = 1; i < inside().review().clips.size(); ++i) {  // grouped by file, in time order
    const Clip& a = inside().review().clips[i - 1];
    const Clip& b = inside().review().clips[i];
    EXPECT_TRUE(a.source().key() < b.source().key() || (a.source().key() == b.source().key() && a.start() < b.start()));
  }

  // A plan made at once makes the pending typed one needless: it is not made as well.
  inside().total.set("30");
  w.call({".body.cut.row.shuffle", "invoke"});
  EXPECT_EQ(plans->size(), 3u);
  w.tk->run_for(std::chrono::milliseconds(REPLAN_DELAY + 100));
  EXPECT_EQ(plans->size(), 3u);
}

TEST_F(GuiReplan, SizeAndFitReframeAndKeepEveryEdit) {
  open_with_footage();
  set_and_settle("30", "5", "7");
  // Edits made on the Shots tab: a nudge and a re-roll.
  Plan edited = plan::nudge(inside().review().clips, 0, NUDGE);
  edited = plan::reroll(edited, 1, 5.0);
  inside().review().clips = edited;
  const std::string line = w.plan_line();
  const std::string stem = line.substr(0, line.rfind("  ·  "));

  const auto plans = w.record_texts(inside().plan_label);
  const struct {
    const char* value;
    bool is_size;
    const char* shape;
  } cases[] = {
      {"vertical", true, "1080×1920"}, {"pad", false, "1080×1920"},   {"1080p", true, "1920×1080"},
      {"720p", true, "1280×720"},      {"720p", true, "1280×720"},    {"square", true, "1080×1080"},
      {"crop", false, "1080×1080"},    {"source", true, "1920×1080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    (c.is_size ? inside().size : inside().fit).set(c.value);
    EXPECT_EQ(w.plan_line(), stem + "  ·  " + c.shape + " at 30 fps");
    EXPECT_EQ(inside().review().clips, edited);
    EXPECT_FALSE(inside().replan_pending());
  }
  EXPECT_EQ(plans->size(), std::size(cases));  // each change rewrote the line, once

  // Quality and sound are read only by a render.
  plans->clear();
  inside().quality.set("small");
  inside().mute.set("1");
  w.tk->run_for(std::chrono::milliseconds(250));
  EXPECT_TRUE(plans->empty());
  EXPECT_EQ(inside().review().clips, edited);

  // The clip length stops being a number while its replan is pending: a size change
  // leaves the line alone, and the pending replan then tells.
  inside().clip.set("abc");
  inside().size.set("vertical");
  EXPECT_EQ(w.plan_line(), stem + "  ·  1920×1080 at 30 fps");
  ASSERT_TRUE(w.wait_until([&] { return !inside().replan_pending(); }));
  EXPECT_EQ(w.plan_line(), "Lengths must be numbers.");
  EXPECT_TRUE(inside().review().clips.empty());
  EXPECT_EQ(w.tk->background_errors(), 0);
}

TEST_F(GuiReplan, PausePointsInUse) {
  open_with_footage();
  inside().cut_at_pauses.set("1");
  inside().review().points = {{"/f/a.mp4", {4.9, 10.1, 15.0, 20.2, 25.0}}};
  set_and_settle("30", "5", "3");
  EXPECT_NE(w.plan_line().find("s each, cut at pauses  ·  "), std::string::npos) << w.plan_line();
  inside().cut_at_pauses.set("0");
  inside().replan();
  EXPECT_EQ(w.plan_line().find("cut at pauses"), std::string::npos) << w.plan_line();
}

}  // namespace
}  // namespace tavrin
