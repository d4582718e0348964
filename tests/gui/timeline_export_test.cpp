// "Export timeline…" in the window: the save dialog with one file type for each format,
// and a timeline that is the very file the command line exports from the saved cut; a
// choice that cannot be used writes nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "export/timeline_file.hpp"
#include "gui/tip_texts.hpp"
#include "gui_harness.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::AppAccess;
using testing::Window;
using Shown = ScriptedDialogs::Shown;

class GuiExport : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  Window w;
  AppAccess inside() { return w.inside(); }

  // Two files of other shapes and rates in `dir`/footage, listed and planned with a seed.
  void review() {
    fs::create_directories(dir / "footage");
    for (const auto& [name, recipe] : {std::pair<const char*, fixtures::MediaRecipe>{"a clip.mp4", {.seconds = 4}},
                                       {"b & c.mp4", {.seconds = 5, .width = 240, .height = 320, .rate = "30"}}}) {
      fs::copy_file(fixtures::media(recipe), dir / "footage" / name);
      footage.push_back(dir / "footage" / name);
    }
    inside().cut_at_pauses.set("0");
    inside().total.set("6");
    inside().clip.set("1.5");
    inside().seed.set("trip");
    inside().fit.set("pad");
    ASSERT_TRUE(w.add({path_text(footage[0]), path_text(footage[1])}));
    ASSERT_EQ(inside().review().clips.size(), 4u);
  }

  // Chooses `file` in the dialog of "Export timeline…"; whether it was written.
  bool export_to(const fs::path& file) {
    w.dialogs->saves.push_back(path_text(file));
    return w.app->export_timeline();
  }

  std::vector<fs::path> footage;
};

TEST_F(GuiExport, ExportsWhatTheCommandLineExportsFromTheSavedCut) {
  REQUIRE_FFMPEG();
  w.open();
  review();
  w.dialogs->saves.push_back(path_text(dir / "trip.tavrin"));
  ASSERT_TRUE(w.app->save_cut());

  for (const TimelineFormatInfo& format : TIMELINE_FORMATS) {
    SCOPED_TRACE(std::string(format.ending));
    const fs::path mine = dir / ("window" + std::string(format.ending));
    ASSERT_TRUE(export_to(mine));
    EXPECT_EQ(w.status(), "Exported the timeline to " + path_text(mine.filename()) + ".");
    const fs::path theirs = dir / ("cli" + std::string(format.ending));
    const proc::Finished run = fixtures::run_text_program(
        {fixtures::cli_program(), "--cut", path_text(dir / "trip.tavrin"), "--export", path_text(theirs)});
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(fixtures::read_file(mine), fixtures::read_file(theirs));
  }
  // The first export starts beside the cut file with the montage's name; the next ones
  // where the last went, with its name. One file type for each format.
  // (Dialogs before them: the files added, the cut saved.)
  EXPECT_EQ(w.dialogs->shown.at(2), (Shown{"save", "Export timeline", "montage.mlt"}));
  EXPECT_EQ(w.dialogs->folders.at(2), path_text(dir.path()));
  EXPECT_EQ(w.dialogs->shown.back(), (Shown{"save", "Export timeline", "window.edl"}));
  EXPECT_EQ(w.dialogs->types.back(),
            (std::vector<FileType>{{"MLT XML for Shotcut", "*.mlt"},
                                   {"Final Cut Pro 7 XML for Premiere Pro and DaVinci Resolve", "*.xml"},
                                   {"CMX 3600 EDL", "*.edl"},
                                   {"OpenTimelineIO", "*.otio"}}));
}

TEST_F(GuiExport, AChoiceThatCannotBeUsedWritesNothing) {
  REQUIRE_FFMPEG();
  w.open();
  EXPECT_FALSE(w.app->export_timeline());
  EXPECT_EQ(w.status(), "Nothing to export yet: there is no cut.");
  EXPECT_TRUE(w.dialogs->shown.empty());

  review();
  fs::copy_file(footage[0], dir / "footage" / "also.xml");  // a video whose name ends as a timeline's does
  ASSERT_TRUE(w.add({path_text(dir / "footage" / "also.xml")}));
  const std::string taken = "The timeline cannot be one of the source files, the montage or the cut file.";
  const std::pair<fs::path, std::string> cases[] = {
      {dir / "notes.txt", "tavrin writes timelines as .mlt, .xml, .edl or .otio files."},
      {dir / "footage" / "also.xml", taken},
      {dir / "gone" / "t.mlt", "cannot write " + path_text(dir / "gone" / "t.mlt")},
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(path_text(file));
    const std::size_t shown = w.dialogs->shown.size();
    EXPECT_FALSE(export_to(file));
    EXPECT_EQ(w.status(), "The timeline was not exported.");
    ASSERT_EQ(w.dialogs->shown.size(), shown + 2);  // the save dialog, then the error
    EXPECT_EQ(w.dialogs->shown.back().title, "Could not export the timeline");
    EXPECT_THAT(w.dialogs->shown.back().message, ::testing::StartsWith(message));
  }
  // Cancelled: nothing more is said.
  const std::size_t shown = w.dialogs->shown.size();
  EXPECT_FALSE(w.app->export_timeline());
  ASSERT_EQ(w.dialogs->shown.size(), shown + 1);
  EXPECT_EQ(w.dialogs->shown.back().kind, "save");
  EXPECT_FALSE(fs::exists(dir / "notes.txt"));
  EXPECT_FALSE(fs::exists(dir / "gone"));
  EXPECT_EQ(fixtures::read_file(dir / "footage" / "also.xml"), fixtures::read_file(footage[0]));
}

}  // namespace
}  // namespace tavrin
