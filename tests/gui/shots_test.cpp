// The Shots grid on a real window: its three looks, the card texts, stills arriving
// from real ffmpeg runs (and stale ones dropped), play, re-roll and nudge on a card,
// reframing, and the wheel.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "base/pathtext.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/probe.hpp"
#include "gui/formats.hpp"
#include "gui/tip_texts.hpp"
#include "gui_harness.hpp"
#include "media/output_shape.hpp"
#include "plan/edit.hpp"
#include "plan/planner.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"
#include "thumbs/fake_ffmpeg.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::ScopedEnv;
using fixtures::TempDir;
using testing::AppAccess;
using testing::Window;

// ffmpeg and ffprobe as they are, and a stand-in ffplay that writes its arguments, one a
// line, then "---", to `args` (each run in place of the one before), all alone on the
// search path while it lives.
struct RecordingFfplay {
  TempDir dir;
  std::string ffmpeg = find_binaries().first;
  std::string ffprobe = find_binaries().second;
  fs::path args = dir / "args.txt";
  bool made = [this] {
    fs::create_symlink(ffmpeg, dir / "ffmpeg");
    fs::create_symlink(ffprobe, dir / "ffprobe");
    fixtures::write_program(dir / "ffplay", "printf '%s\\n' \"$@\" --- > '" + path_text(args) + "'\n");
    return true;
  }();
  ScopedEnv path{"PATH", path_text(dir.path())};
  ScopedEnv home{"HOME", path_text(dir.path())};
};

class GuiShots : public ::testing::Test {
 protected:
  Window w;
  AppAccess inside() { return w.inside(); }

  // Lists `listed` (as the probe worker would) with "cut at pauses" off and a total of
  // 0, so that no plan of its own asks for stills.
  void list(std::vector<Source> listed) {
    inside().cut_at_pauses.set("0");
    inside().total.set("0");
    inside().events->post(Probed{std::move(listed), {}});
    ASSERT_TRUE(w.wait_ticks(1));
    ASSERT_TRUE(w.wait_until([&] { return !inside().replan_pending(); }));
  }

  // Replaces the plan and refills the grid, as a replan does.
  void show(Plan plan) {
    inside().show(std::move(plan));
  }

