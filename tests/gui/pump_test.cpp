// The event pump: order within a tick, a failing event, each kind's effect on the
// widgets, and no ticks while a dialog of the pump is open.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <variant>

#include "gui_harness.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::AppAccess;
using testing::Window;

class GuiPump : public ::testing::Test {
 protected:
  Window w;
  std::string status_text() { return w.call({w.inside().status, "cget", "-text"}); }
  std::string status_style() { return w.call({w.inside().status, "cget", "-style"}); }
  std::string bar() { return w.call({w.inside().progress, "cget", "-value"}); }
};

TEST_F(GuiPump, EventsOfOneTickAreHandledInOrder) {
  AppAccess inside(w.open());
  // Several events arrive between two ticks; the last writer of the status line wins.
  ASSERT_TRUE(w.wait_ticks(1));
  inside.events->post(Progress{0.125});
  inside.events->post(SetupLine{"Downloading…"});
  inside.events->post(Progress{1.0});
  const int before = w.ticks;
  ASSERT_TRUE(w.wait_ticks(1));
  EXPECT_EQ(w.ticks, before + 1);
  EXPECT_EQ(inside.events->size(), 0u);
  EXPECT_EQ(status_text(), "Encoding… 100%");
  EXPECT_EQ(bar(), "1000.0");

  // Posted by a worker thread: all of them reach the window in the next tick, in order.
  std::thread worker([queue = inside.events] {
    for (int i = 1; i <= 200; ++i) queue->post(Progress{i / 200.0});
    queue->post(SetupLine{"last line"});
  });
  worker.join();
  ASSERT_TRUE(w.wait_ticks(1));
  EXPECT_EQ(inside.events->size(), 0u);
  EXPECT_EQ(status_text(), "last line");
  EXPECT_EQ(bar(), "1000.0");
}

TEST_F(GuiPump, ProgressShowsPercentAndBar) {
  AppAccess inside(w.open());
  const struct {
    double fraction;
    const char* text;
    const char* value;
  } cases[] = {{0.125, "Encoding… 12%", "125.0"}, {0.0, "Encoding… 0%", "0.0"}, {0.335, "Encoding… 34%", "335.0"},
               {1.0, "Encoding… 100%", "1000.0"}};
  for (const auto& c : cases) {
    w.call({inside.status, "configure", "-text", "x", "-style", "Bad.TLabel"});
    inside.events->post(Progress{c.fraction});
    ASSERT_TRUE(w.wait_ticks(1));
    EXPECT_EQ(status_text(), c.text);
    EXPECT_EQ(status_style(), "Muted.TLabel");
    EXPECT_EQ(bar(), c.value);
  }
}

// While a render runs, the status also tells the time so far and, once the pace can
// be told, the time left at that pace.
TEST_F(GuiPump, ProgressTellsTheTimeSoFarAndTheTimeLeft) {
  AppAccess inside(w.open());
  const auto started = [&](int seconds) {
    inside.render_started(std::chrono::seconds(seconds));
  };
  const struct {
    int elapsed;
    double fraction;
    const char* text;
  } cases[] = {
      {0, 0.0, "Encoding… 0%"},
      {2, 0.005, "Encoding… 0%  ·  0:02 elapsed"},
      {10, 0.25, "Encoding… 25%  ·  0:10 elapsed, about 0:30 left"},
      {100, 0.5, "Encoding… 50%  ·  1:40 elapsed, about 1:40 left"},
      {30, 1.0, "Encoding… 100%  ·  0:30 elapsed"},
  };
  for (const auto& c : cases) {
    started(c.elapsed);
    inside.events->post(Progress{c.fraction});
    ASSERT_TRUE(w.wait_ticks(1));
    EXPECT_EQ(status_text(), c.text);
  }
  // The render's end ends the count.
  inside.busy = true;
  inside.events->post(RenderCancelled{});
  ASSERT_TRUE(w.wait_ticks(1));
  EXPECT_FALSE(inside.render_timed());
}

