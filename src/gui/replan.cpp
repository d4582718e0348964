// Replanning and the plan line: the current plan follows the footage and the cut
// settings, and the plan line tells either what the plan adds up to or why there is
// none. A change of output size or fit only reframes: the chosen moments, and every
// re-roll and nudge made on them, stay.
//
// Everything here runs on the window thread; planning is pure and fast.

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "base/numtext.hpp"
#include "cut/session.hpp"
#include "gui/app.hpp"
#include "media/pauses.hpp"
#include "plan/planner.hpp"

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
  // Each way gives a plan line and refills the grid: one card per clip, or its note for
  // no plan.
  [this] {
    if (sources.empty()) {
      _say("Add some footage to begin.", false);
      return;
    }
    const std::optional<Recipe> recipe = _recipe_fields().recipe();
    if (!recipe) {
      _say("Lengths must be numbers.", false);
      return;
    }
    try {
      clips = plan_cut(sources, *recipe, points);
    } catch (const ImpossiblePlan& e) {
      clips.clear();
      _say(e.what(), false);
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
  }();
  _fill_grid();
  _record();
}

namespace {

// Whether two plans hold the same clips, in whatever order.
bool same_clips(const Plan& a, const Plan& b) {
  if (a.size() != b.size()) return false;
  auto sorted = [](const Plan& clips) {
    std::vector<std::tuple<std::string, double, double>> keys;
    keys.reserve(clips.size());
    for (const Clip& c : clips) keys.emplace_back(c.source().key(), c.start(), c.duration());
    std::sort(keys.begin(), keys.end());
    return keys;
  };
  return sorted(a) == sorted(b);
}

}  // namespace

void App::_shuffle_changed() {
  if (clips.empty() || _replan_job) {
    _replan();  // no plan to keep, or one about to be made anew
    return;
  }
  // With a seed and the seed's own clips, the seed's plan in the new order; otherwise
  // the clips as they stand (re-rolls and nudges kept), shuffled or in file order.
  Plan reordered;
  if (const std::optional<Recipe> recipe = _recipe_fields().recipe(); recipe && recipe->seed_value()) {
    try {
      Plan drawn = plan_cut(sources, *recipe, points);
      if (same_clips(drawn, clips)) reordered = std::move(drawn);
    } catch (const std::invalid_argument&) {
      // The plan cannot be drawn as the settings stand; the clips are reordered as they are.
    }
  }
  if (reordered.empty()) {
    reordered = clips;
    if (shuffle.get() == "1") {
      Rng rng = make_rng(std::nullopt);
      rng.shuffle(reordered);
    } else {
      reordered = plan::in_source_order(std::move(reordered));
    }
  }
  clips = std::move(reordered);
  try {
    _show_summary();
  } catch (const std::invalid_argument&) {
    // The clip length is no number; the replan that is pending says so.
  }
  _fill_grid();
  _record();
}

void App::_show_summary() {
  if (clips.empty()) return;
  _say(plan_line(clips, sources, _clip_length(), _active_points().has_value(), size.get()), true);
}

void App::_say(const std::string& text, bool ok) {
  root.call({plan_label, "configure", "-text", text, "-style", ok ? "Plan.TLabel" : "Bad.TLabel"});
  if (!busy) root.call({render_button, "state", ok ? "!disabled" : "disabled"});
}

double App::_clip_length() const {
  if (const std::optional<double> value = num::parse_number(clip.get())) return *value;
  throw std::invalid_argument("The clip length must be a number.");
}

std::optional<PointsMap> App::_active_points() const { return points_in_use(cut_at_pauses.get() == "1", points); }

FrameSize App::_output_shape() const { return output_shape(size.get(), sources); }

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
