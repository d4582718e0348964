#pragma once
// One run of tavrin-cli: read the files, plan, print, encode.
//
// In order: find FFmpeg; read (probe) every file, listing those that cannot be read and
// going on with the others; refuse an output that is a source or (without --yes)
// exists, unless nothing is to be encoded; unless --no-pauses, scan the files with sound
// and snap the cuts into their pauses; plan with the planner; print the plan; encode
// it with progress on standard error (with --export, write the plan as an editor's
// timeline instead, guarded like the output). Standard output carries only the plan (its
// table, or JSON) and the summary line; messages and progress go to standard error, and
// on a terminal a status line there says what the run is doing meanwhile ("Reading 3
// files…", "Checking shots…").

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/status_line.hpp"

namespace tavrin::cli {

struct Io {
  std::ostream& out;                    // the plan and its summary line
  std::ostream& err;                    // messages and progress
  bool err_is_terminal = false;         // progress as a redrawn bar rather than lines
  std::function<int()> interrupted;     // the signal noted so far, or 0 (interrupt.hpp)
  // On a terminal, what the run is doing until the next message; cleared before anything
  // is written to `out` or `err`.
  StatusLine status{err, err_is_terminal};
};

// Runs `options`; returns the exit status (exit_codes.hpp).
int run(const CliOptions& options, Io& io);

// The whole program: reads the arguments (as UTF-8 text on every platform), installs
// the interrupt handlers, runs, and returns the exit status.
int main_entry(int argc, char** argv);

}  // namespace tavrin::cli