  std::vector<std::string> children() { return w.tk->call_list({"winfo", "children", inside().shots_inner}); }
  std::string picture(std::size_t card) { return w.call({inside().cards().at(card).picture, "cget", "-image"}); }
  std::string when(std::size_t card) { return w.text(inside().cards().at(card).when); }
  std::string card(std::size_t index) { return inside().shots_inner + ".c" + std::to_string(index); }
  std::string grid_info(const std::string& widget, const char* option) {
    const std::vector<std::string> info = w.tk->call_list({"grid", "info", widget});
    const auto at = std::find(info.begin(), info.end(), option);
    return at == info.end() ? "" : *(at + 1);
  }
  // The first picture that `ffmpeg` gives for `options`, as raw RGB.
  static std::string first_picture(const std::string& ffmpeg, std::vector<std::string> options) {
    options.insert(options.begin(), {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin"});
    options.insert(options.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    proc::Options pipes;
    pipes.out = proc::Output::Pipe;
    pipes.err = proc::Output::Pipe;
    const proc::Finished run = proc::run(options, pipes);
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_FALSE(run.out.empty());
    return run.out;
  }
  static std::string value_after(const std::vector<std::string>& words, const std::string& option) {
    const auto at = std::find(words.begin(), words.end(), option);
    return at == words.end() || at + 1 == words.end() ? std::string() : *(at + 1);
  }
  // The arguments a stand-in ffplay wrote to `file`, one a line, once it has written
  // all of them (its last line "---"); none before.
  static std::vector<std::string> played_args(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.empty() || lines.back() != "---") lines.clear();
    return lines;
  }
  bool stills_shown() {
    return std::all_of(inside().cards().begin(), inside().cards().end(),
                       [&](const Card& c) { return w.call({c.picture, "cget", "-image"}) != inside().blank; });
  }
};

TEST_F(GuiShots, EmptyFullAndOverflowingGrid) {
  w.open();
  // No plan: the two-line note alone, and every fill is a new generation.
  EXPECT_THAT(children(), ::testing::ElementsAre(inside().shots_inner + ".empty"));
  EXPECT_EQ(w.text(inside().shots_inner + ".empty"),
            "No shots yet. Add footage and set a length —\nevery clip the tool picks will appear here first.");
  const long long before = inside().thumb_generation();
  inside().replan();
  EXPECT_EQ(inside().thumb_generation(), before + 1);

  list({Source("/f/a.mp4", 600, 1920, 1080, 30, true)});
  const struct {
    const char* size;
    const char* total;
    int columns;
    std::size_t cards;
    const char* note;  // the overflow note, empty for none
    const char* row;
  } cases[] = {
      {"source", "60", 3, 60, "", ""},
      {"source", "61", 3, 60, "…and 1 more, not shown.", "21"},
      {"vertical", "61", 4, 60, "…and 1 more, not shown.", "16"},
      {"square", "75", 3, 60, "…and 15 more, not shown.", "21"},
      {"source", "7", 3, 7, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " " + c.total);
    inside().size.set(c.size);
    inside().total.set(c.total);
    inside().clip.set("1");
    inside().replan();
    EXPECT_EQ(inside().columns(), c.columns);
    EXPECT_EQ(inside().cards().size(), c.cards);
    const std::string more = inside().shots_inner + ".more";
    if (*c.note) {
      EXPECT_EQ(children().size(), c.cards + 1);
      EXPECT_EQ(w.text(more), c.note);
      EXPECT_EQ(grid_info(more, "-row"), c.row);
      EXPECT_EQ(grid_info(more, "-columnspan"), std::to_string(c.columns));
    } else {
      EXPECT_EQ(children().size(), c.cards);
    }
    // Every card shows its own clip (cards are kept from fill to fill) and waits for its still.
    for (std::size_t i = 0; i < inside().cards().size(); ++i) {
      EXPECT_EQ(when(i), format_clock(inside().review().clips[i].start()) + " +1s");
      EXPECT_EQ(picture(i), inside().blank);
    }
    // Cards fill the rows left to right.
    EXPECT_EQ(grid_info(card(c.cards - 1), "-row"), std::to_string((c.cards - 1) / c.columns));
    EXPECT_EQ(grid_info(card(c.cards - 1), "-column"), std::to_string((c.cards - 1) % c.columns));
  }
}

TEST_F(GuiShots, CardTexts) {
  w.open();
  const Source long_name("/f/a-day-at-the-seaside-with-the-whole-family.mp4", 600, 1920, 1080, 30, true);
  const Source short_name("/f/b.mp4", 300, 1080, 1920, 30, false);
  list({long_name, short_name});
  show({Clip(long_name, 75.5, 5), Clip(short_name, 3600.125, 4.25), Clip(long_name, 0, 0.1)});
  ASSERT_EQ(inside().cards().size(), 3u);
  // A name longer than the card gives up its middle, keeps its ending, and shows
  // whole on hover.
  const std::string shown = w.text(card(0) + ".name");
  EXPECT_THAT(shown, ::testing::StartsWith("1. a-day-at"));
  EXPECT_THAT(shown, ::testing::HasSubstr("…"));
  EXPECT_THAT(shown, ::testing::EndsWith(".mp4"));
  EXPECT_LE(w.number({"winfo", "reqwidth", card(0) + ".name"}), 160);
  w.call({"event", "generate", card(0) + ".name", "<Enter>", "-x", 2, "-y", 2});
  ASSERT_TRUE(w.wait_until([&] { return w.tk->call_list({"winfo", "children", card(0) + ".name"}).size() == 1; }));
  const std::string tip = w.tk->call_list({"winfo", "children", card(0) + ".name"}).at(0);
  EXPECT_EQ(w.text(tip + ".text"), "/f/a-day-at-the-seaside-with-the-whole-family.mp4");
  EXPECT_EQ(when(0), "01:15.50 +5s");
  EXPECT_EQ(w.text(card(1) + ".name"), "2. b.mp4");
  EXPECT_EQ(when(1), "60:00.12 +4.25s");
  EXPECT_EQ(when(2), "00:00.00 +0.1s");
  EXPECT_EQ(picture(0), inside().blank);
  EXPECT_EQ(w.call({"image", "width", inside().blank}), "160");
  EXPECT_EQ(w.call({"image", "height", inside().blank}), "90");
  // The buttons, their styles and tips.
  const struct {
    const char* path;
    const char* text;
    std::string_view tip;
  } buttons[] = {{".top.play", "▶ play", tips::PLAY},
                 {".top.reroll", "↻ re-roll", tips::REROLL},
                 {".bottom.earlier", "−½s", tips::EARLIER},
                 {".bottom.later", "+½s", tips::LATER}};
  for (const auto& b : buttons) {
    EXPECT_EQ(w.text(card(0) + b.path), b.text);
    EXPECT_EQ(w.style(card(0) + b.path), "Amber.TButton");
  }

  // Portrait stills in four columns of long names: every column is in sight, and every
  // name within its card.
  inside().size.set("vertical");
  show(Plan(8, Clip(long_name, 1, 1)));
  w.call({inside().tabs, "select", ".body.tabs.shots"});
  w.tk->update();
  EXPECT_EQ(inside().columns(), 4);
  EXPECT_EQ(grid_info(card(3), "-column"), "3");
  EXPECT_LE(w.number({"winfo", "reqwidth", card(3) + ".name"}), 130);
  EXPECT_LE(w.number({"winfo", "reqwidth", inside().shots_inner}), w.number({"winfo", "width", inside().shots_canvas}));
}

TEST_F(GuiShots, NudgeAndRerollOnACard) {
  w.open();
  const Source a("/f/a.mp4", 60, 1920, 1080, 30, false);
  const Source single("/f/single.mp4", 5, 1920, 1080, 30, false);  // room for one clip only
  list({a, single});
  inside().clip.set("5");
  show({Clip(a, 0, 5), Clip(a, 5.2, 5), Clip(single, 0, 5)});
  const Plan before = inside().review().clips;

  // Hemmed in by the start of the file: nothing moves, the card stays.
  w.call({card(0) + ".bottom.earlier", "invoke"});
  EXPECT_EQ(w.status(), "That clip has nowhere left to move.");
  EXPECT_EQ(inside().review().clips, before);
  EXPECT_EQ(when(0), "00:00.00 +5s");

  // Stopped short by the next clip: it moves by the room there is.
  w.call({card(0) + ".bottom.later", "invoke"});
  EXPECT_EQ(inside().review().clips[0].start(), 0.2);
  EXPECT_EQ(when(0), "00:00.20 +5s");
  EXPECT_EQ(w.status(), "Shot updated.");
  EXPECT_EQ(inside().review().clips[1], before[1]);

  // A file with no other moment: the planner's reason on one line, nothing changed.
  const std::string style = w.style(inside().status);
  w.call({card(2) + ".top.reroll", "invoke"});
  std::string reason;
  try {
    plan::reroll(inside().review().clips, 2, 5);
  } catch (const ImpossiblePlan& e) {
    reason = e.what();
  }
  ASSERT_FALSE(reason.empty());
  std::replace(reason.begin(), reason.end(), '\n', ' ');
  EXPECT_EQ(w.status(), reason);
  EXPECT_EQ(w.style(inside().status), style);
  EXPECT_EQ(inside().review().clips[2], before[2]);

  // A clip length that is not a number: its own message, one line.
  inside().clip.set("five");
  w.call({card(1) + ".top.reroll", "invoke"});
  EXPECT_EQ(w.status(), "The clip length must be a number.");
  inside().clip.set("5");

  // A re-roll with room: only this clip changes, the card shows its new time.
  const Plan now = inside().review().clips;
  w.call({card(1) + ".top.reroll", "invoke"});
  EXPECT_EQ(w.status(), "Shot updated.");
  EXPECT_NE(inside().review().clips[1].start(), now[1].start());
  EXPECT_EQ(inside().review().clips[1].source().key(), "/f/a.mp4");
  EXPECT_EQ(inside().review().clips[0], now[0]);
  EXPECT_EQ(inside().review().clips[2], now[2]);
  EXPECT_EQ(when(1), format_clock(inside().review().clips[1].start()) + " +5s");
}

TEST_F(GuiShots, ARerollNeverReplaysFootageThatANudgedClipReachesInto) {
  w.open();
  // 30 s and clips of 4 s: slots of 30/7 s. The second clip, nudged half a second later,
  // ends inside slot 3; re-rolling the first must never land on that footage.
  const Source talk("/f/talk.mp4", 30, 1920, 1080, 30, false);
  list({talk});
  inside().clip.set("4");
  show({Clip(talk, 0.1, 4), Clip(talk, 8.857, 4)});
  w.call({card(1) + ".bottom.later", "invoke"});
  ASSERT_EQ(inside().review().clips[1].start(), 9.357);
  for (int i = 0; i < 40; ++i) {
    w.call({card(0) + ".top.reroll", "invoke"});
    ASSERT_EQ(w.status(), "Shot updated.");
    const Clip& moved = inside().review().clips[0];
    EXPECT_TRUE(moved.start() + moved.duration() <= 9.357 || moved.start() >= 13.357) << moved.start();
  }
}

TEST_F(GuiShots, ThePlanLineShowsThePlanAsItIsAfterAnEdit) {
  w.open();
  // Cut at pauses: a re-rolled clip takes the length between the pauses it lands on, so
  // the lengths and the total of the plan change with it.
  const Source talk("/f/talk.mp4", 60, 1920, 1080, 30, false);
  list({talk});
  inside().clip.set("5");
  inside().review().points[talk.key()] = {3.0, 7.5, 14.0, 17.2, 26.0, 31.9, 38.0, 41.1, 50.0, 56.3};
  inside().cut_at_pauses.set("1");
  show({Clip(talk, 3.0, 4.5), Clip(talk, 14.0, 3.2)});
  std::set<std::string> lines;
  for (int i = 0; i < 10; ++i) {
    w.call({card(i % 2) + ".top.reroll", "invoke"});
    ASSERT_EQ(w.status(), "Shot updated.");
    const std::string now = plan::summarise(inside().review().clips, inside().review().sources, 5, true);
    EXPECT_TRUE(w.plan_line().starts_with(now + "  ·  ")) << w.plan_line() << " / " << now;
    lines.insert(now);
  }
  EXPECT_GT(lines.size(), 1u);  // the edits did change what the line says
  w.call({card(0) + ".bottom.later", "invoke"});
  EXPECT_TRUE(w.plan_line().starts_with(plan::summarise(inside().review().clips, inside().review().sources, 5, true)));
}

TEST_F(GuiShots, PictureAndPlayButtonPlayTheClip) {
#ifdef _WIN32
  GTEST_SKIP() << "the stand-in ffplay is a shell script";
#endif
  TempDir dir;
  // ffmpeg and ffprobe where they are, and an ffplay that writes down its arguments.
  const auto [ffmpeg, ffprobe] = find_binaries();
  fs::create_symlink(ffmpeg, dir / "ffmpeg");
  fs::create_symlink(ffprobe, dir / "ffprobe");
  const ScopedEnv path("PATH", path_text(dir.path()));
  const ScopedEnv home("HOME", path_text(dir.path()));
  const ScopedEnv files("ProgramFiles", path_text(dir.path()));
  const ScopedEnv data("ProgramData", path_text(dir.path()));
  w.open();
  const Source a("/f/a clip with a rather long name.mp4", 60, 1280, 720, 25, true);
  list({a});
  show({Clip(a, 12.5, 5)});

  inside().play(0);
  EXPECT_EQ(w.status(), "ffplay not found — it ships with FFmpeg; reinstall to preview.");
  EXPECT_EQ(w.style(inside().status), "Bad.TLabel");

  const fs::path args = dir / "args.txt";
  fixtures::write_program(dir / "ffplay", "printf '%s\\n' \"$@\" --- >> '" + path_text(args) + "'\n");
  inside().mute.set("1");
  // Each start writes its arguments and "---". A new preview ends the one before, so
  // each is let write first.
  std::vector<std::string> lines;
  auto started = [&](long count) {
    return w.wait_until([&] {
      lines.clear();
      std::ifstream in(args);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      return std::count(lines.begin(), lines.end(), "---") == count;
    });
  };
  w.call({"event", "generate", inside().cards()[0].picture, "<Button-1>"});
  EXPECT_EQ(w.status(), "Playing shot 1 — a clip with a rather long nam…");
  EXPECT_EQ(w.style(inside().status), "Muted.TLabel");
  ASSERT_TRUE(started(1));
  w.call({card(0) + ".top.play", "invoke"});
  EXPECT_EQ(w.status(), "Playing shot 1 — a clip with a rather long nam…");
  ASSERT_TRUE(started(2));

  // Both are the muted preview of this clip.
  std::vector<std::string> expected =
      preview::_play_args("ffplay", a.path(), 12.5, 5, 1280, 720, FitMode::crop, true);
  expected.erase(expected.begin());
  expected.push_back("---");
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 2)),
            expected);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 2), lines.end()),
            expected);
  // A preview that has ended by itself is reaped: no child is left, not even one that
  // has ended and is not yet reaped.
  EXPECT_TRUE(w.wait_until([] { return fixtures::live_children().empty(); })) << fixtures::live_children().size();
  // Nor is it still said to be playing.
  EXPECT_TRUE(w.wait_until([&] { return w.status() == "Ready."; })) << w.status();
}

