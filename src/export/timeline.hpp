#pragma once
// A montage as an editor's timeline: the clips of a plan laid out on the montage's own
// frame grid (the size and rate the render gives it), each with the source frame it
// starts with and the frames it fills, so that an editor shows what the render shows.
// The writers of the timeline formats (export/timeline_file.hpp) all read this one
// model. Everything here is pure.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/output_shape.hpp"
#include "media/source.hpp"
#include "plan/clip.hpp"
#include "render/settings.hpp"

namespace tavrin {

// A timeline cannot be written; what() is the whole message for the user.
class ExportFailed : public std::runtime_error {
 public:
  explicit ExportFailed(const std::string& message) : std::runtime_error(message) {}
};

// A frame rate as a fraction in lowest terms: 25/1, 2997/100 (29.97), 2997/125 (23.976).
struct FrameRate {
  long long num = 30;
  long long den = 1;
  double value() const { return static_cast<double>(num) / static_cast<double>(den); }
  bool operator==(const FrameRate&) const = default;
};

// The montage's rate, which its encode is given as a decimal number (three decimals at
// most), as that exact fraction.
FrameRate frame_rate(double fps);

// One file the timeline uses.
struct TimelineMedia {
  std::shared_ptr<const Source> source;
  std::filesystem::path path;  // absolute
  std::string name;            // the file's name
  long long frames = 0;        // its length at the timeline's rate (at least as far as any clip reaches)
};

// One clip of the timeline. Frames are counted at the timeline's rate: `at` from the
// montage's start, `in` from the first frame of the file.
struct TimelineClip {
  std::size_t media = 0;  // index into Timeline::media
  long long at = 0;       // the montage frame it begins at
  long long frames = 0;   // how many montage frames it fills
  long long in = 0;       // where it starts in its file: its first frame
  bool sound = false;     // it carries its file's sound (the file has sound, the montage is not muted)
  double gain_db = 0.0;   // its sound's level against the file's: 0 dB keeps it as recorded
};

// The montage as a timeline.
struct Timeline {
  std::string name;      // the montage's name (the output file's, without its ending)
  int width = 0;         // the montage's frame, as the render makes it
  int height = 0;
  double fps = 0.0;      // the montage's rate as the render is given it
  FrameRate rate;        // the same as a fraction
  FitMode fit = FitMode::crop;
  bool mute = false;     // no sound track
  long long frames = 0;  // the montage's frame count: the sum of the clips'
  std::vector<TimelineMedia> media;
  std::vector<TimelineClip> clips;

  // What fits clip `clip`'s picture into the frame: the factor its displayed size is
  // scaled by (crop: the larger of width and height ratios, so the frame is filled; pad:
  // the smaller, so all is shown), centred; 1 when the file's size is unknown.
  double scale(const TimelineClip& clip) const;

};

// The first frame of a file at `fps` frames per second that shows at or after `seconds`
// from its start (a frame within a microsecond of it counts as at it).
long long first_frame_at(double seconds, double fps);

// The timeline of `clips` as `settings` render them (the size, rate, fit and sound of
// the montage: see frame_grid), named `name`. Clip i fills the frames grid_counts gives
// it, one after another from frame 0. It starts with the first frame of its file at or
// after its start (where the render's picture of it starts), counted at the timeline's
// rate: the first timeline frame at or after that frame's time. std::invalid_argument
// for an empty plan.
Timeline make_timeline(std::span<const Clip> clips, const Settings& settings, std::string name);

}  // namespace tavrin
