// Start-up sizing, design pixels and the close path of the window controller, which
// leaves no child of the window's background work behind.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "base/pathtext.hpp"
#include "gui_harness.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

using fixtures::live_children;
using fixtures::ScopedEnv;
using fixtures::TempDir;
using testing::AppAccess;
using testing::Window;

std::pair<int, int> pair_of(Window& w, std::initializer_list<tk::Arg> words) {
  const auto items = w.tk->call_list(words);
  return {std::stoi(items.at(0)), std::stoi(items.at(1))};
}

TEST(GuiApp, WindowFitsTheWorkArea) {
  const struct {
    double scale;
    std::pair<int, int> area, window, minimum;
  } cases[] = {
      {1.0, {1366, 728}, {720, 660}, {680, 560}},
      {2.0, {2560, 1380}, {1440, 1280}, {1360, 1120}},
      {1.0, {800, 600}, {720, 550}, {680, 550}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    Window w;
    // Tk caps a window at the screen size by default; the test display is smaller
    // than the largest work area here.
    w.open(c.scale, c.area, [&] { w.call({"wm", "maxsize", ".", 4000, 4000}); });
    EXPECT_EQ(pair_of(w, {"wm", "minsize", "."}), c.minimum);
    EXPECT_EQ(std::make_pair(w.number({"winfo", "width", "."}), w.number({"winfo", "height", "."})), c.window);
    EXPECT_EQ(w.call({"wm", "title", "."}), "tavrin");
    EXPECT_EQ(w.call({"tk", "scaling"}).substr(0, 3), c.scale == 2.0 ? "2.6" : "1.3");
  }
}

TEST(GuiApp, DesignPixelsRoundHalfToEven) {
  const struct {
    double scale;
    std::vector<std::pair<int, int>> px;
    const char* button_padding;
    const char* amber_padding;
  } cases[] = {
      {1.25, {{2, 2}, {6, 8}, {10, 12}, {160, 200}, {5, 6}, {7, 9}, {20, 25}, {24, 30}}, "12 6", "5 1"},
      {1.5, {{11, 16}, {1, 2}, {3, 4}, {5, 8}, {720, 1080}, {8, 12}}, "15 8", "6 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    Window w;
    App& app = w.open(c.scale);
    for (const auto& [design, real] : c.px) EXPECT_EQ(app.px(design), real) << design;
    // The theme converts with the same rule.
    EXPECT_EQ(w.call({"ttk::style", "configure", "TButton", "-padding"}), c.button_padding);
    EXPECT_EQ(w.call({"ttk::style", "configure", "Amber.TButton", "-padding"}), c.amber_padding);
  }
}

class GuiClose : public ::testing::Test {
 protected:
  Window w;
};

TEST_F(GuiClose, IdleWindowClosesWithoutAsking) {
  w.open();
  // The window manager's close request runs the registered protocol command.
  w.call({w.call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
  EXPECT_TRUE(w.dialogs->shown.empty());
  EXPECT_FALSE(w.tk->alive());
  EXPECT_TRUE(w.inside().cancel_asked());
}

TEST_F(GuiClose, RenderRunningAsksAndNoKeepsItGoing) {
  App& app = w.open();
  AppAccess inside(app);
  inside.busy = true;
  w.dialogs->answers = {false};
  app.on_close();
  ASSERT_EQ(w.dialogs->shown.size(), 1u);
  EXPECT_EQ(w.dialogs->shown[0],
            (ScriptedDialogs::Shown{"question", "Quit?", "A render is still running. Stop it and quit?"}));
  EXPECT_TRUE(w.tk->alive());
  EXPECT_FALSE(inside.cancel_asked());
  // The render's progress still reaches the window.
  inside.events->post(Progress{0.5});
  ASSERT_TRUE(w.wait_ticks(2));
  EXPECT_EQ(w.call({inside.status, "cget", "-text"}), "Encoding… 50%");

  w.dialogs->answers = {true};
  app.on_close();
  EXPECT_TRUE(inside.cancel_asked());
  EXPECT_FALSE(w.tk->alive());
}

TEST_F(GuiClose, ClosedWindowStopsThePumpAndTheControllerGoesCleanly) {
  App& app = w.open();
  AppAccess inside(app);
  app.on_close();
  inside.events->post(Progress{0.5});
  w.tk->run_for(std::chrono::milliseconds(250));
  EXPECT_EQ(inside.events->size(), 1u);  // nothing ticks any more
  w.app.reset();
  w.tk.reset();
}

TEST_F(GuiClose, ControllerCanBeRebuiltOnTheSameInterpreter) {
  w.open();
  w.app.reset();
  EXPECT_EQ(w.call({"winfo", "children", "."}), "");
  EXPECT_EQ(w.call({"bind", ".", "<Escape>"}), "");
  EXPECT_EQ(w.call({"bind", "."}), "");  // no key or event of the window is left bound
  AppAccess again(w.open(1.0, {1366, 728}));
  EXPECT_EQ(again.total.get(), "30");
  EXPECT_EQ(w.call({"wm", "minsize", "."}), "680 560");
  w.tk->run_for(std::chrono::milliseconds(200));
  EXPECT_EQ(w.tk->background_errors(), 0);
}

// Whether no child of this process is left within `limit`.
bool all_children_gone(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!live_children().empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Closing the window ends every child of its background work at once, and its workers
// start no more: with a stand-in FFmpeg that never ends by itself, nothing of ours runs
// 2 s after the window has gone.
class GuiCloseDuringWork : public ::testing::Test {
 protected:
  void close_during(const std::function<void(App&)>& work) {
    App& app = w.open();
    work(app);
    ASSERT_TRUE(w.wait_until([] { return !live_children().empty(); })) << "the work started no FFmpeg";
    app.on_close();  // the window closes, and the program leaves its main loop
    w.app.reset();
    EXPECT_TRUE(all_children_gone(std::chrono::seconds(2))) << live_children().size() << " children left";
    // Nor does a worker go on to the next file or still.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(live_children().empty());
  }

  TempDir dir;
  const bool made_ = [this] {
    fixtures::fake_program(dir / "ffmpeg", {"hang"});
    fixtures::fake_program(dir / "ffprobe", {"hang"});
    return true;
  }();
  ScopedEnv path_{"PATH", path_text(dir.path())};
  ScopedEnv home_{"HOME", path_text(dir.path())};
  ScopedEnv files_{"ProgramFiles", path_text(dir.path())};
  ScopedEnv data_{"ProgramData", path_text(dir.path())};
  const Source recording_{dir / "talk.mp4", 3 * 3600.0, 1920, 1080, 25.0, true};  // three hours
  Window w;
};

TEST_F(GuiCloseDuringWork, APauseScan) {
  close_during([&](App& app) {
    AppAccess(app).review().sources = {recording_};
    w.call({".body.cut.row.cut_at_pauses", "invoke"});  // "cut at pauses" on: the scan starts
  });
}

TEST_F(GuiCloseDuringWork, AFillOf60Stills) {
  close_during([&](App& app) {
    AppAccess inside(app);
    Plan sixty;
    for (int i = 0; i < 60; ++i) sixty.emplace_back(recording_, 60.0 * i, 2.0);
    inside.request_thumbs(sixty, inside.thumb_generation());
  });
}

TEST_F(GuiCloseDuringWork, ReadingFiles) {
  close_during([&](App& app) {
    w.dialogs->picks.push_back({path_text(dir / "a.mp4"), path_text(dir / "b.mp4")});
    app.add_files();
  });
}

}  // namespace
}  // namespace tavrin
