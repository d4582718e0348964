// The window killed in the middle of its work (End task, a crash, the out-of-memory
// killer) takes its children with it: the encode of a render, the grabs of a fill of
// stills, the preview player. The window runs as a program of its own here (tests/window/program.cpp).

#include <gtest/gtest.h>

#include <chrono>

#include "base/pathtext.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// A minute of pictures with one key frame only: a still far into it is decoded from its
// start, on one thread, so each grab of one runs for seconds. (At 320x180 a grab at 55 s
// took under half a second on an idle machine, under the second that counts here.)
fs::path slow_to_grab() {
  return fixtures::fixture("one-key-frame-60s-360p.mp4", [](const fs::path& out) {
    fixtures::run_fixture_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=250:duration=60", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-g", "100000", "-keyint_min", "100000", "-sc_threshold",
                                  "0", "-pix_fmt", "yuv420p", path_text(out)});
  });
}

TEST(GuiKilled, ItsChildrenEndWithIt) {
  REQUIRE_FFMPEG();
  const fixtures::TempDir dir;
  struct Case {
    const char* work;
    std::vector<std::string> args;
    const char* child;
    std::chrono::milliseconds lasting = std::chrono::seconds(1);  // how long a child has run to count
  };
  const std::string footage = path_text(fixtures::media({.seconds = 30}));
  const Case cases[] = {
      {"a render", {"render", path_text(dir / "out" / "m.mp4"), footage}, "ffmpeg"},
      // A grab far into the file runs a second or so on an idle machine; a version check
      // ("ffmpeg -version") a few hundredths.
      {"a fill of stills", {"stills", path_text(slow_to_grab())}, "ffmpeg", std::chrono::milliseconds(300)},
      {"a preview", {"play", footage}, "ffplay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.work);
    std::vector<std::string> args{fixtures::window_program()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    proc::Options options;
    options.err = proc::Output::ToStdout;
    proc::Process window = proc::Process::start(args, options);
    std::string line, said;
    while (window.out().read_line(line) && line != "started\n") said += line;
    ASSERT_EQ(line, "started\n") << said;
    const std::vector<int> children =
        fixtures::lasting_children(static_cast<int>(window.pid()), c.child, std::chrono::seconds(60), c.lasting);
    ASSERT_FALSE(children.empty()) << "no " << c.child << " running; the window's children now: "
                                   << ::testing::PrintToString(fixtures::children_of(static_cast<int>(window.pid())));

    window.kill();
    window.wait();
    EXPECT_TRUE(fixtures::end_within(children, std::chrono::seconds(2)));
  }
}

}  // namespace
}  // namespace tavrin
