// The footage list and the FFmpeg check: FFmpeg missing at start and when files are
// read, the ends of the setup, reading real files, removing, clearing, and the output
// path proposed from the first listed file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string_view>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ffmpeg/locate.hpp"
#include "gui_harness.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::AppAccess;
using testing::Window;
using Shown = ScriptedDialogs::Shown;

const std::string MISSING = "FFmpeg was not found.\n\n" + INSTALL_HINT +
                            "\n\nThen reopen your terminal so PATH picks it up.";

Source synthetic(const std::string& path, double seconds = 60) { return Source(path, seconds, 1920, 1080, 30, true); }

class GuiFootage : public ::testing::Test {
 protected:
  Window w;
  // Lists `found` as the probe worker would.
  void list(std::vector<Source> found) {
    w.inside().events->post(Probed{std::move(found), {}});
    ASSERT_TRUE(w.wait_ticks(1));
  }
};

TEST_F(GuiFootage, FFmpegMissingAtStartAndWhenFilesAreRead) {
  REQUIRE_FFMPEG();
  const std::string video = path_text(fixtures::media({}));
  const fixtures::TempDir empty;
  const fixtures::ScopedEnv path("PATH", path_text(empty.path()));
  AppAccess inside(w.open());
  ASSERT_EQ(w.dialogs->shown.size(), 1u);
  EXPECT_EQ(w.dialogs->shown[0], (Shown{"error", "FFmpeg required", MISSING}));
  EXPECT_TRUE(w.disabled(inside.render_button));
  EXPECT_TRUE(w.disabled(inside.add_button));
  EXPECT_EQ(w.status(), "FFmpeg is required.");
  EXPECT_EQ(w.style(inside.status), "Bad.TLabel");
  EXPECT_EQ(w.plan_line(), "Add some footage to begin.");  // the first replan still ran

  // Ctrl+O still opens the dialog; reading the picked file then fails as a whole.
  w.dialogs->picks = {{video}};
  w.call({"event", "generate", inside.tree, "<Control-o>"});
  w.tk->update();
  EXPECT_EQ(w.status(), "Reading 1 file…");
  ASSERT_TRUE(w.wait_until([&] { return w.dialogs->shown.size() == 3; }, std::chrono::seconds(10)));
  // Titled for what happened; Render stays as the plan has it (no plan, nothing to render).
  EXPECT_EQ(w.dialogs->shown[2], (Shown{"error", "Could not read files", MISSING}));
  EXPECT_EQ(w.status(), "Could not read the files.");
  EXPECT_EQ(w.style(inside.status), "Bad.TLabel");
  EXPECT_FALSE(w.disabled(inside.add_button));
  EXPECT_TRUE(w.disabled(inside.render_button));
  EXPECT_TRUE(inside.review().sources.empty());
  EXPECT_TRUE(w.rows().empty());
}

