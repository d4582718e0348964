#pragma once
// render: encodes a plan into one MP4 file, with progress and cancellation: in one
// ffmpeg run, or, for a plan longer than one batch, by one encoder fed batch by batch
// (render/batched.hpp). Blocks for the whole encode: call it on a worker thread, with a
// copy of the plan and a Settings value, so the worker owns everything it reads.

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ffmpeg/seek.hpp"
#include "ffmpeg/version.hpp"
#include "plan/clip.hpp"
#include "render/encode.hpp"
#include "render/settings.hpp"

namespace tavrin {

// Called with the completion fraction, 0.0 to 1.0, on the rendering thread; a render's
// fractions never go back (FFmpeg's own reports may, for a moment, under load).
using ProgressCallback = std::function<void(double)>;
// Asked after every line of FFmpeg's progress output; true stops the encode.
using CancelCallback = std::function<bool()>;

// Encodes `clips` as `settings` say and returns `settings.output` unchanged.
// Fails with std::invalid_argument "nothing to render" for an empty plan (before
// FFmpeg is looked for), FFmpegMissing, RenderFailed, Cancelled, or a system error
// when the output's folder, the temporary folder or the graph file cannot be made.
// The output's folder is created when missing. The montage is encoded into a partial
// file beside the output and moved over it only when the encode has succeeded; however
// else the render ends, the partial file is removed and whatever was at the output
// stays as it was. The temporary "tavrin-" folder that holds the filter graphs (and
// the encoder's channels) is removed however the render ends. A cancel ends every
// ffmpeg of the render at once; none is left running when render returns.
std::filesystem::path render(const Plan& clips, const Settings& settings, ProgressCallback on_progress = {},
                             CancelCallback should_cancel = {});

// What the tests reach into: not part of the engine's surface.
namespace detail {

// The FFmpeg driver calls that a render makes.
struct EncodeDriver {
  // The path text of the ffmpeg program; fails with FFmpegMissing.
  std::function<std::string()> find_ffmpeg;
  // The version of that ffmpeg, which shapes its command.
  std::function<FFmpegVersion(const std::string& ffmpeg)> version;
  // Runs the argument list to its end, reporting progress against `total_seconds`;
  // fails with RenderFailed or Cancelled.
  std::function<void(const std::vector<std::string>& args, double total_seconds, const ProgressCallback& on_progress,
                     const CancelCallback& should_cancel)>
      run;
  // Where each clip's input is opened (ffmpeg/seek.hpp); absent: every clip at its start.
  std::function<std::vector<Opening>(std::span<const Clip> clips)> openings = {};
  // A plan that does not fit one batch of this weight is rendered batch by batch
  // (render/encode.hpp); the tests make it smaller to render short plans that way.
  double batch_weight = BATCH_WEIGHT;
};

// The driver that render uses: ffmpeg and its version from the FFmpeg lookup, the run
// with progress, the openings of ffmpeg/seek.hpp.
const EncodeDriver& real_driver();

// render with the driver calls given; render itself passes the real ones.
std::filesystem::path render_with(const EncodeDriver& driver, std::span<const Clip> clips, const Settings& settings,
                                  const ProgressCallback& on_progress, const CancelCallback& should_cancel);

}  // namespace detail

}  // namespace tavrin
