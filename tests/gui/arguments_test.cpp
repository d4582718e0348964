// The window's command line: what the arguments ask for (read without a window), the
// window opened with a cut file or videos as "Open cut…" and "Add files…" bring them
// in, arguments it cannot use told in a dialog with the window open all the same, and
// the program's --version.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include "cut/cut_file.hpp"
#include "gui/arguments.hpp"
#include "gui_harness.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Window;
using Shown = ScriptedDialogs::Shown;
using ::testing::HasSubstr;

// ---- the arguments, read ----

class WindowArgumentsTest : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  void SetUp() override {
    for (const char* name : {"a.mp4", "b.MOV", "-odd.mp4", "trip.tavrin", "OLD.TAVRIN", "clips/c.mp4"}) {
      fs::create_directories((dir / name).parent_path());
      fixtures::write_file(dir / name, "x");
    }
  }
  // The file's absolute path text, with the system's own separators.
  std::string at(const std::string& name) { return path_text((dir / path_from_text(name)).lexically_normal()); }
};

TEST_F(WindowArgumentsTest, WhatEachCommandLineAsksFor) {
  const std::string usage = WINDOW_USAGE;
  const std::string nothing_opened = "\n\nNothing was opened.";
  const std::string opens = " It opens a cut file (tavrin FILE.tavrin) or adds videos (tavrin VIDEO…).";
  struct Case {
    std::vector<std::string> args;
    WindowArguments wanted;
  };
  auto printed = [](const std::string& text) { return WindowArguments{text, std::nullopt, {}, {}}; };
  auto opened = [](const fs::path& cut) { return WindowArguments{std::nullopt, cut, {}, {}}; };
  auto added = [](const std::vector<std::string>& footage, const std::string& problem = "") {
    return WindowArguments{std::nullopt, std::nullopt, footage, problem};
  };
  auto told = [&](const std::string& problem) { return added({}, problem); };
  const std::vector<Case> cases = {
      {{}, {}},
      {{"--version"}, printed(version_line())},
      {{at("a.mp4"), "--bogus", "--version"}, printed(version_line())},
      {{"--help"}, printed(usage)},
      {{"-h", "--version"}, printed(version_line())},
      {{at("trip.tavrin")}, opened(dir / "trip.tavrin")},
      {{at("OLD.TAVRIN")}, opened(dir / "OLD.TAVRIN")},
      {{at("a.mp4"), at("b.MOV"), at("clips")}, added({at("a.mp4"), at("b.MOV"), at("clips")})},
      {{"--", at("-odd.mp4")}, added({at("-odd.mp4")})},
      {{path_text(dir / "clips/../a.mp4"), path_text(dir / "clips/")}, added({at("a.mp4"), at("clips")})},
      {{at("a.mp4"), at("gone.mp4"), ""},
       added({at("a.mp4")}, "These files were not found:\n" + at("gone.mp4") + "\n")},
      {{at("gone.tavrin")}, told("This file was not found:\n" + at("gone.tavrin"))},
      {{"--bogus", at("a.mp4")}, told("tavrin does not know the option --bogus." + opens + nothing_opened)},
      {{"-x", "--y"}, told("tavrin does not know the options -x, --y." + opens + nothing_opened)},
      {{at("trip.tavrin"), at("OLD.TAVRIN")},
       told("Only one cut file can be opened at a time:\n" + at("trip.tavrin") + "\n" + at("OLD.TAVRIN") +
            nothing_opened)},
      {{at("trip.tavrin"), at("a.mp4")},
       told("A cut file brings its own footage: it is opened alone, without videos beside it." + nothing_opened)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const WindowArguments got = read_window_arguments(c.args);
    EXPECT_EQ(got.print, c.wanted.print);
    EXPECT_EQ(got.cut, c.wanted.cut);
    EXPECT_EQ(got.footage, c.wanted.footage);
    EXPECT_EQ(got.problem, c.wanted.problem);
  }
}

// Names typed in a shell are taken from the working folder.
TEST_F(WindowArgumentsTest, RelativeNamesAreFromTheWorkingFolder) {
  const fixtures::ScopedCwd cwd(dir / "clips");
  EXPECT_EQ(read_window_arguments({"c.mp4", "../trip.tavrin"}).problem,
            "A cut file brings its own footage: it is opened alone, without videos beside it.\n\nNothing was opened.");
  EXPECT_EQ(read_window_arguments({"c.mp4", "."}).footage, (std::vector<std::string>{at("clips/c.mp4"), at("clips")}));
  EXPECT_EQ(read_window_arguments({"../trip.tavrin"}).cut, dir / "trip.tavrin");
}

// The program prints the version of the build, the one tavrin-cli prints, and opens no
// window for it.
TEST(WindowProgram, PrintsItsVersion) {
#ifndef _WIN32
  const fixtures::ScopedEnv no_display("DISPLAY", std::nullopt);
#endif
  const proc::Finished window = fixtures::run_text_program({fixtures::program(), "--version"});
  const proc::Finished cli = fixtures::run_text_program({fixtures::cli_program(), "--version"});
  EXPECT_EQ(window.exit_code(), 0) << window.err;
  ASSERT_TRUE(cli.out.starts_with("tavrin-cli ")) << cli.out;
  EXPECT_EQ(window.out, "tavrin " + cli.out.substr(cli.out.find(' ') + 1));
}

// ---- the window opened with arguments ----

class GuiArguments : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  Window w;

  // The window as the program builds it with `args` on its command line.
  void open_with(const std::vector<std::string>& args) {
    AppEnv env;
    env.dialogs = w.dialogs;
    env.work_area = [](tk::Interp&) { return std::pair{1280, 800}; };
    env.on_tick = [this] { ++w.ticks; };
    env.arguments = read_window_arguments(args);
    std::optional<fixtures::ScopedEnv> path;
    if (!fixtures::have_ffmpeg()) path.emplace("PATH", path_text(testing::ffmpeg_stand_ins()));
    w.app = std::make_unique<App>(*w.tk, 1.0, std::move(env));
    path.reset();
    w.tk->update();
  }
  // Waits until no file is being read or opened any more.
  bool settled() {
    return w.wait_until([&] { return !w.disabled(w.inside().add_button) && !w.status().starts_with("Opening "); },
                        std::chrono::seconds(60));
  }
  // A generated clip copied to `dir`/`name`.
  fs::path footage(const std::string& name, double seconds) {
    const fs::path file = dir / name;
    fs::create_directories(file.parent_path());
    fs::copy_file(fixtures::media({.seconds = seconds}), file, fs::copy_options::overwrite_existing);
    return file;
  }
};