TEST_F(GuiFootage, EndsOfTheFFmpegSetup) {
  AppAccess inside(w.open());
  // The install worker itself: without winget it reports an unsuccessful setup.
  auto queue = std::make_shared<EventQueue>();
  AppAccess::install_worker(queue);
  ASSERT_EQ(queue->size(), 1u);
  const Event ended = *queue->take();
  ASSERT_TRUE(std::holds_alternative<SetupDone>(ended));
  EXPECT_FALSE(std::get<SetupDone>(ended).ok);

  const struct {
    bool ok;
    const char* status;
    const char* style;
  } cases[] = {
      {true, "FFmpeg installed. Add some footage to begin.", "Done.TLabel"},
      {false, "FFmpeg setup did not complete.", "Bad.TLabel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ok);
    w.dialogs->shown.clear();
    inside.say("stale", false);
    w.call({inside.add_button, "state", "disabled"});
    w.call({inside.progress, "configure", "-mode", "indeterminate"});
    w.call({inside.progress, "start", INSTALL_ANIMATION_STEP});
    inside.events->post(SetupLine{"Downloading  ███▒▒ 12 MB"});
    ASSERT_TRUE(w.wait_ticks(1));
    EXPECT_EQ(w.status(), "Downloading  ███▒▒ 12 MB");
    inside.events->post(SetupDone{c.ok});
    ASSERT_TRUE(w.wait_ticks(1));
    EXPECT_EQ(w.status(), c.status);
    EXPECT_EQ(w.style(inside.status), c.style);
    EXPECT_EQ(w.call({inside.progress, "cget", "-mode"}), "determinate");
    EXPECT_EQ(w.bar(), "0");
    EXPECT_FALSE(w.disabled(inside.add_button));
    EXPECT_TRUE(w.disabled(inside.render_button));
    if (c.ok) {
      EXPECT_EQ(w.plan_line(), "Add some footage to begin.");  // replanned with no footage
      EXPECT_TRUE(w.dialogs->shown.empty());
    } else {
      EXPECT_EQ(w.plan_line(), "stale");
      ASSERT_EQ(w.dialogs->shown.size(), 1u);
      EXPECT_EQ(w.dialogs->shown[0],
                (Shown{"error", "Setup didn't finish",
                       "FFmpeg could not be installed automatically.\n\nInstall it yourself and reopen Tavrin:\n\n" +
                           INSTALL_HINT}));
    }
  }
}

TEST_F(GuiFootage, ReadsOnlyNewFilesAndListsTheMeasuredOnes) {
  REQUIRE_FFMPEG();
  App& app = w.open();
  AppAccess inside(app);
  inside.cut_at_pauses.set("0");  // about reading files: no pause scan alongside
  const fixtures::TempDir dir;
  const fs::path clip = dir / "clip.mp4";
  fs::copy_file(fixtures::media({}), clip);
  const fs::path portrait = dir / "phone.mov";
  fs::copy_file(fixtures::media({.seconds = 1, .width = 180, .height = 320, .rate = "30000/1001", .audio = false,
                                 .rotate = 0}),
                portrait);
  const fs::path rotated = dir / "sideways.mp4";
  fs::copy_file(fixtures::media({.seconds = 1, .rotate = 270}), rotated);

  ASSERT_TRUE(w.add({path_text(clip)}));
  EXPECT_EQ(w.status(), "Ready.");
  // One listed and two new files: only the new ones are read.
  const auto calls = w.record_texts(inside.status);
  ASSERT_TRUE(w.add({path_text(clip), path_text(portrait), path_text(rotated)}));
  ASSERT_FALSE(calls->empty());
  EXPECT_EQ(calls->front(), "Reading 2 files…");
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"clip.mp4", "phone.mov", "sideways.mp4"}));
  const auto rows = w.tk->call_list({inside.tree, "children", ""});
  EXPECT_EQ(w.tk->call_list({inside.tree, "item", rows[0], "-values"}),
            (std::vector<std::string>{"2.0s", "320×180", "25", "yes"}));
  EXPECT_EQ(w.tk->call_list({inside.tree, "item", rows[1], "-values"}),
            (std::vector<std::string>{"1.0s", "180×320", "29.97", "—"}));
  EXPECT_EQ(w.tk->call_list({inside.tree, "item", rows[2], "-values"}),
            (std::vector<std::string>{"1.0s", "180×320", "25", "yes"}));
  ASSERT_EQ(inside.review().sources.size(), 3u);
  EXPECT_EQ(inside.review().sources[1].key(), path_text(portrait));

  // Only files already listed: nothing at all happens.
  calls->clear();
  w.dialogs->picks = {{path_text(clip), path_text(rotated)}};
  app.add_files();
  EXPECT_TRUE(calls->empty());
  EXPECT_FALSE(w.disabled(inside.add_button));
  EXPECT_EQ(inside.review().sources.size(), 3u);
  EXPECT_TRUE(w.dialogs->shown.size() == 3u && w.dialogs->shown.back().kind == "open");
}

