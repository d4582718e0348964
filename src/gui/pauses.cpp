// Cutting at pauses in the window: while "cut at pauses" is on, every listed source
// with sound is scanned once, in the background, and the cuts of the plan are moved
// into the pauses found.
//
// A path whose result has arrived keeps its entry in `points` for the rest of the run,
// also when nothing was found and after the file has left the list, so it is never
// scanned again. Scans are never cancelled: a result that arrives after the box was
// turned off is still kept and announced. A result that arrives while the box is on moves
// the cuts of the plan as it stands into the pauses: the moments drawn, re-rolled and
// nudged are kept.

#include <algorithm>

#include "base/numtext.hpp"
#include "gui/app.hpp"
#include "gui/workers.hpp"
#include "media/pauses.hpp"
#include "plan/planner.hpp"
#include "silence/detect.hpp"

namespace tavrin {

void App::_snap_changed() {
  _find_pauses();
  _replan(cut_at_pauses.get() == "1" ? "cutting at pauses" : "cutting at exact lengths");
}

void App::_find_pauses() {
  if (cut_at_pauses.get() != "1") return;
  std::vector<Source> batch;
  for (const Source& source : sources) {
    if (source.has_audio() && !points.contains(source.key())) batch.push_back(source);
  }
  if (batch.empty()) return;
  _pausing += batch.size();
  _set_status(_pausing_text(), "Muted.TLabel");
  // Without a worker the batch counts as scanned with nothing found, as an unreadable
  // file would: the plan is then cut at exact intervals instead of waiting for ever.
  PointsMap nothing;
  for (const Source& source : batch) nothing.emplace(source.key(), std::vector<double>{});
  _workers.start(
      [batch, queue = events, group = background] {
        const proc::GroupScope scope(group);
        _pause_worker(batch, queue);
      },
      events, PausesFound{nothing});
}

void App::_pause_worker(const std::vector<Source>& batch, const std::shared_ptr<EventQueue>& events) {
  events->post(PausesFound{silence::scan_pauses(batch)});
}

std::string App::_pausing_text() const {
  return "Finding pauses in " + num::counted(static_cast<long long>(_pausing), "file", "files") + "…";
}

void App::_pauses_found(const PointsMap& found) {
  _pausing -= std::min(_pausing, found.size());
  // A file whose points are known already (an opened cut brought them) keeps them, and
  // its cuts are not moved again.
  PointsMap fresh;
  std::size_t total = 0;
  for (const auto& [path, cuts] : found) {
    total += cuts.size();
    if (points.emplace(path, cuts).second) fresh.emplace(path, cuts);
  }
  const std::string found_text = total > 0 ? "Found " + std::to_string(total) + " pauses — cuts will land in them."
                                           : "No pauses found; cutting at exact intervals.";
  _set_status(_pausing == 0 ? _with_left_out(found_text) : found_text, "Muted.TLabel");
  _snap_in_place(fresh);
  if (_checks.owed && _pausing == 0) _check_shots();
}

void App::_snap_in_place(const PointsMap& found) {
  if (_replan_job) return;  // a pending replan snaps by itself
  if (!_synced().snap_in_place(found)) return;
  _show_line();
  _fill_grid();
  _record(true, "cuts moved into pauses");
  _check_shots();
}

}  // namespace tavrin
