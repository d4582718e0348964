// Hover tips on a real window: the delay, where the tip opens, the screen edges,
// clicks, and widgets that go away.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gui_harness.hpp"

namespace tavrin {
namespace {

using testing::AppAccess;
using testing::Window;

class GuiTips : public ::testing::Test {
 protected:
  Window w;
  int clicks = 0;
  const std::string probe = ".body.probe";

  void SetUp() override {
    w.open();
    const std::string click = w.tk->command([this](const tk::Words&) { ++clicks; });
    w.call({"ttk::button", probe, "-text", "Probe", "-command", click});
    w.call({"place", probe, "-x", 300, "-y", 200});
    w.inside().tooltip(probe, "What the probe does.\n\nSecond paragraph.");
    w.tk->update();
  }

  // The probe's open tip window, or "".
  std::string tip() {
    if (w.call({"winfo", "exists", probe}) != "1") return "";
    for (const std::string& child : w.tk->call_list({"winfo", "children", probe}))
      if (w.call({"winfo", "class", child}) == "Toplevel" && w.call({"winfo", "ismapped", child}) == "1") return child;
    return "";
  }
  void enter(int root_x, int root_y) {
    w.call({"event", "generate", probe, "<Enter>", "-rootx", root_x, "-rooty", root_y, "-x", 5, "-y", 5});
  }
  bool wait_tip() {
    return w.wait_until([&] { return !tip().empty(); });
  }
  std::pair<int, int> corner(const std::string& window) {
    return {w.number({"winfo", "rootx", window}), w.number({"winfo", "rooty", window})};
  }
  std::pair<int, int> extent(const std::string& window) {
    return {w.number({"winfo", "width", window}), w.number({"winfo", "height", window})};
  }
};

TEST_F(GuiTips, PassingOverQuicklyOpensNothing) {
  enter(400, 300);
  w.tk->update();
  w.call({"event", "generate", probe, "<Leave>"});
  w.tk->run_for(std::chrono::milliseconds(TIP_DELAY + 300));
  EXPECT_EQ(tip(), "");
}

TEST_F(GuiTips, OpensBelowRightOfWhereThePointerEntered) {
  enter(400, 300);
  w.tk->run_for(std::chrono::milliseconds(TIP_DELAY / 2));
  EXPECT_EQ(tip(), "");  // a timer never fires early
  w.call({"event", "generate", probe, "<Motion>", "-rootx", 420, "-rooty", 310, "-x", 25, "-y", 15});
  ASSERT_TRUE(wait_tip());
  const std::string window = tip();
  EXPECT_EQ(corner(window), std::make_pair(414, 322));
  EXPECT_EQ(w.call({window + ".text", "cget", "-text"}), "What the probe does.\n\nSecond paragraph.");
  EXPECT_EQ(w.call({"wm", "overrideredirect", window}), "1");
  // Scale 1.0: wrap 300, paddings 8 x 6.
  EXPECT_EQ(w.call({window + ".text", "cget", "-wraplength"}), "300");
  EXPECT_EQ(w.call({window + ".text", "cget", "-padx"}), "8");
  EXPECT_EQ(w.call({window + ".text", "cget", "-pady"}), "6");
  // Leaving closes it.
  w.call({"event", "generate", probe, "<Leave>"});
  w.tk->update();
  EXPECT_EQ(tip(), "");
}

TEST_F(GuiTips, StaysInsideTheScreen) {
  const int screen_w = w.number({"winfo", "screenwidth", "."}), screen_h = w.number({"winfo", "screenheight", "."});
  const struct {
    int x0, y0;
    const char* what;
  } cases[] = {{300, screen_h - 10, "near the bottom: above the pointer"},
               {screen_w - 10, 300, "near the right edge: shifted left"},
               {-100, 300, "left of the screen: 8 pixels in"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    enter(c.x0, c.y0);
    ASSERT_TRUE(wait_tip());
    const auto [x, y] = corner(tip());
    const auto [width, height] = extent(tip());
    if (c.y0 > screen_h / 2) {
      EXPECT_EQ(y + height, c.y0 - 12);
      EXPECT_EQ(x, c.x0 + 14);
    } else if (c.x0 > screen_w / 2) {
      EXPECT_EQ(x + width, screen_w - 8);
      EXPECT_EQ(y, c.y0 + 22);
    } else {
      EXPECT_EQ(x, 8);
    }
    w.call({"event", "generate", probe, "<Leave>"});
    w.tk->update();
  }
}

TEST_F(GuiTips, ClickClosesTheTipAndTheButtonStillActs) {
  enter(400, 300);
  ASSERT_TRUE(wait_tip());
  w.call({"event", "generate", probe, "<ButtonPress-1>", "-x", 5, "-y", 5});
  w.call({"event", "generate", probe, "<ButtonRelease-1>", "-x", 5, "-y", 5});
  w.tk->update();
  EXPECT_EQ(tip(), "");
  EXPECT_EQ(clicks, 1);
  // It stays away until the pointer leaves and enters again.
  w.tk->run_for(std::chrono::milliseconds(TIP_DELAY + 200));
  EXPECT_EQ(tip(), "");

  // A click while the tip is pending cancels it.
  enter(400, 300);
  w.call({"event", "generate", probe, "<ButtonPress-1>", "-x", 5, "-y", 5});
  w.call({"event", "generate", probe, "<ButtonRelease-1>", "-x", 5, "-y", 5});
  w.tk->run_for(std::chrono::milliseconds(TIP_DELAY + 200));
  EXPECT_EQ(tip(), "");
  EXPECT_EQ(clicks, 2);
}

TEST_F(GuiTips, GoesWithItsWidget) {
  const auto commands = [&] { return w.tk->call_list({"info", "commands", "::tavrin::cmd*"}).size(); };
  const std::size_t with_probe = commands();
  enter(400, 300);
  ASSERT_TRUE(wait_tip());
  const std::string window = tip();
  w.call({"destroy", probe});
  w.tk->update();
  EXPECT_EQ(w.call({"winfo", "exists", window}), "0");
  EXPECT_EQ(commands(), with_probe - 2);  // the tip's own commands went too

  // Destroyed while pending: nothing opens later and nothing fails.
  w.call({"ttk::button", probe, "-text", "Again"});
  w.inside().tooltip(probe, "again");
  enter(400, 300);
  w.call({"destroy", probe});
  w.tk->run_for(std::chrono::milliseconds(TIP_DELAY + 200));
  EXPECT_EQ(w.tk->background_errors(), 0);
  EXPECT_EQ(w.tk->call_list({"winfo", "children", ".body"}).size(), 5u);
}

TEST(GuiTipsScale, PaddingAndWrapFollowTheScale) {
  const struct {
    double scale;
    const char* wrap;
    const char* padx;
    const char* pady;
  } cases[] = {{2.0, "600", "16", "12"}, {1.25, "375", "10", "7"}, {0.75, "300", "6", "4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    Window w;
    AppAccess inside(w.open(c.scale, {3000, 2000}, [&] { w.call({"wm", "maxsize", ".", 4000, 4000}); }));
    w.call({"event", "generate", inside.render_button, "<Enter>", "-rootx", 100, "-rooty", 100});
    std::string label;
    ASSERT_TRUE(w.wait_until([&] {
      for (const std::string& child : w.tk->call_list({"winfo", "children", inside.render_button}))
        if (w.call({"winfo", "class", child}) == "Toplevel") label = child + ".text";
      return !label.empty();
    }));
    // The tip reads the scale factor back from Tk, which keeps its scaling in whole
    // millimetres of the screen. On the Linux test display that gives each factor back
    // exactly; in the Windows test process under Wine, Tk sees a 1024-pixel-wide
    // screen, whose coarser millimetres give 2.01 back for 2.0, and the tip then
    // follows that factor.
    const double points = num::parse_number(w.call({"tk", "scaling"})).value_or(0);
    const double back = std::nearbyint(points * 72.0) / 96.0;
    if (back == c.scale) {
      EXPECT_EQ(w.call({label, "cget", "-wraplength"}), c.wrap);
      EXPECT_EQ(w.call({label, "cget", "-padx"}), c.padx);
      EXPECT_EQ(w.call({label, "cget", "-pady"}), c.pady);
    } else {
#ifndef _WIN32
      ADD_FAILURE() << "Tk gave the scale factor " << c.scale << " back as " << back;
#endif
      EXPECT_EQ(w.call({label, "cget", "-wraplength"}), std::to_string(static_cast<int>(300 * std::max(1.0, back))));
      EXPECT_EQ(w.call({label, "cget", "-padx"}), std::to_string(static_cast<int>(8 * back)));
      EXPECT_EQ(w.call({label, "cget", "-pady"}), std::to_string(static_cast<int>(6 * back)));
    }
  }
}

}  // namespace
}  // namespace tavrin
