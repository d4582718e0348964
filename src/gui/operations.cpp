// The pause scan and the Shots grid are built on top of this window; until each of
// them is, its operations below do only what keeps the window's own state consistent
// (marked "arrives with ..."), so every control, event and replan already reaches the
// operation it will call.

#include "gui/app.hpp"

namespace tavrin {

// ---- pause scan ----

void App::_snap_changed() {
  // Arrives with the pause scan: scan the sources that need it first.
  _replan();
}

void App::_find_pauses() {
  // Arrives with the pause scan: scan the listed sources not scanned yet when
  // "cut at pauses" is on.
}

void App::_pauses_found(const PointsMap& found) {
  (void)found;
  // Arrives with the pause scan: merge the points, report them, replan.
}

// ---- shots grid ----

bool App::_reshape_thumbs() {
  // Arrives with the Shots grid: the stills adopt _output_shape() and the fit.
  return false;
}

void App::_fill_grid() {
  // Arrives with the Shots grid: one card per clip of `clips`, or the empty-grid note.
}

void App::_show_thumb(long long generation, int index, const std::string& path, double timestamp) {
  (void)generation, (void)index, (void)path, (void)timestamp;
  // Arrives with the Shots grid.
}

}  // namespace tavrin
