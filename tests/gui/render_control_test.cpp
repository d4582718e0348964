// Render control with real files and the real ffmpeg: the whole main path, Cancel,
// closing during a render, the guards on the output path, edits during a render, and
// file names that hold Tcl's special characters.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "base/numtext.hpp"
#include "ffmpeg/probe.hpp"
#include "gui_harness.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::AppAccess;
using testing::Window;
using Shown = ScriptedDialogs::Shown;

constexpr auto RENDER_LIMIT = std::chrono::seconds(120);

class GuiRender : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  Window w;
  App& app() { return *w.app; }
  AppAccess inside() { return w.inside(); }

  // A copy of a generated clip (2 s, 320x180, 25 fps, with sound) named `name` in `dir`.
  std::string footage(const std::string& name, const fixtures::MediaRecipe& recipe = {}) {
    const fs::path file = dir / name;
    fs::copy_file(fixtures::media(recipe), file);
    return path_text(file);
  }

  // The cut settings as the controls hold them, settled.
  void cut(const char* total, const char* clip, const char* seed) {
    inside().cut_at_pauses.set("0");  // these are about the encode: no pause scan alongside
    inside().total.set(total);
    inside().clip.set(clip);
    inside().seed.set(seed);
    ASSERT_TRUE(w.wait_until([&] { return !inside().replan_pending(); }));
  }

  bool wait_for_status(const std::string& text) {
    return w.wait_until([&] { return w.status() == text; }, RENDER_LIMIT);
  }
  // Waits until the encode has reported progress at least once.
  bool wait_for_progress() {
    return w.wait_until([&] { return w.status().starts_with("Encoding… "); }, RENDER_LIMIT);
  }
  // No child left. A still of the Shots grid may be in the making for a moment more
  // (one short run each); an encode would outlast the wait many times over.
  bool no_ffmpeg_left() {
    return w.wait_until([] { return fixtures::live_children().empty(); }, std::chrono::seconds(10));
  }

  // Lists a minute of footage and plans all of it: an encode of a few seconds, stopped
  // long before its end.
  void long_render() {
    const std::string source = footage("long.mp4", {.seconds = 60});
    cut("60", "10", "5");
    ASSERT_TRUE(w.add({source}));
  }
};

TEST_F(GuiRender, AddPlanRenderAndShowTheMontage) {
  REQUIRE_FFMPEG();
  const std::string first = footage("first.mp4");
  const std::string second = footage("second clip.mp4");
  const fs::path notes = dir / "notes.mp4";
  fixtures::write_file(notes, "these are my notes, not a video\n");
  // A file manager that only writes down what it was asked to show.
  const fs::path shown = dir / "shown.txt";
#ifndef _WIN32
  fixtures::write_program(dir / "bin" / "xdg-open", "printf '%s' \"$1\" > '" + path_text(shown) + "'\n");
  const fixtures::ScopedEnv path("PATH", path_text(dir / "bin") + ":" + std::getenv("PATH"));
#endif

  w.open();
  cut("3", "1", "42");
  ASSERT_TRUE(w.add({first, path_text(notes), second}));
  // One warning with exactly the message of the file that cannot be read.
  std::string unreadable;
  try {
    probe(notes);
  } catch (const std::exception& e) {
    unreadable = e.what();
  }
  ASSERT_FALSE(unreadable.empty());
  ASSERT_EQ(w.dialogs->shown.size(), 2u) << ::testing::PrintToString(w.dialogs->shown);
  // FFmpeg's message names the memory address of its reader, which differs per run.
  const std::regex address("@ 0x[0-9a-f]+");
  Shown warning = w.dialogs->shown[1];
  warning.message = std::regex_replace(warning.message, address, "@ 0x");
  EXPECT_EQ(warning, (Shown{"warning", "Some files were skipped",
                            "Some files could not be read as video and were left out.\n\n" +
                                std::regex_replace(unreadable, address, "@ 0x")}));
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"first.mp4", "second clip.mp4"}));
  EXPECT_EQ(w.status(), "Ready.");
  EXPECT_EQ(inside().output.get(), path_text(dir / "montage.mp4"));
  EXPECT_EQ(w.plan_line(),
            "3 clips from 2 of 2 sources  ·  3s total  ·  1 unused slot in reserve  ·  320×180 at 25 fps");
  EXPECT_FALSE(w.disabled(inside().render_button));

  const auto bar_values = w.record_writes(inside().progress, "-value");
  const auto texts = w.record_texts(inside().status);
#ifdef _WIN32
  w.dialogs->answers = {false};  // "Show it in the folder?": not the system's file manager in a test
#else
  w.dialogs->answers = {true};  // "Show it in the folder?"
