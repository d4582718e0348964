#pragma once
// The output settings of one render, and the quality names the window offers.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "media/output_shape.hpp"

namespace tavrin {

struct QualityLevel {
  std::string_view name;
  int rate_factor;  // H.264 constant rate factor: lower is a better picture and a bigger file
};

// Quality name -> H.264 constant rate factor, in the order the window offers them.
inline constexpr std::array<QualityLevel, 3> QUALITY{{
    {"high", 18},
    {"balanced", 21},
    {"small", 25},
}};

// The rate factor of the quality called `name`; 21 ("balanced") for a name that is
// not in QUALITY.
int rate_factor(std::string_view name);

// The output settings of one render: a value, compared field by field.
struct Settings {
  std::filesystem::path output = {};          // the MP4 file to write
  std::optional<FrameSize> size = {};         // before it is made even; absent: target_size of the plan's sources
  std::optional<double> fps = {};             // absent or 0: target_fps of the plan's sources
  FitMode fit = FitMode::crop;
  std::string quality = "balanced";           // a name from QUALITY
  std::string speed = "medium";               // the H.264 encoder preset, passed on unchanged
  bool mute = false;                          // true: no sound track

  bool operator==(const Settings&) const = default;
};

}  // namespace tavrin
