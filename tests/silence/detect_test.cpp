/*
 * Checks detect() from two sides: with a real FFmpeg on generated speech and media, and with fake
 * programs that are shell scripts in a temporary folder. The fake ffmpeg prints a report chosen by
 * the test and records the arguments it was given, so parsing and command line can be checked
 * apart from real decoding. The search path is what decides which ffmpeg detect() finds, so the
 * tests set it for a limited scope and create the programs before calling detect().
 */
#include "silence/detect.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "ffmpeg/errors.hpp"
#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "support/speech.hpp"
#include "sys/process.hpp"

namespace tavrin::silence {
namespace {

namespace fs = std::filesystem;
using fixtures::ScopedCwd;
using fixtures::ScopedEnv;
using fixtures::Speech;
using fixtures::speech;
using fixtures::TempDir;
using testing::ElementsAre;
using testing::IsEmpty;

#ifdef _WIN32
#define SKIP_ON_WINDOWS() GTEST_SKIP() << "the fake programs are shell scripts"
#else
// An expression rather than nothing, so that the call with its semicolon stays an ordinary
// statement. The Windows form returns from the enclosing function, so it belongs directly in the
// test body.
#define SKIP_ON_WINDOWS() static_cast<void>(0)
#endif

TEST(Detect, FindsThePausesBetweenSpokenSentences) {
  REQUIRE_FFMPEG();
  const std::optional<Speech> s = speech();
  if (!s) GTEST_SKIP() << "espeak-ng is not installed";
  const std::vector<Pause> pauses = detect(s->file);
  // Fatal on purpose: the loop below uses one index for pauses, gaps and cut points, and unequal
  // counts would read past an end.
  ASSERT_EQ(pauses.size(), s->gaps.size());
  const std::vector<double> points = cut_points(pauses);
  for (std::size_t i = 0; i < pauses.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "gap " << s->gaps[i].start << " to " << s->gaps[i].end);
    // The pause covers the inserted silence (and the speaker's own breath around it)...
    EXPECT_LE(pauses[i].start, s->gaps[i].start + 0.05);
    EXPECT_GE(pauses[i].end, s->gaps[i].end - 0.05);
    // The bounds on start and end alone would also accept a pause that swallows speech; this one
    // limits its length.
    EXPECT_LT(pauses[i].end - pauses[i].start, 2.0);
    // ...and the cut point lies inside the silence itself.
    EXPECT_GT(points[i], s->gaps[i].start);
    EXPECT_LT(points[i], s->gaps[i].end);
  }
  // No silence lasts two seconds.
  EXPECT_THAT(detect(s->file, NOISE_DB, 2.0), IsEmpty());
}

// Three inputs that must give an empty list and no exception, since an exception would fail the
// test.
TEST(Detect, NothingFromFootageWithoutPauses) {
  REQUIRE_FFMPEG();
  EXPECT_THAT(detect(fixtures::media({.audio = false})), IsEmpty()) << "no sound";
  EXPECT_THAT(detect(fixtures::media({})), IsEmpty()) << "a steady tone";
  TempDir dir;
  EXPECT_THAT(detect(dir / "missing.mp4"), IsEmpty()) << "no such file";
}

TEST(Detect, FfmpegMissingStartsNothing) {
  SKIP_ON_WINDOWS();
  TempDir dir;
  // Exists only if the fake ffmpeg was run, as writing this file is all that script does.
  const fs::path marker = dir / "started";
  // An ffmpeg without an ffprobe beside it: FFmpeg counts as missing, and it is not run.
  fixtures::write_program(dir / "bin" / "ffmpeg", "echo started > '" + path_text(marker) + "'\n");
  // The program lies in bin and not in this folder itself, so the empty search path finds no
  // ffmpeg here either.
  const ScopedCwd cwd(dir.path());  // an empty entry of the search path is the current folder
  for (const std::string& path : {path_text(dir / "bin"), std::string()}) {
    SCOPED_TRACE("search path \"" + path + "\"");
    const ScopedEnv env("PATH", path);
    // The lookup throws, while detect() with the same search path has to turn that into an empty
    // list.
    EXPECT_THROW(find_binaries(), FFmpegMissing);
    EXPECT_THAT(detect(dir / "talk.mp4"), IsEmpty());
    EXPECT_FALSE(fs::exists(marker));
  }
}

// A fake FFmpeg: ffmpeg writes its arguments, one a line, to "args" beside it, then
// `report` to its error stream, and exits with `status`.
class FakeFfmpeg {
 public:
  // The lookup wants an ffprobe beside ffmpeg, so one is written although it does nothing. The
  // empty report makes ffmpeg exist from the start.
  FakeFfmpeg() {
    fixtures::write_program(dir_ / "ffprobe", "exit 0\n");
    set_report("", 0);
  }
  void set_report(const std::string& report, int status) {
    // The report stands between single quotes as printf's format, so it may hold neither a single
    // quote nor a stray percent sign. A "\\n" in the C++ text becomes a line break there, and
    // "\\377" one raw byte. The script keeps to commands that shells have built in, because the
    // search path names only this folder.
    fixtures::write_program(dir_ / "ffmpeg", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                 path_text(args_file()) + "'\nprintf '" + report + "' >&2\nexit " +
                                                 std::to_string(status) + "\n");
  }
  fs::path args_file() const { return dir_ / "args"; }
  std::vector<std::string> args() const {
    std::ifstream in(args_file());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  const fs::path& dir() const { return dir_.path(); }

 private:
  // Must stay declared before path_, whose initialiser reads it; members are built in the order of
  // declaration and destroyed in reverse.
  TempDir dir_;
  ScopedEnv path_{"PATH", path_text(dir_.path())};
};

TEST(Detect, ReadsTheReportAsItComes) {
  SKIP_ON_WINDOWS();
  FakeFfmpeg fake;
  struct Case {
    const char* what;
    std::string report;  // printf format text
    int status;
    std::vector<Pause> pauses;
  };
  const std::string tag = "[silencedetect @ 0x5581] ";
  // Starts and ends are collected separately and the nth start goes with the nth end. In the case
  // where an end comes first, the starts 2, 4 and the ends 1, 5, 9 give (2, 1), which is dropped,
  // then (4, 5); the 9 has no partner.
  const Case cases[] = {
      {"a start without an end is dropped",
       tag + "silence_start: 1.5\\n" + tag + "silence_end: 2.25 | silence_duration: 0.75\\n" + tag +
           "silence_start: 7\\n",
       0,
       {{1.5, 2.25}}},
      {"a start before the file's beginning", tag + "silence_start: -0.02\\n" + tag + "silence_end: 0.4\\n", 0,
       {{-0.02, 0.4}}},
      {"paired by position; a pair that does not go forward is dropped, later ones stay",
       "silence_start: 3\\nsilence_end: 3\\nsilence_start: 5\\nsilence_end: 4.5\\n"
       "silence_start: 6\\nsilence_end: 6.5\\n",
       0,
       {{6, 6.5}}},
      {"paired by position only, even when an end comes first",
       "silence_end: 1\\nsilence_start: 2\\nsilence_start: 4\\nsilence_end: 5\\nsilence_end: 9\\n", 0,
       {{4, 5}}},
      {"any white space or none after the label; runs such as 12. and .5",
       "silence_start:12.\\tsilence_end:\\t 13.5 silence_start:\\n.5 x silence_end:   .75", 0,
       {{12, 13.5}, {0.5, 0.75}}},
      {"bytes that are not text around the report",
       "Input #0, from \\377\\376talk.mp4:\\n\\377silence_start: 1\\200\\nsilence_end: 2\\351\\n", 0, {{1, 2}}},
      {"a label without a number matches nothing",
       "silence_start: x\\nsilence_start: -\\nsilence_start: 4\\nsilence_end: 5\\n", 0, {{4, 5}}},
      {"FFmpeg fails after reporting: what it reported counts",
       "silence_start: 1\\nsilence_end: 2\\nError while decoding stream #0:1\\n", 1, {{1, 2}}},
      {"FFmpeg fails at once: nothing", "talk.mp4: Invalid data found when processing input\\n", 1, {}},
      {"no report at all", "", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.set_report(c.report, c.status);
    // The fake never opens talk.mp4, so the result depends on the report alone.
    EXPECT_EQ(detect("talk.mp4"), c.pauses);
  }
}

TEST(Detect, AsksFfmpegForOneAudioOnlyPass) {
  SKIP_ON_WINDOWS();
  FakeFfmpeg fake;
  struct Case {
    fs::path path;
    double noise_db, min_pause;
    std::string path_arg, filter;
  };
  // The second case has a path that begins with a dash and holds a colon; the "./" in front stops
  // FFmpeg from taking it for an option or a protocol. Its pause of 1 must be written as 1.0.
  const Case cases[] = {
      {"/media/talk.mp4", NOISE_DB, MIN_PAUSE, "/media/talk.mp4", "silencedetect=noise=-30.0dB:d=0.3"},
      {"-intro:take 2.mp4", -35.5, 1, "./-intro:take 2.mp4", "silencedetect=noise=-35.5dB:d=1.0"},
      {"clip.mp4", -40, 0.25, "clip.mp4", "silencedetect=noise=-40.0dB:d=0.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(path_text(c.path));
    detect(c.path, c.noise_db, c.min_pause);
    // The whole list is compared in order, so an added, missing or moved option fails the test.
    EXPECT_THAT(fake.args(), ElementsAre("-hide_banner", "-nostats", "-i", c.path_arg, "-vn", "-af", c.filter, "-f",
                                         "null", "-"));
  }
  // The defaults.
  detect("/media/talk.mp4");
  // Index 6 is the filter text: -hide_banner is 0, the path is 3 and -af is 5.
  EXPECT_EQ(fake.args().at(6), "silencedetect=noise=-30.0dB:d=0.3");
}

TEST(Detect, AnFfmpegThatCannotStartFindsNothing) {
  SKIP_ON_WINDOWS();
  FakeFfmpeg fake;
  // Found on the search path, but its interpreter does not exist.
  fixtures::write_file(fake.dir() / "ffmpeg", "#!/nonexistent/interpreter\n");
  // The file needs the right to execute to count as a program, so that the failure comes at the
  // start and not in the lookup.
  fs::permissions(fake.dir() / "ffmpeg", fs::perms::owner_all);
  // Shows that the empty result below is not the one for a missing FFmpeg.
  EXPECT_NO_THROW(find_binaries());
  EXPECT_THAT(detect("talk.mp4"), IsEmpty());
}

}  // namespace
}  // namespace tavrin::silence
