#include "preview/player.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "ffmpeg/locate.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"

namespace tavrin::preview {
namespace {

namespace fs = std::filesystem;
using fixtures::live_children;
using fixtures::process_running;
using fixtures::ScopedEnv;
using fixtures::TempDir;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::IsEmpty;
using testing::SizeIs;

// Waits up to five seconds for `done`; its last answer.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Our children that have not ended, less those in `before`.
std::vector<int> running_children(const std::vector<int>& before = {}) {
  std::vector<int> out;
  for (int pid : live_children()) {
    if (process_running(pid) && std::find(before.begin(), before.end(), pid) == before.end()) out.push_back(pid);
  }
  return out;
}

// A folder alone on PATH with an ffplay (the test child program) that writes its
// arguments, one a line, to args.txt (whole, by renaming) and then does `rest`.
class FakeFfplay {
 public:
  explicit FakeFfplay(const std::string& rest = "hang") {
    program_ = fixtures::fake_program(dir_ / "ffplay", {"args-to=" + (dir_ / "args.txt").string(), rest});
#ifdef _WIN32
    path_.emplace("PATH", dir_.path().string());
#else
    path_.emplace("PATH", dir_.path().string() + ":/bin:/usr/bin");
#endif
  }
  std::string program() const { return program_.string(); }
  // The arguments of the last start (after the program's path), once written. Read
  // until the file opens with something in it: on Windows a file that is being
  // renamed into place can briefly fail to open.
  std::vector<std::string> args() const {
    const fs::path file = dir_ / "args.txt";
    std::vector<std::string> lines;
    eventually([&] {
      lines.clear();
      std::ifstream in(file);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      return !lines.empty();
    });
    return lines;
  }
  void forget_args() const { fs::remove(dir_ / "args.txt"); }