#endif
  w.call({inside().render_button, "invoke"});
  EXPECT_TRUE(inside().busy);
  EXPECT_EQ(w.status(), "Encoding…");
  EXPECT_TRUE(w.disabled(inside().render_button));
  EXPECT_FALSE(w.disabled(inside().cancel_button));
  ASSERT_TRUE(wait_for_status("Done."));

  EXPECT_EQ(w.style(inside().status), "Done.TLabel");
  EXPECT_EQ(w.bar(), "1000.0");
  EXPECT_FALSE(w.disabled(inside().render_button));
  EXPECT_TRUE(w.disabled(inside().cancel_button));
  // Progress reached the window as it came: rising, the last one full.
  std::vector<double> values;
  for (const std::string& value : *bar_values) values.push_back(std::stod(value));
  ASSERT_GE(values.size(), 2u);
  EXPECT_EQ(values.front(), 0.0);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << ::testing::PrintToString(values);
  EXPECT_EQ(values.back(), 1000.0);
  ASSERT_GE(texts->size(), 3u);
  EXPECT_EQ(texts->front(), "Encoding…");
  EXPECT_TRUE((*texts)[texts->size() - 2].starts_with("Encoding… 100%")) << (*texts)[texts->size() - 2];
  EXPECT_EQ(texts->back(), "Done.");

  ASSERT_EQ(w.dialogs->shown.size(), 3u);
  EXPECT_EQ(w.dialogs->shown[2], (Shown{"question", "Montage ready", "Wrote montage.mp4.\n\nShow it in the folder?"}));
#ifndef _WIN32
  EXPECT_EQ(fixtures::read_file(shown), path_text(dir.path()));
#endif

  const Source montage = probe(dir / "montage.mp4");
  EXPECT_NEAR(montage.duration(), 3.0, 0.1);
  EXPECT_EQ(montage.size(), std::make_pair(320, 180));
  EXPECT_EQ(montage.fps(), 25.0);
  EXPECT_TRUE(montage.has_audio());
  EXPECT_TRUE(no_ffmpeg_left());
#ifndef _WIN32
  // "▶ Play montage" plays the file just written, whole.
  const fs::path played = dir / "played.txt";
  fixtures::write_program(dir / "bin" / "ffplay", "printf '%s\\n' \"$@\" > '" + path_text(played) + "'\n");
  ASSERT_EQ(w.call({"winfo", "manager", inside().play_button}), "pack");
  w.call({inside().play_button, "invoke"});
  EXPECT_EQ(w.status(), "Playing montage.mp4");
  ASSERT_TRUE(w.wait_until([&] { return fs::exists(played) && !fixtures::read_file(played).empty(); }));
  EXPECT_NE(fixtures::read_file(played).find("-t\n3.000\n-i\n" + path_text(dir / "montage.mp4") + "\n"), std::string::npos)
      << fixtures::read_file(played);
#endif
}

// A landscape and a portrait file of the same area, one clip each: the montage has the
// shape and rate of the plan line, whichever file the seed puts first.
TEST_F(GuiRender, TheMontageHasTheShapeThePlanLineTells) {
  REQUIRE_FFMPEG();
  const std::string land = footage("land.mp4", {.seconds = 2, .audio = false});
  const std::string portrait =
      footage("portrait.mp4", {.seconds = 2, .width = 180, .height = 320, .rate = "30", .audio = false});
  w.open();
  ASSERT_TRUE(w.add({land, portrait}));
  for (const char* seed : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(seed);
    cut("2", "1", seed);
    const std::string line = w.plan_line();
    const fs::path out = dir / (std::string("m") + seed + ".mp4");
    inside().output.set(path_text(out));
    app().start_render();
    ASSERT_TRUE(wait_for_status("Done."));
    const Source montage = probe(out);
    EXPECT_TRUE(line.ends_with("  ·  " + std::to_string(montage.width()) + "×" + std::to_string(montage.height()) +
                               " at " + num::general(montage.fps(), 6) + " fps"))
        << line;
    EXPECT_EQ(montage.size(), std::make_pair(320, 180)) << "the first listed of the tied shapes";
  }
}

