#pragma once
// The rules of a cut that the window and the command line share, so that both tell the
// same plan line, promise and render the same shape, and guard the montage's path alike.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cut/model.hpp"
#include "loudness/measure.hpp"
#include "shots/check.hpp"
#include "media/output_shape.hpp"
#include "media/source.hpp"
#include "plan/clip.hpp"
#include "render/settings.hpp"

namespace tavrin {

// The output's shape: the size preset called `size`, or, for "source" (and any name that
// is no preset), the shape most of `sources` measure (target_size).
FrameSize output_shape(std::string_view size, std::span<const Source> sources);

// The plan line: "{summary}  ·  {width}×{height} at {fps} fps", the shape (output_shape)
// and frame rate (target_fps) taken over all of `sources`, the listed files ("6 clips
// from 2 of 2 sources  ·  30s total  ·  40 unused slots in reserve  ·  1920×1080 at 30
// fps"). `snapped`: the plan was cut at pauses. `moved` clips were moved off unusable
// shots: the summary then ends "  ·  2 clips moved off unusable shots".
std::string plan_line(const Plan& clips, const std::vector<Source>& sources, double clip_length, bool snapped,
                      std::string_view size, std::size_t moved = 0);

// The points a plan snaps its cuts to: with "cut at pauses" on, those of `points`
// (every file scanned, listed or not) when any file has one; else absent.
std::optional<PointsMap> points_in_use(bool cut_at_pauses, const PointsMap& points);

// The plan of `recipe` on `sources`, its cuts in the pauses of points_in_use.
// Throws ImpossiblePlan (and std::invalid_argument for lengths that are no lengths).
Plan plan_cut(const std::vector<Source>& sources, const Recipe& recipe, const PointsMap& points);

// `clips`, a plan of `recipe` as plan_cut draws it, with its unusable shots moved where
// the recipe asks for it (shots::check: every clip may move, re-rolled from the seed's
// own generator, snapped as the plan is); as they are otherwise. The window and the
// command line check with this, so one seed gives both the same clips.
// `movable` (by clip; empty: all) says which clips may move.
shots::Checked check_shots(const Plan& clips, const Recipe& recipe, const PointsMap& points, shots::Looks& looks,
                           const std::function<bool()>& stop = {}, std::vector<bool> movable = {});

// The settings a render of a plan on `sources` (the listed files) to `target` gets: the
// output choice, and the shape and frame rate the plan line tells, taken over all of
// `sources`, so the montage is what was promised whatever files the plan uses.
Settings render_settings(const OutputChoice& output, std::span<const Source> sources,
                         const std::filesystem::path& target);
// The same for the clips of `cut`, to its output's path.
Settings render_settings(const Cut& cut);

// The levels of the sound of a render of `clips` for `output`: with even loudness (and
// a sound track), the gains of loudness::even_levels, what `measures` lacks measured
// first, one clip after another until `stop` answers true; otherwise, the sound as the
// files have it. The window and the command line render with these, so the one cut
// sounds the same from both.
Levels sound_levels(const OutputChoice& output, std::span<const Clip> clips, loudness::Measures& measures,
                    const std::function<bool()>& stop = {});
// How many clips of `clips` sound_levels would measure before the render could start.
std::size_t clips_to_measure(const OutputChoice& output, std::span<const Clip> clips,
                             const loudness::Measures& measures);

// The name of the montage where none was chosen.
inline constexpr std::string_view DEFAULT_OUTPUT_NAME = "montage.mp4";
// DEFAULT_OUTPUT_NAME in the folder of `first_source`, the first file that was read.
std::filesystem::path default_output(const std::filesystem::path& first_source);

// Whether two paths name one file: equal once fully resolved (made absolute, links
// followed, "." and ".." removed; letter case ignored on Windows), or the same file on
// disk (a hard link).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The output guard, in two questions that each front end asks in its own order.
// Whether `output` names one of `sources` (same_file): the montage would overwrite its
// own footage, and is refused with OUTPUT_IS_SOURCE.
bool output_is_source(const std::filesystem::path& output, std::span<const std::filesystem::path> sources);
bool output_is_source(const std::filesystem::path& output, std::span<const Source> sources);
inline constexpr std::string_view OUTPUT_IS_SOURCE = "The output cannot be one of the source files.";
// Whether anything is at `output` already: a file, a folder, a link (a broken one too).
bool output_exists(const std::filesystem::path& output);

}  // namespace tavrin
