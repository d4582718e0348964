// Start-up sizing, design pixels and the close path of the window controller.

#include <gtest/gtest.h>

#include "gui_harness.hpp"

namespace tavrin {
namespace {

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
  EXPECT_TRUE(w.app->cancel_flag->load());
}

TEST_F(GuiClose, RenderRunningAsksAndNoKeepsItGoing) {
  App& app = w.open();
  app.busy = true;
  w.dialogs->answers = {false};
  app.on_close();
  ASSERT_EQ(w.dialogs->shown.size(), 1u);
  EXPECT_EQ(w.dialogs->shown[0],
            (ScriptedDialogs::Shown{"question", "Quit?", "A render is still running. Stop it and quit?"}));
  EXPECT_TRUE(w.tk->alive());
  EXPECT_FALSE(app.cancel_flag->load());
  // The render's progress still reaches the window.
  app.events->post("progress", 0.5);
  ASSERT_TRUE(w.wait_ticks(2));
  EXPECT_EQ(w.call({app.status, "cget", "-text"}), "Encoding… 50%");

  w.dialogs->answers = {true};
  app.on_close();
  EXPECT_TRUE(app.cancel_flag->load());
  EXPECT_FALSE(w.tk->alive());
}

TEST_F(GuiClose, ClosedWindowStopsThePumpAndTheControllerGoesCleanly) {
  App& app = w.open();
  app.on_close();
  app.events->post("progress", 0.5);
  w.tk->run_for(std::chrono::milliseconds(250));
  EXPECT_EQ(app.events->size(), 1u);  // nothing ticks any more
  w.app.reset();
  w.tk.reset();
}

TEST_F(GuiClose, ControllerCanBeRebuiltOnTheSameInterpreter) {
  w.open();
  w.app.reset();
  EXPECT_EQ(w.call({"winfo", "children", "."}), "");
  EXPECT_EQ(w.call({"bind", ".", "<Escape>"}), "");
  App& again = w.open(1.0, {1366, 728});
  EXPECT_EQ(again.total.get(), "30");
  EXPECT_EQ(w.call({"wm", "minsize", "."}), "680 560");
  w.tk->run_for(std::chrono::milliseconds(200));
  EXPECT_EQ(w.tk->background_errors(), 0);
}

}  // namespace
}  // namespace tavrin
