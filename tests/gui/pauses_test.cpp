// Cutting at pauses in the window: which files are scanned and when, what the status
// line says per batch, and the replan that snaps the cuts into the pauses found. Real
// ffmpeg on generated files, one of them speech spoken by espeak-ng.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/pathtext.hpp"
#include "gui_harness.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "support/speech.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::ScopedEnv;
using fixtures::TempDir;
using testing::AppAccess;
using testing::Window;

class GuiPauses : public ::testing::Test {
 protected:
  Window w;
  TempDir dir;
  App& app() { return *w.app; }
  AppAccess inside() { return w.inside(); }

  // A copy of `file` named `name`: every test lists paths no other test has scanned.
  std::string copy(const fs::path& file, const std::string& name) {
    fs::copy_file(file, dir / name);
    return path_text(dir / name);
  }

  void settle() {
    ASSERT_TRUE(w.wait_until([&] { return !inside().replan_pending(); }));
  }
  bool wait_status(const std::string& prefix) {
    return w.wait_until([&] { return w.status().starts_with(prefix); }, std::chrono::seconds(60));
  }
  void toggle() { w.call({".body.cut.row.cut_at_pauses", "invoke"}); }
};

TEST_F(GuiPauses, ScansFilesWithSoundOnceAndSnapsTheCuts) {
  REQUIRE_FFMPEG();
  const std::optional<fixtures::Speech> speech = fixtures::speech();
  if (!speech) GTEST_SKIP() << "espeak-ng is not installed";
  const std::string talk = copy(speech->file, "talk.mp4");
  const std::string quiet = copy(fixtures::media({.seconds = 12, .audio = false}), "quiet.mp4");
  const std::string tone = copy(fixtures::media({.seconds = 12}), "tone.mp4");

  w.open();
  inside().total.set("18");
  inside().clip.set("3");
  inside().seed.set("4");
  settle();
  const auto statuses = w.record_texts(inside().status);
  ASSERT_TRUE(w.add({talk, quiet, tone}));
  const Plan unsnapped = inside().review().clips;
  ASSERT_EQ(unsnapped.size(), 6u);
  ASSERT_TRUE(wait_status("Found"));
  // "Ready." never shows while the scan runs.
  EXPECT_THAT(*statuses, ::testing::ElementsAre("Reading 3 files…", "Finding pauses in 2 files…",
                                                     "Found 3 pauses — cuts will land in them."));
  EXPECT_EQ(w.style(inside().status), "Muted.TLabel");
  // Files with sound have entries, the tone's empty; the silent file was never scanned.
  ASSERT_TRUE(inside().review().points.contains(talk));
  EXPECT_EQ(inside().review().points.at(talk).size(), 3u);
  EXPECT_TRUE(inside().review().points.at(tone).empty());
  EXPECT_FALSE(inside().review().points.contains(quiet));

  // The seeded plan is made again with the same moments, its cuts moved into the pauses:
  // a start that moved went to a pause; an end is in a pause or the clip kept its length.
  const Plan snapped = inside().review().clips;
  ASSERT_EQ(snapped.size(), unsnapped.size());
  auto in_a_pause = [&](double at) {
    return std::any_of(speech->gaps.begin(), speech->gaps.end(),
                       [&](const silence::Pause& gap) { return at > gap.start - 0.05 && at < gap.end + 0.05; });
  };
  int moved = 0;
  for (std::size_t i = 0; i < snapped.size(); ++i) {
    SCOPED_TRACE("clip " + std::to_string(i));
    const Clip& now = snapped[i];
    const Clip& was = unsnapped[i];
    ASSERT_EQ(now.source().key(), was.source().key());
    if (now.source().key() != talk) {
      EXPECT_EQ(now, was) << "only the spoken file has pauses";
      continue;
    }
    if (std::abs(now.start() - was.start()) > 1e-9) {
      ++moved;
      EXPECT_TRUE(in_a_pause(now.start())) << now.start();
    }
    // An end short of the full length stopped at a pause, at the next clip of the file or
    // at the file's end; the plan's last clip is trimmed to the total.
    if (i + 1 == snapped.size()) continue;
    const bool full_length = std::abs(now.duration() - 3.0) < 1e-9;
    const bool at_a_wall = std::abs(now.end() - now.source().duration()) < 1e-9 ||
                           std::any_of(snapped.begin(), snapped.end(), [&](const Clip& other) {
                             return other.source().key() == talk && std::abs(other.start() - now.end()) < 1e-9;
                           });
    EXPECT_TRUE(full_length || at_a_wall || in_a_pause(now.end())) << now.end();
  }
  EXPECT_GT(moved, 0);

  // Off: no scan, replanned at once without snapping; on: snapped again at once from the
  // kept points, with no scan.
  statuses->clear();
  toggle();
  EXPECT_EQ(inside().cut_at_pauses.get(), "0");
  EXPECT_EQ(inside().review().clips, unsnapped);
  toggle();
  EXPECT_EQ(inside().review().clips, snapped);
  w.tk->run_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(statuses->empty());

  // Removed and added back: not scanned again; its points apply at once.
  w.call({inside().tree, "selection", "set", w.tk->call_list({inside().tree, "children", ""}).at(0)});
  app().remove_selected();
  EXPECT_TRUE(inside().review().points.contains(talk)) << "entries outlive the list";
  ASSERT_TRUE(w.add({talk}));
  w.tk->run_for(std::chrono::milliseconds(300));
  EXPECT_THAT(*statuses, ::testing::ElementsAre("Reading 1 file…", "Ready."));
  std::size_t talk_clips = 0;
  for (const Clip& clip : inside().review().clips) talk_clips += clip.source().key() == talk;
  EXPECT_GT(talk_clips, 0u);
}

