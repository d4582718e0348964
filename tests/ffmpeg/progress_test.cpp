/*
 * Drives run_with_progress with a scripted child program, and in two tests with a real FFmpeg
 * encode, and checks what reaches the caller. Lines on the child's standard output become
 * fractions of the total for the progress callback, with the cancel callback polled along the way.
 * Its error output becomes the text of RenderFailed, and a successful run ends with a fraction of
 * exactly 1.0. Tests that fail, cancel or throw also check that no child process is left behind.
 */
#include "ffmpeg/progress.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/pathtext.hpp"
#include "ffmpeg/errors.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "ffmpeg/probe.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::live_children;
using fixtures::TempDir;
using testing::ElementsAre;
using testing::IsEmpty;

// One run of a fake ffmpeg with recording callbacks.
struct FakeRun {
  // Neither this list nor the poll count is reset between calls, so each run needs an object of
  // its own.
  std::vector<double> progress;
  int polls = 0;
  int cancel_at_poll = -1;  // answer true from this poll on (1-based); -1: never
  // Stays empty when the run succeeds.
  std::string failure;      // "Cancelled: ..." or "RenderFailed: ..."

  // Turns the two expected exceptions into text, so a table can compare outcome and message in one
  // string. Any other exception escapes and fails the test.
  void operator()(const fs::path& program, double total, bool with_progress = true, bool with_cancel = true) {
    // Left empty when not wanted, which is how a caller without callbacks looks to
    // run_with_progress.
    std::function<void(double)> on_progress;
    std::function<bool()> should_cancel;
    if (with_progress) on_progress = [this](double f) { progress.push_back(f); };
    // The count goes up before the comparison, so polls are counted even when no cancel is
    // planned. The second condition is needed because any count is at least -1, and the default
    // would otherwise cancel at the first poll.
    if (with_cancel) should_cancel = [this] { return ++polls >= cancel_at_poll && cancel_at_poll > 0; };
    try {
      run_with_progress({path_text(program), "-progress", "pipe:1"}, total, on_progress, should_cancel);
    } catch (const Cancelled& e) {
      failure = std::string("Cancelled: ") + e.what();
    } catch (const RenderFailed& e) {
      failure = std::string("RenderFailed: ") + e.what();
    }
  }
};

// The fake ffmpeg is the test child program (a copy named "ffmpeg") doing `steps`; it
// runs the same on every platform.
fs::path fake_ffmpeg(const TempDir& dir, const std::vector<std::string>& steps) {
  // Tests call this repeatedly with one directory, so a later script takes the place of the
  // earlier one under the same name.
  return fixtures::fake_program(dir / "ffmpeg", steps);
}

TEST(RunWithProgress, ProgressRecordsBecomeClampedFractions) {
  TempDir dir;
  // With a total of 2 s, 500000 µs gives 0.25, 3000000 is cut to 1.0, -5 is raised to 0.0,
  // 1_000_000 reads as 0.5 despite the carriage return, and the oversized number counts as 1.0.
  // The last 1.0 in the expected list comes from the successful end.
  const fs::path fake = fake_ffmpeg(dir, {"out=frame=1\\nout_time_us=500000\\nprogress=continue\\n",
                                          "out=  out_time_us=N/A  \\nout_time_us=\\nout_time_us=3000000\\n",
                                          "out=out_time_us=-5\\nout_time_us=1_000_000\\r\\nbogus line\\n",
                                          "out=out_time_us=99999999999999999999999\\nprogress=end"});
  FakeRun run;
  run(fake, 2.0);
  EXPECT_EQ(run.failure, "");
  EXPECT_THAT(run.progress, ElementsAre(0.25, 1.0, 0.0, 0.5, 1.0, 1.0));
  EXPECT_EQ(run.polls, 9);  // every line but the two without a number

  // A total of zero allows no division, so only the closing 1.0 is reported.
  FakeRun no_total;
  no_total(fake, 0.0);
  EXPECT_THAT(no_total.progress, ElementsAre(1.0));
  EXPECT_EQ(no_total.polls, 11);  // without a fraction to report, every line is polled

  FakeRun bare;  // neither callback
  bare(fake, 2.0, false, false);
  EXPECT_EQ(bare.failure, "");
}

