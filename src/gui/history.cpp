// Undo and redo: every change of the plan (a replan, a re-roll, a nudge, files added,
// removed or cleared, the order, cuts moved into pauses) leaves the state before it as
// a step that Ctrl+Z, or "Undo" on the Shots tab, gives back: the footage list, the
// lengths, the seed, the two boxes and the plan with every re-roll and nudge. Stills are
// not kept: a step is the plan, and the stills come back from the cache.

#include "gui/app.hpp"

namespace tavrin {

bool App::Step::same_as(const Step& other) const {
  return sources == other.sources && clips == other.clips && recipe == other.recipe;
}

App::Step App::_step() const {
  Step step;
  step.sources = sources;
  step.clips = clips;
  step.recipe = _recipe_fields();
  step.plan_text = root.call({plan_label, "cget", "-text"});
  step.plan_ok = root.call({plan_label, "cget", "-style"}) == "Plan.TLabel";
  return step;
}

void App::_record(bool outputs_left) {
  // A step that keeps the output settings keeps them as they were left before this change.
  if (_present.outputs && outputs_left) _present.outputs = _output_choice();
  Step now = _step();
  if (now.same_as(_present)) {
    now.outputs = std::move(_present.outputs);
    _present = std::move(now);  // the line may have changed with the output settings
    return;
  }
  _undo_steps.push_back(std::move(_present));
  while (_undo_steps.size() > UNDO_STEPS) _undo_steps.pop_front();
  _redo_steps.clear();
  _present = std::move(now);
  _history_changed();
}

void App::undo() { _step_over(_undo_steps, _redo_steps, "Undone."); }

void App::redo() { _step_over(_redo_steps, _undo_steps, "Redone."); }

void App::_step_over(std::deque<Step>& from, std::deque<Step>& to, const char* said) {
  if (busy) return;
  // A length or seed typed and not yet planned is a change of its own: it is the one
  // undone, and after it there is nothing to redo.
  if (_replan_job) _replan();
  if (from.empty()) return;
  Step step = std::move(from.back());
  from.pop_back();
  if (_present.outputs) _present.outputs = _output_choice();
  to.push_back(std::move(_present));
  _restore(std::move(step));
  _set_status(said, "Muted.TLabel");
}

void App::_restore(Step step) {
  sources = step.sources;
  _clear_rows();
  for (const Source& source : sources) _add_row(source);
  // The boxes' own commands do not run when their values are set; the lengths' and the
  // seed's watchers schedule a replan, which is called off: the plan comes back as it was.
  _set_recipe_fields(step.recipe);
  if (_replan_job) root.cancel(*_replan_job);
  _replan_job.reset();
  clips = step.clips;
  if (step.outputs) _set_output_choice(*step.outputs);  // before the plan line, which tells the shape
  bool shown = false;
  if (!clips.empty()) {
    try {
      _show_summary();  // for the output settings as they are now
      shown = true;
    } catch (const std::invalid_argument&) {
    }
  }
  if (!shown) _say(step.plan_text, step.plan_ok);
  _reshape_thumbs();
  _fill_grid();
  _present = std::move(step);
  _history_changed();
}

void App::_history_changed() {
  root.call({undo_button, "state", !busy && !_undo_steps.empty() ? "!disabled" : "disabled"});
  root.call({redo_button, "state", !busy && !_redo_steps.empty() ? "!disabled" : "disabled"});
}

}  // namespace tavrin
