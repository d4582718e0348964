#pragma once
// The render of a plan longer than one batch (render/encode.hpp): one encoder reading
// two channels, and a picture and a sound decoder per batch feeding them, one batch
// after another, so that what runs at once and every argument list stay the same size
// however long the plan is.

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

namespace tavrin::detail {

// Runs an encoder's argument list to its end with progress against `total_seconds` and
// a cancel test; fails with RenderFailed or Cancelled (run_with_progress).
using EncoderRun = std::function<void(const std::vector<std::string>& args, double total_seconds,
                                      const std::function<void(double)>& on_progress,
                                      const std::function<bool()>& should_cancel)>;

// Renders `clips` into settings.output in `parts`, with the graph files and the channels
// in `folder` (ours alone). The decoders run in a group inside the calling thread's
// current one. A decoder that fails, or gives other than its batch's count of frames or
// samples, fails the render with RenderFailed (FFmpeg's words); a cancel stops the
// encoder and every decoder at once. Every child has ended when this returns or fails.
void render_batches(std::span<const Clip> clips, std::span<const Batch> parts, const Settings& settings,
                    const FrameGrid& grid, const std::string& ffmpeg, const FFmpegVersion& version,
                    std::span<const Opening> openings, const std::filesystem::path& folder, const EncoderRun& run,
                    const std::function<void(double)>& on_progress, const std::function<bool()>& should_cancel);

}  // namespace tavrin::detail