TEST(RunWithProgress, AFailedRunCarriesTheLastFortyErrorLines) {
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::string failure;
  };
  std::string last_forty;
  for (int i = 61; i <= 100; ++i) last_forty += "error line " + std::to_string(i) + (i < 100 ? "\n" : "");
  // Each expected text is complete, and an empty one means success. Blank error output falls back
  // to the exit code, a byte that is not UTF-8 becomes U+FFFD, and text on the error output alone
  // does not make a run fail.
  std::vector<Case> cases = {
      {"100 error lines", {"repeat-err=100:error line %i\\n", "exit=1"}, "RenderFailed: " + last_forty},
      {"no error text", {"out=out_time_us=1000000\\n", "exit=1"}, "RenderFailed: ffmpeg exited with code 1"},
      {"only blanks", {"err=  \\n\\t\\n", "exit=7"}, "RenderFailed: ffmpeg exited with code 7"},
      {"undecodable bytes, no final line end", {"err=bad \\xff byte\\r\\nlast", "exit=2"},
       "RenderFailed: bad \xEF\xBF\xBD byte\nlast"},
      {"error lines, then success", {"err=something odd\\n", "out=out_time_us=500000\\n", "exit=0"}, ""},
  };
  // FFmpeg's naming of the part that spoke is dropped, and its best-known words explained.
  cases.push_back({"readable words", {"err=[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5629d52fe180] moov atom not found\\n", "exit=1"},
                   "RenderFailed: the file is incomplete or damaged (moov atom not found)"});
  // Killed from outside, or crashed: said as such, not as an exit code.
#ifdef _WIN32
  cases.push_back({"killed", {"kill-self"}, "RenderFailed: FFmpeg stopped unexpectedly: crashed (0xC0000005)"});
#else
  cases.push_back({"killed", {"kill-self"}, "RenderFailed: FFmpeg stopped unexpectedly: ended by signal 9"});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path fake = fake_ffmpeg(dir, c.steps);
    FakeRun run;
    run(fake, 2.0);
    EXPECT_EQ(run.failure, c.failure);
    if (c.failure.empty()) {
      EXPECT_EQ(run.progress.back(), 1.0);
    } else {
      // A failed run must not look finished: the case that reports 1000000 µs of 2 s gets to 0.5
      // and no further.
      EXPECT_THAT(run.progress, testing::Not(testing::Contains(1.0)));
    }
  }
  EXPECT_THAT(live_children(), IsEmpty());
}

TEST(RunWithProgress, ACancelStopsTheChildWhateverItsExit) {
  TempDir dir;
  const fs::path pid_file = dir / "pid";
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    int cancel_at_poll;
    std::string failure;
  };
  const std::string record_pid = "pid-file=" + path_text(pid_file);
  // Only lines on standard output lead to a poll. A script with one such line and a cancel planned
  // for poll 2 is therefore never cancelled and ends by its own exit code, while a cancel answered
  // on the last line wins over exit code 0.
  const Case cases[] = {
      {"endless progress", {record_pid, "forever-out=out_time_us=1000\\n"}, 3, "Cancelled: render cancelled"},
      {"cancel seen on the last line, then exit 0", {"out=out_time_us=1000\\nprogress=end\\n", "exit=0"}, 2,
       "Cancelled: render cancelled"},
      // On POSIX the child ignores the termination signal and is killed after a grace
      // period; on Windows the process is ended at once anyway.
      {"ignores the termination request", {record_pid, "ignore-term", "forever-out=frame=1\\n"}, 1,
       "Cancelled: render cancelled"},
      {"cancel asked for, but no further line comes", {"out=frame=1\\n", "sleep=200", "exit=0"}, 2, ""},
      {"cancel asked for, no further line, failure", {"out=frame=1\\n", "err=boom\\n", "exit=1"}, 2,
       "RenderFailed: boom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share this path, and a file left by an earlier case would make a later one check
    // the wrong process.
    fs::remove(pid_file);
    const fs::path fake = fake_ffmpeg(dir, c.steps);
    FakeRun run;
    run.cancel_at_poll = c.cancel_at_poll;
    // Against 10 s, 1000 µs is 0.0001, so a 1.0 in the list could only come from a run taken as
    // successful.
    run(fake, 10.0);
    EXPECT_EQ(run.failure, c.failure);
    if (c.failure.rfind("Cancelled", 0) == 0) {
      EXPECT_THAT(run.progress, testing::Not(testing::Contains(1.0)));
    }
    // Only the scripts that run forever record their process id; the others end by themselves.
    if (fs::exists(pid_file)) {
      std::ifstream in(pid_file);
      int pid = 0;
      in >> pid;
      EXPECT_FALSE(fixtures::process_running(pid));
    }
    EXPECT_THAT(live_children(), IsEmpty());
  }
}