// `tavrin trip.tavrin` shows the cut's footage and very clips, as one step Undo takes back.
TEST_F(GuiArguments, OpensTheCutItIsGiven) {
  REQUIRE_FFMPEG();
  const fs::path a = footage("a.mp4", 4), b = footage("b.mp4", 5);
  const fs::path file = dir / "trip.tavrin";
  const proc::Finished saved = fixtures::run_text_program({fixtures::cli_program(), "--total", "6", "--clip", "1.5", "--seed",
                                                           "trip", "--dry-run", "--save-cut", path_text(file),
                                                           path_text(a), path_text(b)});
  ASSERT_EQ(saved.exit_code(), 0) << saved.err;
  const Cut cut = read_cut(file);

  open_with({path_text(file)});
  ASSERT_TRUE(settled());
  EXPECT_EQ(w.status(), "Opened trip.tavrin: 4 clips.");
  EXPECT_TRUE(w.dialogs->shown.empty());
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"a.mp4", "b.mp4"}));
  auto moments = [](const Plan& clips) {
    std::vector<std::tuple<std::string, double, double>> out;
    for (const Clip& c : clips) out.emplace_back(c.source().key(), c.start(), c.duration());
    return out;
  };
  EXPECT_EQ(moments(w.inside().review().clips), moments(cut.clips));
  EXPECT_EQ(w.inside().seed.get(), "trip");
  EXPECT_EQ(w.call({w.inside().tabs, "index", "current"}), "1");  // the Shots tab
  EXPECT_EQ(w.inside().cards().size(), 4u);
  EXPECT_EQ(w.inside().review().undo_steps(), 1u);
  w.app->undo();
  EXPECT_TRUE(w.rows().empty());
  EXPECT_TRUE(w.inside().review().clips.empty());
}

// `tavrin a.mp4 clips/` lists the videos and the folder's videos, as a drop does.
TEST_F(GuiArguments, AddsTheVideosItIsGiven) {
  REQUIRE_FFMPEG();
  const fs::path a = footage("a.mp4", 3);
  footage("clips/c.mp4", 2);
  footage("clips/b.mp4", 2);
  fixtures::write_file(dir / "clips" / "notes.txt", "not a video");
  open_with({path_text(a), path_text(dir / "clips")});
  ASSERT_TRUE(settled());
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4"}));
  EXPECT_TRUE(w.dialogs->shown.empty());
}

// What cannot be used is one error dialog naming it; the window comes up and works, with
// what could be used in it.
TEST_F(GuiArguments, WhatCannotBeUsedIsToldAndTheWindowOpens) {
  const fs::path cut = dir / "trip.tavrin";
  fixtures::write_file(cut, "{}");
  const fs::path gone = dir / "gone.mp4";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bogus"}, "tavrin does not know the option --bogus."},
      {{path_text(gone)}, "This file was not found:\n" + path_text(gone)},
      {{path_text(cut), path_text(dir / "trip.tavrin")}, "Only one cut file can be opened at a time:"},
      // A file that is no usable cut is told as "Open cut…" tells it.
      {{path_text(cut)}, "trip.tavrin: not a cut file."},
  };
  for (const auto& [args, said] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    w.dialogs->shown.clear();
    open_with(args);
    ASSERT_TRUE(settled());
    ASSERT_EQ(w.dialogs->shown.size(), 1u);
    EXPECT_EQ(w.dialogs->shown.front().kind, "error");
    EXPECT_THAT(w.dialogs->shown.front().message, HasSubstr(said));
    EXPECT_TRUE(w.wait_until([&] { return w.call({"winfo", "ismapped", "."}) == "1"; }));
    EXPECT_TRUE(w.rows().empty());
    EXPECT_FALSE(w.disabled(w.inside().add_button));
    w.app.reset();
  }
}

}  // namespace
}  // namespace tavrin
