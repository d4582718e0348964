#pragma once
// One still of a clip: a single frame grabbed by one short ffmpeg run and framed
// exactly as the encode frames it (the same geometry_filter), so the Shots grid shows
// the montage to be rather than the raw footage. The PNG bytes come from ffmpeg's
// standard output and stay in memory: no file is written, no imaging library is used.
//
// All stills of a grid share one box (box_for), whatever the shapes of their sources.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ffmpeg/seek.hpp"
#include "media/output_shape.hpp"

namespace tavrin::thumbs {

// Still width when a cache is made without one.
inline constexpr int THUMB_WIDTH = 150;
// Height-to-width ratio (9 / 16) when a cache is made without a height.
inline constexpr double THUMB_RATIO = 0.5625;
// The bars that "pad" adds around a still, in FFmpeg's colour notation: the soft
// violet that also fills a card whose still has not arrived.
inline constexpr std::string_view FILL = "0xEDE6FF";

// `value` made even by going down, never below 2 (a still is at least 2 x 2). The
// encode's own _even has no lower bound.
constexpr int _even(int value) {
  const int even = value - value % 2;
  return even < 2 ? 2 : even;
}

// The still box for an output of width x height with `longest` pixels on its long
// edge: the long edge is _even(longest), the short one _even(nearest(longest x short /
// long)), nearest with ties to even. 1920x1080 at 160 gives 160x90, 1080x1920 gives
// 90x160, 1920x1080 at 240 gives 240x134. Fails with invalid_argument when width or
// height is not positive.
FrameSize box_for(int width, int height, int longest);

// The ffmpeg argument list of one still: one decoding thread (a single frame gains
// nothing from more, and stills are grabbed several at a time), seek before the input to
// max(timestamp, 0) (three decimals), one frame, framed to width x height with FILL as
// the pad colour, PNG on standard output. With an `opening` the input is opened there
// instead; one with a lead keeps the file's time stamps ("-copyts"), and the still is
// the first frame at or after the time's stamp on them (`seeking.origin` plus the time).
std::vector<std::string> _grab_args(const std::string& ffmpeg, const std::filesystem::path& path, double timestamp,
                                    int width, int height, FitMode fit, const Seeking& seeking = {},
                                    const std::optional<Opening>& opening = std::nullopt);

// The PNG bytes of the frame at `timestamp` seconds of `path`, framed to width x
// height, grabbed by the program `ffmpeg` (absent: looked up for this call); absent when
// nothing came: FFmpeg not found, a process that cannot be started, an unreadable file,
// a time past the end, or a time that is not a finite number. Whatever ffmpeg wrote is
// the still; its exit status is not examined. Never fails; blocks while ffmpeg runs;
// calls may run at the same time. `seeking` tells how the file seeks: one without an
// index is opened before a key frame (ffmpeg/seek.hpp), so that the still is the frame at
// the time there too.
std::optional<std::string> grab_png(const std::filesystem::path& path, double timestamp, int width, int height,
                                    FitMode fit = FitMode::crop,
                                    const std::optional<std::string>& ffmpeg = std::nullopt,
                                    const Seeking& seeking = {});

// The ffmpeg argument list of several stills of one file in one run: input i is `path`
// opened as openings[i] says for timestamps[i], exactly as _grab_args opens it; its first
// video stream that is not a cover picture is mapped to a one-frame output of its own,
// framed as _grab_args frames it and written as a PNG to outputs[i] (that name as it
// stands, never read as a numbered pattern). The lists have the same length.
std::vector<std::string> _grab_many_args(const std::string& ffmpeg, const std::filesystem::path& path,
                                         const std::vector<double>& timestamps, const std::vector<Opening>& openings,
                                         const Seeking& seeking, int width, int height, FitMode fit,
                                         const std::vector<std::filesystem::path>& outputs);

// The stills of `path` at each of `timestamps`, grabbed by one ffmpeg run (one ffmpeg
// start instead of one per still) into a temporary folder that goes with the call:
// element i is, byte for byte, what grab_png gives for timestamps[i], and absent
// where grab_png would give nothing (a time past the end or not a finite number leaves
// the other stills alone). One time, or none, is grabbed as grab_png grabs it.
// Never fails; blocks while ffmpeg runs; calls may run at the same time.
std::vector<std::optional<std::string>> grab_pngs(const std::filesystem::path& path,
                                                  const std::vector<double>& timestamps, int width, int height,
                                                  FitMode fit = FitMode::crop,
                                                  const std::optional<std::string>& ffmpeg = std::nullopt,
                                                  const Seeking& seeking = {});

}  // namespace tavrin::thumbs