// "Show it in the folder?" answered yes where no file manager can be started, or the
// launcher fails: the status says so instead of nothing happening.
TEST_F(GuiPump, AFolderThatCannotBeShownIsTold) {
#ifdef _WIN32
  GTEST_SKIP() << "the stand-in launcher is a shell script";
#else
  AppAccess inside(w.open());
  const fixtures::TempDir dir;
  fixtures::write_program(dir / "fails" / "xdg-open", "exit 3\n");
  fs::create_directories(dir / "none");
  for (const char* folder : {"fails", "none"}) {
    SCOPED_TRACE(folder);
    const fixtures::ScopedEnv path("PATH", path_text(dir / folder));
    w.dialogs->answers = {true};
    inside.busy = true;
    inside.events->post(RenderDone{"/out/montage.mp4"});
    ASSERT_TRUE(w.wait_ticks(1));
    EXPECT_EQ(status_text(), REVEAL_FAILED);
    EXPECT_EQ(status_style(), "Bad.TLabel");
  }
#endif
}

TEST_F(GuiPump, FailingEventIsDroppedAndTheNextOneStillArrives) {
  AppAccess inside(w.open());
  ASSERT_TRUE(w.wait_ticks(1));
  // The handler of the first event fails (its dialog cannot be shown).
  w.dialogs->while_open = [](const ScriptedDialogs::Shown&) { throw std::runtime_error("no dialog"); };
  inside.events->post(Failed{"first"});
  inside.events->post(Progress{0.5});
  ASSERT_TRUE(w.wait_ticks(1));
  EXPECT_EQ(inside.events->size(), 1u);  // the tick ended at the failure
  EXPECT_EQ(status_text(), "Failed.");
  ASSERT_TRUE(w.wait_ticks(1));
  EXPECT_EQ(status_text(), "Encoding… 50%");
  // A kind of event that does not exist cannot be posted at all.
  static_assert(!std::is_constructible_v<Event, int>);
  static_assert(!std::is_constructible_v<Event, const char*>);
}

