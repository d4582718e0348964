// "Skip unusable shots" in the window, with real files and the real ffmpeg: a new plan is
// checked in the background into the clips the command line gives the same seed, as one
// step of the history; what cannot move is marked; a re-roll lands only on a usable
// moment; a nudge onto a bad one is allowed and marked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/pathtext.hpp"
#include "cut/session.hpp"
#include "ffmpeg/probe.hpp"
#include "gui_harness.hpp"
#include "support/programs.hpp"
#include "support/shot_media.hpp"
#include "thumbs/fake_ffmpeg.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Whether `clip` passes a look of its own (kept for the test's run).
bool usable(const Clip& clip) {
  static shots::Looks looks;
  shots::look_missing(Plan{clip}, looks);
  return shots::fault_in(clip, looks) == shots::Fault::none;
}

std::string mark_of(testing::Window& w, std::size_t card) {
  const std::string mark = w.inside().shots_inner + ".c" + std::to_string(card) + ".mark";
  return w.call({"winfo", "exists", mark}) == "1" ? w.text(mark) : "";
}

struct GuiShotCheck : ::testing::Test {
  testing::Window w;
  testing::AppAccess open(const std::string& total, const std::vector<fs::path>& files) {
    w.checks_shots = true;
    w.open();
    testing::AppAccess inside = w.inside();
    EXPECT_EQ(inside.shot_check.get(), "1") << "on at first";
    inside.cut_at_pauses.set("0");
    inside.total.set(total);
    inside.clip.set("2");
    inside.seed.set("grid");
    std::vector<std::string> paths;
    for (const fs::path& file : files) paths.push_back(path_text(file));
    EXPECT_TRUE(w.add(paths));
    EXPECT_TRUE(w.wait_until([&] { return !inside.replan_pending(); }));
    return inside;
  }
  Recipe recipe() { return *w.inside().review().recipe.recipe(); }
};

TEST_F(GuiShotCheck, ANewPlanIsCheckedAsOneStepAndWhatCannotMoveIsMarked) {
  REQUIRE_FFMPEG();
  testing::AppAccess inside = open("24", {fixtures::mixed_shots(), fixtures::still_shots()});
  // Render pressed while the check runs starts once the clips are checked.
  fixtures::TempDir dir;
  inside.output.set(path_text(dir / "montage.mp4"));
  w.app->start_render();
  EXPECT_FALSE(inside.busy);
  EXPECT_TRUE(w.status().starts_with("Checking shots…")) << w.status();
  ASSERT_TRUE(w.wait_until([&] { return inside.busy; }, seconds(60))) << w.status();
  const Plan rendered = inside.review().clips;
  ASSERT_TRUE(w.wait_until([&] { return w.status() == "Done."; }, seconds(120))) << w.status();
  const Review& review = inside.review();
  EXPECT_EQ(rendered, review.clips);
  const Plan drawn = plan_cut(review.sources, recipe(), {});
  shots::Looks looks;
  const shots::Checked expected = check_shots(drawn, recipe(), {}, looks);
  EXPECT_EQ(review.clips, expected.clips);
  EXPECT_NE(w.plan_line().find(std::to_string(expected.moved) + " clips moved off unusable shots"), std::string::npos)
      << w.plan_line();
  // By name: the window lists each file by its full path in the system's own form.
  const std::string still = path_text(fixtures::still_shots().filename());
  for (std::size_t i = 0; i < review.clips.size(); ++i)
    EXPECT_EQ(mark_of(w, i), review.clips[i].source().name() == still ? "⚠ frozen" : "") << i;

  // The moves are one step: undo gives the plan as drawn, redo the checked one.
  w.app->undo();
  EXPECT_EQ(inside.review().clips, drawn);
  EXPECT_EQ(w.plan_line().find("moved off"), std::string::npos) << w.plan_line();
  w.app->redo();
  EXPECT_EQ(inside.review().clips, expected.clips);

  // Off, the plan is the one drawn, unmarked.
  inside.shot_check.set("0");
  inside.replan();
  EXPECT_EQ(inside.review().clips, drawn);
  for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(mark_of(w, i), "") << i;
}