TEST_F(GuiFootage, RemoveKeepsListAndSourcesInStep) {
  App& app = w.open();
  AppAccess inside(app);
  list({synthetic("/f/a.mp4"), synthetic("/f/b.mp4"), synthetic("/f/c.mp4"), synthetic("/f/d.mp4"),
        synthetic("/f/e.mp4")});
  const auto plan_calls = w.record_texts(inside.plan_label);
  auto rows = w.tk->call_list({inside.tree, "children", ""});
  w.call({inside.tree, "selection", "set", tk::list({rows[0], rows[2]})});
  w.call({".body.tabs.footage.buttons.remove", "invoke"});
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"b.mp4", "d.mp4", "e.mp4"}));
  std::vector<std::string> keys;
  for (const Source& s : inside.review().sources) keys.push_back(s.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"/f/b.mp4", "/f/d.mp4", "/f/e.mp4"}));
  EXPECT_EQ(plan_calls->size(), 1u);

  // No selection: nothing is removed, and the plan (no seed: it would be drawn anew)
  // stays as it is.
  const Plan before = inside.review().clips;
  app.remove_selected();
  EXPECT_EQ(inside.review().sources.size(), 3u);
  EXPECT_EQ(plan_calls->size(), 1u);
  EXPECT_EQ(inside.review().clips, before);

  // Removing every file.
  rows = w.tk->call_list({inside.tree, "children", ""});
  w.call({inside.tree, "selection", "set", tk::list({rows[0], rows[1], rows[2]})});
  app.remove_selected();
  EXPECT_TRUE(inside.review().sources.empty());
  EXPECT_TRUE(w.rows().empty());
  EXPECT_EQ(w.plan_line(), "Add some footage to begin.");
  EXPECT_EQ(w.style(inside.plan_label), "Hint.TLabel");
  EXPECT_TRUE(w.disabled(inside.render_button));
  EXPECT_TRUE(inside.review().clips.empty());
}