// The preview begins at the clip's first frame. ffplay itself shows no pictures a test
// can read, so its recorded arguments go through ffmpeg the way ffplay reads a file: its
// seek lands on the key frame before the start, and time stamps stay as in the file.
TEST_F(GuiShots, ThePreviewBeginsAtTheClipsFirstFrame) {
#ifdef _WIN32
  GTEST_SKIP() << "the stand-in ffplay is a shell script";
#endif
  REQUIRE_FFMPEG();
  const RecordingFfplay ffplay;
  const std::string& ffmpeg = ffplay.ffmpeg;
  const std::string& ffprobe = ffplay.ffprobe;
  const fs::path& args = ffplay.args;
  w.open();

  // A key frame every 2 s: the seek to 5.3 s lands on the one at 4 s.
  const fs::path file = fixtures::fixture("preview_key2s.mp4", [](const fs::path& out) {
    fixtures::run_ffmpeg({"-i", path_text(fixtures::media({.seconds = 8})), "-c:v", "libx264", "-g", "50", "-c:a",
                          "copy", path_text(out)});
  });
  const Source source = probe(file, ffprobe);
  list({source});
  show({Clip(source, 5.3, 2)});
  inside().play(0);
  std::vector<std::string> played;
  ASSERT_TRUE(w.wait_until([&] { return !(played = played_args(args)).empty(); }));
  const std::string filter = value_after(played, "-vf");
  ASSERT_THAT(filter, ::testing::StartsWith("trim="));
  ASSERT_EQ(value_after(played, "-ss"), "5.300");
  const std::vector<std::string> as_ffplay = {"-copyts", "-noaccurate_seek", "-ss", "5.300",
                                              "-i", path_text(source.path()), "-an"};
  auto with = [&](std::vector<std::string> options, const std::string& vf) {
    options.insert(options.end(), {"-vf", vf});
    return options;
  };
  const std::string framing = geometry_filter(320, 180, FitMode::crop);
  // The clip's first frame as the render takes it: an exact seek to its start.
  const std::string clip_first =
      first_picture(ffmpeg, {"-ss", "5.300", "-i", path_text(source.path()), "-an", "-vf", framing});
  EXPECT_TRUE(first_picture(ffmpeg, with(as_ffplay, filter)) == clip_first) << "the preview does not begin at the clip";
  // Without the trims it would begin at the key frame, 1.3 s early.
  EXPECT_FALSE(first_picture(ffmpeg, with(as_ffplay, framing)) == clip_first);
}

