#include "sys/process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "support/programs.hpp"

namespace tavrin::proc {
namespace {

namespace fs = std::filesystem;
using fixtures::live_children;
using fixtures::TempDir;

std::vector<std::string> sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(Process, ArgumentsReachTheChildUnchangedWithoutAShell) {
  const std::vector<std::string> odd = {
      "plain", "", "two words", "it's", "say \"hi\"", "$HOME", "`id`", "$(id)", "a;b|c&d", "*", "~",
      "back\\slash\\", "line\nfeed", "tab\there", "naïve ünïcode 日本", "-leading-dash"};
  std::vector<std::string> args = sh("printf '%s\\0' \"$@\"");
  args.push_back("sh");  // $0
  args.insert(args.end(), odd.begin(), odd.end());
  const Finished done = run(args);
  EXPECT_EQ(done.exit_code(), 0);
  std::vector<std::string> got;
  std::size_t start = 0;
  for (std::size_t i = 0; i < done.out.size(); ++i) {
    if (done.out[i] == '\0') {
      got.push_back(done.out.substr(start, i - start));
      start = i + 1;
    }
  }
  EXPECT_EQ(got, odd);
}

TEST(Process, RunCollectsBothStreamsWholeAndTheExitCode) {
  // A megabyte on each stream, the error stream first: a reader that drained one pipe
  // after the other would wait for ever on the child blocked on the other.
  const Finished done = run(sh("head -c 1000000 /dev/zero | tr '\\0' e >&2; head -c 1000000 /dev/zero | tr '\\0' o; "
                               "printf '\\377\\r\\n'; exit 3"));
  EXPECT_EQ(done.exit_code(), 3);
  ASSERT_EQ(done.err.size(), 1000000u);
  EXPECT_EQ(done.err.find_first_not_of('e'), std::string::npos);
  ASSERT_EQ(done.out.size(), 1000003u);
  EXPECT_EQ(done.out.substr(999998), "oo\xff\r\n");  // bytes as they came
}

TEST(Process, StreamsCanBeMergedDiscardedOrLeftOpen) {
  Options merged;
  merged.err = Output::ToStdout;
  EXPECT_EQ(run(sh("echo a; echo b >&2; echo c"), merged).out, "a\nb\nc\n");

  Options quiet;
  quiet.out = Output::Discard;
  const Finished only_err = run(sh("echo out; echo err >&2"), quiet);
  EXPECT_EQ(only_err.out, "");
  EXPECT_EQ(only_err.err, "err\n");

  // Standard input is the null device: a child that reads it sees its end at once.
  EXPECT_EQ(run({"cat"}).out, "");
}

TEST(Process, ReadLineEndsLinesAtLineFeedsCarriageReturnsAndBoth) {
  Process child = Process::start(sh("printf 'a\\r\\nb\\rc\\n\\n\\r\\rlast'"));
  std::vector<std::string> lines;
  std::string line;
  while (child.out().read_line(line)) lines.push_back(line);
  EXPECT_THAT(lines, testing::ElementsAre("a\n", "b\n", "c\n", "\n", "\n", "\n", "last"));
  EXPECT_EQ(child.wait(), 0);
}

TEST(Process, ALineEndingInACarriageReturnArrivesWithoutWaitingForMore) {
  TempDir dir;
  const fs::path flag = dir / "flag";
  // The child ends "x" with a carriage return, then waits (up to 20 s) for the test to
  // raise the flag before it writes the line feed that would pair with it.
  Process child = Process::start(sh("printf 'x\\r'; i=0; while [ ! -e '" + flag.string() +
                                    "' ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done; "
                                    "if [ -e '" + flag.string() + "' ]; then printf '\\ny\\n'; else printf '\\nlate\\n'; fi"));
  std::string line;
  ASSERT_TRUE(child.out().read_line(line));
  EXPECT_EQ(line, "x\n");
  fixtures::write_file(flag);
  ASSERT_TRUE(child.out().read_line(line));
  EXPECT_EQ(line, "y\n");  // the pairing line feed was swallowed, not read as an empty line
  EXPECT_FALSE(child.out().read_line(line));
}

TEST(Process, StartFailuresNameTheProgramAndLeaveNoChild) {
  TempDir dir;
  const fs::path not_executable = dir / "plain.txt";
  fixtures::write_file(not_executable, "hello");
  struct Case {
    std::string program;
    std::string message;
  };
  const Case cases[] = {
      {(dir / "missing").string(), "cannot start " + (dir / "missing").string() + ": No such file or directory"},
      {"tavrin-no-such-program", "cannot start tavrin-no-such-program: No such file or directory"},
      {not_executable.string(), "cannot start " + not_executable.string() + ": Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    try {
      run({c.program, "x"});
      ADD_FAILURE() << "started";
    } catch (const StartError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_THROW(run({}), std::invalid_argument);
  EXPECT_THROW(run({"echo", std::string("a\0b", 3)}), std::invalid_argument);
  EXPECT_THAT(live_children(), testing::IsEmpty());
}

TEST(Process, TerminatePollAndExitBySignal) {
  Options quiet;
  quiet.out = Output::Discard;
  quiet.err = Output::Discard;
  Process child = Process::start({"sleep", "30"}, quiet);
  EXPECT_TRUE(child.running());
  EXPECT_EQ(child.wait_for(std::chrono::milliseconds(20)), std::nullopt);
  child.terminate();
  EXPECT_EQ(child.wait(), -SIGTERM);
  EXPECT_FALSE(child.running());
  EXPECT_EQ(child.poll(), -SIGTERM);
  child.terminate();  // after the end: nothing happens
  EXPECT_EQ(run(sh("kill -9 $$")).exit_code(), -SIGKILL);
  EXPECT_THAT(live_children(), testing::IsEmpty());
}

TEST(Process, ADroppedProcessTakesItsChildWithIt) {
  long pid = 0;
  {
    Process child = Process::start({"sleep", "30"});
    pid = child.pid();
    Process moved = std::move(child);  // the moved-from object owns nothing
    EXPECT_TRUE(fixtures::process_running(static_cast<int>(pid)));
  }
  EXPECT_FALSE(fixtures::process_running(static_cast<int>(pid)));
  EXPECT_THAT(live_children(), testing::IsEmpty());
}

TEST(Process, AChildInheritsNoOtherChildsPipe) {
  Process holder = Process::start({"cat"});  // its pipes stay open in this process
  Options quiet;
  quiet.out = Output::Discard;
  quiet.err = Output::Discard;
  Process child = Process::start({"sleep", "30"}, quiet);
  std::vector<std::string> pipes;
  for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(child.pid()) / "fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (target.rfind("pipe:", 0) == 0) pipes.push_back(fd.path().filename().string() + " -> " + target);
  }
  EXPECT_THAT(pipes, testing::IsEmpty());
}

}  // namespace
}  // namespace tavrin::proc
