// Display scaling at start-up: the scale factor the program declares and the window
// size it takes from the work area. On Windows the system DPI decides the factor; on
// X11 the desktop's Xft.dpi, else the screen's. The test runs check it at 96 DPI and
// again at 144 DPI (150 %): scripts/windows/at-dpi.sh sets Wine's for one run, and
// natively the test's own display is started at that DPI; the test then expects it
// (TAVRIN_EXPECT_DPI).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "gui/app.hpp"
#include "gui/tk/interp.hpp"
#include "support/scripted_dialogs.hpp"

namespace tavrin {
namespace {

int expected_dpi() {
  const char* text = std::getenv("TAVRIN_EXPECT_DPI");
  return text != nullptr && *text != '\0' ? std::stoi(text) : 96;
}

TEST(DisplayScale, FromTheDesktopsDotsPerInch) {
  const struct {
    std::string_view resources;
    std::optional<double> screen;
    double scale;
  } cases[] = {
      {"", std::nullopt, 1.0},                                   // nothing known
      {"", 96.0, 1.0},                                           // the usual screen
      {"", 101.6, 1.0},                                          // a monitor's own measure: no step
      {"", 144.0, 1.5},                                          // a 150 % screen
      {"", 163.0, 1.75},                                         // to the nearest quarter
      {"", 72.0, 1.0},                                           // never below 1
      {"", 1000.0, 4.0},                                         // nor above 4
      {"Xft.dpi:\t144\n", 96.0, 1.5},                            // the desktop's scale first
      {"Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 96.0, 1.25},
      {"Xft.dpi:\t115.2\n", std::nullopt, 1.2},                  // a text scale of 1.2, as set
      {"Xft.dpi:\t0\n", 144.0, 1.5},                             // no scale: the screen's
      {"Xft.dpi:\tlarge\n", std::nullopt, 1.0},
      {"*dpi:\t144\nXft.dpix:\t144\n", std::nullopt, 1.0},    // other resources
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.resources) + " / " + (c.screen ? std::to_string(*c.screen) : "none"));
    EXPECT_EQ(scale_for_dpi(xft_dpi(c.resources), c.screen), c.scale);
  }
}

TEST(GuiDpi, TheScaleFactorAndTheWindowFollowTheSystemDpi) {
  double scale = enable_dpi_awareness();
  tk::Interp root;
#ifndef _WIN32
  scale = desktop_scale(root);
#endif
  EXPECT_EQ(scale, expected_dpi() / 96.0);

  AppEnv env;
  env.dialogs = std::make_shared<ScriptedDialogs>();  // the real work area, scripted dialogs
  auto app = std::make_unique<App>(root, scale, env);
  root.update();
  const auto [area_w, area_h] = work_area(root);
  const int width = std::min(app->px(720), area_w - app->px(40));
  const int height = std::min(app->px(660), area_h - app->px(50));
  EXPECT_EQ(std::stoi(root.call({"winfo", "width", "."})), width);
  EXPECT_EQ(std::stoi(root.call({"winfo", "height", "."})), height);
  EXPECT_EQ(root.call({"wm", "minsize", "."}),
            std::to_string(std::min(app->px(680), width)) + " " + std::to_string(std::min(app->px(560), height)));
  // Tk keeps its scaling in whole millimetres of the screen: it reads back close to
  // what was set, not exactly.
  EXPECT_NEAR(std::stod(root.call({"tk", "scaling"})), scale * 96.0 / 72.0, 0.005);
  // The test display is 1280x800 with nothing taken off it: the worked sizes.
  if (area_w == 1280 && area_h == 800) {
    if (expected_dpi() == 96) {
      EXPECT_EQ(std::make_pair(width, height), std::make_pair(720, 660));
    }
    if (expected_dpi() == 144) {
      EXPECT_EQ(std::make_pair(width, height), std::make_pair(1080, 725));
    }
  }
  app.reset();
}

}  // namespace
}  // namespace tavrin
