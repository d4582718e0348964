/*
 * Settles the size and rate a montage is rendered at, and shares out grid slots among clips by
 * rounding running totals rather than single durations.
 */
#include "render/frame_grid.hpp"

#include <cmath>

#include "media/output_shape.hpp"
#include "render/encode.hpp"

namespace tavrin {

FrameGrid frame_grid(std::span<const Clip> clips, const Settings& settings) {
  FrameSize size;
  double fps = 0.0;
  const bool need_size = !settings.size.has_value();
  const bool need_fps = !settings.fps.has_value() || *settings.fps == 0.0;
  if (need_size || need_fps) {
    const std::vector<Source> sources = _plan_sources(clips);
    if (need_size) size = target_size(sources);
    if (need_fps) fps = target_fps(sources);
  }
  if (!need_size) size = *settings.size;
  if (!need_fps) fps = *settings.fps;
  return {_even(size.first), _even(size.second), fps};
}

std::vector<long long> grid_counts(std::span<const Clip> clips, double rate) {
  std::vector<long long> counts;
  counts.reserve(clips.size());
  double elapsed = 0.0;
  long long before = 0;  // grid slots before the current clip
  for (const Clip& clip : clips) {
    elapsed += clip.duration();
    // Rounding the running total keeps errors from adding up: three clips of 0.5 s at 25 per
    // second end at 13, 25 and 38, so they get 13, 12 and 13 slots.
    const long long after = std::llround(elapsed * rate);
    counts.push_back(after - before);
    before = after;
  }
  return counts;
}

}  // namespace tavrin
