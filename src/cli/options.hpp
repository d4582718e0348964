#pragma once
// The command line of tavrin-cli and how it is read.
//
// Lengths and the seed are read exactly as the window reads its length fields and its
// seed box: num::parse_number for --total and --clip, Seed::from_text for --seed, so
// one seed text with one set of files and settings gives one plan in both programs.
// Everything else is parsed by CLI11.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/wrap.hpp"
#include "cut/model.hpp"

namespace tavrin::cli {

// What one command line asks for. Texts are UTF-8.
struct CliOptions {
  std::vector<std::string> files;       // FILE..., as given
  // --total, --clip, --seed (as given), --no-shuffle, --pauses/--no-pauses, --no-shot-check;
  // what none of them changes keeps Recipe{}'s default, the window's start value.
  Recipe recipe;
  bool seed_given = false;              // --seed was given (blank too)
  // --size, --fit, --quality, --mute, --loudness; the path is -o/--output, trimmed; empty:
  // montage.mp4 by the first file.
  OutputChoice output;
  bool dry_run = false;                 // --dry-run: plan and print, encode nothing
  bool json = false;                    // --json: print the plan as JSON
  bool yes = false;                     // --yes: replace an existing output
  std::optional<std::string> cut;       // --cut: render the clips of this cut file (no FILE then)
  std::optional<std::string> save_cut;  // --save-cut: write the run's cut to this file
  std::optional<std::string> export_path;  // --export: write the cut as an editor's timeline; encode nothing
  // With --cut: which output settings the command line gives in place of the cut's.
  bool size_given = false, fit_given = false, quality_given = false, loudness_given = false;
};

// The outcome of reading a command line: options to run with, or a text to print and
// an exit status (the help, the version, or a usage error).
struct Parsed {
  std::optional<CliOptions> options;
  int exit_code = 0;
  std::string out;  // for standard output (help, version)
  std::string err;  // for standard error (usage errors)
};

// Reads the arguments that follow the program name. The help is fitted to `help_width`
// columns (wrap_to_width).
Parsed parse_command_line(const std::vector<std::string>& args, std::size_t help_width = DEFAULT_WIDTH);

// An option that takes a value written "--name=" with nothing after the sign, as the
// two words "--name" and "": the parser would otherwise take the next word as the
// value ("--seed= --dry-run" would make "--dry-run" the seed and encode). Words after
// "--" are files and stay as they are.
std::vector<std::string> _split_empty_values(const std::vector<std::string>& args);

// The usage text of --help, fitted to `width` columns.
std::string help_text(std::size_t width = DEFAULT_WIDTH);

}  // namespace tavrin::cli
