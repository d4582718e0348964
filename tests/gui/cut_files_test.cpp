// Cut files from the window: a reviewed cut saved, rendered again by the command line to
// the same frames, opened again as one step of the history; a file or footage that
// cannot be used changes nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <tuple>

#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/probe.hpp"
#include "gui_harness.hpp"
#include "sys/process.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::AppAccess;
using testing::Window;
using Shown = ScriptedDialogs::Shown;
using ::testing::HasSubstr;

constexpr auto LIMIT = std::chrono::seconds(120);

// The clips as (file, start, length), in the plan's order.
using Moments = std::vector<std::tuple<std::string, double, double>>;
Moments moments(const Plan& clips) {
  Moments out;
  for (const Clip& c : clips) out.emplace_back(c.source().key(), c.start(), c.duration());
  return out;
}

// The decoded pictures of a video, every frame as it is stored.
std::string frames(const fs::path& file) {
  const proc::Finished done =
      proc::run({find_binaries().first, "-hide_banner", "-loglevel", "error", "-nostdin", "-i", ffmpeg_path_arg(file),
                 "-an", "-pix_fmt", "yuv420p", "-fps_mode", "passthrough", "-f", "rawvideo", "-"});
  EXPECT_EQ(done.exit_code(), 0) << done.err;
  return done.out;
}

class GuiCut : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  Window w;
  AppAccess inside() { return w.inside(); }

  // A generated clip copied to `dir`/footage/`name`.
  fs::path footage(const std::string& name, const fixtures::MediaRecipe& recipe) {
    const fs::path file = dir / "footage" / name;
    fs::create_directories(file.parent_path());
    fs::copy_file(fixtures::media(recipe), file, fs::copy_options::overwrite_existing);
    return file;
  }

  // Two files of other shapes and rates, listed and planned with a seed, then one clip
  // re-rolled and one nudged.
  void review() {
    a = footage("a clip.mp4", {.seconds = 4});
    b = footage("b.mp4", {.seconds = 5, .width = 240, .height = 320, .rate = "30"});
    inside().cut_at_pauses.set("0");
    inside().total.set("6");
    inside().clip.set("1.5");
    inside().seed.set("trip");
    ASSERT_TRUE(w.add({path_text(a), path_text(b)}));
    ASSERT_EQ(inside().review().clips.size(), 4u);
    const std::string first = inside().shots_inner + ".c1";
    w.call({first + ".top.reroll", "invoke"});
    const double before = inside().review().clips.at(2).start();
    w.call({inside().shots_inner + ".c2.bottom.later", "invoke"});
    if (inside().review().clips.at(2).start() == before)
      w.call({inside().shots_inner + ".c2.bottom.earlier", "invoke"});
    ASSERT_NE(inside().review().clips.at(2).start(), before);
  }

  // Saves through "Save cut…" to `file`.
  void save(const fs::path& file) {
    w.dialogs->saves.push_back(path_text(file));
    w.app->save_cut();
    ASSERT_EQ(w.status(), "Saved the cut to " + path_text(file.filename()) + ".");
  }

  // Opens `file` through "Open cut…" and waits until the opening has ended.
  bool open(const fs::path& file) {
    w.dialogs->picks.push_back({path_text(file)});
    w.app->open_cut();
    return w.wait_until([&] { return !w.status().starts_with("Opening "); }, LIMIT);
  }

  // The window manager's close request.
  void close() { w.call({w.call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})}); }
  const Shown asked{"question", "Save the cut?", "The clips of this cut are not saved. Save the cut before closing?"};

  fs::path a, b;
};

