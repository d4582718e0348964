/*
 * Checks how an FFmpeg release is read from the program's version report, compared with a wanted
 * release, and remembered per program file. parse_ffmpeg_version handles the text alone, while
 * ffmpeg_version starts the program and keeps the answer until the file changes. Whatever yields
 * no release number counts as the newest, so at_least then says yes to every release asked about
 * here.
 */
#include "ffmpeg/version.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>

#include "ffmpeg/locate.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;

// An unknown version prints as a word, so its number fields never enter a comparison.
std::string text_of(const FFmpegVersion& v) {
  return v.known ? std::to_string(v.major) + "." + std::to_string(v.minor) : "newest";
}

TEST(FFmpegVersion, ReadFromTheFirstLineOfItsReport) {
  // A release needs a major and a minor number: patch level, packaging suffix and a leading "n"
  // are dropped, and "7" alone is not enough. Dates and commit counts must not be taken for
  // releases.
  const struct {
    const char* first_line;
    const char* version;
  } cases[] = {
      {"ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers", "5.1"},
      {"ffmpeg version 9.0.2 Copyright (c) 2000-2026 the FFmpeg developers", "9.0"},
      {"ffmpeg version n7.1 Copyright (c) 2000-2024 the FFmpeg developers", "7.1"},
      {"ffmpeg version 7.1-full_build-www.example.org Copyright (c) 2000-2024", "7.1"},
      {"ffmpeg version 4.4.2-0ubuntu0.22.04.1 Copyright (c) 2000-2021", "4.4"},
      {"ffmpeg version 6.0-static https://example.org/  Copyright (c) 2000-2023", "6.0"},
      {"ffmpeg version 10.1.1\r\nbuilt with gcc", "10.1"},
      // Snapshots of the development tree tell no release: the newest.
      {"ffmpeg version N-118237-g959b799c8d-20250127 Copyright (c) 2000-2025", "newest"},
      {"ffmpeg version 2025-01-27-git-959b799c8d-full_build-www.example.org Copyright", "newest"},
      {"ffmpeg version git-2024-05-01-abcdef Copyright", "newest"},
      {"", "newest"},
      {"not ffmpeg at all", "newest"},
      {"ffmpeg version 7 Copyright", "newest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_line);
    EXPECT_EQ(text_of(parse_ffmpeg_version(c.first_line)), c.version);
  }
  // Only the first line counts.
  EXPECT_EQ(text_of(parse_ffmpeg_version("ffmpeg version N-1-gabc\nlibavutil version 59.8.100\n")), "newest");
}

TEST(FFmpegVersion, NewerThan) {
  // The major number decides first: 5.1 is at least 4.9 although its minor number is smaller.
  const FFmpegVersion v51{.known = true, .major = 5, .minor = 1};
  EXPECT_TRUE(v51.at_least(5, 1));
  EXPECT_TRUE(v51.at_least(4, 9));
  EXPECT_FALSE(v51.at_least(5, 2));
  EXPECT_FALSE(v51.at_least(7, 0));
  // A default-constructed version is unknown and so passes even 99.0.
  EXPECT_TRUE(FFmpegVersion{}.at_least(99, 0));
}

TEST(FFmpegVersion, AskedOncePerProgramFile) {
  const TempDir dir;
  const fs::path program = fixtures::fake_program(dir / "ffmpeg", {"out=ffmpeg version 5.1.2 Copyright\\n"});
  const std::string path = program.string();
  EXPECT_EQ(text_of(ffmpeg_version(path)), "5.1");

  // The same program file answers from what was read: it is not started again.
  fixtures::write_file(dir / "ffmpeg.ops", "out=ffmpeg version 9.0.2 Copyright\\n\n");
  // The script now says 9.0.2, so an answer of 5.1 proves that the program was not run again.
  EXPECT_EQ(text_of(ffmpeg_version(path)), "5.1");

  // A program replaced in place (an upgrade) is asked again.
  fs::copy_file(fixtures::child_program(), program, fs::copy_options::overwrite_existing);
  // Moves the file time clearly forward, so the replacement shows even where timestamps are coarse
  // or the copy has the same size.
  fs::last_write_time(program, fs::last_write_time(program) + std::chrono::seconds(5));
  // The new copy reads the script rewritten above, hence 9.0.
  EXPECT_EQ(text_of(ffmpeg_version(path)), "9.0");
}

TEST(FFmpegVersion, AProgramThatCannotBeAskedCountsAsTheNewest) {
  const TempDir dir;
  // Neither a missing program nor one that exits with an error throws; both give an unknown
  // version.
  EXPECT_EQ(text_of(ffmpeg_version((dir / "no-such-ffmpeg").string())), "newest");
  const fs::path failing = fixtures::fake_program(dir / "ffmpeg", {"err=boom\\n", "exit=1"});
  EXPECT_EQ(text_of(ffmpeg_version(failing.string())), "newest");
}

TEST(FFmpegVersion, TheInstalledFFmpegTellsItsRelease) {
  REQUIRE_FFMPEG();
  const std::string ffmpeg = find_binaries().first;
  const FFmpegVersion version = ffmpeg_version(ffmpeg);
  // Leaves the release and path in the test log, which tells which FFmpeg the run used.
  std::cout << "FFmpeg " << text_of(version) << " at " << ffmpeg << "\n";
  // A development snapshot installed here fails this check, since its report names no release.
  EXPECT_TRUE(version.known) << "a release build is expected here";
  EXPECT_GE(version.major, 5);
}

}  // namespace
}  // namespace tavrin