TEST_F(GuiPauses, BoxOffScansNothingAndEachBatchCountsItsOwnPauses) {
  REQUIRE_FFMPEG();
  const std::optional<fixtures::Speech> speech = fixtures::speech();
  if (!speech) GTEST_SKIP() << "espeak-ng is not installed";
  const std::string tone = copy(fixtures::media({.seconds = 12}), "tone.mp4");
  const std::string talk = copy(speech->file, "talk.mp4");

  w.open();
  toggle();
  ASSERT_EQ(inside().cut_at_pauses.get(), "0");
  ASSERT_TRUE(w.add({tone}));
  w.tk->run_for(std::chrono::milliseconds(300));
  EXPECT_EQ(w.status(), "Ready.");
  EXPECT_TRUE(inside().review().points.empty());

  // On: the listed file with sound is scanned; nothing in it.
  toggle();
  EXPECT_EQ(w.status(), "Finding pauses in 1 file…");
  ASSERT_TRUE(wait_status("No pauses"));
  EXPECT_EQ(w.status(), "No pauses found; cutting at exact intervals.");
  EXPECT_TRUE(inside().review().points.at(tone).empty());

  // A later batch reports its own count. Snapping turned off while it runs: the result
  // is still kept and announced, and the plan is made without it.
  inside().seed.set("11");
  ASSERT_TRUE(w.add({talk}));
  toggle();
  const Plan plain = inside().review().clips;
  ASSERT_TRUE(wait_status("Found"));
  EXPECT_EQ(w.status(), "Found 3 pauses — cuts will land in them.");
  EXPECT_EQ(inside().review().points.at(talk).size(), 3u);
  EXPECT_EQ(inside().review().clips, plain);
}

TEST_F(GuiPauses, WithoutFFmpegEveryFileOfTheBatchCountsAsScanned) {
  const TempDir nowhere;
  const ScopedEnv path("PATH", path_text(nowhere.path()));
  const ScopedEnv home("HOME", path_text(nowhere.path()));
  const ScopedEnv files("ProgramFiles", path_text(nowhere.path()));
  const ScopedEnv data("ProgramData", path_text(nowhere.path()));
  auto events = std::make_shared<EventQueue>();
  AppAccess::pause_worker({Source("/f/a.mp4", 60, 320, 180, 25, true), Source("/f/b.mp4", 60, 320, 180, 25, true)},
                          events);
  ASSERT_EQ(events->size(), 1u);
  const Event event = *events->take();
  ASSERT_TRUE(std::holds_alternative<PausesFound>(event));
  EXPECT_EQ(std::get<PausesFound>(event).points,
            (PointsMap{{"/f/a.mp4", {}}, {"/f/b.mp4", {}}}));
}

}  // namespace
}  // namespace tavrin