// The clips reviewed in the window are the clips the command line reads from the saved
// cut, to the last bit, and both render them to the same frames.
TEST_F(GuiCut, AReviewedCutRendersTheSameFromTheCommandLine) {
  REQUIRE_FFMPEG();
  w.open();
  review();
  const fs::path file = dir / "trip.tavrin";
  save(file);
  EXPECT_EQ(w.dialogs->shown.back(), (Shown{"save", "Save cut as", "montage.tavrin"}));
  EXPECT_EQ(w.dialogs->folders.back(), path_text(dir / "footage"));  // beside the footage by default

  const proc::Finished listed = fixtures::run_text_program({fixtures::cli_program(), "--cut", path_text(file), "--dry-run", "--json"});
  ASSERT_EQ(listed.exit_code(), 0) << listed.err;
  const nlohmann::json plan = nlohmann::json::parse(listed.out);
  Moments read;
  for (const auto& clip : plan.at("clips")) {
    read.emplace_back(plan.at("sources").at(clip.at("source").get<std::size_t>()).at("path").get<std::string>(),
                      clip.at("start").get<double>(), clip.at("duration").get<double>());
  }
  EXPECT_EQ(read, moments(inside().review().clips));
  EXPECT_EQ(plan.at("summary"), w.plan_line());

  inside().output.set(path_text(dir / "window.mp4"));
  w.app->start_render();
  ASSERT_TRUE(w.wait_until([&] { return w.status() == "Done."; }, LIMIT)) << w.status();
  const proc::Finished rendered =
      fixtures::run_text_program({fixtures::cli_program(), "--cut", path_text(file), "-o", path_text(dir / "cli.mp4")});
  ASSERT_EQ(rendered.exit_code(), 0) << rendered.err;
  // The same frames: each picture of the one montage is the picture of the other, as far
  // as the encoder is exact. Its output is the same bytes nearly always; once in some 30
  // runs it was seen to part by a few levels of a few pixels from one frame on (86 dB),
  // growing through the frames predicted from it (42 dB at worst), with the very clips.
  // A clip one frame early or late gives 10 to 25 dB on this footage.
  const std::size_t frame = std::size_t{240} * 320 * 3 / 2;  // 6 s at 30 fps, the shapes voted
  const std::string window_frames = frames(dir / "window.mp4");
  const std::string cli_frames = frames(dir / "cli.mp4");
  ASSERT_EQ(window_frames.size(), frame * 180);
  ASSERT_EQ(cli_frames.size(), window_frames.size());
  for (std::size_t at = 0; at < window_frames.size(); at += frame) {
    double squares = 0.0;
    for (std::size_t i = at; i < at + 240 * 320; ++i) {  // the brightness plane
      const double d = static_cast<unsigned char>(window_frames[i]) - static_cast<unsigned char>(cli_frames[i]);
      squares += d * d;
    }
    const double mse = squares / (240 * 320);
    const double psnr = mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    EXPECT_GE(psnr, 35.0) << "frame " << at / frame << " of the window's montage is not the command line's";
  }
}

// Opening a cut puts its footage, settings and very clips in place of what the window
// held, shows them on the Shots tab, and is one step that Undo takes back.
TEST_F(GuiCut, OpeningBringsBackTheCutAsOneStep) {
  REQUIRE_FFMPEG();
  w.open();
  review();
  inside().size.set("vertical");
  inside().fit.set("pad");
  inside().quality.set("small");
  inside().mute.set("1");
  inside().output.set(path_text(dir / "out" / "trip.mp4"));
  const Moments reviewed = moments(inside().review().clips);
  const std::string line = w.plan_line();
  const fs::path file = dir / "trip.tavrin";
  save(file);

  // Another start: other footage and settings.
  w.app->clear_sources();
  const fs::path other = footage("other.mp4", {.seconds = 3});
  inside().total.set("2");
  inside().clip.set("1");
  inside().seed.set("");
  inside().size.set("source");
  inside().fit.set("crop");
  inside().quality.set("high");
  inside().mute.set("0");
  ASSERT_TRUE(w.add({path_text(other)}));
  const Moments before = moments(inside().review().clips);
  w.call({inside().tabs, "select", 0});

  ASSERT_TRUE(open(file));
  EXPECT_EQ(w.status(), "Opened trip.tavrin: 4 clips.");
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"a clip.mp4", "b.mp4"}));
  EXPECT_EQ(moments(inside().review().clips), reviewed);
  EXPECT_EQ(inside().review().clips.at(0).source(), probe(inside().review().clips.at(0).source().path()));
  EXPECT_EQ(w.plan_line(), line);
  EXPECT_EQ(std::vector<std::string>({inside().total.get(), inside().clip.get(), inside().seed.get(),
                                      inside().shuffle.get(), inside().cut_at_pauses.get(), inside().size.get(),
                                      inside().fit.get(), inside().quality.get(), inside().mute.get(),
                                      inside().output.get()}),
            std::vector<std::string>({"6", "1.5", "trip", "1", "0", "vertical", "pad", "small", "1",
                                      path_text(dir / "out" / "trip.mp4")}));
  EXPECT_EQ(w.call({inside().tabs, "index", "current"}), "1");  // the Shots tab
  EXPECT_EQ(inside().cards().size(), 4u);
  EXPECT_FALSE(w.disabled(inside().render_button));
  // Nothing waits to be planned that would throw the opened clips away.
  EXPECT_FALSE(inside().replan_pending());
  w.wait_ticks(5);
  EXPECT_EQ(moments(inside().review().clips), reviewed);

  // Files asked for before the cut took the window's place are not added to it.
  inside().events->post(Probed{{probe(other)}, {}});
  ASSERT_TRUE(w.wait_ticks(2));
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"a clip.mp4", "b.mp4"}));

  auto outputs = [&] {
    return std::vector<std::string>{inside().size.get(), inside().fit.get(), inside().quality.get(),
                                    inside().mute.get()};
  };
  w.app->undo();
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"other.mp4"}));
  EXPECT_EQ(moments(inside().review().clips), before);
  EXPECT_EQ(outputs(), (std::vector<std::string>{"source", "crop", "high", "0"}));
  w.app->redo();
  EXPECT_EQ(moments(inside().review().clips), reviewed);
  EXPECT_EQ(outputs(), (std::vector<std::string>{"vertical", "pad", "small", "1"}));
  EXPECT_EQ(w.plan_line(), line);
  // Saving again starts at the file opened.
  w.app->save_cut();
  EXPECT_EQ(w.dialogs->shown.back(), (Shown{"save", "Save cut as", "trip.tavrin"}));
  EXPECT_EQ(w.dialogs->folders.back(), path_text(dir.path()));
}