// A phone clip stored sideways and shown turned: the preview turns it before it frames
// it, as the render does (and the card's still), for a landscape and a portrait output.
// ffplay turns a picture itself only after its -vf, which the recorded arguments going
// through ffmpeg show by a turn after their filter unless they ask for none.
TEST_F(GuiShots, ThePreviewTurnsFootageBeforeItFramesItAsTheRenderDoes) {
#ifdef _WIN32
  GTEST_SKIP() << "the stand-in ffplay is a shell script";
#endif
  REQUIRE_FFMPEG();
  const RecordingFfplay ffplay;
  const std::string& ffmpeg = ffplay.ffmpeg;
  const std::string& ffprobe = ffplay.ffprobe;
  const fs::path& args = ffplay.args;
  w.open();
  // 320x180 stored, marked to be shown turned: 180x320 upright (FFmpeg's marker of
  // "rotate=90" turns it a quarter counterclockwise).
  const fs::path file = fixtures::fixture("preview_turned.mp4", [](const fs::path& out) {
    const fs::path plain = out.parent_path() / (out.stem().string() + ".plain.mp4");
    fixtures::run_fixture_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=3", "-c:v", "libx264",
                                  "-g", "25", path_text(plain)});
    fixtures::run_fixture_ffmpeg({"-i", path_text(plain), "-c", "copy", "-metadata:s:v:0", "rotate=90", path_text(out)});
    fs::remove(plain);
  });
  const Source source = probe(file, ffprobe);
  ASSERT_EQ(source.size(), std::make_pair(180, 320));
  ASSERT_EQ(source.turn(), 270);
  list({source});
  for (const char* size : {"720p", "vertical"}) {
    SCOPED_TRACE(size);
    inside().size.set(size);
    fs::remove(args);
    show({Clip(source, 1.0, 1)});
    inside().play(0);
    std::vector<std::string> played;
    ASSERT_TRUE(w.wait_until([&] { return !(played = played_args(args)).empty(); }));
    const bool turns_itself = std::find(played.begin(), played.end(), "-noautorotate") == played.end();
    const std::vector<std::string> as_ffplay = {"-copyts", "-noaccurate_seek", "-noautorotate", "-ss",
                                                value_after(played, "-ss"), "-i", path_text(file), "-an", "-vf",
                                                value_after(played, "-vf") + (turns_itself ? ",transpose=cclock" : "")};
    const auto [width, height] = *preset_size(size);
    const std::string rendered =
        first_picture(ffmpeg, {"-ss", "1.000", "-i", path_text(file), "-an", "-vf", geometry_filter(width, height, FitMode::crop)});
    EXPECT_TRUE(first_picture(ffmpeg, as_ffplay) == rendered) << "the preview shows another picture than the render";
  }
}