TEST_F(GuiRender, CancelStopsTheEncode) {
  REQUIRE_FFMPEG();
  w.open();
  long_render();
  inside().output.set(path_text(dir / "out" / "cut.mp4"));
  app().start_render();
  ASSERT_TRUE(wait_for_progress());
  const auto statuses = w.record_texts(inside().status);
  w.call({"event", "generate", inside().render_button, "<Escape>"});
  EXPECT_EQ(w.status(), "Stopping…");
  EXPECT_TRUE(inside().cancel_asked());
  ASSERT_TRUE(wait_for_status("Cancelled."));
  // Between the two, only a progress report that was on its way.
  ASSERT_GE(statuses->size(), 2u);
  EXPECT_EQ(statuses->front(), "Stopping…");
  for (std::size_t i = 1; i + 1 < statuses->size(); ++i) EXPECT_TRUE((*statuses)[i].starts_with("Encoding… "));
  EXPECT_EQ(statuses->back(), "Cancelled.");
  EXPECT_EQ(w.style(inside().status), "Muted.TLabel");
  EXPECT_EQ(w.bar(), "0");
  EXPECT_FALSE(inside().busy);
  EXPECT_FALSE(w.disabled(inside().render_button));
  EXPECT_TRUE(w.disabled(inside().cancel_button));
  EXPECT_TRUE(w.dialogs->shown.size() == 1u);  // only the open dialog: nothing was asked
  EXPECT_TRUE(no_ffmpeg_left());

  // Esc with no render does nothing.
  w.call({"event", "generate", inside().render_button, "<Escape>"});
  w.tk->update();
  EXPECT_EQ(w.status(), "Cancelled.");
}

TEST_F(GuiRender, ClosingDuringARenderAsksFirst) {
  REQUIRE_FFMPEG();
  w.open();
  long_render();
  app().start_render();
  ASSERT_TRUE(wait_for_progress());
  const std::string close = w.call({"wm", "protocol", ".", "WM_DELETE_WINDOW"});

  // No: the render goes on and its progress still arrives.
  w.dialogs->answers = {false};
  w.call({close});
  EXPECT_TRUE(w.tk->alive());
  EXPECT_EQ(w.dialogs->shown.back(), (Shown{"question", "Quit?", "A render is still running. Stop it and quit?"}));
  const double at_close = std::stod(w.bar());
  ASSERT_TRUE(w.wait_until([&] { return std::stod(w.bar()) > at_close; }, RENDER_LIMIT));
  EXPECT_TRUE(inside().busy);
  EXPECT_FALSE(fixtures::live_children().empty());

  // Yes: the window goes, and once the program is past its event loop no ffmpeg is left.
  w.dialogs->answers = {true};
  w.call({close});
  EXPECT_FALSE(w.tk->alive());
  w.app.reset();
  EXPECT_TRUE(no_ffmpeg_left());
}

TEST_F(GuiRender, OutputPathGuards) {
  REQUIRE_FFMPEG();
  const std::string a = footage("a.mp4");
  fs::create_directory(dir / "sub");
#ifndef _WIN32
  fs::create_symlink(dir / "a.mp4", dir / "link.mp4");  // links need rights on Windows
#endif
  fixtures::write_file(dir / "old.mp4", "an older file");
  w.open();
  cut("1", "1", "9");
  ASSERT_TRUE(w.add({a}));
  w.dialogs->shown.clear();

  const std::string refused = "The output cannot be one of the source files.";
  struct Refusal {
    std::string output;
    std::deque<bool> answers;
    std::vector<Shown> shown;
    std::string status;
  };
  // A source is refused before anything is asked (no answer to the question would be
  // right); the status says that nothing was rendered.
  const std::string not_source = "Not rendered: the output is one of the source files.";
  std::vector<Refusal> refusals = {
      {"  ", {}, {{"save", "Save montage as", "  "}}, "Ready."},  // blanks only: the save dialog, cancelled
      {path_text(dir / "sub" / ".." / "a.mp4"), {}, {{"error", "Pick another name", refused}}, not_source},
#ifndef _WIN32
      {path_text(dir / "link.mp4"), {}, {{"error", "Pick another name", refused}}, not_source},
#endif
      {path_text(dir / "old.mp4"), {false}, {{"question", "Overwrite?", "old.mp4 already exists. Replace it?"}},
       "Not rendered: old.mp4 stays as it was."},
  };
  // Another name of the same file on disk, as the command line refuses it too.
  std::error_code hard_link_error;
  fs::create_hard_link(dir / "a.mp4", dir / "hard.mp4", hard_link_error);
  if (!hard_link_error)
    refusals.push_back({path_text(dir / "hard.mp4"), {}, {{"error", "Pick another name", refused}}, not_source});
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.output);
    w.dialogs->shown.clear();
    w.dialogs->answers = c.answers;
    inside().output.set(c.output);
    app().start_render();
    EXPECT_EQ(w.dialogs->shown, c.shown);
    EXPECT_EQ(w.status(), c.status);
    EXPECT_FALSE(inside().busy);
    EXPECT_FALSE(w.disabled(inside().render_button));
  }
  EXPECT_EQ(fixtures::read_file(dir / "old.mp4"), "an older file");

  // Yes to replacing a file that is no source: it is rendered over.
  w.dialogs->answers = {true, false};
  inside().output.set(path_text(dir / "old.mp4"));
  app().start_render();
  ASSERT_TRUE(wait_for_status("Done."));
  EXPECT_NEAR(probe(dir / "old.mp4").duration(), 1.0, 0.1);

  // A folder that is not there yet is made; blanks around the path are dropped.
  w.dialogs->shown.clear();
  const fs::path deep = dir / "new" / "deeper" / "cut.mp4";
  inside().output.set("  " + path_text(deep) + "\t");
  app().start_render();
  ASSERT_TRUE(wait_for_status("Done."));
  EXPECT_EQ(w.dialogs->shown, (std::vector<Shown>{{"question", "Montage ready", "Wrote cut.mp4.\n\nShow it in the folder?"}}));
  EXPECT_TRUE(fs::is_regular_file(deep));
}