// A file that is no usable cut, and a cut whose footage is gone or changed, are told in
// one message each; the window keeps everything it had.
TEST_F(GuiCut, ACutThatCannotBeUsedChangesNothing) {
  REQUIRE_FFMPEG();
  w.open();
  review();
  const fs::path file = dir / "trip.tavrin";
  save(file);
  const fs::path garbage = dir / "notes.tavrin";
  fixtures::write_file(garbage, "{\"kind\": \"tavrin cut\", \"version\": 1, \"sources\": [");
  // Saving over a source is refused.
  const auto size_of_a = fs::file_size(a);
  w.dialogs->saves.push_back(path_text(a));
  w.app->save_cut();
  EXPECT_EQ(w.dialogs->shown.back(), (Shown{"error", "Could not save the cut",
                                            "The cut file cannot be one of the source files or the montage."}));
  EXPECT_EQ(fs::file_size(a), size_of_a);

  // No still in the making holds the files open (Windows would not let them go).
  ASSERT_TRUE(w.wait_until([] { return fixtures::live_children().empty(); }, std::chrono::seconds(30)));
  fs::remove(a);
  footage("b.mp4", {.seconds = 3, .width = 240, .height = 320, .rate = "30"});  // replaced by a shorter take

  const Moments kept = moments(inside().review().clips);
  const std::vector<std::string> rows = w.rows();
  const std::string line = w.plan_line();
  const std::size_t steps = inside().review().undo_steps();
  auto unchanged = [&] {
    EXPECT_EQ(moments(inside().review().clips), kept);
    EXPECT_EQ(w.rows(), rows);
    EXPECT_EQ(w.plan_line(), line);
    EXPECT_EQ(inside().review().undo_steps(), steps);
    EXPECT_EQ(w.status(), "The cut was not opened.");
  };

  ASSERT_TRUE(open(garbage));
  EXPECT_EQ(w.dialogs->shown.back(),
            (Shown{"error", "Cannot open the cut",
                   "notes.tavrin: not a cut file: it ends before its JSON is complete (the file may be cut short)."}));
  unchanged();

  ASSERT_TRUE(open(file));
  const Shown told = w.dialogs->shown.back();
  EXPECT_EQ(told.title, "Cannot open the cut");
  EXPECT_THAT(told.message, HasSubstr("trip.tavrin: 2 source files are missing or have changed since the cut was "
                                      "saved, so the cut cannot be used.\n\nmissing: " +
                                      path_text(a) + "\n\nchanged: " + path_text(b) + " (length 3."));
  unchanged();
}

