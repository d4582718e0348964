/*
 * Sorts the command line in one pass into options, cut files, videos and names that lead nowhere,
 * and settles the result only afterwards, so a late word can still overrule earlier ones. A text
 * to print wins, then an unknown option, a second cut file, and a cut beside videos; each of these
 * returns with no files filled in. Missing files are reported last, next to whatever could be
 * used.
 */
#include "gui/arguments.hpp"

#include <system_error>

#include "base/pathtext.hpp"
#include "cut/cut_file.hpp"

#ifndef TAVRIN_VERSION
#define TAVRIN_VERSION "unknown"
#endif

namespace tavrin {

namespace fs = std::filesystem;

const char* const WINDOW_USAGE =
    "Usage: tavrin [FILE.tavrin | VIDEO…]\n"
    "  FILE.tavrin   open a saved cut\n"
    "  VIDEO…        add videos; a folder adds its videos\n"
    "  --version     print the version\n"
    "  --help        print this";

std::string version_line() { return std::string("tavrin ") + TAVRIN_VERSION; }

namespace {

bool is_cut_file(const fs::path& path) {
  // The ending in any case: Windows hands names over as they were typed.
  std::string ending = path_text(path.extension());
  // Only A to Z are folded, so ".TAVRIN" becomes ".tavrin" whatever the locale is. CUT_ENDING has
  // to be lower case to match.
  for (char& c : ending)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ending == CUT_ENDING;
}

const std::string NOTHING_OPENED = "\n\nNothing was opened.";

std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += "\n" + name;
  return text;
}

}  // namespace

WindowArguments read_window_arguments(const std::vector<std::string>& args) {
  WindowArguments out;
  std::vector<std::string> unknown, missing, cuts;
  std::vector<fs::path> videos;
  bool files_only = false;
  for (const std::string& arg : args) {
    if (!files_only && arg == "--") {
      files_only = true;
    } else if (!files_only && arg == "--version") {
      out.print = version_line();
    } else if (!files_only && (arg == "--help" || arg == "-h")) {
      // The version wins over the help in either order: this keeps a text already set, while
      // --version overwrites it.
      if (!out.print) out.print = WINDOW_USAGE;
    } else if (!files_only && arg.size() > 1 && arg.front() == '-') {
      unknown.push_back(arg);
    } else {
      std::error_code ec;
      fs::path path = arg.empty() ? fs::path() : fs::absolute(path_from_text(arg), ec).lexically_normal();
      if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();  // "clips/" is "clips"
      // `ec` still holds the outcome of fs::absolute here, so it is tested before fs::exists
      // overwrites it. An empty argument arrives as an empty path and counts as missing.
      if (path.empty() || ec || !fs::exists(path, ec)) {
        missing.push_back(arg);
      } else if (is_cut_file(path) && !fs::is_directory(path, ec)) {
        cuts.push_back(path_text(path));
      } else {
        // A folder lands here even when it is named like a cut file.
        videos.push_back(std::move(path));
      }
    }
  }
  if (out.print) return WindowArguments{out.print, std::nullopt, {}, {}};
  if (!unknown.empty()) {
    std::string names;
    for (const std::string& name : unknown) names += (names.empty() ? "" : ", ") + name;
    out.problem = "tavrin does not know the option" + std::string(unknown.size() == 1 ? " " : "s ") + names +
                  ". It opens a cut file (tavrin FILE.tavrin) or adds videos (tavrin VIDEO…)." + NOTHING_OPENED;
    return out;
  }
  if (cuts.size() > 1) {
    out.problem = "Only one cut file can be opened at a time:" + listed(cuts) + NOTHING_OPENED;
    return out;
  }
  if (!cuts.empty() && !videos.empty()) {
    out.problem = "A cut file brings its own footage: it is opened alone, without videos beside it." + NOTHING_OPENED;
    return out;
  }
  if (!cuts.empty()) out.cut = path_from_text(cuts.front());
  for (const fs::path& video : videos) out.footage.push_back(path_text(video));
  // A missing name was never sorted as cut or video, so "gone.tavrin a.mp4" still adds a.mp4 and
  // only names gone.tavrin here.
  if (!missing.empty())
    out.problem = std::string(missing.size() == 1 ? "This file was not found:" : "These files were not found:") +
                  listed(missing);
  return out;
}

}  // namespace tavrin