// The list shows a scroll bar only while rows are out of view; Ctrl+A selects every
// row, Delete removes the selected ones, a double click plays the file of its row.
TEST_F(GuiFootage, TheListScrollsSelectsAllDeletesAndPlaysARow) {
#ifndef _WIN32
  // A stand-in ffplay that writes down what it was asked to play, first on the search
  // path before the window starts: its workers read the search path.
  const fixtures::TempDir dir;
  const fs::path args = dir / "args.txt";
  fixtures::write_program(dir / "ffplay", "printf '%s\\n' \"$@\" > '" + path_text(args) + "'\n");
  const fixtures::ScopedEnv path("PATH", path_text(dir.path()) + ":" + std::getenv("PATH"));
#endif
  AppAccess inside(w.open());
  // No pause scans: their news, arriving at any tick, would take the status line that
  // the double click below is read from.
  inside.cut_at_pauses.set("0");
  const auto scroll_shown = [&] {
    w.tk->update();
    return w.call({"winfo", "manager", inside.footage_scroll}) == "pack" &&
           w.call({"winfo", "ismapped", inside.footage_scroll}) == "1";
  };
  list({synthetic("/f/a.mp4"), synthetic("/f/b.mp4")});
  EXPECT_FALSE(scroll_shown());
  std::vector<Source> many;
  for (int i = 0; i < 40; ++i) many.push_back(synthetic("/f/many " + std::to_string(i) + ".mp4"));
  list(many);
  EXPECT_TRUE(scroll_shown());

  w.call({"focus", "-force", inside.tree});
  for (const char* key : {"<Control-a>", "<Control-A>"}) {
    SCOPED_TRACE(key);
    w.call({inside.tree, "selection", "set", tk::list({})});
    w.call({"event", "generate", inside.tree, key});
    EXPECT_EQ(w.tk->call_list({inside.tree, "selection"}).size(), 42u);
  }
  // Delete: the selected rows go, with their files.
  const std::vector<std::string> rows = w.tk->call_list({inside.tree, "children", ""});
  w.call({inside.tree, "selection", "set", tk::list({rows[0], rows[5]})});
  w.call({"event", "generate", inside.tree, "<Delete>"});
  ASSERT_EQ(inside.review().sources.size(), 40u);
  EXPECT_EQ(inside.review().sources[0].key(), "/f/b.mp4");
  EXPECT_EQ(inside.review().sources[4].key(), "/f/many 4.mp4");
  w.call({"event", "generate", inside.tree, "<Control-a>"});
#ifdef _WIN32  // Windows gives the keypad's Delete as Delete, and Tk makes no key press of KP_Delete there
  w.call({"event", "generate", inside.tree, "<Delete>"});
#else
  w.call({"event", "generate", inside.tree, "<KP_Delete>"});
#endif
  EXPECT_TRUE(inside.review().sources.empty());
  EXPECT_FALSE(scroll_shown());

#ifndef _WIN32
  // A double click on a row plays its file from the start, whole; on no row, nothing.
  list({synthetic("/f/a.mp4", 80), Source("/f/b b.mp4", 42.5, 1280, 720, 25, true)});
  const std::string second = w.tk->call_list({inside.tree, "children", ""}).at(1);
  const std::vector<std::string> box = w.tk->call_list({inside.tree, "bbox", second});
  ASSERT_EQ(box.size(), 4u);
  // Two clicks at one place in quick succession make a double click.
  const auto double_click = [&](int x, int y) {
    for (int click = 0; click < 2; ++click) {
      for (const char* half : {"<ButtonPress-1>", "<ButtonRelease-1>"})
        w.call({"event", "generate", inside.tree, half, "-x", x, "-y", y});
    }
    w.tk->update();
  };
  // The stand-in player ends at once, and the next tick of the pump may already have put
  // "Ready." back: what counts is what the status was given.
  const auto said = w.record_texts(inside.status);
  double_click(std::stoi(box[0]) + 5, std::stoi(box[1]) + 5);
  EXPECT_THAT(*said, ::testing::Contains("Playing b b.mp4"));
  ASSERT_TRUE(w.wait_until([&] { return fs::exists(args) && fs::file_size(args) > 0; }));
  std::ifstream in(args);
  const std::string played{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(played.find("-ss\n0.000\n-t\n42.500\n-i\n/f/b b.mp4\n"), std::string::npos) << played;
  fs::remove(args);
  said->clear();
  double_click(5, std::stoi(w.call({"winfo", "height", inside.tree})) - 3);
  EXPECT_THAT(*said, ::testing::Not(::testing::Contains("Playing b b.mp4")));  // below the last row: nothing plays
  EXPECT_FALSE(fs::exists(args));
  w.app.reset();  // its workers end before the search path is put back
#endif
}

// Files dropped from a file manager, through the drag-and-drop extension as it handles
// a drop (the dropped data offered as the drop's selection, file URIs with %-escapes):
// names with blanks, Tcl's special characters and non-ASCII letters are listed as they
// are, nothing in them is run, a folder brings its video files.
TEST_F(GuiFootage, FilesDroppedOnTheWindowAreAdded) {
#ifdef _WIN32
  GTEST_SKIP() << "the drop is played as the X11 drag-and-drop protocol delivers it";
#else
  REQUIRE_FFMPEG();
  AppAccess inside(w.open());
  ASSERT_NE(w.call({"package", "provide", "tkdnd"}), "") << "the drag-and-drop extension is not installed";
  const fixtures::TempDir dir;
  const fs::path video = fixtures::media({});
  const std::vector<std::string> names = {"a b.mp4", "ünï códe.mp4", "{brace} [x] $y;z.mp4"};
  for (const std::string& name : names) fs::copy_file(video, dir / path_from_text(name));
  fs::create_directories(dir / "clips");
  fs::copy_file(video, dir / "clips" / "one.MOV");
  fixtures::write_file(dir / "clips" / "notes.txt", "not a video");
  // A file URI: every byte but the unreserved ones and "/" %-escaped.
  auto uri = [](const fs::path& path) {
    std::string text = "file://";
    for (const char c : path_text(path)) {
      const auto byte = static_cast<unsigned char>(c);
      if (std::isalnum(byte) || std::string_view("/-._~").find(c) != std::string_view::npos) {
        text += c;
      } else {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
        text += escaped;
      }
    }
    return text;
  };
  std::string list;
  for (const std::string& name : names) list += uri(dir / path_from_text(name)) + "\r\n";
  list += uri(dir / "clips") + "\r\n";

  // The drag source is this window, offering the list as its drop selection.
  w.call({"set", "::dropped", list});
  w.call({"proc", "::offer", "offset most", "string range $::dropped $offset [expr {$offset + $most - 1}]"});
  w.call({"selection", "handle", "-selection", "XdndSelection", "-type", "text/uri-list", ".", "::offer"});
  w.call({"selection", "own", "-selection", "XdndSelection", "."});
  const std::string source = w.call({"winfo", "id", "."});
  w.call({"tkdnd::xdnd::_HandleXdndEnter", ".", source, tk::list({"text/uri-list"})});
  w.call({"tkdnd::xdnd::_HandleXdndPosition", ".", 10, 10, source});
  EXPECT_EQ(w.call({"tkdnd::xdnd::_HandleXdndDrop", 0}), "copy");
  EXPECT_EQ(w.status(), "Reading 4 files…");
  ASSERT_TRUE(w.wait_until([&] { return inside.review().sources.size() == 4; }, std::chrono::seconds(20)));
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"a b.mp4", "ünï códe.mp4", "{brace} [x] $y;z.mp4", "one.MOV"}));
  EXPECT_EQ(inside.review().sources[1].key(), path_text(dir / path_from_text(names[1])));

  // While a render runs, a drop adds nothing.
  const std::string before = w.status();
  inside.busy = true;
  w.call({"tkdnd::xdnd::_HandleXdndEnter", ".", source, tk::list({"text/uri-list"})});
  w.call({"tkdnd::xdnd::_HandleXdndPosition", ".", 10, 10, source});
  w.call({"tkdnd::xdnd::_HandleXdndDrop", 0});
  inside.busy = false;
  EXPECT_EQ(w.status(), before);
  EXPECT_EQ(inside.review().sources.size(), 4u);
