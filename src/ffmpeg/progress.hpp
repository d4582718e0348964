#pragma once
// Running one long ffmpeg job (the montage encode) with live progress and a cancel.
//
// The argument list carries "-nostats", "-progress", "pipe:1" and the log level
// "error", so standard output holds only FFmpeg's key=value progress records and the
// error stream only error messages. Standard output is read line by line on the calling
// thread; every "out_time_us" record gives on_progress the fraction of total_seconds
// written so far (clamped to 0..1), and after every line should_cancel is asked whether
// to stop (not after an out_time_us line whose value is no number, such as N/A). A
// cancel terminates the child and ends in Cancelled "render cancelled", whatever the
// child's exit status. The error stream is drained at the same time on a thread of its
// own, which keeps its last 40 lines; a run that exits with a status other than 0 fails
// with RenderFailed carrying those lines (stripped, made readable), or "ffmpeg exited
// with code {n}" when there were none; one that a signal or a crash ended fails with
// "FFmpeg stopped unexpectedly: {how}" and those lines after it. A run that exits
// with 0 reports 1.0 once more and returns.
//
// The child has always ended when the call returns or fails, also when a callback
// throws. Both callbacks are called on the calling thread. A child that cannot be
// started fails with StartError before anything else happens.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// How many lines of FFmpeg's error stream a failure carries.
inline constexpr std::size_t ERROR_TAIL_LINES = 40;
// How long the end of the error stream is awaited once the child has exited.
inline constexpr std::chrono::milliseconds ERROR_READER_WAIT{1000};
// After a cancel, how long the child gets to end on the termination request before it
// is killed outright (POSIX; on Windows termination is immediate).
inline constexpr std::chrono::milliseconds TERMINATE_GRACE{5000};

// The fraction of `total_seconds` that one line of the progress stream reports, 0..1:
// present for an "out_time_us" record with an integer value (optional sign, single
// underscores between digits) when `total_seconds` is above zero, absent for any other
// line and for one whose value is not known ("N/A").
std::optional<double> _progress_fraction(std::string_view line, double total_seconds);

void run_with_progress(const std::vector<std::string>& args, double total_seconds,
                       const std::function<void(double)>& on_progress = {},
                       const std::function<bool()>& should_cancel = {});

}  // namespace tavrin