TEST_F(GuiShotCheck, AReRollLandsOnlyOnAUsableMomentAndANudgeMayLeaveOne) {
  REQUIRE_FFMPEG();
  testing::AppAccess inside = open("8", {fixtures::mixed_shots()});
  ASSERT_TRUE(w.wait_until([&] { return w.status().find("usable") != std::string::npos; }, seconds(60)))
      << w.status();
  const std::string reroll = inside.shots_inner + ".c0.top.reroll";
  for (int turn = 0; turn < 6; ++turn) {
    const Plan before = inside.review().clips;
    w.call({reroll, "invoke"});
    ASSERT_NE(inside.review().clips[0], before[0]);
    // Moved on in the background where the new moment is unusable.
    ASSERT_TRUE(w.wait_until([&] { return inside.events->size() == 0 && usable(inside.review().clips[0]); },
                             seconds(20)))
        << "turn " << turn << ": " << inside.review().clips[0].start();
    EXPECT_EQ(mark_of(w, 0), "");
    if (turn == 0) {
      w.app->undo();  // the re-roll and its move are one step
      EXPECT_EQ(inside.review().clips, before);
      w.app->redo();
    }
  }

  // A clip ending 0.2 s after a cut, nudged half a second later into black: allowed, marked.
  const Source mixed = probe(fixtures::mixed_shots());
  Plan staged = inside.review().clips;
  staged[0] = Clip(mixed, 6.2, 2.0);
  for (std::size_t i = 1; i < staged.size(); ++i) staged[i] = Clip(mixed, 14.0 + 2.5 * static_cast<double>(i), 2.0);
  inside.show(staged);
  w.call({inside.shots_inner + ".c0.bottom.later", "invoke"});
  EXPECT_DOUBLE_EQ(inside.review().clips[0].start(), 6.7);
  ASSERT_TRUE(w.wait_until([&] { return mark_of(w, 0) == "⚠ black"; }, seconds(20))) << mark_of(w, 0);
  EXPECT_DOUBLE_EQ(inside.review().clips[0].start(), 6.7) << "a nudge is the user's choice";
}

// Render pressed while the plan is checked: the output's guards come at once (a source is
// refused without a question, and the window says it did not render), and a render
// that waits for the check can be taken back with Cancel; the check then ends with no
// render after it.
TEST_F(GuiShotCheck, ARenderWaitingForTheCheckIsGuardedAtOnceAndCanBeTakenBack) {
  REQUIRE_FFMPEG();
  REQUIRE_SHELL_STAND_INS();
  const fixtures::TempDir dir;
  const fs::path footage = dir / "a.mp4";
  fs::copy_file(fixtures::media({.seconds = 12}), footage);
  // Every ffmpeg run (the check's looks, the stills) waits until the test says go.
  const fs::path go = dir / "go";
  const fixtures::FakeFFmpeg ffmpeg("while [ ! -e '" + path_text(go) + "' ]; do /bin/sleep 0.05; done\nexec '" +
                                    find_binaries().first + "' \"$@\"\n");
  testing::AppAccess inside = open("4", {footage});
  using Shown = ScriptedDialogs::Shown;

  w.dialogs->shown.clear();
  inside.output.set(path_text(footage));
  w.app->start_render();
  EXPECT_EQ(w.dialogs->shown, (std::vector<Shown>{{"error", "Pick another name", std::string(OUTPUT_IS_SOURCE)}}));
  EXPECT_EQ(w.status(), "Not rendered: the output is one of the source files.");
  EXPECT_FALSE(w.disabled(inside.render_button));
  EXPECT_TRUE(w.disabled(inside.cancel_button));

  w.dialogs->shown.clear();
  inside.output.set(path_text(dir / "montage.mp4"));
  w.app->start_render();
  EXPECT_TRUE(w.dialogs->shown.empty());
  EXPECT_EQ(w.status(), "Checking shots… the render starts when they are checked.");
  EXPECT_TRUE(w.disabled(inside.render_button));
  EXPECT_FALSE(w.disabled(inside.cancel_button));
  w.call({inside.cancel_button, "invoke"});
  EXPECT_EQ(w.status(), "Cancelled.");
  EXPECT_FALSE(w.disabled(inside.render_button));
  EXPECT_TRUE(w.disabled(inside.cancel_button));

  fixtures::write_file(go, "go");
  ASSERT_TRUE(w.wait_until([&] { return w.status() != "Cancelled."; }, seconds(60))) << "the check ends";
  w.tk->run_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(inside.busy);
  EXPECT_FALSE(fs::exists(dir / "montage.mp4"));
}

}  // namespace
}  // namespace tavrin