 private:
  TempDir dir_;
  fs::path program_;
  std::optional<ScopedEnv> path_;
};

// ffplay nowhere: an empty PATH and install folders that hold nothing.
struct NoFfplay {
  TempDir dir;
  ScopedEnv path{"PATH", ""};
#ifdef _WIN32
  ScopedEnv home{"USERPROFILE", dir.path().string()};
#else
  ScopedEnv home{"HOME", dir.path().string()};
#endif
  ScopedEnv files{"ProgramFiles", dir.path().string()};
  ScopedEnv data{"ProgramData", dir.path().string()};
};

TEST(PreviewWindow, LongEdgeIs640) {
  struct Case {
    int width, height;
    FrameSize window;
  };
  const Case cases[] = {
      {1920, 1080, {640, 360}}, {1080, 1920, {360, 640}}, {1080, 1080, {640, 640}}, {1440, 1080, {640, 480}},
      {2000, 1, {640, 1}},      {1, 2000, {1, 640}},      {1281, 720, {640, 360}},  // 359.7 is nearest to 360
      {1280, 1, {640, 1}},                                                              // 0.5 goes to the even 0, raised to 1
      {1280, 3, {640, 2}},                                                              // 1.5 goes to the even 2
      {1280, 5, {640, 2}},                                                              // 2.5 goes to the even 2
  };
  for (const auto& c : cases) EXPECT_EQ(_window_size(c.width, c.height), c.window) << c.width << "x" << c.height;
  EXPECT_THROW(_window_size(0, 1080), std::invalid_argument);
}

TEST(PlayArgs, TheSegmentFramedAsTheRenderInAWindowOfItsOwn) {
  const std::string crop_1080p = "scale=iw*sar:ih,scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080";
  // The seek lands on a key frame at or before the start; the trims keep the segment
  // alone, counted on the file's time line (which starts at the origin), and make its
  // start the 0 of picture and sound alike; sound that starts late gets silence before it.
  const std::string segment = "start=12.250000:end=17.250000";
  EXPECT_THAT(_play_args("/usr/bin/ffplay", "clips/beach.mp4", 12.25, 5.0, 1920, 1080, FitMode::crop, false),
              ElementsAre("/usr/bin/ffplay", "-hide_banner", "-loglevel", "error", "-ss", "12.250", "-t", "5.000", "-i",
                          "clips/beach.mp4", "-vf", "trim=" + segment + ",setpts=PTS-12.250000/TB," + crop_1080p, "-af",
                          "atrim=" + segment + ",asetpts=PTS-12.250000/TB,aresample=async=1:first_pts=0", "-x", "640",
                          "-y", "360", "-autoexit", "-window_title", "beach.mp4 @ 12.2s"));
  EXPECT_THAT(_play_args("ffplay", "clips/beach.mp4", 12.25, 5.0, 1920, 1080, FitMode::crop, true, {true, 1.4}),
              ElementsAre("ffplay", "-an", "-hide_banner", "-loglevel", "error", "-ss", "12.250", "-t", "5.000", "-i",
                          "clips/beach.mp4", "-vf",
                          "trim=start=13.650000:end=18.650000,setpts=PTS-13.650000/TB," + crop_1080p, "-x", "640", "-y",
                          "360", "-autoexit", "-window_title", "beach.mp4 @ 12.2s"));
  // A file without an index is opened before the key frame found for the start: what is
  // read covers the lead and the segment, and the trims stay on the file's time line.
  EXPECT_THAT(_play_args("ffplay", "take.mts", 12.25, 5.0, 1920, 1080, FitMode::crop, false, {false, 1.4},
                         Opening{9.5, 2.75}),
              ElementsAre("ffplay", "-hide_banner", "-loglevel", "error", "-ss", "9.500", "-t", "7.750", "-i",
                          "take.mts", "-vf", "trim=start=13.650000:end=18.650000,setpts=PTS-13.650000/TB," + crop_1080p,
                          "-af", "atrim=start=13.650000:end=18.650000,asetpts=PTS-13.650000/TB,aresample=async=1:first_pts=0",
                          "-x", "640", "-y", "360", "-autoexit", "-window_title", "take.mts @ 12.2s"));
  struct Case {
    fs::path path;
    double start, duration;
    int width, height;
    FitMode fit;
    const char *seek, *length, *input, *filter, *x, *y, *title;
  };
  const Case cases[] = {
      {"a/Take 1.mov", 12.3456, 4.25, 1080, 1920, FitMode::pad, "12.346", "4.250", "a/Take 1.mov",
       "scale=iw*sar:ih,scale=1080:1920:force_original_aspect_ratio=decrease,pad=1080:1920:(ow-iw)/2:(oh-ih)/2:color=black", "360",
       "640", "Take 1.mov @ 12.3s"},
      {"-x.mp4", 0.05, 0.5, 2000, 1, FitMode::crop, "0.050", "0.500", "./-x.mp4",
       "scale=iw*sar:ih,scale=2000:1:force_original_aspect_ratio=increase,crop=2000:1", "640", "1", "-x.mp4 @ 0.1s"},
      {"cut:1.mp4", 0.25, 2.0, 1080, 1080, FitMode::crop, "0.250", "2.000", "./cut:1.mp4",
       "scale=iw*sar:ih,scale=1080:1080:force_original_aspect_ratio=increase,crop=1080:1080", "640", "640", "cut:1.mp4 @ 0.2s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto args = _play_args("ffplay", c.path, c.start, c.duration, c.width, c.height, c.fit, false);
    ASSERT_THAT(args, SizeIs(21));
    EXPECT_EQ(args[5], c.seek);
    EXPECT_EQ(args[7], c.length);
    EXPECT_EQ(args[9], c.input);
    EXPECT_THAT(args[11], EndsWith(std::string("/TB,") + c.filter));
    EXPECT_EQ(args[15], c.x);
    EXPECT_EQ(args[17], c.y);
    EXPECT_EQ(args[20], c.title);
  }
}

TEST(Player, StartsFfplayWithTheArgumentList) {
  const FakeFfplay ffplay;
  EXPECT_TRUE(Player::available());
  Player player;
  ASSERT_TRUE(player.play("clips/beach.mp4", 12.25, 5.0, 1920, 1080));
  auto expected = _play_args(ffplay.program(), "clips/beach.mp4", 12.25, 5.0, 1920, 1080, FitMode::crop, false);
  expected.erase(expected.begin());
  EXPECT_THAT(ffplay.args(), ElementsAreArray(expected));

  ffplay.forget_args();
  ASSERT_TRUE(player.play("clips/beach.mp4", 1.0, 2.0, 1080, 1920, FitMode::pad, true));
  expected = _play_args(ffplay.program(), "clips/beach.mp4", 1.0, 2.0, 1080, 1920, FitMode::pad, true);
  expected.erase(expected.begin());
  EXPECT_THAT(ffplay.args(), ElementsAreArray(expected));
  player.stop();
}

TEST(Player, OnePreviewAtATime) {
  const std::vector<int> before = live_children();
  const FakeFfplay ffplay;
  Player player;
  ASSERT_TRUE(player.play("a.mp4", 1.0, 5.0, 1920, 1080));
  ASSERT_TRUE(eventually([&] { return running_children(before).size() == 1; }));
  const int first = running_children(before).at(0);

  ASSERT_TRUE(player.play("b.mp4", 2.0, 5.0, 1920, 1080));
  EXPECT_TRUE(eventually([&] { return !process_running(first); })) << "the first preview was asked to end";
  ASSERT_TRUE(eventually([&] { return running_children(before).size() == 1; }));
  const int second = running_children(before).at(0);
  EXPECT_NE(second, first);

  ASSERT_TRUE(player.play("c.mp4", 3.0, 5.0, 1920, 1080));
  EXPECT_TRUE(eventually([&] { return !process_running(second); }));
  EXPECT_THAT(running_children(before), SizeIs(1));

  player.stop();
  EXPECT_TRUE(eventually([&] { return running_children(before).empty(); }));
  player.stop();  // nothing left to stop
  player.play("d.mp4", 3.0, 5.0, 1920, 1080);
}  // the player goes: its preview with it

TEST(Player, NoPreviewOutlivesItsPlayer) {
  const std::vector<int> before = live_children();
  {
    const FakeFfplay ffplay;
    Player player;
    ASSERT_TRUE(player.play("a.mp4", 1.0, 5.0, 1920, 1080));
    ASSERT_TRUE(player.play("b.mp4", 1.0, 5.0, 1920, 1080));
  }
  std::vector<int> left = live_children();
  std::erase_if(left, [&](int pid) { return std::find(before.begin(), before.end(), pid) != before.end(); });
  EXPECT_THAT(left, IsEmpty()) << "every preview ended and reaped";
}

TEST(Player, StopOfAPreviewThatEndedByItself) {
  const std::vector<int> before = live_children();
  const FakeFfplay ffplay("exit=0");
  Player player;
  player.stop();  // no preview yet
  ASSERT_TRUE(player.play("a.mp4", 1.0, 5.0, 1920, 1080));
  ASSERT_TRUE(eventually([&] { return running_children(before).empty(); }));
  player.stop();
  player.stop();
  std::vector<int> left = live_children();
  std::erase_if(left, [&](int pid) { return std::find(before.begin(), before.end(), pid) != before.end(); });
  EXPECT_THAT(left, IsEmpty()) << "forgotten and reaped";
}

TEST(Player, WithoutFfplayNothingStartsAndThePreviewPlaysOn) {
  const std::vector<int> before = live_children();
  std::optional<FakeFfplay> ffplay(std::in_place);
  Player player;
  ASSERT_TRUE(player.play("a.mp4", 1.0, 5.0, 1920, 1080));
  ASSERT_TRUE(eventually([&] { return running_children(before).size() == 1; }));
  const int playing = running_children(before).at(0);
  {
    const NoFfplay none;
    EXPECT_FALSE(Player::available());
    EXPECT_FALSE(player.play("b.mp4", 1.0, 5.0, 1920, 1080));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(process_running(playing));
  }
  {  // found but cannot be started: counts as not found (the previous one was stopped first)
    // A folder of its own: Windows does not let the file of a running program be replaced.
    const TempDir broken;
    const fs::path program = broken / ("ffplay" + fixtures::exe_suffix());
    fixtures::write_file(program, "#!/no/such/shell\n");  // on Windows: no program either
    fs::permissions(program, fs::perms::owner_all);
    const ScopedEnv path("PATH", broken.path().string());
    EXPECT_FALSE(player.play("b.mp4", 1.0, 5.0, 1920, 1080));
  }
  EXPECT_TRUE(eventually([&] { return !process_running(playing); }));
}

// The installed ffplay takes our argument list: it plays the framed segment, with sound
// and muted, and quits by itself at the segment's end. SDL's stand-in drivers give it a
// window and a sound device where the test machine has neither.
TEST(Player, TheInstalledFfplayPlaysTheSegmentAndQuits) {
  REQUIRE_FFMPEG();
  const auto ffplay = _locate("ffplay");
  if (!ffplay) GTEST_SKIP() << "ffplay is not installed here";
  const fs::path clip = fixtures::media({.seconds = 3});
  const ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  const ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
  for (const auto& [fit, mute] : {std::pair{FitMode::crop, false}, std::pair{FitMode::pad, true}}) {
    SCOPED_TRACE(mute ? "padded, muted" : "cropped, with sound");
    proc::Options options;
    options.out = proc::Output::Discard;
    options.err = proc::Output::Pipe;
    proc::Process p = proc::Process::start(_play_args(*ffplay, clip, 1.0, 0.5, 1080, 1920, fit, mute), options);
    const auto code = p.wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(code.has_value()) << "ffplay did not quit at the segment's end";
    EXPECT_EQ(*code, 0) << p.err().read_all();
  }
}

}  // namespace
}  // namespace tavrin::preview
