/*
 * Turns the choices of a cut into its plan, its summary line, its render settings and its sound
 * levels, and answers whether a path may take the montage. Planning and shot checking draw their
 * snap points from points_in_use, while the plan line and the render settings both use
 * output_shape and target_fps, so each pair agrees when given the same inputs. Nothing is kept
 * here between calls.
 */
#include "cut/session.hpp"

#include <algorithm>
#include <system_error>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "base/samepath.hpp"
#include "plan/planner.hpp"

namespace fs = std::filesystem;

namespace tavrin {

FrameSize output_shape(std::string_view size, std::span<const Source> sources) {
  const std::optional<FrameSize> preset = preset_size(size);
  return preset ? *preset : target_size(sources);
}

std::string plan_line(const Plan& clips, const std::vector<Source>& sources, double clip_length, bool snapped,
                      std::string_view size, std::size_t moved) {
  const FrameSize shape = output_shape(size, sources);
  std::string summary = plan::summarise(clips, sources, clip_length, snapped);
  // An empty plan gets no such note, whatever `moved` says. One moved clip reads "1 clip moved off
  // unusable shots".
  if (moved > 0 && !clips.empty())
    summary += "  \u00b7  " + std::to_string(moved) + (moved == 1 ? " clip" : " clips") + " moved off unusable shots";
  return summary + "  \u00b7  " + num::general(shape.first) + "\u00d7" +
         num::general(shape.second) + " at " + num::general(target_fps(sources), 6) + " fps";
}

std::optional<PointsMap> points_in_use(bool cut_at_pauses, const PointsMap& points) {
  if (!cut_at_pauses) return std::nullopt;
  return silence::active_points(points);
}

Plan plan_cut(const std::vector<Source>& sources, const Recipe& recipe, const PointsMap& points) {
  const std::optional<PointsMap> snap = points_in_use(recipe.cut_at_pauses, points);
  // The builder gets a pointer into `snap`, so that local must outlive the call; null stands for
  // no snapping.
  return plan::build(sources, recipe.total, recipe.clip, recipe.seed_value(), recipe.shuffle, false,
                     snap ? &*snap : nullptr);
}

shots::Checked check_shots(const Plan& clips, const Recipe& recipe, const PointsMap& points, shots::Looks& looks,
                           const std::function<bool()>& stop, std::vector<bool> movable) {
  // With the check off, the result still carries one Fault::none for each clip, so the faults can
  // be matched to the clips by index.
  if (!recipe.shot_check) return {clips, 0, std::vector<shots::Fault>(clips.size(), shots::Fault::none)};
  const std::optional<PointsMap> snap = points_in_use(recipe.cut_at_pauses, points);
  shots::CheckRules rules;
  rules.clip_length = recipe.clip;
  // This too points into the local `snap`, which therefore has to live until shots::check has
  // returned.
  rules.snap_points = snap ? &*snap : nullptr;
  rules.seed = recipe.seed_value();
  rules.movable = std::move(movable);
  return shots::check(clips, rules, looks, stop);
}

Settings render_settings(const OutputChoice& output, std::span<const Source> sources, const fs::path& target) {
  Settings settings;
  settings.output = target;
  settings.size = output_shape(output.size, sources);
  settings.fps = target_fps(sources);
  settings.fit = output.fit;
  settings.quality = output.quality;
  settings.mute = output.mute;
  return settings;
}

Settings render_settings(const Cut& cut) { return render_settings(cut.output, cut.sources, cut.output.path); }

Levels sound_levels(const OutputChoice& output, std::span<const Clip> clips, loudness::Measures& measures,
                    const std::function<bool()>& stop) {
  if (!output.even_loudness || output.mute) return {};
  return loudness::even_levels(clips, measures, stop);
}

std::size_t clips_to_measure(const OutputChoice& output, std::span<const Clip> clips,
                             const loudness::Measures& measures) {
  // The same condition as in sound_levels, and the two must change together: otherwise the count
  // would promise measuring that is not done, or hide some that is.
  if (!output.even_loudness || output.mute) return 0;
  return measures.missing(clips).size();
}

fs::path default_output(const fs::path& first_source) {
  // A bare "a.mp4" has an empty parent path, which gives the relative "montage.mp4".
  return first_source.parent_path() / path_from_text(DEFAULT_OUTPUT_NAME);
}

bool same_file(const fs::path& a, const fs::path& b) {
  if (same_resolved_path(a, b)) return true;
  std::error_code ec;
  // Reached when the resolved paths differ, as for hard links. With `ec`, a failure such as a
  // missing file gives false instead of an exception.
  return fs::equivalent(a, b, ec);
}

bool output_is_source(const fs::path& output, std::span<const fs::path> sources) {
  return std::any_of(sources.begin(), sources.end(), [&](const fs::path& source) { return same_file(output, source); });
}

bool output_is_source(const fs::path& output, std::span<const Source> sources) {
  return std::any_of(sources.begin(), sources.end(),
                     [&](const Source& source) { return same_file(output, source.path()); });
}

bool output_exists(const fs::path& output) {
  std::error_code ec;
  // symlink_status looks at the link itself; following it would make a broken link seem a free
  // path.
  return fs::exists(fs::symlink_status(output, ec));
}

}  // namespace tavrin
