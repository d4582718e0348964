#pragma once
// The exit statuses of tavrin-cli, one per way a run can end, so that a script can tell
// them apart. The help text lists them (options.cpp, EXIT_STATUS_HELP).

namespace tavrin::cli {

enum ExitCode : int {
  EXIT_DONE = 0,
  EXIT_UNEXPECTED = 1,          // anything not listed below (should not happen)
  EXIT_BAD_ARGUMENTS = 2,    // an unknown option, a missing or invalid value, no file
  EXIT_FFMPEG_MISSING = 3,   // ffmpeg or ffprobe cannot be found
  EXIT_UNREADABLE = 4,       // some files could not be read (listed; the others were used)
  EXIT_IMPOSSIBLE_PLAN = 5,  // the planner cannot cut the montage asked for
  EXIT_RENDER_FAILED = 6,    // the encode failed
  EXIT_OUTPUT_REFUSED = 7,   // the output exists (and --yes was not given), is a folder, or is a source
  EXIT_BAD_CUT = 8,          // a cut file cannot be read or written, or its source files are missing or changed
  EXIT_EXPORT_FAILED = 9,    // the timeline of --export cannot be written
  EXIT_INTERRUPTED = 130,    // Ctrl-C (128 + SIGINT); a termination request gives 143
};

}  // namespace tavrin::cli