TEST(RunWithProgress, ACallbackThatThrowsLeavesNoChild) {
  TempDir dir;
  const fs::path fake = fake_ffmpeg(dir, {"forever-out=out_time_us=1000\\n"});
  // The child prints without end, so it is still running when the callback throws. The exception
  // must arrive with its own type, and only after the child is gone.
  EXPECT_THROW(run_with_progress({path_text(fake)}, 1.0, [](double) { throw std::logic_error("callback"); }),
               std::logic_error);
  EXPECT_THAT(live_children(), IsEmpty());
  // A program that cannot be started is reported as StartError, not as a failed render.
  EXPECT_THROW(run_with_progress({(dir / "missing").string()}, 1.0), proc::StartError);
}

// The duration is cut to whole seconds, so 0.5 would ask for 0. Progress goes to standard output
// and only errors to the error output, which keeps the two streams apart for run_with_progress.
std::vector<std::string> encode_args(const std::string& ffmpeg, const std::string& source, double seconds,
                                     const fs::path& out) {
  return {ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-nostats", "-progress", "pipe:1",
          "-f", "lavfi", "-i", source, "-t", std::to_string(static_cast<int>(seconds)),
          "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", ffmpeg_path_arg(out)};
}

TEST(RunWithProgress, ARealEncodeReportsProgressAndSucceeds) {
  REQUIRE_FFMPEG();
  TempDir dir;
  const auto [ffmpeg, ffprobe] = find_binaries();
  std::vector<double> progress;
  run_with_progress(encode_args(ffmpeg, "testsrc2=size=320x180:rate=25", 3, dir / "out.mp4"), 3.0,
                    [&](double f) { progress.push_back(f); });
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // The tolerance is two and a half frames at 25 frames per second.
  EXPECT_NEAR(probe(dir / "out.mp4", ffprobe).duration(), 3.0, 0.1);

  // A run that FFmpeg rejects carries FFmpeg's own words.
  try {
    run_with_progress(encode_args(ffmpeg, "no_such_source", 1, dir / "bad.mp4"), 1.0);
    // Reached only if the call returns without throwing.
    ADD_FAILURE() << "succeeded";
  } catch (const RenderFailed& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("no_such_source"));
  }
}

TEST(RunWithProgress, ARealEncodeCancelledLeavesNoFfmpegRunning) {
  REQUIRE_FFMPEG();
  TempDir dir;
  const auto ffmpeg = find_binaries().first;
  std::vector<double> progress;
  bool cancel = false;
  // Ten minutes of video keep the encode busy long enough for the cancel to arrive in the middle.
  EXPECT_THROW(run_with_progress(encode_args(ffmpeg, "testsrc2=size=320x180:rate=25", 600, dir / "long.mp4"), 600.0,
                                 [&](double f) {
                                   progress.push_back(f);
                                   // Waits for a fraction above zero, so the cancel hits an encode
                                   // that has already produced output, not one still starting.
                                   cancel = f > 0.0;
                                 },
                                 [&] { return cancel; }),
               Cancelled);
  EXPECT_FALSE(progress.empty());
  EXPECT_LT(progress.back(), 1.0);
  EXPECT_THAT(live_children(), IsEmpty());
  EXPECT_TRUE(fs::exists(dir / "long.mp4"));  // what FFmpeg wrote stays
}

}  // namespace
}  // namespace tavrin