#endif
}

// A folder's montage is no footage, and the status says it was left out: with no
// montage chosen yet, the folder's montage.mp4, where the montage is then proposed; once
// one is chosen, that file. A folder of nothing else adds nothing.
TEST_F(GuiFootage, ADroppedFolderLeavesOutTheMontage) {
  REQUIRE_FFMPEG();
  AppAccess inside(w.open());
  const fixtures::TempDir dir;
  fs::copy_file(fixtures::media({}), dir / "take.mp4");
  fs::copy_file(fixtures::media({}), dir / "montage.mp4");
  ASSERT_EQ(inside.output.get(), "");
  inside.drop({path_text(dir.path())});
  // Told once the files are read, and scanned for pauses (which the tone has none of).
  ASSERT_TRUE(w.wait_until([&] { return w.status().find("Left out") != std::string::npos; }, std::chrono::seconds(30)))
      << w.status();
  EXPECT_EQ(w.status(), "No pauses found; cutting at exact intervals. Left out montage.mp4: the montage is saved there.");
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"take.mp4"}));
  EXPECT_EQ(inside.output.get(), path_text(dir / "montage.mp4"));

  fs::remove(dir / "take.mp4");
  inside.drop({path_text(dir.path())});
  EXPECT_EQ(w.status(), "Left out montage.mp4: the montage is saved there.");
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"take.mp4"}));
}

TEST_F(GuiFootage, OutputIsProposedFromTheFirstListedFile) {
  // "montage.mp4" joined to the first file's folder with the platform's separator.
#ifdef _WIN32
  const std::string first = "/first\\montage.mp4", second = "/second\\montage.mp4";
#else
  const std::string first = "/first/montage.mp4", second = "/second/montage.mp4";
#endif
  App& app = w.open();
  AppAccess inside(app);
  list({synthetic("/first/a.mp4"), synthetic("/second/b.mp4")});
  EXPECT_EQ(inside.output.get(), first);
  list({synthetic("/third/c.mp4")});
  EXPECT_EQ(inside.output.get(), first);

  // Removing the first file leaves the proposal alone; an emptied path is proposed
  // again from the file now listed first; blanks count as a path.
  const auto rows = w.tk->call_list({inside.tree, "children", ""});
  w.call({inside.tree, "selection", "set", rows[0]});
  app.remove_selected();
  EXPECT_EQ(inside.output.get(), first);
  inside.output.set("");
  list({});
  EXPECT_EQ(inside.output.get(), second);
  inside.output.set(" ");
  list({synthetic("/fourth/d.mp4")});
  EXPECT_EQ(inside.output.get(), " ");

  // Clearing keeps the output path and the cut settings.
  inside.total.set("45");
  app.clear_sources();
  EXPECT_TRUE(inside.review().sources.empty());
  EXPECT_TRUE(w.rows().empty());
  EXPECT_EQ(inside.output.get(), " ");
  EXPECT_EQ(inside.total.get(), "45");
  EXPECT_EQ(w.plan_line(), "Add some footage to begin.");

  // While a render runs, the list does not change.
  list({synthetic("/f/a.mp4")});
  inside.busy = true;
  w.call({inside.tree, "selection", "set", w.tk->call_list({inside.tree, "children", ""}).at(0)});
  app.remove_selected();
  app.clear_sources();
  app.add_files();
  EXPECT_EQ(inside.review().sources.size(), 1u);
  EXPECT_EQ(w.rows().size(), 1u);
  inside.busy = false;
}

}  // namespace
}  // namespace tavrin
