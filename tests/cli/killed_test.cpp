// tavrin-cli killed in the middle of a render (End task, a crash, the out-of-memory
// killer) takes the ffmpeg it started with it.

#include <gtest/gtest.h>

#include <chrono>

#include "base/pathtext.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

TEST(CliKilled, ItsFFmpegEndsWithIt) {
  REQUIRE_FFMPEG();
  const fixtures::TempDir dir;
  const fs::path source = dir / "long.mp4";
  fs::copy_file(fixtures::media({.seconds = 30}), source);
  proc::Options options;
  options.out = proc::Output::Discard;
  proc::Process cli = proc::Process::start({fixtures::cli_program(), path_text(source), "--total", "30", "--clip", "3", "--size",
                                            "1080p", "--quality", "high", "-o", path_text(dir / "out" / "m.mp4")},
                                           options);
  std::string line, said;
  while (cli.err().read_line(line)) {
    said += line;
    if (line.starts_with("Encoding")) break;
  }
  const std::vector<int> ffmpeg = fixtures::lasting_children(static_cast<int>(cli.pid()), "ffmpeg", std::chrono::seconds(60));
  ASSERT_FALSE(ffmpeg.empty()) << "no encode running; it said:\n" << said;

  cli.kill();
  cli.wait();
  EXPECT_TRUE(fixtures::end_within(ffmpeg, std::chrono::seconds(2)));
}

}  // namespace
}  // namespace tavrin
