// Replanning and the plan line: the current plan follows the footage and the cut
// settings, and the plan line tells either what the plan adds up to or why there is
// none. A change of output size or fit only reframes: the chosen moments, and every
// re-roll and nudge made on them, stay.
//
// Everything here runs on the window thread; planning is pure and fast.

#include <stdexcept>

#include "common/numtext.hpp"
#include "gui/app.hpp"
#include "plan/planner.hpp"
#include "silence/pauses.hpp"

namespace tavrin {

void App::_schedule_replan() {
  if (_replan_job) root.cancel(*_replan_job);
  _replan_job = root.after(REPLAN_DELAY, [this] { _replan(); });
}

void App::_replan() {
  // A plan made now makes a pending debounced one needless (without a seed it would
  // even throw this one away, with every re-roll and nudge made on it).
  if (_replan_job) root.cancel(*_replan_job);
  _replan_job.reset();
  clips.clear();
  // Each way out refills the grid: one card per clip, or its note for no plan.
  if (sources.empty()) {
    _say("Add some footage to begin.", false);
    _fill_grid();
    return;
  }
  const std::optional<double> total_length = num::parse_number(total.get());
  const std::optional<double> clip_length = num::parse_number(clip.get());
  if (!total_length || !clip_length) {
    _say("Lengths must be numbers.", false);
    _fill_grid();
    return;
  }
  const std::optional<PointsMap> points_in_use = _active_points();
  try {
    clips = plan::build(sources, *total_length, *clip_length, _seed(), shuffle.get() == "1", false,
                        points_in_use ? &*points_in_use : nullptr);
  } catch (const ImpossiblePlan& e) {
    clips.clear();
    _say(e.what(), false);
    _fill_grid();
    return;
  }
  if (clips.empty()) {
    // A total above zero that is too short to hold any clip (at most 0.01 s): the
    // planner gives no plan and no reason, so the plan line gives one.
    _say("Total length is too short for a clip.", false);
  } else {
    _show_summary();
  }
  _reshape_thumbs();
  _fill_grid();
}

void App::_show_summary() {
  if (clips.empty()) return;
  const auto [width, height] = _output_shape();
  const std::string summary = plan::summarise(clips, sources, _clip_length(), _active_points().has_value());
  _say(summary + "  ·  " + std::to_string(width) + "×" + std::to_string(height) + " at " +
           num::general(target_fps(sources), 6) + " fps",
       true);
}

void App::_say(const std::string& text, bool ok) {
  root.call({plan_label, "configure", "-text", text, "-style", ok ? "Plan.TLabel" : "Bad.TLabel"});
  if (!busy) root.call({render_button, "state", ok ? "!disabled" : "disabled"});
}

double App::_clip_length() const {
  if (const std::optional<double> value = num::parse_number(clip.get())) return *value;
  throw std::invalid_argument("The clip length must be a number.");
}

std::optional<Seed> App::_seed() const { return Seed::from_text(seed.get()); }

std::optional<PointsMap> App::_active_points() const {
  if (snap.get() != "1") return std::nullopt;
  return silence::active_points(points);  // every file scanned so far counts, listed or not
}

FrameSize App::_output_shape() const {
  if (const std::optional<FrameSize> preset = preset_size(size.get())) return *preset;
  return target_size(sources);
}

void App::_output_changed() {
  try {
    _show_summary();
  } catch (const std::invalid_argument&) {
    // The clip length stopped being a number and its replan is pending; it will say so.
    return;
  }
  if (_reshape_thumbs()) _fill_grid();
}

}  // namespace tavrin
