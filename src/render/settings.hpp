#pragma once
// The output settings of one render.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/output_shape.hpp"
#include "media/quality.hpp"

namespace tavrin {

// The level of the montage's sound: one gain per clip, and whether the joined sound
// passes a true-peak limiter (render/encode.hpp) on its way to the encoder.
struct Levels {
  std::vector<double> gain_db;  // one per clip in plan order; none: every clip as recorded
  bool limit = false;

  bool operator==(const Levels&) const = default;
};

// The output settings of one render: a value, compared field by field.
struct Settings {
  std::filesystem::path output = {};          // the MP4 file to write
  std::optional<FrameSize> size = {};         // before it is made even; absent: target_size of the plan's sources
  std::optional<double> fps = {};             // absent or 0: target_fps of the plan's sources
  FitMode fit = FitMode::crop;
  std::string quality = "balanced";           // a name from QUALITY
  std::string speed = "medium";               // the H.264 encoder preset, passed on unchanged
  bool mute = false;                          // true: no sound track
  Levels levels = {};                         // the sound's level; by default as recorded

  bool operator==(const Settings&) const = default;
};

}  // namespace tavrin
