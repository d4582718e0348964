#pragma once
// The review: the cut the window holds (the footage, the recipe as typed, the output
// choice, the plan and its line) and every change the user makes to it, with the undo
// history. No Tk: the window copies its controls in before a change and shows what is
// here after it.
//
// Every change of the plan (a replan, a re-roll, a nudge, files added, removed or
// cleared, the order, cuts moved into pauses) is followed by record(), which leaves the
// state before it as a step that undo() gives back: the footage, the lengths, the seed,
// the two boxes and the plan with every re-roll and nudge. The output settings are kept
// only on the steps either side of an opened cut, which brings its own.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/random.hpp"
#include "cut/model.hpp"
#include "gui/model/fields.hpp"

namespace tavrin {

// The most undo steps kept; the oldest go first.
inline constexpr std::size_t UNDO_STEPS = 200;

// The plan line: what the plan adds up to (ok), or why there is none: a fault to mend,
// or (a hint) only the next thing to do, such as adding footage.
struct PlanLine {
  std::string text;
  bool ok = false;
  bool hint = false;
  bool operator==(const PlanLine&) const = default;
};

// What one step of the history gives back. Plans share their sources, so a step is small.
struct ReviewStep {
  std::vector<Source> sources;
  Plan clips;
  RecipeFields recipe;
  PlanLine line;
  std::optional<OutputChoice> outputs;
  std::size_t moved = 0;
  // The change that made this step, as the status line names it ("re-roll of shot 3").
  std::string change;
  // Whether the footage, the settings or the plan differ; the line follows from them.
  bool same_as(const ReviewStep& other) const;
};

class Review {
 public:
  // ---- the cut as it stands ----
  std::vector<Source> sources;  // the footage list
  // The cut points of every file scanned for pauses (listed or not), kept for the run.
  PointsMap points;
  RecipeFields recipe;
  OutputChoice output;
  Plan clips;
  PlanLine line;
  std::size_t moved = 0;  // clips the shot check of this plan moved off unusable shots

  // ---- changes of the plan; each is followed by record() ----
  // A new plan from the footage and the recipe, and its line; no clips (the line says
  // why) when there is no footage, a length is no number or the plan is impossible.
  // True when the planner was asked and gave a plan (perhaps of no clips: a total too
  // short for one).
  bool replan();
  // The order box was toggled: with a seed and the seed's own clips, the seed's plan in
  // the new order; otherwise the clips as they stand (re-rolls and nudges kept),
  // shuffled (from `rng`; none: fresh randomness) or in file order.
  void reorder(Rng* rng = nullptr);
  // Clip `index` at another free moment of its file (from `rng`; none: fresh
  // randomness). std::invalid_argument, with the reason for the user, when no other
  // moment is free or the clip length is no number; false for no such clip.
  bool reroll(std::size_t index, Rng* rng = nullptr);
  // Clip `index` moved by `delta` seconds, stopping against its neighbours and the ends
  // of its file. False when it could not move (or there is no such clip).
  bool nudge(std::size_t index, double delta);
  // Moves the cuts of the clips of the files of `found` into their pauses, with "cut at
  // pauses" on; the clips' moments, re-rolls and nudges stay. False when nothing moved.
  bool snap_in_place(const PointsMap& found);
  // The clips of a shot check of the plan as it stands (`checked`, with the count of those
  // it moved); `alone`: it checked the whole plan, whose line then tells the count.
  void take_checked(Plan checked, std::size_t count, bool alone);
  // The plan line for the clips as they stand (the output shape may have changed);
  // nothing when there is no plan. std::invalid_argument when the clip length is no number.
  void retell();
  // The points the plan snaps to as the recipe stands (points_in_use).
  std::optional<PointsMap> points_in_use() const;

  // ---- the history ----
  // The history starts here: the cut as it stands is the present, with nothing to undo
  // or redo.
  void begin();
  // Called after every change of the plan: the state before it becomes an undo step when
  // anything changed, and the redo steps are dropped; true then. `outputs_left`: the
  // output settings are as the user left them before the change (an opened cut has
  // changed them already).
  // `change` names the change for the status line when it is undone or redone.
  bool record(bool outputs_left = true, std::string change = "new plan");
  // The step before the last change (undo) or after it (redo) in place of the present;
  // false when there is none.
  bool undo();
  bool redo();
  // The change just made goes on (a check moved the clip just re-rolled): the cut as it
  // stands becomes the present step, with no step of its own.
  void amend();
  // The present step keeps the output settings as they stand (a cut is being opened).
  void keep_outputs();
  // The change that the next undo takes back, and the one the next redo makes again
  // (after an undo, the change it took back); "" where there is none.
  const std::string& change_to_undo() const { return _undo.empty() ? NONE : _present.change; }
  const std::string& change_to_redo() const { return _redo.empty() ? NONE : _redo.back().change; }
  std::size_t undo_steps() const { return _undo.size(); }
  std::size_t redo_steps() const { return _redo.size(); }

 private:
  static inline const std::string NONE;
  ReviewStep _step() const;
  bool _step_over(std::deque<ReviewStep>& from, std::deque<ReviewStep>& to);

  ReviewStep _present;
  std::deque<ReviewStep> _undo;
  std::deque<ReviewStep> _redo;
};

}  // namespace tavrin
