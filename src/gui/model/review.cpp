#include "gui/model/review.hpp"

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "base/numtext.hpp"
#include "cut/session.hpp"
#include "plan/edit.hpp"
#include "plan/planner.hpp"

namespace tavrin {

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

double clip_length_of(const RecipeFields& recipe) {
  if (const std::optional<double> value = num::parse_number(recipe.clip)) return *value;
  throw std::invalid_argument("The clip length must be a number.");
}

}  // namespace

bool ReviewStep::same_as(const ReviewStep& other) const {
  return sources == other.sources && clips == other.clips && recipe == other.recipe;
}

std::optional<PointsMap> Review::points_in_use() const { return tavrin::points_in_use(recipe.cut_at_pauses, points); }

bool Review::replan() {
  clips.clear();
  moved = 0;
  if (sources.empty()) {
    line = {"Add some footage to begin.", false, true};
    return false;
  }
  const std::optional<Recipe> wanted = recipe.recipe();
  if (!wanted) {
    line = {"Lengths must be numbers.", false};
    return false;
  }
  try {
    clips = plan_cut(sources, *wanted, points);
  } catch (const ImpossiblePlan& e) {
    clips.clear();
    line = {e.what(), false};
    return false;
  }
  if (clips.empty()) {
    // A total above zero that is too short to hold any clip (at most 0.01 s): the
    // planner gives no plan and no reason, so the plan line gives one.
    line = {"Total length is too short for a clip.", false};
  } else {
    retell();
  }
  return true;
}

void Review::reorder(Rng* rng) {
  Plan reordered;
  if (const std::optional<Recipe> wanted = recipe.recipe(); wanted && wanted->seed_value()) {
    try {
      Plan drawn = plan_cut(sources, *wanted, points);
      if (same_clips(drawn, clips)) reordered = std::move(drawn);
    } catch (const std::invalid_argument&) {
      // The plan cannot be drawn as the settings stand; the clips are reordered as they are.
    }
  }
  if (reordered.empty()) {
    reordered = clips;
    if (recipe.shuffle) {
      Rng fresh = make_rng(std::nullopt);
      (rng != nullptr ? *rng : fresh).shuffle(reordered);
    } else {
      reordered = plan::in_source_order(std::move(reordered));
    }
  }
  clips = std::move(reordered);
  try {
    retell();
  } catch (const std::invalid_argument&) {
    // The clip length is no number; the replan that is pending says so.
  }
}

bool Review::reroll(std::size_t index, Rng* rng) {
  if (index >= clips.size()) return false;
  const double clip_length = clip_length_of(recipe);
  const std::optional<PointsMap> snap = points_in_use();
  clips = plan::reroll(clips, index, clip_length, rng, snap ? &*snap : nullptr);
  return true;
}

bool Review::nudge(std::size_t index, double delta) {
  if (index >= clips.size()) return false;
  const double before = clips[index].start();
  clips = plan::nudge(clips, index, delta);
  return clips[index].start() != before;
}

bool Review::snap_in_place(const PointsMap& found) {
  if (!recipe.cut_at_pauses || clips.empty()) return false;
  const std::optional<PointsMap> fresh = silence::active_points(found);
  const std::optional<Recipe> wanted = recipe.recipe();
  if (!fresh || !wanted) return false;
  Plan snapped = plan::snapped_to(clips, *fresh, wanted->total, wanted->clip);
  if (snapped == clips) return false;
  clips = std::move(snapped);
  retell();
  return true;
}

void Review::retell() {
  if (clips.empty()) return;
  line = {plan_line(clips, sources, clip_length_of(recipe), points_in_use().has_value(), output.size, moved), true};
}

void Review::take_checked(Plan checked, std::size_t count, bool alone) {
  clips = std::move(checked);
  if (alone) moved = count;
  retell();
}

ReviewStep Review::_step() const { return {sources, clips, recipe, line, std::nullopt, moved, {}}; }

void Review::amend() {
  ReviewStep now = _step();
  now.outputs = std::move(_present.outputs);
  now.change = std::move(_present.change);
  _present = std::move(now);
}

void Review::begin() {
  _present = _step();
  _undo.clear();
  _redo.clear();
}

bool Review::record(bool outputs_left, std::string change) {
  // A step that keeps the output settings keeps them as they were left before this change.
  if (_present.outputs && outputs_left) _present.outputs = output;
  ReviewStep now = _step();
  now.change = std::move(change);
  if (now.same_as(_present)) {
    now.outputs = std::move(_present.outputs);
    now.change = std::move(_present.change);
    _present = std::move(now);  // the line may have changed with the output settings
    return false;
  }
  _undo.push_back(std::move(_present));
  while (_undo.size() > UNDO_STEPS) _undo.pop_front();
  _redo.clear();
  _present = std::move(now);
  return true;
}

bool Review::undo() { return _step_over(_undo, _redo); }

bool Review::redo() { return _step_over(_redo, _undo); }

void Review::keep_outputs() { _present.outputs = output; }

bool Review::_step_over(std::deque<ReviewStep>& from, std::deque<ReviewStep>& to) {
  if (from.empty()) return false;
  ReviewStep step = std::move(from.back());
  from.pop_back();
  if (_present.outputs) _present.outputs = output;
  to.push_back(std::move(_present));
  sources = step.sources;
  recipe = step.recipe;
  clips = step.clips;
  moved = step.moved;
  if (step.outputs) output = *step.outputs;  // before the plan line, which tells the shape
  bool told = false;
  if (!clips.empty()) {
    try {
      retell();  // for the output settings as they are now
      told = true;
    } catch (const std::invalid_argument&) {
    }
  }
  if (!told) line = step.line;
  _present = std::move(step);
  return true;
}

}  // namespace tavrin
