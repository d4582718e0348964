#pragma once
// The window's command line: `tavrin FILE.tavrin` opens that cut, `tavrin VIDEO…` adds
// the videos (a folder brings its video files, as a drop does), `tavrin --version` and
// `tavrin --help` print their text and open no window. What cannot be used is told in one message, and the window opens
// all the same. Reading the arguments touches nothing: it only looks at the files.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

struct WindowArguments {
  std::optional<std::string> print;          // the text to print, with no window (--version, --help)
  std::optional<std::filesystem::path> cut;  // the cut file to open, absolute
  std::vector<std::string> footage;          // videos and folders to add, absolute path texts
  std::string problem;                       // what could not be used, for a dialog; empty when all was
  bool operator==(const WindowArguments&) const = default;
};

// The arguments after the program's name, UTF-8. Relative paths are taken from the
// working folder. An unknown option, more than one cut file, or a cut file with videos
// is told and nothing is used; files that do not exist are named and the rest is used.
// After "--" every argument is a file, even one that starts with "-".
WindowArguments read_window_arguments(const std::vector<std::string>& args);

// "tavrin 1.2.3": the program's version, as `tavrin-cli --version` prints it.
std::string version_line();
// The lines of `tavrin --help`.
extern const char* const WINDOW_USAGE;

}  // namespace tavrin