// Stills are grabbed by two ffmpeg runs at a time here, the cards in view first, a few
// of them per run: after a scroll to the end of a 60-card grid, the next runs grab the
// cards now in view. The stand-in ffmpeg notes when each run starts and ends, with the
// times it was asked for.
TEST_F(GuiShots, StillsInViewComeFirstSeveralAtATime) {
  REQUIRE_SHELL_STAND_INS();
  // Each run waits until the test has scrolled (the file `go` exists), then a little.
  const TempDir dir;
  const std::string go = path_text(dir / "go");
  const fixtures::FakeFFmpeg ffmpeg("times=''\n"
                                    "while [ $# -gt 0 ]; do [ \"$1\" = -ss ] && times=\"$times $2\"; shift; done\n"
                                    "printf 'start%s\\n' \"$times\" >> \"$LOG\"\n"
                                    "while [ ! -e '" + go + "' ]; do /bin/sleep 0.05; done\n/bin/sleep 0.2\n"
                                    "printf 'end%s\\n' \"$times\" >> \"$LOG\"\n");
  w.still_workers = 2;
  w.open();
  w.call({inside().tabs, "select", 1});
  const Source a("/f/a.mp4", 3600, 1920, 1080, 30, true);
  list({a});
  Plan sixty;
  for (int i = 0; i < 60; ++i) sixty.emplace_back(a, 10.0 * i, 1);  // card i is grabbed at 10 i + 0.5 s
  show(sixty);
  w.tk->update();
  w.call({inside().shots_canvas, "yview", "moveto", 1.0});
  w.tk->update();
  const auto view = inside().cards_in_view();
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->second, 59u);
  EXPECT_GT(view->first, 40u);
  std::ofstream(dir / "go") << "go";

  ASSERT_TRUE(w.wait_until([&] { return ffmpeg.runs().size() >= 8; }, std::chrono::seconds(20)));
  const std::vector<std::string> log = ffmpeg.runs();
  std::vector<std::vector<std::size_t>> started;  // the cards of each run, in the order the runs started
  for (const std::string& line : log) {
    if (!line.starts_with("start ")) continue;
    std::istringstream times(line.substr(6));
    started.emplace_back();
    for (double at = 0; times >> at;) started.back().push_back(static_cast<std::size_t>(at / 10));
  }
  // Two runs before the first one ends.
  ASSERT_GE(log.size(), 2u);
  EXPECT_TRUE(log[0].starts_with("start ") && log[1].starts_with("start ")) << log[0] << " / " << log[1];
  // The first two were taken before the scroll, a few stills each; the next two take the
  // first cards in view, a few each (two at a time, so either of a pair may start first).
  ASSERT_GE(started.size(), 4u);
  for (std::size_t run = 0; run < 4; ++run) EXPECT_EQ(started[run].size(), STILL_BATCH_SOON) << run;
  std::set<std::size_t> next(started[2].begin(), started[2].end());
  next.insert(started[3].begin(), started[3].end());
  std::set<std::size_t> first_in_view;
  for (std::size_t card = view->first; card < view->first + 2 * STILL_BATCH_SOON; ++card) first_in_view.insert(card);
  EXPECT_EQ(next, first_in_view);
}

