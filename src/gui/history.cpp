// Undo and redo in the window: the review model keeps the steps (gui/model/review.hpp);
// here the window shows the step it gives back. Stills are not kept: a step is the plan,
// and the stills come back from the cache.

#include "gui/app.hpp"

namespace tavrin {

Review& App::_synced() {
  _review.recipe = _recipe_fields();
  _review.output = _output_choice();
  return _review;
}

void App::_record(bool outputs_left, std::string change) {
  if (_synced().record(outputs_left, std::move(change))) _history_changed();
  _measure_loudness();  // the plan as it stands now
}

void App::undo() { _step_over(true); }

void App::redo() { _step_over(false); }

void App::_step_over(bool back) {
  if (busy) return;
  // A length or seed typed and not yet planned is a change of its own: it is the one
  // undone, and after it there is nothing to redo.
  if (_replan_job) _replan();
  Review& review = _synced();
  const OutputChoice outputs_before = review.output;
  const std::string change = back ? review.change_to_undo() : review.change_to_redo();
  if (!(back ? review.undo() : review.redo())) return;
  _clear_rows();
  for (const Source& source : sources) _add_row(source);
  // The boxes' own commands do not run when their values are set; the lengths' and the
  // seed's watchers schedule a replan, which is called off: the plan comes back as it was.
  _set_recipe_fields(_review.recipe);
  if (_replan_job) root.cancel(*_replan_job);
  _replan_job.reset();
  // A step either side of an opened cut brings its output settings back.
  if (_review.output != outputs_before) _set_output_choice(OutputChoice(_review.output));
  _show_line();
  _reshape_thumbs();
  _fill_grid();
  _history_changed();
  _measure_loudness();
  _check_shots(std::vector<bool>(clips.size(), false));
  _set_status(std::string(back ? "Undone" : "Redone") + (change.empty() ? "." : ": " + change + "."), "Muted.TLabel");
}

void App::_history_changed() {
  root.call({undo_button, "state", !busy && _review.undo_steps() > 0 ? "!disabled" : "disabled"});
  root.call({redo_button, "state", !busy && _review.redo_steps() > 0 ? "!disabled" : "disabled"});
}

}  // namespace tavrin
