#pragma once
// The montage's frame size and frame rate, and the one framing chain that fits any
// footage into that frame. The same chain frames the encode, the stills of the Shots
// grid and the preview player, so every picture the user reviews shows exactly the
// part of the frame that the render keeps. Everything here is pure.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "media/source.hpp"

namespace tavrin {

// A frame size in whole pixels: (width, height).
using FrameSize = std::pair<int, int>;

struct SizePreset {
  std::string_view name;
  std::optional<FrameSize> size;  // absent: worked out from the sources (target_size)
};

// The output size presets, in the order the window offers them; "source" is its default.
inline constexpr std::array<SizePreset, 5> SIZE_PRESETS{{
    {"source", std::nullopt},
    {"1080p", FrameSize{1920, 1080}},
    {"720p", FrameSize{1280, 720}},
    {"vertical", FrameSize{1080, 1920}},
    {"square", FrameSize{1080, 1080}},
}};

// The size of the preset called `name`; absent for "source" and for a name that is
// not a preset.
std::optional<FrameSize> preset_size(std::string_view name);

// How footage of another shape is fitted into the frame. crop: fill the frame and cut
// off what overhangs, keeping the centre. pad: show the whole picture, centred on a
// field of colour.
enum class FitMode { crop, pad };

// The window's fit text: "crop" is crop, any other text is pad.
FitMode fit_from_text(std::string_view text);
// "crop" or "pad".
std::string_view fit_text(FitMode fit);

// The output size when the preset is "source": the (width, height) that most sources
// measure, counting only sources whose width and height are both non-zero; equal
// counts go to the larger area, then to the pair that occurs first. 1920 x 1080 when
// nothing is counted. Odd sizes are returned as measured. Pass each file once.
FrameSize target_size(std::span<const Source> sources);

// The output frame rate: the rate (rounded to three decimals, so 29.97002997 and
// 29.97 agree) that most sources with a rate above 0 have, the higher one on equal
// counts, capped at 60.0; 30.0 when no source has a rate. Pass each file once.
double target_fps(std::span<const Source> sources);

// The largest even number not above a non-negative `value`: 1081 -> 1080, 1 -> 0.
constexpr int _even(int value) { return value - value % 2; }

// The framing filter chain for a frame of width x height, without stream labels; the
// first scale makes pixels square (the displayed shape), the rest fits that shape:
//   crop: scale=iw*sar:ih,scale=W:H:force_original_aspect_ratio=increase,crop=W:H
//   pad:  scale=iw*sar:ih,scale=W:H:force_original_aspect_ratio=decrease,pad=W:H:(ow-iw)/2:(oh-ih)/2:color=C
// `pad_color` is inserted unchanged.
std::string geometry_filter(int width, int height, FitMode fit, std::string_view pad_color = "black");
// The same with the fit given as the window's text ("crop", or anything else for pad).
std::string geometry_filter(int width, int height, std::string_view fit, std::string_view pad_color = "black");

}  // namespace tavrin