// A long plan scrolled to its end, then made short: the cards stay in view.
TEST_F(GuiShots, AShorterPlanKeepsItsCardsInView) {
  w.open();
  w.call({inside().tabs, "select", 1});
  const Source a("/f/a.mp4", 3600, 1920, 1080, 30, false);
  list({a});
  Plan sixty;
  for (int i = 0; i < 60; ++i) sixty.emplace_back(a, 10.0 * i, 1);
  show(sixty);
  w.tk->update();
  w.call({inside().shots_canvas, "yview", "moveto", 1.0});
  w.tk->update();
  ASSERT_GT(inside().cards_in_view()->first, 40u);
  // Still reaching the last card in view: the view stays on the cards.
  const std::size_t last = inside().cards_in_view()->first;
  show(Plan(sixty.begin(), sixty.begin() + static_cast<std::ptrdiff_t>(last + 1)));
  w.tk->update();
  ASSERT_TRUE(inside().cards_in_view().has_value()) << "an empty panel";
  EXPECT_EQ(inside().cards_in_view()->second, last);
  // Six cards: nothing is left where the view was, so it goes to the top.
  show(Plan(sixty.begin(), sixty.begin() + 6));
  w.tk->update();
  ASSERT_TRUE(inside().cards_in_view().has_value()) << "an empty panel";
  EXPECT_EQ(inside().cards_in_view()->first, 0u);
  EXPECT_EQ(w.call({inside().shots_canvas, "canvasy", 0}), "0.0");
}

// A window closed while its still workers wait on grabs that never end: the grabs are
// stopped and every worker has ended by the time the window has gone. Each worker holds
// the event queue and the stills cache, so once both are free no worker runs.
TEST_F(GuiShots, NoWorkerOutlivesTheWindow) {
  REQUIRE_SHELL_STAND_INS();
  const fixtures::FakeFFmpeg ffmpeg("printf 'start\\n' >> \"$LOG\"\nwhile :; do /bin/sleep 0.05; done\n");
  w.still_workers = 3;
  w.open();
  w.call({inside().tabs, "select", 1});
  const Source a("/f/a.mp4", 3600, 1920, 1080, 30, true);
  list({a});
  Plan sixty;
  for (int i = 0; i < 60; ++i) sixty.emplace_back(a, 10.0 * i, 1);
  show(sixty);
  ASSERT_TRUE(w.wait_until([&] { return ffmpeg.runs().size() >= 3; }, std::chrono::seconds(20)));
  const std::weak_ptr<EventQueue> queue = inside().events;
  const std::weak_ptr<thumbs::ThumbCache> cache = inside().cache();
  w.app.reset();
  EXPECT_TRUE(queue.expired()) << "a worker still holds the event queue";
  EXPECT_TRUE(cache.expired()) << "a worker still holds the stills cache";
  EXPECT_TRUE(fixtures::live_children().empty());
}

