// tavrin-cli on a terminal (a pseudo-terminal made by util-linux's `script`): the help
// fitted to the terminal's width, and a status line saying what the run is doing,
// cleared before anything else is written. Elsewhere standard error is as it always was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "base/pathtext.hpp"
#include "base/utf8.hpp"
#include "cli/options.hpp"
#include "support/media.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"

namespace tavrin::cli {
namespace {

#ifndef _WIN32

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

std::string quoted(const std::string& word) {
  std::string text = "'";
  for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// Everything the terminal was sent while `script` ran `shell` (a shell command line),
// with the terminal's own CR LF at each line's end read as LF: any CR left was written
// by the program.
std::string on_a_terminal(const std::string& shell) {
  const proc::Finished done = proc::run({"script", "-qfec", shell, "/dev/null"});
  EXPECT_EQ(done.exit_code(), 0) << done.out << done.err;
  std::string text;
  for (std::size_t i = 0; i < done.out.size(); ++i) {
    if (done.out[i] == '\r' && i + 1 < done.out.size() && done.out[i + 1] == '\n') continue;
    text += done.out[i];
  }
  return text;
}

std::string cli_line(const std::vector<std::string>& args) {
  std::string line = quoted(fixtures::cli_program());
  for (const std::string& arg : args) line += " " + quoted(arg);
  return line;
}

// What the terminal shows at the end: each CR takes the cursor back to the line's start,
// and what follows is written over what was there, a character a cell; blanks at a
// line's end do not show.
std::vector<std::string> screen(const std::string& sent) {
  std::vector<std::string> lines;
  std::vector<std::string> cells;
  std::size_t column = 0;
  const auto end_line = [&] {
    while (!cells.empty() && cells.back() == " ") cells.pop_back();
    std::string line;
    for (const std::string& cell : cells) line += cell;
    lines.push_back(line);
    cells.clear();
    column = 0;
  };
  for (std::size_t at = 0; at < sent.size(); at = utf8::next(sent, at)) {
    const std::string character = sent.substr(at, utf8::next(sent, at) - at);
    if (character == "\n") {
      end_line();
    } else if (character == "\r") {
      column = 0;
    } else {
      if (column < cells.size()) {
        cells[column] = character;
      } else {
        cells.push_back(character);
      }
      ++column;
    }
  }
  if (!cells.empty()) end_line();
  return lines;
}

bool shows(const std::vector<std::string>& lines, std::string_view part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// The help is fitted to COLUMNS where set, else to the terminal's width, else to 80.
TEST(CliTerminal, HelpFitsTheTerminal) {
  const fixtures::ScopedEnv no_columns("COLUMNS", std::nullopt);
  struct Case {
    const char* name;
    std::string shell;
    std::size_t width;
  };
  const std::string help = cli_line({"--help"});
  const Case cases[] = {
      {"a terminal of 66 columns", "stty cols 66; " + help, 66},
      {"COLUMNS first", "stty cols 66; COLUMNS=50 " + help, 50},
      {"a terminal of unknown width", "stty cols 0; " + help, DEFAULT_WIDTH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(on_a_terminal(c.shell), help_text(c.width));
  }
  // Not on a terminal.
  const proc::Finished piped = fixtures::run_text_program({fixtures::cli_program(), "--help"});
  EXPECT_EQ(piped.out, help_text(DEFAULT_WIDTH));
  const fixtures::ScopedEnv columns("COLUMNS", "50");
  EXPECT_EQ(fixtures::run_text_program({fixtures::cli_program(), "--help"}).out, help_text(50));
}

// While it reads, finds pauses, checks shots and measures loudness, a terminal's last
// line says so; the line is cleared before the next message, the plan and the progress
// bar. Written to a pipe, standard error holds only the lines it always held.
TEST(CliTerminal, ItSaysWhatItIsDoing) {
  REQUIRE_FFMPEG();
  const fixtures::TempDir dir;
  const fs::path a = dir / "a.mp4", b = dir / "b.mp4", out = dir / "m.mp4";
  fs::copy_file(fixtures::media({.seconds = 2}), a);
  fs::copy_file(fixtures::media({.seconds = 3}), b);
  const std::vector<std::string> run{path_text(a), path_text(b), "--total", "2", "--clip", "1", "--seed", "t",
                                     "-o",         path_text(out)};

  const std::string sent = on_a_terminal(cli_line(run));
  const std::vector<std::string> shown = screen(sent);
  for (const char* step : {"\rReading 2 files\u2026", "\rFinding pauses in 2 files\u2026", "\rChecking shots\u2026",
                           "\rMeasuring the loudness of 2 clips\u2026"}) {
    EXPECT_THAT(sent, HasSubstr(step));  // said
    EXPECT_FALSE(shows(shown, std::string(step).substr(1))) << "left on the screen: " << step;
  }
  const proc::Finished piped = fixtures::run_text_program({fixtures::cli_program(), path_text(a), path_text(b),
                                                           "--total", "2", "--clip", "1", "--seed", "t", "--dry-run"});
  ASSERT_EQ(piped.exit_code(), 0) << piped.err;
  std::string plan_line = piped.out;  // the table, then the plan line
  plan_line.pop_back();
  plan_line.erase(0, plan_line.rfind('\n') + 1);
  ASSERT_THAT(plan_line, testing::StartsWith("2 clips from "));
  // What stays: the messages and the plan line each whole on a line of its own, the
  // bar at its end, and the last word.
  for (const std::string& line : {std::string("No pauses found; cutting at exact intervals."), plan_line,
                                  "Wrote " + path_text(out) + "."})
    EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << line << "\n" << sent;
  EXPECT_TRUE(shows(shown, "] 100%"));

  // Through a pipe: no status line, no CR.
  EXPECT_EQ(piped.err, "Finding pauses in 2 files\u2026\nNo pauses found; cutting at exact intervals.\n");
  fs::remove(out);
  const proc::Finished rendered = fixtures::run_text_program([&] {
    std::vector<std::string> args{fixtures::cli_program()};
    args.insert(args.end(), run.begin(), run.end());
    return args;
  }());
  ASSERT_EQ(rendered.exit_code(), 0) << rendered.err;
  EXPECT_THAT(rendered.err, testing::StartsWith("Finding pauses in 2 files\u2026\nNo pauses found; cutting at exact "
                                                "intervals.\nMeasuring the loudness of 2 clips\u2026\nEncoding\u2026 0%"));
  EXPECT_THAT(rendered.err, Not(HasSubstr("\r")));
  EXPECT_THAT(rendered.err, Not(HasSubstr("Reading")));
}

#endif

}  // namespace
}  // namespace tavrin::cli
