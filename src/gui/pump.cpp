// The event pump: the one place where the results of background work reach the
// widgets. It runs on the window thread every PUMP_INTERVAL milliseconds and is never
// re-entered: the next tick is scheduled only after this one has ended, so while a
// dialog opened by an event is open, later events wait in the queue.

#include <chrono>
#include <cstdio>
#include <utility>
#include <variant>

#include "base/numtext.hpp"
#include "gui/app.hpp"
#include "gui/formats.hpp"

namespace tavrin {

void App::_drain() {
  if (_pumping) return;  // never re-entered
  if (_pump_job) root.cancel(*_pump_job);  // one chain of ticks, also when called directly
  _pump_job.reset();
  if (!root.alive()) return;  // nothing to do once the window is closed
  _pumping = true;
  try {
    _dispatch();
  } catch (const std::exception& e) {
    // The failed event is dropped; the events behind it wait for the next tick.
    std::fprintf(stderr, "tavrin: an event could not be handled: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tavrin: an event could not be handled\n");
  }
  _pumping = false;
  if (!root.alive()) return;  // the window has been closed
  // A preview that has ended leaves no zombie behind, nor its line in the status.
  if (player.reap() && !busy && root.call({status, "cget", "-text"}).starts_with("Playing ")) _set_status("Ready.");
  _pump_job = root.after(PUMP_INTERVAL, [this] { _drain(); });
  if (_env.on_tick) _env.on_tick();
}

void App::_dispatch() {
  while (root.alive()) {
    std::optional<Event> event = events->take();
    if (!event) return;
    std::visit([this](const auto& e) { _on(e); }, *event);
  }
}

void App::_on(const Progress& event) {
  root.call({progress, "configure", "-value", event.fraction * 1000});
  std::string text = "Encoding… " + num::fixed(event.fraction * 100, 0) + "%";
  // The time so far, and once the pace can be told, the time left at that pace.
  if (_render_started) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - *_render_started).count();
    if (elapsed >= 1.0) {
      text += "  ·  " + format_span(elapsed) + " elapsed";
      if (event.fraction >= 0.01 && event.fraction < 1.0 && elapsed >= 3.0)
        text += ", about " + format_span(elapsed * (1.0 - event.fraction) / event.fraction) + " left";
    }
  }
  _set_status(text, "Muted.TLabel");
}

void App::_on(const ThumbReady& event) { _show_thumb(event.generation, event.index, event.path, event.timestamp); }

void App::_on(const PausesFound& event) { _pauses_found(event.points); }

void App::_on(const SetupLine& event) { _set_status(event.text, "Muted.TLabel"); }

void App::_on(const SetupDone& event) { _setup_finished(event.ok); }

void App::_on(const Probed& event) {
  if (event.opened != _cuts_opened) {
    // Asked for before a cut took the window's place: the cut's footage stays as it is.
    root.call({add_button, "state", "!disabled"});
    return;
  }
  _add_probed(event.found, event.failed);
  // "Ready." only when nothing runs; a pause scan says so until it reports.
  if (_pausing == 0) {
    _set_status(_with_left_out("Ready."));
  } else if (root.call({status, "cget", "-text"}) != _pausing_text()) {
    _set_status(_pausing_text(), "Muted.TLabel");
  }
}

void App::_on(const RenderDone& event) {
  _clips_kept = _montage.clips;  // the montage holds them
  // Edits made while it was encoded reach the plan, not the file: the status says so.
  _finish(clips == _montage.clips ? "Done." : "Done. The plan has changed since Render: the montage holds it as it was.",
          "Done.TLabel");
  _show_play_montage(event.output);
  _offer_reveal(event.output);
}

void App::_on(const RenderCancelled&) {
  _finish("Cancelled.");
  root.call({progress, "configure", "-value", 0});
}

void App::_on(const Failed& event) {
  _finish("Failed.", "Bad.TLabel");
  root.call({progress, "configure", "-value", 0});
  root.call({add_button, "state", "!disabled"});
  _env.dialogs->error("Render failed", std::string(RENDER_FAILED) + "\n" + event.message);
}

// Reading files has nothing to do with a render that may be running: its busy state,
// Render and the progress bar are left as they are.
void App::_on(const ReadFailed& event) {
  root.call({add_button, "state", busy ? "disabled" : "!disabled"});
  _set_status("Could not read the files.", "Bad.TLabel");
  _env.dialogs->error("Could not read files", event.message);
}

}  // namespace tavrin