// The grid from the keyboard: Tab reaches a card (not its buttons), the arrows move
// between cards, a card scrolls into view when it takes the focus, minus and plus nudge
// it, R re-rolls it, Enter plays it; the focused card shows a violet border.
TEST_F(GuiShots, CardsWorkFromTheKeyboard) {
  w.open();
  w.call({inside().tabs, "select", 1});
  const Source a("/f/a.mp4", 3600, 1920, 1080, 30, true);
  list({a});
  Plan sixty;
  for (int i = 0; i < 60; ++i) sixty.emplace_back(a, 30.0 * i + 10, 1);
  show(sixty);
  w.tk->update();
  auto focused = [&] { return w.call({"focus"}); };
  auto key = [&](const char* event) {
    w.call({"event", "generate", focused(), event});
    w.tk->update();
  };
  w.call({"focus", "-force", card(0)});
  w.tk->update();
  EXPECT_EQ(w.call({"tk_focusNext", card(0)}), card(1)) << "Tab skips the card's buttons";
  EXPECT_EQ(w.call({card(0), "cget", "-style"}), "Shot.TFrame");
  EXPECT_EQ(w.call({"ttk::style", "lookup", "Shot.TFrame", "-bordercolor", "focus"}), "#6C3DF4");
  EXPECT_EQ(w.call({"ttk::style", "lookup", "Shot.TFrame", "-bordercolor"}), "#FFFFFF");
  EXPECT_EQ(w.call({card(0), "instate", "focus"}), "1");
  key("<Right>");
  EXPECT_EQ(focused(), card(1));
  key("<Down>");
  EXPECT_EQ(focused(), card(1 + static_cast<std::size_t>(inside().columns())));
  key("<Up>");
  key("<Left>");
  key("<Left>");  // before the first card: stays
  EXPECT_EQ(focused(), card(0));

  // The last card, far below the view, scrolls into it when it takes the focus.
  w.call({"focus", "-force", card(59)});
  w.tk->update();
  const auto view = inside().cards_in_view();
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->second, 59u);

  const double start = inside().review().clips[59].start();  // 30 s from its neighbours: free to move
  key("<minus>");
  EXPECT_DOUBLE_EQ(inside().review().clips[59].start(), start - NUDGE);
  key("<plus>");
  key("<period>");
  EXPECT_DOUBLE_EQ(inside().review().clips[59].start(), start + NUDGE);
  const Clip before = inside().review().clips[59];
  key("<r>");
  EXPECT_NE(inside().review().clips[59], before) << "re-rolled";
  key("<Return>");
  EXPECT_TRUE(w.status() == "Playing shot 60 — a.mp4" || w.status() == PLAYER_MISSING) << w.status();
}

TEST_F(GuiShots, StillsArriveAndStaleOnesAreDropped) {
  REQUIRE_FFMPEG();
  const fs::path file = fixtures::media({.seconds = 12, .width = 320, .height = 180});
  w.open();
  const Source a(file, 12, 320, 180, 25, true);
  list({a});
  show({Clip(a, 0, 3), Clip(a, 4, 3), Clip(a, 8, 3)});
  ASSERT_TRUE(w.wait_until([&] { return stills_shown(); }, std::chrono::seconds(30)));
  const std::string first = picture(0);
  EXPECT_EQ(w.call({"image", "width", first}), "160");
  EXPECT_EQ(w.call({"image", "height", first}), "90");
  EXPECT_NE(picture(1), first);

  // A refill: every card starts blank again; stills of the old generation, for a card
  // that does not exist or for another moment than the card's are dropped.
  const long long old = inside().thumb_generation();
  inside().show(inside().review().clips);
  const long long now = inside().thumb_generation();
  ASSERT_EQ(now, old + 1);
  EXPECT_EQ(picture(0), inside().blank);
  const std::string key = path_text(file);
  inside().show_thumb(old, 0, key, 1.5);
  inside().show_thumb(now, 3, key, 1.5);
  inside().show_thumb(now, 0, key, 5.5);
  inside().show_thumb(now, 0, "/elsewhere.mp4", 1.5);
  EXPECT_EQ(picture(0), inside().blank);
  inside().show_thumb(now, 0, key, 1.5);
  EXPECT_EQ(picture(0), first) << "the cached photo of this moment";

  // After a nudge the card waits for its own new still, never the one before it.
  w.call({card(2) + ".bottom.later", "invoke"});
  EXPECT_EQ(picture(2), inside().blank);
  inside().show_thumb(now, 2, key, 9.5);
  EXPECT_EQ(picture(2), inside().blank);
  ASSERT_TRUE(w.wait_until([&] { return picture(2) != inside().blank; }, std::chrono::seconds(30)));
  EXPECT_EQ(inside().review().clips[2].start(), 8.5);
}

TEST_F(GuiShots, ReframingRefillsAndComingBackServesTheCachedStills) {
  REQUIRE_SHELL_STAND_INS();
  REQUIRE_FFMPEG();
  const fs::path file = fixtures::media({.seconds = 12, .width = 320, .height = 180});
  const fixtures::FakeFFmpeg ffmpeg = fixtures::FakeFFmpeg::counting();
  // The stills grabbed so far: one "-ss" each, whether a run grabbed one or several.
  const auto grabs = [&] {
    std::size_t count = 0;
    for (const std::string& run : ffmpeg.runs()) {
      for (std::size_t at = run.find("-ss "); at != std::string::npos; at = run.find("-ss ", at + 1)) ++count;
    }
    return count;
  };
  w.open();
  const Source a(file, 12, 320, 180, 25, true);
  list({a});
  inside().size.set("vertical");
  show({Clip(a, 0, 3), Clip(a, 4, 3)});
  ASSERT_TRUE(w.wait_until([&] { return stills_shown(); }, std::chrono::seconds(30)));
  const std::vector<std::string> cropped = {picture(0), picture(1)};
  const std::size_t runs = grabs();
  EXPECT_EQ(runs, 2u);
  EXPECT_EQ(w.call({"image", "width", cropped[0]}), "90");
  EXPECT_EQ(w.call({"image", "height", cropped[0]}), "160");
  EXPECT_EQ(inside().columns(), 4);

  const std::string crop_blank = inside().blank;
  inside().fit.set("pad");
  EXPECT_NE(inside().blank, crop_blank) << "a new placeholder";
  EXPECT_EQ(picture(0), inside().blank);
  ASSERT_TRUE(w.wait_until([&] { return stills_shown(); }, std::chrono::seconds(30)));
  EXPECT_EQ(grabs(), runs + 2) << "grabbed again in the new fit";
  EXPECT_NE(picture(0), cropped[0]);

  inside().fit.set("crop");
  ASSERT_TRUE(w.wait_until([&] { return stills_shown(); }, std::chrono::seconds(30)));
  EXPECT_EQ(grabs(), runs + 2) << "no ffmpeg run on the way back";
  EXPECT_EQ(picture(0), cropped[0]);
  EXPECT_EQ(picture(1), cropped[1]);

  // Another output of the same still shape reframes nothing.
  inside().size.set("source");
  const long long generation = inside().thumb_generation();
  inside().size.set("1080p");
  EXPECT_EQ(inside().thumb_generation(), generation);
  EXPECT_EQ(inside().columns(), 3);
}

