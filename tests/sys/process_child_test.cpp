// The process layer against the test child program: the same tests on every platform.
// (process_test.cpp drives POSIX shell programs as well.)

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/pathtext.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"

namespace tavrin::proc {
namespace {

namespace fs = std::filesystem;
using fixtures::fake_program;
using fixtures::live_children;
using fixtures::TempDir;

// The NUL-ended texts of `bytes`.
std::vector<std::string> split_at_nul(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') {
      out.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::vector<std::string> child(std::vector<std::string> steps) {
  steps.insert(steps.begin(), fixtures::child_program().string());
  return steps;
}

// The status of a child ended by terminate(), and by kill() or a group's stop(): the
// negated signal on POSIX; on Windows the process is ended with status 1 either way.
#ifdef _WIN32
constexpr int TERMINATED = 1;
constexpr int KILLED = 1;
#else
constexpr int TERMINATED = -SIGTERM;
constexpr int KILLED = -SIGKILL;
#endif

TEST(ProcessChild, ArgumentsReachTheChildUnchanged) {
  // The Windows branch builds one command line that the child splits again: blanks,
  // quotes and backslashes before quotes need quoting there.
  const std::vector<std::string> odd = {
      "plain", "", "two words", "it's", "say \"hi\"", "\"", "\\\"", "a\\\\\"b", "trailing\\", "trailing space\\",
      "\\\\server\\share\\", "C:\\Program Files\\x\\", "%PATH%", "$HOME", "`id`", "a;b|c&d^<>", "*", "~",
      "line\nfeed", "tab\there", "naïve ünïcode 日本 \xF0\x9F\x8E\xAC", "-leading-dash", "  ", "\"\"\\\\"};
  TempDir dir;
  // The program's own path has a blank and non-ASCII letters too.
  const fs::path echo = fake_program(dir / path_from_text("naïve dir") / "echo args", {"print-args"});
  std::vector<std::string> args = {path_text(echo)};
  args.insert(args.end(), odd.begin(), odd.end());
  const Finished done = run(args);
  EXPECT_EQ(done.exit_code(), 0);
  EXPECT_EQ(split_at_nul(done.out), odd);
}

TEST(ProcessChild, ExitCodes) {
  for (const int code : {0, 1, 2, 7, 127, 255}) {
    EXPECT_EQ(run(child({"exit=" + std::to_string(code)})).exit_code(), code);
  }
#ifdef _WIN32
  // Windows keeps the whole 32-bit status.
  EXPECT_EQ(run(child({"exit=300"})).exit_code(), 300);
#endif
}

TEST(ProcessChild, BothStreamsCollectedWholeWhileTheChildWrites) {
  // A megabyte on each stream, the error stream first: a reader that drained one pipe
  // after the other would wait for ever on the child blocked on the other.
  const Finished done =
      run(child({"repeat-err=1000000:e", "repeat-out=1000000:o", "out=\\xff\\r\\n", "exit=3"}));
  EXPECT_EQ(done.exit_code(), 3);
  ASSERT_EQ(done.err.size(), 1000000u);
  EXPECT_EQ(done.err.find_first_not_of('e'), std::string::npos);
  ASSERT_EQ(done.out.size(), 1000003u);
  EXPECT_EQ(done.out.substr(999998), "oo\xff\r\n");  // bytes as they came: no text mode
}

TEST(ProcessChild, StreamsMergedDiscardedOrLeftEmpty) {
  Options merged;
  merged.err = Output::ToStdout;
  EXPECT_EQ(run(child({"out=a\\n", "err=b\\n", "out=c\\n"}), merged).out, "a\nb\nc\n");

  Options quiet;
  quiet.out = Output::Discard;
  const Finished only_err = run(child({"out=out\\n", "err=err\\n"}), quiet);
  EXPECT_EQ(only_err.out, "");
  EXPECT_EQ(only_err.err, "err\n");

  // Standard input is the null device: a child that reads it sees its end at once.
  EXPECT_EQ(run(child({"copy-in", "out=end"})).out, "end");
}

TEST(ProcessChild, LinesEndAtLineFeedsCarriageReturnsAndBoth) {
  Process p = Process::start(child({"out=a\\r\\nb\\rc\\n\\n\\r\\rlast"}));
  std::vector<std::string> lines;
  std::string line;
  while (p.out().read_line(line)) lines.push_back(line);
  EXPECT_THAT(lines, testing::ElementsAre("a\n", "b\n", "c\n", "\n", "\n", "\n", "last"));
  EXPECT_EQ(p.wait(), 0);
}

TEST(ProcessChild, ALineEndingInACarriageReturnArrivesWithoutWaitingForMore) {
  TempDir dir;
  const fs::path flag = dir / "flag";
  // "x" and a carriage return, then the child waits (up to 20 s) for the flag before it
  // writes the line feed that would pair with it.
  Process p = Process::start(child({"out=x\\r", "wait-file=" + flag.string(), "out=\\ny\\n"}));
  std::string line;
  ASSERT_TRUE(p.out().read_line(line));
  EXPECT_EQ(line, "x\n");
  fixtures::write_file(flag);
  ASSERT_TRUE(p.out().read_line(line));
  EXPECT_EQ(line, "y\n");  // the pairing line feed was swallowed, not read as an empty line
  EXPECT_FALSE(p.out().read_line(line));
}

TEST(ProcessChild, AProgramThatCannotStartIsNamed) {
  TempDir dir;
  fixtures::write_file(dir / "plain.txt", "hello");
  for (const std::string& program :
       {(dir / "missing").string(), std::string("tavrin-no-such-program"), (dir / "plain.txt").string()}) {
    SCOPED_TRACE(program);
    try {
      run({program, "x"});
      ADD_FAILURE() << "started";
    } catch (const StartError& e) {
      const std::string message = e.what();
      EXPECT_THAT(message, testing::StartsWith("cannot start " + program + ": "));
      EXPECT_GT(message.size(), ("cannot start " + program + ": ").size());  // with a reason
    }
  }
  EXPECT_THAT(live_children(), testing::IsEmpty());
}

TEST(ProcessChild, TerminatePollAndWait) {
  Options quiet;
  quiet.out = Output::Discard;
  quiet.err = Output::Discard;
  Process p = Process::start(child({"hang"}), quiet);
  EXPECT_TRUE(p.running());
  EXPECT_EQ(p.wait_for(std::chrono::milliseconds(20)), std::nullopt);
  EXPECT_THAT(live_children(), testing::ElementsAre(static_cast<int>(p.pid())));
  p.terminate();
  EXPECT_EQ(p.wait(), TERMINATED);
  EXPECT_FALSE(p.running());
  EXPECT_EQ(p.poll(), TERMINATED);
  p.terminate();  // after the end: nothing happens
  EXPECT_EQ(p.wait(), TERMINATED);
  EXPECT_THAT(live_children(), testing::IsEmpty());
}

TEST(ProcessChild, ADroppedProcessTakesItsChildWithIt) {
  long pid = 0;
  {
    Process p = Process::start(child({"hang"}));
    pid = p.pid();
    Process moved = std::move(p);  // the moved-from object owns nothing
    EXPECT_TRUE(fixtures::process_running(static_cast<int>(pid)));
  }
  EXPECT_FALSE(fixtures::process_running(static_cast<int>(pid)));
  EXPECT_THAT(live_children(), testing::IsEmpty());
}

TEST(ChildGroup, StopEndsTheChildrenOfEveryThreadInItAndRefusesMore) {
  auto group = std::make_shared<ChildGroup>();
  // Two threads in the group each wait for a child that never ends by itself; a third
  // child, started outside the group, is left alone.
  std::vector<std::thread> waiters;
  std::vector<int> codes(2, 0);
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&, i] {
      const GroupScope scope(group);
      codes[static_cast<std::size_t>(i)] = run(child({"hang"})).exit_code();
    });
  }
  Process outside = Process::start(child({"hang"}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (group->size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(group->size(), 2u);
  group->stop();
  for (std::thread& t : waiters) t.join();
  EXPECT_THAT(codes, testing::Each(KILLED));
  EXPECT_EQ(group->size(), 0u);
  EXPECT_TRUE(outside.running());
  EXPECT_THAT(live_children(), testing::ElementsAre(static_cast<int>(outside.pid())));

  {
    const GroupScope scope(group);
    try {
      run(child({"hang"}));
      ADD_FAILURE() << "a start in a stopped group went through";
    } catch (const StartError& e) {
      EXPECT_THAT(e.what(), testing::HasSubstr(": its work was stopped"));
    }
    // Scopes nest, and each gives back the group before it.
    const GroupScope none(nullptr);
    EXPECT_EQ(run(child({"out=x"})).out, "x");
  }
  EXPECT_EQ(run(child({"out=y"})).out, "y");
  EXPECT_THAT(live_children(), testing::ElementsAre(static_cast<int>(outside.pid())));
}

TEST(ProcessChild, TheExitRecordTellsHowAChildEnded) {
  using Kind = ExitRecord::Kind;
  // On its own: a code, or a crash.
  Process coded = Process::start(child({"exit=3"}));
  EXPECT_EQ(coded.wait(), 3);
  EXPECT_EQ(coded.exit_record().kind, Kind::Exited);
  EXPECT_EQ(coded.exit_record().describe(), "exited with code 3");
  const Finished crashed = run(child({"kill-self"}));
  EXPECT_EQ(crashed.how.kind, Kind::Signalled);
#ifdef _WIN32
  EXPECT_EQ(crashed.how.describe(), "crashed (0xC0000005)");
#else
  EXPECT_EQ(crashed.how.describe(), "ended by signal 9");
  EXPECT_EQ(crashed.exit_code(), -SIGKILL);
#endif
  // Ended by us, in each of the ways we end children: the same status as before, but
  // told apart from a child that ended by itself with it.
  Process killed = Process::start(child({"hang"}));
  killed.kill();
  EXPECT_EQ(killed.wait(), KILLED);
  EXPECT_EQ(killed.exit_record().kind, Kind::Stopped);
  EXPECT_EQ(killed.exit_record().describe(), "stopped");
  Process terminated = Process::start(child({"hang"}));
  terminated.terminate();
  EXPECT_EQ(terminated.wait(), TERMINATED);
  EXPECT_EQ(terminated.exit_record().kind, Kind::Stopped);
  const auto group = std::make_shared<ChildGroup>();
  std::optional<Process> grouped;
  {
    const GroupScope scope(group);
    grouped.emplace(Process::start(child({"hang"})));
  }
  group->stop();
  EXPECT_EQ(grouped->wait(), KILLED);
  EXPECT_EQ(grouped->exit_record().kind, Kind::Stopped);
  const Finished asked = run(child({"hang"}), {}, [] { return true; });
  EXPECT_EQ(asked.how.kind, Kind::Stopped);
  EXPECT_EQ(asked.exit_code(), KILLED);
  // A child that exits with the very status a kill gives is not taken for a stopped one.
  const Finished same = run(child({"exit=1"}));
  EXPECT_EQ(same.how.kind, Kind::Exited);
}

TEST(ProcessChild, RunDoesNotWaitForWhatTheChildLeftBehind) {
  // The child starts a process that inherits its streams and outlives it, as the system's
  // console helper may under Wine: run gives back what came once the child has ended,
  // instead of waiting for streams that the process left behind keeps open.
  const TempDir dir;
  const fs::path pid_file = dir.path() / "left.pid";
  const Finished done = run(child({"out=a", "leave-behind=" + pid_file.string(), "out=b", "err=e"}));
  EXPECT_EQ(done.out, "ab");
  EXPECT_EQ(done.err, "e");
  EXPECT_EQ(done.exit_code(), 0);
  int left = 0;
  for (int i = 0; i < 2000 && left == 0; ++i) {
    std::ifstream(pid_file) >> left;
    if (left == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(left, 0);
  EXPECT_TRUE(fixtures::process_running(left));  // still there, holding the streams
  fixtures::kill_process(left);
}

TEST(ChildGroup, AChildThatEndsOnItsOwnLeavesTheGroup) {
  auto group = std::make_shared<ChildGroup>();
  const GroupScope scope(group);
  Process p = Process::start(child({"exit=3"}));
  EXPECT_EQ(group->size(), 1u);
  EXPECT_EQ(p.wait(), 3);
  EXPECT_EQ(group->size(), 0u);
  Process q = Process::start(child({"hang"}));
  EXPECT_EQ(group->size(), 1u);
  q.kill();
  while (q.running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(q.wait(), KILLED);
  EXPECT_EQ(group->size(), 0u);
  group->stop();  // nothing left to end
}

TEST(ChildGroup, AGroupInsideAnotherStopsWithIt) {
  const auto outer = std::make_shared<ChildGroup>();
  const auto inner = ChildGroup::inside(outer);
  const GroupScope scope(inner);
  Process p = Process::start(child({"hang"}));
  outer->stop();
  EXPECT_EQ(p.wait(), KILLED);
  EXPECT_TRUE(inner->stopped());
  EXPECT_TRUE(ChildGroup::inside(outer)->stopped());  // made inside a stopped group
  EXPECT_FALSE(ChildGroup::inside(nullptr)->stopped());
}

TEST(ProcessChild, RunStopsItsChildWhenAsked) {
  // Not asked: the child runs to its end.
  EXPECT_EQ(run(child({"out=a", "sleep=100", "out=b"}), {}, [] { return false; }).out, "ab");
  // Asked while it runs (once it has written and said so): killed soon after, with
  // what it had written.
  const TempDir dir;
  const fs::path ready = dir / "ready";
  const auto before = std::chrono::steady_clock::now();
  const Finished stopped =
      run(child({"out=x", "pid-file=" + ready.string(), "hang"}), {}, [&] { return fs::exists(ready); });
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_EQ(stopped.exit_code(), KILLED);
  EXPECT_EQ(stopped.out, "x");
  // The thread's group still reaches a child that runs with a stop of its own.
  const auto group = std::make_shared<ChildGroup>();
  const fs::path running = dir / "running";
  std::thread stopper([&] {
    while (!fs::exists(running)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    group->stop();
  });
  const GroupScope scope(group);
  int code = 0;
  try {
    code = run(child({"pid-file=" + running.string(), "hang"}), {}, [] { return false; }).exit_code();
  } catch (const StartError&) {
    code = KILLED;  // stopped before it had joined: ended and refused, which is as good
  }
  EXPECT_EQ(code, KILLED);
  stopper.join();
  EXPECT_THAT(live_children(), testing::IsEmpty());
}

TEST(ProcessChild, EveryChildStartsWithoutAConsoleWindow) {
  EXPECT_EQ(Options{}.creation_flags, NO_WINDOW);
#ifdef _WIN32
  EXPECT_EQ(NO_WINDOW, 0x08000000u);  // CREATE_NO_WINDOW
  EXPECT_EQ(run(child({"console"})).out, "console=no\n");
  // The contrast: a child given a console of its own has a console window.
  Options own_console;
  own_console.creation_flags = 0x00000010;  // CREATE_NEW_CONSOLE
  EXPECT_EQ(run(child({"console"}), own_console).out, "console=yes\n");
#else
  EXPECT_EQ(NO_WINDOW, 0u);
  EXPECT_EQ(run(child({"console"})).out, "console=no\n");
#endif
}

}  // namespace
}  // namespace tavrin::proc
