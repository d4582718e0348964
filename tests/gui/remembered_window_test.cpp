// The window remembers its settings, folders and size from one run to the next: the
// next window starts with them, as its own starting point; a file it cannot use gives the
// defaults and is replaced when the window goes; a failed save never holds the window up.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/pathtext.hpp"
#include "gui/model/remembered.hpp"
#include "gui_harness.hpp"
#include "gui/model/remembered_print.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;
using fixtures::write_file;
using testing::AppAccess;
using testing::Window;

class GuiRemembered : public ::testing::Test {
 protected:
  // A window on `file`, in a work area of `area`.
  std::unique_ptr<Window> open(std::pair<int, int> area = {1280, 800}) {
    auto w = std::make_unique<Window>();
    w->settings_file = file;
    w->checks_shots = true;  // the box as the settings have it
    // Tk caps a window at the screen size by default.
    w->open(1.0, area, [&w] { w->call({"wm", "maxsize", ".", 4000, 4000}); });
    return w;
  }

  // The window's close button: the command the window manager runs.
  static void close_button(Window& w) { w.call({w.call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})}); }

  static std::pair<int, int> size_of(Window& w) {
    return {w.number({"winfo", "width", "."}), w.number({"winfo", "height", "."})};
  }

  // The values of the controls, as the widgets show them.
  struct Shown {
    std::string total, clip, seed, size, fit, quality, output;
    bool shuffle, cut_at_pauses, mute, shot_check;
    bool operator==(const Shown&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Shown& s) {
      return out << s.total << " / " << s.clip << " / seed " << s.seed << " / " << s.size << " " << s.fit << " "
                 << s.quality << " / output " << s.output << " / shuffle " << s.shuffle << " cut at pauses " << s.cut_at_pauses
                 << " mute " << s.mute << " shot check " << s.shot_check;
    }
  };
  static Shown shown(Window& w) {
    auto entry = [&](const char* widget) { return w.call({widget, "get"}); };
    auto ticked = [&](const char* widget) { return w.call({widget, "instate", "selected"}) == "1"; };
    return {entry(".body.cut.row.total"),      entry(".body.cut.row.clip"),         entry(".body.cut.row.seed"),
            entry(".body.output.options.size"), entry(".body.output.options.fit"),  entry(".body.output.options.quality"),
            entry(".body.output.save.path"),    ticked(".body.cut.row.shuffle"),    ticked(".body.cut.row.cut_at_pauses"),
            ticked(".body.output.options.mute"), ticked(".body.cut.row.shot_check")};
  }

  TempDir dir;
  const fs::path file = dir / "config" / "tavrin" / "settings.json";
};

TEST_F(GuiRemembered, EverySettingTheFoldersAndTheSizeComeBackInTheNextWindow) {
  // Names that mean something to Tcl reach the dialogs unchanged.
  const fs::path clips = dir / path_from_text("clips [exec rm] $x {");
  const fs::path montages = dir / path_from_text("montages Ünï");
  fs::create_directories(clips);
  fs::create_directories(montages);
  const Shown changed{"42.5", "3", "", "720p", "pad", "high", "", false, false, true, false};

  // The window goes either way: closed by the user, or the controller taken down with
  // the window still there.
  const std::pair<const char*, std::function<void(Window&)>> ways[] = {
      {"close button", close_button},
      {"controller taken down", [](Window&) {}},
  };
  for (const auto& [way, go] : ways) {
    SCOPED_TRACE(way);
    fs::remove_all(file.parent_path());
    {
      std::unique_ptr<Window> w = open();
      AppAccess inside = w->inside();
      w->call({".body.cut.row.total", "set", "42.5"});
      w->call({".body.cut.row.clip", "set", "3"});
      w->call({".body.cut.row.seed", "insert", 0, "77"});  // the seed is not kept
      w->call({".body.cut.row.shuffle", "invoke"});
      w->call({".body.cut.row.cut_at_pauses", "invoke"});
      w->call({".body.cut.row.shot_check", "invoke"});
      w->call({".body.output.options.mute", "invoke"});
      inside.size.set("720p");
      inside.fit.set("pad");
      inside.quality.set("high");
      ASSERT_TRUE(w->add({path_text(clips / "a.mp4")}));  // not a video: skipped, but the folder counts
      w->dialogs->saves.push_back(path_text(montages / "cut.mp4"));
      w->app->choose_output();
      w->call({"wm", "geometry", ".", "900x700"});
      w->tk->update();
      ASSERT_EQ(size_of(*w), std::pair(900, 700));
      go(*w);
      w->app.reset();
    }

    std::unique_ptr<Window> w = open();
    AppAccess inside = w->inside();
    EXPECT_EQ(shown(*w), changed);
    EXPECT_EQ(size_of(*w), std::pair(900, 700));
    // The window starts from them: nothing to undo, no second plan on its way.
    EXPECT_TRUE(w->disabled(inside.undo_button));
    EXPECT_EQ(inside.review().undo_steps(), 0u);
    EXPECT_FALSE(inside.replan_pending());
    w->app->add_files();
    w->app->choose_output();
    // A path in the entry has the say over the remembered folder.
    inside.output.set(path_text(clips / "mine.mp4"));
    w->app->choose_output();
    EXPECT_EQ(w->dialogs->folders,
              (std::vector<std::string>{path_text(clips), path_text(montages), path_text(clips)}));
  }
}

TEST_F(GuiRemembered, TheSizeIsKeptWithinTheWorkArea) {
  const struct {
    std::pair<int, int> remembered, area, window;
  } cases[] = {
      {{1000, 700}, {1280, 800}, {1000, 700}},
      {{3000, 2000}, {1280, 800}, {1240, 750}},  // the area without room for the frame
      {{1000, 700}, {900, 650}, {860, 600}},
      {{300, 200}, {1280, 800}, {680, 560}},  // never below the smallest the window allows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.remembered) + " in " + ::testing::PrintToString(c.area));
    Remembered values;
    values.window = c.remembered;
    save_remembered(file, values);
    std::unique_ptr<Window> w = open(c.area);
    EXPECT_EQ(size_of(*w), c.window);
  }
}

TEST_F(GuiRemembered, AFileItCannotUseGivesTheDefaultsAndIsReplacedWhenTheWindowCloses) {
  const char* const files[] = {
      "{\"total\": \"42\", \"clip\": ",
      R"({"total": true, "shuffle": "no", "size": "4k", "fit": 1, "window": "900x700"})",
  };
  for (const char* text : files) {
    SCOPED_TRACE(text);
    write_file(file, text);
    std::unique_ptr<Window> w = open();
    EXPECT_EQ(shown(*w), (Shown{"30", "5", "", "source", "crop", "balanced", "", true, true, false, true}));
    EXPECT_EQ(size_of(*w), std::pair(720, 660));
    w->call({".body.cut.row.total", "set", "12"});
    close_button(*w);
    Remembered expected;
    expected.recipe.total = "12";
    expected.window = std::pair{720, 660};
    EXPECT_EQ(load_remembered(file), expected);
  }
}

TEST_F(GuiRemembered, AFailedSaveNeitherHoldsTheWindowUpNorShowsAnything) {
  write_file(dir / "config");  // a file where the settings' folder belongs
  std::unique_ptr<Window> w = open();
  close_button(*w);
  EXPECT_FALSE(w->tk->alive());
  w->app.reset();
  EXPECT_TRUE(w->dialogs->shown.empty());
  EXPECT_TRUE(fs::is_regular_file(dir / "config"));
}

}  // namespace
}  // namespace tavrin
