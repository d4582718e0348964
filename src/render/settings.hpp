#pragma once
// The output settings of one render.

#include <filesystem>
#include <optional>
#include <string>

#include "media/output_shape.hpp"
#include "media/quality.hpp"

namespace tavrin {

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
