#include "media/output_shape.hpp"

#include <cstddef>
#include <vector>

#include "base/numtext.hpp"

namespace tavrin {

std::optional<FrameSize> preset_size(std::string_view name) {
  for (const SizePreset& preset : SIZE_PRESETS) {
    if (preset.name == name) return preset.size;
  }
  return std::nullopt;
}

FitMode fit_from_text(std::string_view text) { return text == "crop" ? FitMode::crop : FitMode::pad; }

std::string_view fit_text(FitMode fit) { return fit == FitMode::crop ? "crop" : "pad"; }

FrameSize target_size(std::span<const Source> sources) {
  // Distinct sizes in order of first occurrence, with their counts.
  struct Tally {
    FrameSize size;
    int count;
  };
  std::vector<Tally> tallies;
  for (const Source& source : sources) {
    if (source.width() == 0 || source.height() == 0) continue;
    const FrameSize size = source.size();
    bool seen = false;
    for (Tally& tally : tallies) {
      if (tally.size == size) {
        ++tally.count;
        seen = true;
        break;
      }
    }
    if (!seen) tallies.push_back({size, 1});
  }
  if (tallies.empty()) return {1920, 1080};
  auto area = [](const FrameSize& s) { return static_cast<long long>(s.first) * s.second; };
  const Tally* best = &tallies.front();
  for (const Tally& tally : tallies) {
    // Strictly better only, so an equal pair that occurs later never wins.
    if (tally.count > best->count || (tally.count == best->count && area(tally.size) > area(best->size))) {
      best = &tally;
    }
  }
  return best->size;
}

double target_fps(std::span<const Source> sources) {
  struct Tally {
    double rate;
    int count;
  };
  std::vector<Tally> tallies;
  for (const Source& source : sources) {
    if (!(source.fps() > 0)) continue;
    const double rate = num::round3(source.fps());
    bool seen = false;
    for (Tally& tally : tallies) {
      if (tally.rate == rate) {
        ++tally.count;
        seen = true;
        break;
      }
    }
    if (!seen) tallies.push_back({rate, 1});
  }
  if (tallies.empty()) return 30.0;
  const Tally* best = &tallies.front();
  for (const Tally& tally : tallies) {
    if (tally.count > best->count || (tally.count == best->count && tally.rate > best->rate)) best = &tally;
  }
  return best->rate > 60.0 ? 60.0 : best->rate;
}

std::string geometry_filter(int width, int height, FitMode fit, std::string_view pad_color) {
  // Whole numbers below 2^53 print as plain decimal integers in round-trip form.
  const std::string w = num::round_trip(width);
  const std::string h = num::round_trip(height);
  // First the picture as it is meant to be seen: pixels that are not square (a sample
  // aspect ratio other than 1) are stretched to square ones, so the fit below works on
  // the displayed shape. With square pixels that scale keeps the size and does nothing.
  const std::string square = "scale=iw*sar:ih,";
  if (fit == FitMode::crop) {
    return square + "scale=" + w + ":" + h + ":force_original_aspect_ratio=increase,crop=" + w + ":" + h;
  }
  std::string text = square + "scale=" + w + ":" + h + ":force_original_aspect_ratio=decrease,pad=" + w + ":" + h +
                     ":(ow-iw)/2:(oh-ih)/2:color=";
  text += pad_color;
  return text;
}

std::string geometry_filter(int width, int height, std::string_view fit, std::string_view pad_color) {
  return geometry_filter(width, height, fit_from_text(fit), pad_color);
}

}  // namespace tavrin
