// The desktop's file chooser: its argument lists, reading what it prints, and a run of
// a stand-in chooser from a real window, with Tk's dialogs as the fallback.

#include "gui/desktop_dialogs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "gui_harness.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using tavrin::testing::Window;

const std::vector<FileType> TYPES = {{"Video files", "*.mp4 *.mov"}, {"All files", "*.*"}};

TEST(DesktopChooser, ArgumentsOfEachChooser) {
  const Chooser zenity{ChooserKind::zenity, "/usr/bin/zenity"};
  const Chooser kdialog{ChooserKind::kdialog, "/usr/bin/kdialog"};
  EXPECT_THAT(_chooser_open_args(zenity, "Choose source videos", TYPES, ""),
              ElementsAre("/usr/bin/zenity", "--file-selection", "--multiple", "--separator=//",
                          "--title=Choose source videos", "--file-filter=Video files | *.mp4 *.mov",
                          "--file-filter=All files | *"));
  EXPECT_THAT(_chooser_open_args(zenity, "t", {}, "/home/u/my films"),
              ElementsAre("/usr/bin/zenity", "--file-selection", "--multiple", "--separator=//", "--title=t",
                          "--filename=/home/u/my films/"));
  EXPECT_THAT(_chooser_save_args(zenity, "Save montage as", {{"MP4 video", "*.mp4"}}, "", "a \"b\" $c.mp4"),
              ElementsAre("/usr/bin/zenity", "--file-selection", "--save", "--title=Save montage as",
                          "--filename=a \"b\" $c.mp4", "--file-filter=MP4 video | *.mp4"));
  EXPECT_THAT(_chooser_open_args(kdialog, "Choose source videos", TYPES, ""),
              ElementsAre("/usr/bin/kdialog", "--title", "Choose source videos", "--getopenfilename", ".",
                          "*.mp4 *.mov|Video files\n*|All files", "--multiple", "--separate-output"));
  EXPECT_THAT(_chooser_save_args(kdialog, "Save montage as", {{"MP4 video", "*.mp4"}}, "/out", "montage.mp4"),
              ElementsAre("/usr/bin/kdialog", "--title", "Save montage as", "--getsavefilename", "/out/montage.mp4",
                          "*.mp4|MP4 video"));
}

// Names with blanks, quotes, line breaks, Tcl's special characters and non-ASCII
// letters come back as they are.
TEST(DesktopChooser, PathsAreReadAsData) {
  EXPECT_THAT(_chooser_paths(ChooserKind::zenity, "/a b/\"c\".mp4///d/[e] {f} $g.mov///h/ünï\ncode.mp4\n"),
              ElementsAre("/a b/\"c\".mp4", "/d/[e] {f} $g.mov", "/h/ünï\ncode.mp4"));
  EXPECT_THAT(_chooser_paths(ChooserKind::zenity, "\n"), ElementsAre());
#ifndef _WIN32  // no line breaks in Windows names
  // kdialog gives a line a file; a name that holds a line break is put together again
  // from the lines that make an existing file.
  const fixtures::TempDir dir;
  const std::string broken = path_text(dir / "two\nlines.mp4");
  std::ofstream(path_from_text(broken)) << "x";
  const std::string plain = path_text(dir / "plain 'one'.mp4");
  EXPECT_THAT(_chooser_paths(ChooserKind::kdialog, plain + "\n" + broken + "\n/gone.mp4\n"),
              ElementsAre(plain, broken, "/gone.mp4"));
#endif
}

#ifndef _WIN32
TEST(DesktopChooser, FoundByDesktopAndDisplay) {
  const fixtures::TempDir dir;
  fixtures::write_program(dir / "zenity", "exit 0\n");
  fixtures::write_program(dir / "kdialog", "exit 0\n");
  const fixtures::ScopedEnv path("PATH", path_text(dir.path()));
  const fixtures::ScopedEnv wayland("WAYLAND_DISPLAY", "");
  const fixtures::ScopedEnv x_display("DISPLAY", ":9");  // whether or not the test runs on a display
  {
    const fixtures::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
    const auto chooser = find_chooser();
    ASSERT_TRUE(chooser.has_value());
    EXPECT_EQ(chooser->kind, ChooserKind::zenity);
    EXPECT_EQ(chooser->program, path_text(dir / "zenity"));
  }
  {
    const fixtures::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_EQ(find_chooser()->kind, ChooserKind::kdialog);
    fs::remove(dir / "kdialog");
    EXPECT_EQ(find_chooser()->kind, ChooserKind::zenity);
  }
  const fixtures::ScopedEnv display("DISPLAY", "");
  EXPECT_FALSE(find_chooser().has_value()) << "no display";
}

// A stand-in chooser run from a real window: the window is held busy while it is open,
// its pick comes back, a cancel gives nothing, and a chooser that cannot run leaves the
// pick to Tk's dialog.
TEST(GuiChooser, RunFromTheWindow) {
  Window w;
  w.open();
  const fixtures::TempDir dir;
  const fs::path log = dir / "args.txt";
  const fs::path chooser = fixtures::write_program(
      dir / "zenity",
      "printf '%s\\n' \"$@\" > '" + path_text(log) + "'\n/bin/sleep 0.3\n"
      "case \"$*\" in *--save*) printf '/out/my cut\\n' ;; *) printf '/a b/\"c\".mp4///d/ü.mov\\n' ;; esac\n");
  const auto dialogs = make_desktop_dialogs(*w.tk, w.dialogs, Chooser{ChooserKind::zenity, path_text(chooser)});
  // While the chooser is open the window's timers run and it is busy.
  w.call({"set", "::busy_seen", ""});
  w.call({"after", 100, "set ::busy_seen [tk busy status .body]"});
  EXPECT_THAT(dialogs->open_files("Choose source videos", TYPES, ""), ElementsAre("/a b/\"c\".mp4", "/d/ü.mov"));
  EXPECT_EQ(w.call({"set", "::busy_seen"}), "1");
  EXPECT_EQ(w.call({"tk", "busy", "status", ".body"}), "0");
  EXPECT_EQ(dialogs->save_file("Save montage as", ".mp4", {{"MP4 video", "*.mp4"}}, "montage.mp4", "/out"),
            "/out/my cut.mp4");
  std::ifstream asked(log);
  const std::string args{std::istreambuf_iterator<char>(asked), std::istreambuf_iterator<char>()};
  EXPECT_NE(args.find("\n--filename=/out/montage.mp4\n"), std::string::npos) << args;  // starts in the folder
  EXPECT_TRUE(w.dialogs->shown.empty());

  fixtures::write_program(dir / "zenity", "exit 1\n");  // cancelled
  EXPECT_TRUE(dialogs->open_files("Choose source videos", TYPES, "").empty());
  EXPECT_EQ(dialogs->save_file("Save montage as", ".mp4", {}, "montage.mp4", ""), std::nullopt);
  EXPECT_TRUE(w.dialogs->shown.empty());

  fs::remove(dir / "zenity");  // gone: Tk's dialogs
  w.dialogs->picks = {{"/x.mp4"}};
  EXPECT_THAT(dialogs->open_files("Choose source videos", TYPES, ""), ElementsAre("/x.mp4"));
  ASSERT_EQ(w.dialogs->shown.size(), 1u);
  EXPECT_EQ(w.dialogs->shown[0].kind, "open");
}
#endif

}  // namespace
}  // namespace tavrin
