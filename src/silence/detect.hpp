#pragma once
// The pause scan: FFmpeg's silencedetect filter run over a file's audio in one
// audio-only pass, its report read back from FFmpeg's error output.
//
// The scan leaves the video undecoded ("-vn"), so one pass over an hour of footage
// takes seconds: cheap enough for the window to scan every new source by itself. The
// level is set for indoor speech; music and other footage without pauses simply
// yields no pauses, and its cuts stay where the planner put them.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "media/pauses.hpp"
#include "media/source.hpp"

namespace tavrin::silence {

// The level in decibels below which audio counts as silence.
inline constexpr double NOISE_DB = -30.0;
// The shortest silence, in seconds, that counts as a pause.
inline constexpr double MIN_PAUSE = 0.3;

// The labels of the two report patterns. Each is read as the label, any amount of
// white space, then one run of digits and decimal points, optionally preceded by a
// minus sign (silence_start:\s*(-?[\d.]+), silence_end:\s*(-?[\d.]+)).
inline constexpr std::string_view START_LABEL = "silence_start:";
inline constexpr std::string_view END_LABEL = "silence_end:";

// The argument list of one scan, `ffmpeg` first:
//   ffmpeg -hide_banner -nostats -i PATH -vn -af silencedetect=noise={db}dB:d={min} -f null -
// each number as its shortest round-trip text, a whole number keeping ".0"; the path
// passed so that FFmpeg reads it as a file.
std::vector<std::string> _detect_args(const std::string& ffmpeg, const std::filesystem::path& path, double noise_db,
                                      double min_pause);

// Every match of the pattern labelled `label` in `text`, in order, its captured run
// read as a number. A run that does not read as one number (such as "1.2.3" or ".")
// is passed over.
std::vector<double> _report_values(std::string_view text, std::string_view label);

// The pauses of a silencedetect report: the n-th start paired with the n-th end, as
// many pairs as the shorter list allows; only pairs whose end is greater than their
// start are kept, in order. Bytes that are not text play no part.
std::vector<Pause> _read_report(std::string_view error_output);

// The pauses in the audio of `path`, in the order FFmpeg reported them. Finds the
// FFmpeg programs afresh and runs one scan; blocks until it ends, with no time limit.
// Never fails: FFmpeg missing (nothing is started), a child that cannot be started, a
// file without sound or one FFmpeg cannot read give an empty list, or the pauses
// reported before the error. Several calls may run at once on different threads.
std::vector<Pause> detect(const std::filesystem::path& path, double noise_db = NOISE_DB,
                          double min_pause = MIN_PAUSE);

// The pause scan of the window and of --pauses: the cut points of every source with
// sound, keyed by its path text, cut_points of detect with the default level and
// shortest pause, the files scanned one after another in order. A file that cannot be
// scanned gets an empty list. Sources without sound get no entry. Stops before the
// next file once `stop` answers true.
PointsMap scan_pauses(const std::vector<Source>& sources, const std::function<bool()>& stop = {});

}  // namespace tavrin::silence