// A cut written on another system (here: as Linux writes it, with "/" between the parts
// of a relative path and line feeds) opens with its footage where the cut file is now.
TEST_F(GuiCut, ACutFromAnotherSystemFindsItsFootageBesideIt) {
  REQUIRE_FFMPEG();
  const fs::path clip = footage("day one.mp4", {.seconds = 4});
  const Source measured = probe(clip);
  const std::string text =
      "{\n  \"kind\": \"tavrin cut\",\n  \"version\": 1,\n  \"sources\": [\n    {\n"
      "      \"path\": \"footage/day one.mp4\",\n      \"duration\": " +
      num::round_trip_point(measured.duration()) +
      ",\n      \"width\": 320,\n      \"height\": 180,\n      \"fps\": 25.0,\n      \"audio\": true\n    }\n  ],\n"
      "  \"cut\": {\"total\": 2.5, \"clip\": 1.25, \"seed\": \"\", \"shuffle\": false, \"cut_at_pauses\": false},\n"
      "  \"output\": {\"size\": \"square\", \"fit\": \"crop\", \"quality\": \"balanced\", \"no_audio\": false,\n"
      "             \"path\": \"montage.mp4\"},\n"
      "  \"clips\": [{\"source\": 0, \"start\": 0.5, \"duration\": 1.25},\n"
      "            {\"source\": 0, \"start\": 2.25, \"duration\": 1.25}]\n}\n";
  fixtures::write_file(dir / "from linux.tavrin", text);
  w.open();
  ASSERT_TRUE(open(dir / "from linux.tavrin"));
  ASSERT_EQ(w.status(), "Opened from linux.tavrin: 2 clips.") << ::testing::PrintToString(w.dialogs->shown);
  EXPECT_EQ(moments(inside().review().clips), (Moments{{path_text(clip), 0.5, 1.25}, {path_text(clip), 2.25, 1.25}}));
  EXPECT_EQ(inside().output.get(), path_text(dir / "montage.mp4"));
  EXPECT_EQ(inside().size.get(), "square");
}

// Closing the window with clips that no cut file and no montage holds offers to save
// them first: Cancel, or a save that does not happen, keeps the window open.
TEST_F(GuiCut, ClosingOffersToSaveClipsNothingHolds) {
  REQUIRE_FFMPEG();
  w.open();
  review();
  w.dialogs->choices = {Dialogs::Choice::cancel, Dialogs::Choice::yes, Dialogs::Choice::yes};
  close();
  EXPECT_EQ(w.dialogs->shown.back(), asked);
  ASSERT_TRUE(w.tk->alive());
  close();  // Yes, and the save dialog cancelled
  EXPECT_EQ(w.dialogs->shown.back(), (Shown{"save", "Save cut as", "montage.tavrin"}));
  ASSERT_TRUE(w.tk->alive());
  EXPECT_FALSE(inside().cancel_asked());

  const Moments reviewed = moments(inside().review().clips);
  const fs::path file = dir / "kept.tavrin";
  w.dialogs->saves.push_back(path_text(file));
  close();  // Yes, and saved
  EXPECT_FALSE(w.tk->alive());
  EXPECT_EQ(moments(read_cut(file).clips), reviewed);
}

// Clips as they were saved, or as the last montage was made of them, close the window
// at once; a change after that asks again, and Undo back to them asks no more.
TEST_F(GuiCut, ClosingAfterASaveAsksOnlyOnceTheClipsChange) {
  REQUIRE_FFMPEG();
  w.open();
  review();
  save(dir / "kept.tavrin");
  const double before = inside().review().clips.at(2).start();
  w.call({inside().shots_inner + ".c2.bottom.later", "invoke"});
  if (inside().review().clips.at(2).start() == before) w.call({inside().shots_inner + ".c2.bottom.earlier", "invoke"});
  ASSERT_NE(inside().review().clips.at(2).start(), before);
  w.dialogs->choices = {Dialogs::Choice::cancel};
  close();
  EXPECT_EQ(w.dialogs->shown.back(), asked);
  ASSERT_TRUE(w.tk->alive());
  w.app->undo();
  const std::size_t dialogs = w.dialogs->shown.size();
  close();
  EXPECT_EQ(w.dialogs->shown.size(), dialogs);
  EXPECT_FALSE(w.tk->alive());
}

TEST_F(GuiCut, ClosingAfterARenderAsksNothing) {
  REQUIRE_FFMPEG();
  w.open();
  review();
  inside().output.set(path_text(dir / "montage.mp4"));
  w.app->start_render();
  ASSERT_TRUE(w.wait_until([&] { return w.status() == "Done."; }, LIMIT)) << w.status();
  const std::size_t dialogs = w.dialogs->shown.size();  // the last: "Montage ready"
  close();
  EXPECT_EQ(w.dialogs->shown.size(), dialogs);
  EXPECT_FALSE(w.tk->alive());
}

}  // namespace
}  // namespace tavrin