TEST_F(GuiShots, AWiderWindowHoldsMoreColumns) {
  w.open();
  list({Source("/f/a.mp4", 600, 1920, 1080, 30, false)});
  inside().total.set("61");
  inside().clip.set("1");
  inside().replan();
  w.call({inside().tabs, "select", ".body.tabs.shots"});
  const std::string more = inside().shots_inner + ".more";
  // Width of the window, the columns it holds, and card 7's row and column.
  const struct {
    int width;
    int columns;
    const char* row;
    const char* column;
    const char* more_row;
  } cases[] = {{720, 3, "2", "1", "21"}, {1280, 6, "1", "1", "11"}, {720, 3, "2", "1", "21"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    w.call({"wm", "geometry", ".", std::to_string(c.width) + "x660"});
    ASSERT_TRUE(w.wait_until([&] { return inside().columns() == c.columns; }));
    w.tk->update();
    EXPECT_EQ(grid_info(card(7), "-row"), c.row);
    EXPECT_EQ(grid_info(card(7), "-column"), c.column);
    EXPECT_EQ(grid_info(more, "-row"), c.more_row);
    EXPECT_EQ(grid_info(more, "-columnspan"), std::to_string(c.columns));
    // Every card is whole inside the grid's width.
    const int grid_right = w.number({"winfo", "width", inside().shots_canvas});
    for (std::size_t i = 0; i < inside().cards().size(); ++i)
      EXPECT_LE(w.number({"winfo", "x", card(i)}) + w.number({"winfo", "width", card(i)}), grid_right) << i;
  }
}

TEST_F(GuiShots, TheWheelScrollsTheGridWhileThePointerIsOverIt) {
  w.open();
  const Source a("/f/a.mp4", 600, 1920, 1080, 30, false);
  list({a});
  inside().total.set("60");
  inside().clip.set("1");
  inside().replan();
  w.call({inside().tabs, "select", ".body.tabs.shots"});
  w.tk->update();
  const std::string canvas = inside().shots_canvas;
  auto top = [&] { return std::stod(w.tk->call_list({canvas, "yview"}).at(0)); };
  ASSERT_EQ(top(), 0.0);

  w.call({"event", "generate", canvas, "<Enter>"});
  w.call({"event", "generate", canvas, "<MouseWheel>", "-delta", -120});
  const double one = top();
  EXPECT_GT(one, 0.0) << "one notch toward the user scrolls down";
  w.call({"event", "generate", canvas, "<MouseWheel>", "-delta", -60});
  EXPECT_EQ(top(), one) << "less than a notch scrolls nothing";
  // Into a card is still over the grid.
  w.call({"event", "generate", canvas, "<Leave>", "-detail", "NotifyInferior"});
  w.call({"event", "generate", inside().cards()[0].picture, "<MouseWheel>", "-delta", -120});
  const double two = top();
  EXPECT_GT(two, one);
  if (w.call({"tk", "windowingsystem"}) == "x11") {
    // X11 reports the wheel as buttons 4 (away from the user) and 5.
    w.call({"event", "generate", inside().cards()[0].picture, "<Button-5>"});
    const double three = top();
    EXPECT_GT(three, two);
    w.call({"event", "generate", inside().cards()[0].picture, "<Button-4>"});
    EXPECT_LT(top(), three);
  }
  w.call({"event", "generate", canvas, "<MouseWheel>", "-delta", 240});
  EXPECT_EQ(top(), 0.0);

  // Out of the grid: the wheel belongs to the rest of the window again.
  w.call({"event", "generate", canvas, "<Leave>", "-detail", "NotifyAncestor"});
  w.call({"event", "generate", canvas, "<MouseWheel>", "-delta", -120});
  EXPECT_EQ(top(), 0.0);
  EXPECT_EQ(w.call({"bind", "all", "<MouseWheel>"}), "");
}

}  // namespace
}  // namespace tavrin
