// tavrin-cli on a terminal (a pseudo-terminal made by util-linux's `script`): the help
// fitted to the terminal's width.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/options.hpp"
#include "support/programs.hpp"
#include "sys/process.hpp"

namespace tavrin::cli {
namespace {

#ifndef _WIN32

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

#endif

}  // namespace
}  // namespace tavrin::cli
