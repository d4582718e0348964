#include "export/timeline.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "render/frame_grid.hpp"

namespace fs = std::filesystem;

namespace tavrin {

namespace {

// A frame within this many frames of a time counts as at it: what a start written to the
// millisecond and a time base's rounding leave.
constexpr double SAME_FRAME = 1e-6;

fs::path absolute_path(const fs::path& path) {
  std::error_code ec;
  const fs::path full = fs::absolute(path, ec);
  return (ec ? path : full).lexically_normal();
}

}  // namespace

FrameRate frame_rate(double fps) {
  // The encode's rate filter is given the rate as general text ("29.97"): that decimal.
  const std::string text = num::general(fps);
  long long num = 0, den = 1;
  bool point = false, plain = !text.empty();
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9' && num < 100'000'000'000LL) {
      num = num * 10 + (c - '0');
      if (point) den *= 10;
    } else {
      plain = false;
    }
  }
  if (!plain || num <= 0) {
    num = std::max(1LL, std::llround(fps * 1000.0));
    den = 1000;
  }
  const long long common = std::gcd(num, den);
  return {num / common, den / common};
}

long long first_frame_at(double seconds, double fps) {
  return std::max(0LL, static_cast<long long>(std::ceil(seconds * fps - SAME_FRAME)));
}

double Timeline::scale(const TimelineClip& clip) const {
  const Source& source = *media.at(clip.media).source;
  if (source.width() <= 0 || source.height() <= 0 || width <= 0 || height <= 0) return 1.0;
  const double across = static_cast<double>(width) / source.width();
  const double down = static_cast<double>(height) / source.height();
  return fit == FitMode::crop ? std::max(across, down) : std::min(across, down);
}

Timeline make_timeline(std::span<const Clip> clips, const Settings& settings, std::string name) {
  if (clips.empty()) throw std::invalid_argument("nothing to export");
  const FrameGrid grid = frame_grid(clips, settings);
  Timeline timeline;
  timeline.name = std::move(name);
  timeline.width = grid.width;
  timeline.height = grid.height;
  timeline.fps = grid.fps;
  timeline.rate = frame_rate(grid.fps);
  timeline.fit = settings.fit;
  timeline.mute = settings.mute;

  const std::vector<long long> counts = grid_counts(clips, grid.fps);
  std::unordered_map<std::string, std::size_t> slot;  // path text -> index in media
  long long at = 0;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Clip& clip = clips[i];
    const Source& source = clip.source();
    const auto [it, fresh] = slot.try_emplace(source.key(), timeline.media.size());
    if (fresh) {
      const fs::path path = absolute_path(source.path());
      timeline.media.push_back({clip.shared_source(), path, path_text(path.filename()), 0});
    }
    TimelineMedia& media = timeline.media[it->second];

    // The render's picture of the clip starts with the file's first frame at or after
    // the clip's start; the timeline starts with the first of its own frames that shows it.
    const double own = source.fps() > 0 ? source.fps() : grid.fps;
    const long long first = first_frame_at(clip.start(), own);
    TimelineClip placed;
    placed.media = it->second;
    placed.at = at;
    placed.frames = counts[i];
    placed.in = first_frame_at(static_cast<double>(first) / own, grid.fps);
    placed.sound = source.has_audio() && !settings.mute;
    timeline.clips.push_back(placed);
    at += counts[i];

    const long long length = std::max(first_frame_at(source.duration(), grid.fps), placed.in + placed.frames);
    media.frames = std::max(media.frames, length);
  }
  timeline.frames = at;
  return timeline;
}

}  // namespace tavrin
