// Replanning and the plan line: the current plan follows the footage and the cut
// settings, and the plan line tells either what the plan adds up to or why there is
// none. A change of output size or fit only reframes: the chosen moments, and every
// re-roll and nudge made on them, stay.
//
// Everything here runs on the window thread; planning is pure and fast.

#include <stdexcept>

#include "cut/session.hpp"
#include "gui/app.hpp"

namespace tavrin {

void App::_schedule_replan() {
  if (_replan_job) root.cancel(*_replan_job);
  _replan_job = root.after(REPLAN_DELAY, [this] { _replan(); });
}

void App::_replan(std::string change) {
  // A plan made now makes a pending debounced one needless (without a seed it would
  // even throw this one away, with every re-roll and nudge made on it).
  if (_replan_job) root.cancel(*_replan_job);
  _replan_job.reset();
  // Each way gives a plan line and refills the grid: one card per clip, or its note for
  // no plan.
  const bool planned = _synced().replan();
  _show_line();
  if (planned) _reshape_thumbs();
  _fill_grid();
  _record(true, std::move(change));
  _check_shots();
}

void App::_shuffle_changed() {
  if (clips.empty() || _replan_job) {
    _replan();  // no plan to keep, or one about to be made anew
    return;
  }
  _synced().reorder();
  _show_line();
  _fill_grid();
  _record(true, shuffle.get() == "1" ? "shuffle" : "footage order");
  _check_shots();
}

void App::_show_summary() {
  if (clips.empty()) return;
  _synced().retell();
  _show_line();
}

void App::_say(const std::string& text, bool ok) {
  _review.line = {text, ok};
  _show_line();
}

void App::_show_line() {
  const PlanLine& line = _review.line;
  const char* style = line.ok ? "Plan.TLabel" : line.hint ? "Hint.TLabel" : "Bad.TLabel";
  root.call({plan_label, "configure", "-text", line.text, "-style", style});
  if (!busy) root.call({render_button, "state", line.ok ? "!disabled" : "disabled"});
}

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