TEST_F(GuiPump, EndOfARenderLeavesTheBusyState) {
  AppAccess inside(w.open());
  const struct {
    const char* kind;
    Event event;
    const char* text;
    const char* style;
    const char* bar;
  } cases[] = {
      {"done", RenderDone{"/out/montage.mp4"}, "Done.", "Done.TLabel", "1000.0"},
      {"cancelled", RenderCancelled{}, "Cancelled.", "Muted.TLabel", "0"},
      {"error", Failed{"FFmpeg said no"}, "Failed.", "Bad.TLabel", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    inside.busy = true;
    w.call({inside.render_button, "state", "disabled"});
    w.call({inside.cancel_button, "state", "!disabled"});
    w.call({inside.add_button, "state", "disabled"});
    // A style none of them ends with.
    w.call({inside.status, "configure", "-text", "Encoding… 100%", "-style", "Plan.TLabel"});
    inside.events->post(Progress{1.0});
    inside.events->post(c.event);
    ASSERT_TRUE(w.wait_ticks(1));
    EXPECT_FALSE(inside.busy);
    EXPECT_EQ(status_text(), c.text);
    EXPECT_EQ(status_style(), c.style);
    EXPECT_EQ(bar(), c.bar);
    EXPECT_EQ(w.call({inside.render_button, "instate", "disabled"}), "0");
    EXPECT_EQ(w.call({inside.cancel_button, "instate", "disabled"}), "1");
  }
  // Success also offers to play it.
  EXPECT_EQ(w.call({"winfo", "manager", inside.play_button}), "pack");
  // Success offers to show the file; only a failure enables "Add files…" and shows
  // the message.
  EXPECT_EQ(w.call({inside.add_button, "instate", "disabled"}), "0");
  ASSERT_EQ(w.dialogs->shown.size(), 2u);
  EXPECT_EQ(w.dialogs->shown[0],
            (ScriptedDialogs::Shown{"question", "Montage ready", "Wrote montage.mp4.\n\nShow it in the folder?"}));
  EXPECT_EQ(w.dialogs->shown[1], (ScriptedDialogs::Shown{"error", "Render failed", "The montage could not be made.\nFFmpeg said no"}));
}

// A file that cannot be read while a render runs is told in a dialog of its own and
// leaves the render's busy state, its buttons and its progress alone.
TEST_F(GuiPump, AReadFailureDuringARenderLeavesTheRenderAlone) {
  AppAccess inside(w.open());
  inside.busy = true;
  w.call({inside.render_button, "state", "disabled"});
  w.call({inside.cancel_button, "state", "!disabled"});
  w.call({inside.add_button, "state", "disabled"});
  inside.events->post(Progress{0.5});
  inside.events->post(ReadFailed{"FFmpeg was not found."});
  ASSERT_TRUE(w.wait_ticks(1));
  EXPECT_TRUE(inside.busy);
  EXPECT_EQ(bar(), "500.0");
  EXPECT_TRUE(w.disabled(inside.render_button));
  EXPECT_FALSE(w.disabled(inside.cancel_button));
  EXPECT_TRUE(w.disabled(inside.add_button));  // as long as the render runs
  ASSERT_EQ(w.dialogs->shown.size(), 1u);
  EXPECT_EQ(w.dialogs->shown[0], (ScriptedDialogs::Shown{"error", "Could not read files", "FFmpeg was not found."}));
  // The render's own end still comes through as before.
  inside.events->post(RenderCancelled{});
  ASSERT_TRUE(w.wait_ticks(1));
  EXPECT_FALSE(inside.busy);
  EXPECT_EQ(status_text(), "Cancelled.");
}

TEST_F(GuiPump, NoTickWhileAnEventsDialogIsOpen) {
  AppAccess inside(w.open());
  int ticks_during = -1;
  std::size_t queued_during = 0;
  w.dialogs->while_open = [&](const ScriptedDialogs::Shown&) {
    const int before = w.ticks;
    inside.events->post(Progress{0.75});
    w.tk->run_for(std::chrono::milliseconds(300));
    ticks_during = w.ticks - before;
    queued_during = inside.events->size();
  };
  inside.events->post(Failed{"first"});
  inside.events->post(Progress{0.25});
  ASSERT_TRUE(w.wait_until([&] { return !w.dialogs->shown.empty(); }));
  EXPECT_EQ(ticks_during, 0);
  EXPECT_EQ(queued_during, 2u);
  // Once the dialog has closed, the waiting events are handled in order.
  ASSERT_TRUE(w.wait_ticks(1));
  EXPECT_EQ(status_text(), "Encoding… 75%");
}

TEST_F(GuiPump, ProbedFilesAreListedAndTheStatusIsReady) {
  AppAccess inside(w.open());
  inside.cut_at_pauses.set("0");  // no pause scan: nothing runs once the files are read
  w.call({inside.status, "configure", "-text", "Reading 2 files…"});
  inside.events->post(Probed{{Source("/v/a.mp4", 3725.5, 1080, 1920, 29.97002997, true),
                              Source("/v/b.mov", 12.34, 320, 180, 30, false)},
                             {}});
  ASSERT_TRUE(w.wait_ticks(1));
  EXPECT_EQ(status_text(), "Ready.");
  ASSERT_EQ(inside.review().sources.size(), 2u);
  const auto rows = w.tk->call_list({inside.tree, "children", ""});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(w.call({inside.tree, "item", rows[0], "-text"}), "a.mp4");
  EXPECT_EQ(w.tk->call_list({inside.tree, "item", rows[0], "-values"}),
            (std::vector<std::string>{"62:05.5", "1080×1920", "29.97", "yes"}));
  EXPECT_EQ(w.tk->call_list({inside.tree, "item", rows[1], "-values"}),
            (std::vector<std::string>{"12.3s", "320×180", "30", "—"}));
}

}  // namespace
}  // namespace tavrin
