// The window's layout at its minimum size, the controls' defaults, which tip sits on
// which control, and what the shortcuts and edits call.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/tip_texts.hpp"
#include "gui_harness.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

using testing::AppAccess;
using testing::Window;

class GuiLayout : public ::testing::Test {
 protected:
  Window w;
};

// Every widget that must stay whole however small the window is made.
std::vector<std::string> kept_widgets(Window& w) {
  std::vector<std::string> out{".body.header.title", ".body.header.tag", ".body.cut.plan_row.plan", ".body.actions.progress",
                               ".body.actions.row.status", ".body.actions.row.render", ".body.actions.row.cancel"};
  for (const char* row : {".body.cut.row", ".body.output.options", ".body.output.save"})
    for (const std::string& child : w.tk->call_list({"winfo", "children", row})) out.push_back(child);
  return out;
}

TEST(GuiLayoutSizes, MinimumSizeKeepsHeaderSettingsAndActionsWhole) {
  const struct {
    double scale;
    std::pair<int, int> area;
  } cases[] = {{1.0, {1366, 728}}, {1.0, {800, 600}}, {1.25, {1920, 1040}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    Window w;
    w.open(c.scale, c.area, [&] { w.call({"wm", "maxsize", ".", 4000, 4000}); });
    const auto minimum = w.tk->call_list({"wm", "minsize", "."});
    w.call({"wm", "geometry", ".", minimum.at(0) + "x" + minimum.at(1)});
    w.tk->update();
    const int win_x = w.number({"winfo", "rootx", "."}), win_y = w.number({"winfo", "rooty", "."});
    const int win_w = w.number({"winfo", "width", "."}), win_h = w.number({"winfo", "height", "."});
    ASSERT_EQ(std::to_string(win_w), minimum.at(0));
    for (const std::string& widget : kept_widgets(w)) {
      SCOPED_TRACE(widget);
      EXPECT_EQ(w.call({"winfo", "ismapped", widget}), "1");
      const int x = w.number({"winfo", "rootx", widget}) - win_x, y = w.number({"winfo", "rooty", widget}) - win_y;
      const int width = w.number({"winfo", "width", widget}), height = w.number({"winfo", "height", widget});
      EXPECT_GE(width, w.number({"winfo", "reqwidth", widget}));
      EXPECT_GE(height, w.number({"winfo", "reqheight", widget}));
      EXPECT_GE(x, 0);
      EXPECT_GE(y, 0);
      EXPECT_LE(x + width, win_w);
      EXPECT_LE(y + height, win_h);
    }
  }
}

TEST_F(GuiLayout, NothingMovesWhenThePlanLineOrTheStatusTakesASecondLine) {
  AppAccess inside(w.open());
  w.tk->update();
  const std::string font = w.call({"ttk::style", "lookup", "Plan.TLabel", "-font"});
  // Words enough for about one and a half lines of a label `width` wide.
  auto words_for = [&](int width) {
    std::string text = "Clips";
    while (w.number({"font", "measure", font, text}) < width * 3 / 2) text += " and clips";
    return text;
  };
  auto tops = [&] {
    w.tk->update();
    std::vector<int> y;
    for (const char* widget : {".body.cut.row", ".body.cut.row.total", ".body.output.options", ".body.actions.row.render"})
      y.push_back(w.number({"winfo", "rooty", widget}));
    return y;
  };
  for (const int width : {720, 1200}) {
    SCOPED_TRACE(width);
    w.call({"wm", "geometry", ".", std::to_string(width) + "x660"});
    inside.say("6 clips", true);
    w.call({inside.status, "configure", "-text", "Ready."});
    const std::vector<int> one_line = tops();
    // The plan line wraps at the width it has.
    EXPECT_NEAR(w.number({inside.plan_label, "cget", "-wraplength"}), w.number({"winfo", "width", inside.plan_label}), 1);
    inside.say(words_for(w.number({"winfo", "width", inside.plan_label})), true);
    w.call({inside.status, "configure", "-text", words_for(w.number({"winfo", "width", inside.status}))});
    const std::vector<int> two_lines = tops();
    EXPECT_EQ(one_line, two_lines);
    // And both texts are whole: two lines, in view.
    for (const std::string& label : {inside.plan_label, inside.status})
      EXPECT_GE(w.number({"winfo", "height", label}), w.number({"winfo", "reqheight", label})) << label;
  }
}

TEST_F(GuiLayout, ALongFileNameGivesUpItsMiddleAndShowsWholeOnHover) {
  AppAccess inside(w.open());
  const std::string name = "2026-07-14 a day at the seaside with the whole family, uncut and unedited.mp4";
  inside.events->post(Probed{{Source("/videos/" + name, 60, 1920, 1080, 30, true), Source("/videos/b.mp4", 60, 1920, 1080, 30, true)}, {}});
  ASSERT_TRUE(w.wait_ticks(1));
  w.tk->update();
  std::string font = w.call({"ttk::style", "lookup", "Treeview", "-font"});
  if (font.empty()) font = "TkDefaultFont";
  const auto rows = w.tk->call_list({inside.tree, "children", ""});
  ASSERT_EQ(rows.size(), 2u);
  // The name follows the list's width: cut where it does not fit, whole where it does.
  for (const auto& [width, whole] : {std::pair{720, false}, {1280, true}, {720, false}}) {
    SCOPED_TRACE(width);
    w.call({"wm", "geometry", ".", std::to_string(width) + "x660"});
    w.tk->update();
    const std::string shown = w.call({inside.tree, "item", rows[0], "-text"});
    if (whole) {
      EXPECT_EQ(shown, name);
    } else {
      EXPECT_THAT(shown, ::testing::StartsWith("2026-07-14 a day"));
      EXPECT_THAT(shown, ::testing::HasSubstr("…"));
      EXPECT_THAT(shown, ::testing::EndsWith(".mp4"));
    }
    EXPECT_LE(w.number({"font", "measure", font, shown}), w.number({inside.tree, "column", "#0", "-width"}));
    EXPECT_EQ(w.call({inside.tree, "item", rows[1], "-text"}), "b.mp4");
  }
  // The pointer on the row shows the whole path; below the rows, what the list is for.
  const std::vector<std::string> bbox = w.tk->call_list({inside.tree, "bbox", rows[0]});
  ASSERT_EQ(bbox.size(), 4u);
  auto tip_after = [&](const std::string& x, const std::string& y) {
    w.call({"event", "generate", inside.tree, "<Motion>", "-x", x, "-y", y});
    std::string text;
    w.wait_until([&] {
      for (const std::string& child : w.tk->call_list({"winfo", "children", inside.tree}))
        if (w.call({"winfo", "class", child}) == "Toplevel" && w.call({"winfo", "exists", child + ".text"}) == "1")
          text = w.call({child + ".text", "cget", "-text"});
      return !text.empty();
    });
    return text;
  };
  EXPECT_EQ(tip_after(bbox[0], std::to_string(std::stoi(bbox[1]) + 2)), "/videos/" + name);
  EXPECT_EQ(tip_after(bbox[0], std::to_string(w.number({"winfo", "height", inside.tree}) - 3)), tips::FOOTAGE);
}

TEST_F(GuiLayout, ControlsStartWithTheirDefaults) {
  AppAccess inside(w.open());
  EXPECT_EQ(inside.total.get(), "30");
  EXPECT_EQ(inside.clip.get(), "5");
  EXPECT_EQ(inside.shuffle.get(), "1");
  EXPECT_EQ(inside.cut_at_pauses.get(), "1");
  EXPECT_EQ(inside.seed.get(), "");
  EXPECT_EQ(inside.size.get(), "source");
  EXPECT_EQ(inside.fit.get(), "crop");
  EXPECT_EQ(inside.quality.get(), "balanced");
  EXPECT_EQ(inside.mute.get(), "0");
  EXPECT_EQ(inside.output.get(), "");

  const std::pair<std::string, std::string> texts[] = {
      {".body.header.title", "tavrin"},
      {".body.header.tag", "  a montage, cut from your footage"},
      {".body.cut.row.heading", "THE CUT"},
      {".body.cut.row.shuffle", "shuffle"},
      {".body.cut.row.cut_at_pauses", "cut at pauses"},
      {".body.output.options.heading", "OUTPUT"},
      {".body.output.options.mute", "no audio"},
      {".body.output.options.size_label", "size"},
      {".body.output.options.fit_label", "fit"},
      {".body.output.options.quality_label", "quality"},
      {".body.output.save.browse", "Browse…"},
      {inside.add_button, "Add files…"},
      {inside.status, "Ready."},
      {inside.plan_label, "Add some footage to begin."},
  };
  for (const auto& [widget, text] : texts) EXPECT_EQ(w.call({widget, "cget", "-text"}), text) << widget;
  EXPECT_EQ(w.tk->call_list({".body.output.options.size", "cget", "-values"}),
            (std::vector<std::string>{"source", "1080p", "720p", "vertical", "square"}));
  EXPECT_EQ(w.call({inside.tabs, "tab", "current", "-text"}), "Footage");
  EXPECT_EQ(w.tk->call_list({inside.tree, "cget", "-columns"}),
            (std::vector<std::string>{"duration", "size", "fps", "audio"}));

  // With no footage there is no plan yet, so Render starts disabled; the plan line
  // tells the next step without calling it a fault.
  EXPECT_EQ(w.call({inside.plan_label, "cget", "-style"}), "Hint.TLabel");
  EXPECT_EQ(w.call({inside.render_button, "instate", "disabled"}), "1");
  EXPECT_EQ(w.call({inside.cancel_button, "instate", "disabled"}), "1");
  EXPECT_EQ(w.call({inside.add_button, "instate", "disabled"}), "0");
  EXPECT_EQ(w.call({inside.status, "cget", "-style"}), "Muted.TLabel");
  EXPECT_EQ(w.call({inside.progress, "cget", "-maximum"}), "1000");
}

TEST_F(GuiLayout, EachControlCarriesItsTip) {
  AppAccess inside(w.open());
  const std::string row = ".body.cut.row.", out = ".body.output.options.", save = ".body.output.save.";
  const std::pair<std::string, std::string_view> tipped[] = {
      {inside.tree, tips::FOOTAGE},          {inside.add_button, tips::ADD},
      {".body.tabs.footage.buttons.remove", tips::REMOVE}, {".body.tabs.footage.buttons.clear", tips::CLEAR},
      {row + "heading", tips::THE_CUT},   {row + "total_label", tips::TOTAL},
      {row + "total", tips::TOTAL},       {row + "total_unit", tips::TOTAL},
      {row + "clip_label", tips::EACH_CLIP}, {row + "clip", tips::EACH_CLIP},
      {row + "clip_unit", tips::EACH_CLIP}, {row + "shuffle", tips::SHUFFLE},
      {row + "cut_at_pauses", tips::CUT_AT_PAUSES},         {row + "seed_label", tips::SEED},
      {row + "seed", tips::SEED},         {inside.plan_label, tips::PLAN},
      {out + "heading", tips::OUTPUT},    {out + "size", tips::SIZE},
      {out + "fit", tips::FIT},           {out + "quality", tips::QUALITY},
      {out + "size_label", tips::SIZE},   {out + "fit_label", tips::FIT},
      {out + "quality_label", tips::QUALITY},
      {out + "mute", tips::MUTE},         {save + "label", tips::SAVE_TO},
      {save + "path", tips::SAVE_TO},     {inside.cancel_button, tips::CANCEL},
      {inside.render_button, tips::RENDER}, {".body.header.export", tips::EXPORT_TIMELINE},
  };
  // All tips are asked for at once; each opens on its own after the delay.
  for (const auto& [widget, text] : tipped) w.call({"event", "generate", widget, "<Enter>", "-x", 2, "-y", 2});
  auto tip_text = [&](const std::string& widget) -> std::string {
    for (const std::string& child : w.tk->call_list({"winfo", "children", widget}))
      if (w.call({"winfo", "class", child}) == "Toplevel") return w.call({child + ".text", "cget", "-text"});
    return "";
  };
  ASSERT_TRUE(w.wait_until([&] { return !tip_text(inside.render_button).empty(); }));
  for (const auto& [widget, text] : tipped) EXPECT_EQ(tip_text(widget), text) << widget;

  for (const char* untipped : {".body.header.title", ".body.header.tag", ".body.tabs", ".body.actions.progress",
                               ".body.actions.row.status", ".body.output.save.browse"})
    EXPECT_EQ(w.call({"bind", untipped, "<Enter>"}), "") << untipped;
  // Paragraphs are joined by a blank line, lines inside one by a single break.
  EXPECT_NE(std::string(tips::SIZE).find("match.\nvertical — 1080×1920"), std::string::npos);
  EXPECT_NE(std::string(tips::CUT_AT_PAUSES).find("them.\n\nThe trade"), std::string::npos);
}

TEST_F(GuiLayout, ShortcutsCallTheirOperationsWhereverTheFocusIs) {
  AppAccess inside(w.open());
  const std::string seed = ".body.cut.row.seed";
  w.call({"focus", "-force", seed});
  w.tk->update();
  auto key = [&](const char* event) {
    w.call({"event", "generate", seed, event});
    w.tk->update();
  };

  key("<Control-o>");
  ASSERT_EQ(w.dialogs->shown.size(), 1u);
  EXPECT_EQ(w.dialogs->shown[0].kind, "open");
  EXPECT_EQ(w.dialogs->shown[0].title, "Choose source videos");

  key("<Control-Return>");  // no plan: nothing
  key("<Escape>");          // no render: nothing
  EXPECT_EQ(w.dialogs->shown.size(), 1u);
  EXPECT_EQ(w.call({inside.status, "cget", "-text"}), "Ready.");

  // A plan and no output path: Render asks where to save first, then starts.
  const fixtures::TempDir dir;
  const std::string chosen = path_text(dir / "cut.mp4");
  inside.review().clips.push_back(Clip(Source("/footage/a.mp4", 10, 320, 180, 30, true), 0, 5));
  w.dialogs->saves = {chosen};
  key("<Control-Return>");
  ASSERT_EQ(w.dialogs->shown.size(), 2u);
  EXPECT_EQ(w.dialogs->shown[1], (ScriptedDialogs::Shown{"save", "Save montage as", "montage.mp4"}));
  EXPECT_EQ(inside.output.get(), chosen);
  EXPECT_TRUE(inside.busy);

  key("<Control-Return>");  // a render runs: nothing
  EXPECT_EQ(w.dialogs->shown.size(), 2u);
  key("<Escape>");
  EXPECT_EQ(w.call({inside.status, "cget", "-text"}), "Stopping…");
  EXPECT_TRUE(inside.cancel_asked());
  key("<Control-o>");  // adding files is refused while a render runs
  EXPECT_EQ(w.dialogs->shown.size(), 2u);
  // The render of a file that is not there ends, one way or the other.
  ASSERT_TRUE(w.wait_until([&] { return !inside.busy; }, std::chrono::seconds(30)));

  // With Caps Lock the letter comes as a capital, without Shift (a key press made from
  // the capital's name would hold Shift: it is made from the key's code and the state);
  // Return may come from the keypad.
  const std::size_t before = w.dialogs->shown.size();
  const std::string code = w.tk->command([&](const tk::Words& words) { w.call({"set", "::key_code", words.at(0)}); });
  w.call({"bind", "KeyCode", "<KeyPress>", code + " %k"});
  w.call({"bindtags", seed, tk::list({"KeyCode"})});
  key("<KeyPress-o>");
  w.call({"bindtags", seed, tk::list({seed, "TEntry", ".", "all"})});
  constexpr int LOCK = 2, CONTROL = 4;
  w.call({"event", "generate", seed, "<KeyPress>", "-keycode", w.call({"set", "::key_code"}), "-state", LOCK | CONTROL});
  w.tk->update();
  ASSERT_EQ(w.dialogs->shown.size(), before + 1);
  EXPECT_EQ(w.dialogs->shown.back().kind, "open");
  EXPECT_EQ(w.dialogs->shown.back().title, "Choose source videos");

  // Ctrl+Shift+O opens a cut (with Shift the letter comes as a capital, so Ctrl+O must not
  // take it); Ctrl+S saves one, with Caps Lock too.
  for (const char* sequence : {"<Control-Shift-O>", "<Control-Shift-o>"}) {
    key(sequence);
    EXPECT_EQ(w.dialogs->shown.back(), (ScriptedDialogs::Shown{"open", "Open a cut", ""})) << sequence;
  }
  inside.review().clips.clear();
  for (const char* sequence : {"<Control-s>", "<Control-S>"}) {
    w.call({inside.status, "configure", "-text", ""});
    key(sequence);  // no plan: nothing to save, and it says so
    EXPECT_EQ(w.call({inside.status, "cget", "-text"}), "Nothing to save yet: there is no cut.") << sequence;
  }
  EXPECT_EQ(w.dialogs->shown.size(), before + 3);
  inside.review().clips.push_back(Clip(Source("/footage/a.mp4", 10, 320, 180, 30, true), 0, 5));
#ifndef _WIN32  // Windows gives the keypad's Enter as Return, and Tk makes no key press of KP_Enter there
  key("<Control-KP_Enter>");
  EXPECT_TRUE(inside.busy);
  ASSERT_TRUE(w.wait_until([&] { return !inside.busy; }, std::chrono::seconds(30)));
#endif
}

// A long status message wraps beside Render and Cancel, and the Shots tab's help text
// wraps to the tab, at the window's least size.
TEST_F(GuiLayout, LongTextsWrapInsteadOfHiding) {
  AppAccess inside(w.open());
  w.call({"wm", "geometry", ".", w.call({"join", w.call({"wm", "minsize", "."}), "x"})});
  w.call({inside.tabs, "select", 1});
  const std::string long_text =
      "The montage could not be written to the folder you chose because the disk is full; free some space and try "
      "again.";
  w.call({inside.status, "configure", "-text", long_text, "-style", "Bad.TLabel"});
  w.tk->update();
  w.tk->update();
  auto number = [&](std::initializer_list<tk::Arg> words) { return std::stoi(w.call(words)); };
  const int status_right = number({"winfo", "x", inside.status}) + number({"winfo", "width", inside.status});
  EXPECT_LE(status_right, number({"winfo", "x", inside.render_button}));
  // Its whole text is shown: it asks for no more width than it has, in several lines.
  EXPECT_LE(number({"winfo", "reqwidth", inside.status}), number({"winfo", "width", inside.status}));
  EXPECT_GT(number({"winfo", "height", inside.status}), 2 * number({"font", "metrics", "TkDefaultFont", "-linespace"}) - 4);
  const std::string help = inside.tabs + ".shots.bar.help";
  EXPECT_LE(number({"winfo", "reqwidth", help}), number({"winfo", "width", help}));
  EXPECT_LE(number({"winfo", "x", help}) + number({"winfo", "width", help}),
            number({"winfo", "x", inside.undo_button}));
}

TEST_F(GuiLayout, EditsOfLengthsAndSeedScheduleOneReplan) {
  AppAccess inside(w.open());
  const std::string total = ".body.cut.row.total";
  w.call({total, "delete", 0, "end"});
  for (const char* digit : {"2", "4", "0"}) w.call({total, "insert", "end", digit});
  EXPECT_EQ(inside.total.get(), "240");
  ASSERT_TRUE(inside.replan_pending());
  ASSERT_TRUE(w.wait_until([&] { return !inside.replan_pending(); }));

  // Typed text is kept as typed, in range or not.
  w.call({total, "delete", 0, "end"});
  w.call({total, "insert", "end", "50000"});
  w.call({".body.cut.row.clip", "set", "0"});
  w.tk->update();
  EXPECT_EQ(inside.total.get(), "50000");
  EXPECT_EQ(inside.clip.get(), "0");

  // The arrows step the value, which schedules a replan as well.
  ASSERT_TRUE(w.wait_until([&] { return !inside.replan_pending(); }));
  w.call({"event", "generate", ".body.cut.row.clip", "<<Increment>>"});
  EXPECT_NE(inside.clip.get(), "0");
  EXPECT_TRUE(inside.replan_pending());
}

}  // namespace
}  // namespace tavrin
