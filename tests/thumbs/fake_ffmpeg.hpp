#pragma once
// A folder that stands alone on PATH for the length of a test, holding an `ffmpeg`
// written by the test and an `ffprobe` that hands over to the real one, so that
// find_binaries finds both there. Set it up before starting threads (it changes PATH).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ffmpeg/locate.hpp"
#include "support/programs.hpp"

// The stand-in ffmpeg is a shell script: tests that use it run where there is a shell.
#ifdef _WIN32
#define REQUIRE_SHELL_STAND_INS() GTEST_SKIP() << "the stand-in ffmpeg is a shell script"
#else
#define REQUIRE_SHELL_STAND_INS() \
  do {                            \
  } while (false)
#endif

namespace tavrin::fixtures {

class FakeFFmpeg {
 public:
  // `body` is the shell script of the fake ffmpeg; in it, LOG names this fake's log.
  explicit FakeFFmpeg(const std::string& body) : real_(find_binaries()) {
    write_program(dir_ / "ffmpeg", "LOG='" + log().string() + "'\n" + body);
    write_program(dir_ / "ffprobe", "exec '" + real_.second + "' \"$@\"\n");
    path_.emplace("PATH", dir_.path().string());
  }

  // A wrapper around the real ffmpeg that writes one line per run to the log: its
  // arguments joined by spaces.
  static FakeFFmpeg counting() {
    return FakeFFmpeg("printf '%s\\n' \"$*\" >> \"$LOG\"\nexec '" + find_binaries().first + "' \"$@\"\n");
  }

  // A fake that logs its run as counting() does and writes its arguments, one a
  // line, as its "still".
  static FakeFFmpeg echoing() { return FakeFFmpeg("printf '%s\\n' \"$*\" >> \"$LOG\"\nprintf '%s\\n' \"$@\"\n"); }

  std::filesystem::path log() const { return dir_ / "runs.log"; }

  // The lines of the log: one per run of a counting fake.
  std::vector<std::string> runs() const {
    std::vector<std::string> lines;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  FakeFFmpeg(FakeFFmpeg&&) = delete;

 private:
  std::pair<std::string, std::string> real_;
  TempDir dir_;
  std::optional<ScopedEnv> path_;
};

}  // namespace tavrin::fixtures
