// Display scaling at start-up: the scale factor the program declares and the window
// size it takes from the work area. On Windows the system DPI decides the factor; the
// Windows test run checks it at 96 DPI and again at 144 DPI (150 %), which
// scripts/windows/at-dpi.sh sets for one run and which this test then expects
// (TAVRIN_EXPECT_DPI). Elsewhere the factor is always 1.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "gui/app.hpp"
#include "gui/tk/interp.hpp"
#include "support/scripted_dialogs.hpp"

namespace tavrin {
namespace {

int expected_dpi() {
#ifdef _WIN32
  const char* text = std::getenv("TAVRIN_EXPECT_DPI");
  return text != nullptr && *text != '\0' ? std::stoi(text) : 96;
#else
  return 96;
#endif
}

TEST(GuiDpi, TheScaleFactorAndTheWindowFollowTheSystemDpi) {
  const double scale = enable_dpi_awareness();
  EXPECT_EQ(scale, expected_dpi() / 96.0);

  tk::Interp root;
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