TEST_F(GuiRender, EditsDuringARenderReachThePlanNotTheRender) {
  REQUIRE_FFMPEG();
  const std::string a = footage("a.mp4");
  const std::string b = footage("b.mp4");
  w.open();
  cut("3", "1", "1");
  ASSERT_TRUE(w.add({a, b}));
  const fs::path out = dir / "montage.mp4";
  app().start_render();
  ASSERT_TRUE(inside().busy);

  // The total changes while the render runs (the pump has not yet handled its end).
  inside().total.set("2");
  inside().replan();
  EXPECT_EQ(w.plan_line(),
            "2 clips from 2 of 2 sources  ·  2s total  ·  2 unused slots in reserve  ·  320×180 at 25 fps");
  EXPECT_EQ(inside().review().clips.size(), 2u);
  EXPECT_TRUE(w.disabled(inside().render_button));
  // A second Render does nothing.
  const std::size_t dialogs = w.dialogs->shown.size();
  app().start_render();
  EXPECT_EQ(w.dialogs->shown.size(), dialogs);

  ASSERT_TRUE(wait_for_status("Done. The plan has changed since Render: the montage holds it as it was."));
  EXPECT_FALSE(w.disabled(inside().render_button));
  EXPECT_NEAR(probe(out).duration(), 3.0, 0.1);  // the plan as it was when Render was pressed
  // A render of the plan as it stands says just that it is done.
  inside().output.set(path_text(dir / "again.mp4"));
  app().start_render();
  ASSERT_TRUE(wait_for_status("Done."));
  EXPECT_NEAR(probe(dir / "again.mp4").duration(), 2.0, 0.1);
}

// File names are outside text: listed, planned and rendered like any other, and
// nothing in them is run.
TEST_F(GuiRender, FileNamesWithTclSyntax) {
  REQUIRE_FFMPEG();
  const fixtures::ScopedCwd cwd(dir.path());
#ifdef _WIN32
  // Windows allows no " \\ : | or line feed in a name.
  const std::vector<std::string> names = {
      "[exec touch PWNED].mp4", "[incr pwned].mp4", "$env(HOME) {brace.mp4", "semi; amp & caret^.mp4",
      "-dash %W.mp4",           "%PATH% (1).mp4",   "{unbalanced.mp4",
  };
  const fs::path out = dir / "[incr pwned] $x {y}.mp4";
#else
  const std::vector<std::string> names = {
      "[exec touch PWNED].mp4", "[set ::pwned 1].mp4",   "$env(HOME) {brace.mp4", "quote\" back\\slash;.mp4",
      "-dash %W.mp4",           "take:2 | echo.mp4",     "new\nline.mp4",
  };
  const fs::path out = dir / "[set ::pwned 2] $x {y}.mp4";
#endif
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(footage(name));
  w.open();
  cut("3.5", "0.5", "11");
  ASSERT_TRUE(w.add(paths));
  EXPECT_EQ(w.rows(), names);
  EXPECT_EQ(w.dialogs->shown.size(), 1u);  // no file was skipped
  EXPECT_TRUE(w.plan_line().starts_with("7 clips from 7 of 7 sources  ·  3.5s total")) << w.plan_line();

  inside().output.set(path_text(out));
  app().start_render();
  ASSERT_TRUE(wait_for_status("Done."));
  EXPECT_EQ(w.dialogs->shown.back().message, "Wrote " + path_text(out.filename()) + ".\n\nShow it in the folder?");
  EXPECT_NEAR(probe(out).duration(), 3.5, 0.1);
  EXPECT_EQ(w.call({"info", "exists", "::pwned"}), "0");
  EXPECT_FALSE(fs::exists(dir / "PWNED"));
  EXPECT_EQ(w.tk->background_errors(), 0);
}

}  // namespace
}  // namespace tavrin
