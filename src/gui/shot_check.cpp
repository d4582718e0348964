// Skipping unusable shots in the window: while "Skip unusable shots" is on, every new plan
// is checked in the background (cut/session.hpp's check_shots, as the command line checks
// it, so one seed gives both the same clips) once the pause scan it may wait for has
// ended; its moves are one step of the history. A re-rolled clip is checked alone and
// moved on where its new moment is unusable, in the re-roll's own step. A clip nudged,
// undone or opened from a cut file is only looked at: its card is marked, and it stays.
//
// Looks are kept by file and stretch for the rest of the run (shots::Looks). Each check
// calls off the one before it; a result for a plan that has changed since is dropped.

#include <algorithm>
#include <utility>

#include "base/numtext.hpp"
#include "cut/session.hpp"
#include "gui/app.hpp"
#include "gui/tip_texts.hpp"
#include "gui/workers.hpp"

namespace tavrin {

namespace {

std::string_view mark_tip(shots::Fault fault) {
  switch (fault) {
    case shots::Fault::black:
      return tips::MARK_BLACK;
    case shots::Fault::frozen:
      return tips::MARK_FROZEN;
    case shots::Fault::cut_at_edge:
      return tips::MARK_CUT_AT_EDGE;
    case shots::Fault::none:
      break;
  }
  return {};
}

}  // namespace

void App::_check_shots(std::vector<bool> movable, bool amend) {
  const long long serial = ++*_checks.serial;  // a check running stops and its result is dropped
  _checks.owed = false;
  _checks.whole = false;
  const std::optional<Recipe> recipe = _synced().recipe.recipe();
  if (!recipe || !recipe->shot_check || clips.empty()) {
    _show_marks();
    return;
  }
  const bool whole = movable.empty();
  if (whole && recipe->cut_at_pauses && _pausing > 0) {
    _checks.owed = true;  // the plan's cuts move into the pauses first
    return;
  }
  _checks.whole = whole;
  if (whole) _set_status("Checking shots…", "Muted.TLabel");
  // Without a worker nothing is checked: the plan stays as drawn.
  _workers.start([plan = clips, recipe = *recipe, points = points, movable = std::move(movable), amend, serial,
                  latest = _checks.serial, looks = _checks.looks, queue = events, group = background] {
    const proc::GroupScope scope(group);
    shots::Checked checked =
        check_shots(plan, recipe, points, *looks, [&] { return latest->load() != serial; }, movable);
    queue->post(ShotsChecked{serial, plan, std::move(checked), movable.empty(), amend});
  });
}

void App::_on(const ShotsChecked& event) {
  if (event.serial != _checks.serial->load()) return;  // called off by a later check
  _checks.whole = false;
  const bool render = _checks.render_waits;
  if (event.before != clips || busy) {  // the plan has changed since: it is rendered as it stands
    if (render) _render_after_check();
    return;
  }
  const Plan& now = event.checked.clips;
  if (now != clips) {
    _synced().take_checked(now, event.checked.moved, !event.amend);
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (!(now[i] == event.before[i])) _refresh_cell(i);
    }
    _show_line();
    if (event.amend) {
      _review.amend();
    } else {
      _record(true, "moves off unusable shots");
    }
  }
  _show_marks();
  if (render) {
    _render_after_check();
    return;
  }
  if (!event.whole || event.checked.judged == 0) return;
  const auto marked = static_cast<std::size_t>(
      std::count_if(event.checked.faults.begin(), event.checked.faults.end(),
                    [](shots::Fault fault) { return fault != shots::Fault::none; }));
  std::string text = event.checked.moved > 0
                         ? "Moved " + num::counted(static_cast<long long>(event.checked.moved), "clip", "clips") + " off unusable shots."
                         : std::string(marked > 0 ? "" : "Every shot is usable.");
  if (marked > 0)
    text += (text.empty() ? "" : " ") + num::counted(static_cast<long long>(marked), "marked clip", "marked clips") +
            " found no usable moment.";
  _set_status(text, "Muted.TLabel");
}

void App::_show_marks() {
  const bool on = shot_check.get() == "1";
  for (std::size_t i = 0; i < cells.size() && i < clips.size(); ++i) {
    const shots::Fault fault = on ? shots::fault_in(clips[i], *_checks.looks) : shots::Fault::none;
    const std::string mark = _card_path(i) + ".mark";
    const bool there = root.call({"winfo", "exists", mark}) == "1";
    const std::string word = fault == shots::Fault::none ? std::string() : "⚠ " + std::string(shots::fault_word(fault));
    if (there && root.call({mark, "cget", "-text"}) == word) continue;
    if (there) root.call({"destroy", mark});
    if (word.empty()) continue;
    _widget("ttk::label", mark, {"-style", "ShotMark.TLabel", "-text", word});
    root.call({"pack", mark, "-anchor", "w", "-after", cells[i].when});
    _tooltip(mark, mark_tip(fault));
  }
}

}  // namespace tavrin
