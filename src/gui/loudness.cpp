// Even loudness in the window: while "Even out loudness" is on and the montage has
// sound, the plan's clips are measured in the background, one worker at a time, while
// the user reviews, so that Render seldom has to measure first. Measures are kept by
// clip stretch for the rest of the run: a clip re-rolled back, or a plan undone, is not
// measured again. What is still missing when Render is pressed is measured by the
// render's worker before the encode starts (render_control.cpp), and the status line
// says so.

#include "base/numtext.hpp"
#include "cut/session.hpp"
#include "gui/app.hpp"
#include "gui/workers.hpp"

namespace tavrin {

void App::_measure_loudness() {
  if (_measuring || clips_to_measure(_output_choice(), clips, *_measures) == 0) return;
  _measuring = true;
  // Without a worker nothing is measured here; the render measures what it needs.
  _workers.start([plan = clips, measures = _measures, queue = events, group = background] {
    const proc::GroupScope scope(group);
    loudness::measure_missing(plan, *measures);
    queue->post(LoudnessMeasured{});
  });
}

void App::_on(const LoudnessMeasured&) {
  _measuring = false;
  _measure_loudness();  // the plan may have changed meanwhile
}

void App::_on(const MeasuringFirst& event) {
  // Once Cancel is pressed the status says "Stopping…" until the render has ended.
  if (busy && !cancel_flag->load())
    _set_status("Measuring the loudness of " + num::counted(static_cast<long long>(event.clips), "clip", "clips") + "…", "Muted.TLabel");
}

}  // namespace tavrin
