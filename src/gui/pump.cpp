// The event pump: the one place where the results of background work reach the
// widgets. It runs on the window thread every PUMP_INTERVAL milliseconds and is never
// re-entered: the next tick is scheduled only after this one has ended, so while a
// dialog opened by an event is open, later events wait in the queue.

#include <cstdio>

#include "common/numtext.hpp"
#include "gui/app.hpp"

namespace tavrin {

void App::_drain() {
  if (pumping_) return;  // never re-entered
  if (pump_job_) root.cancel(*pump_job_);  // one chain of ticks, also when called directly
  pump_job_.reset();
  if (!root.alive()) return;  // nothing to do once the window is closed
  pumping_ = true;
  try {
    _dispatch();
  } catch (const std::exception& e) {
    // The failed event is dropped; the events behind it wait for the next tick.
    std::fprintf(stderr, "tavrin: an event could not be handled: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tavrin: an event could not be handled\n");
  }
  pumping_ = false;
  if (!root.alive()) return;  // the window has been closed
  pump_job_ = root.after(PUMP_INTERVAL, [this] { _drain(); });
  if (env_.on_tick) env_.on_tick();
}

void App::_dispatch() {
  while (root.alive()) {
    std::optional<Event> event = events->take();
    if (!event) return;
    const std::string& kind = event->kind;
    const std::any& payload = event->payload;
    if (kind == "progress") {
      const double fraction = std::any_cast<double>(payload);
      root.call({progress, "configure", "-value", fraction * 1000});
      _set_status("Encoding… " + num::fixed(fraction * 100, 0) + "%", "Muted.TLabel");
    } else if (kind == "thumb") {
      const auto& thumb = std::any_cast<const ThumbReady&>(payload);
      _show_thumb(thumb.generation, thumb.index, thumb.path, thumb.timestamp);
    } else if (kind == "points") {
      _pauses_found(std::any_cast<const PointsMap&>(payload));
    } else if (kind == "setup") {
      _set_status(std::any_cast<const std::string&>(payload), "Muted.TLabel");
    } else if (kind == "setup_done") {
      _setup_finished(std::any_cast<bool>(payload));
    } else if (kind == "probed") {
      const auto& probed = std::any_cast<const Probed&>(payload);
      _add_probed(probed.found, probed.failed);
      _set_status("Ready.");
    } else if (kind == "done") {
      const auto path = std::any_cast<std::filesystem::path>(payload);
      _finish("Done.", "Done.TLabel");
      _offer_reveal(path);
    } else if (kind == "cancelled") {
      _finish("Cancelled.");
      root.call({progress, "configure", "-value", 0});
    } else if (kind == "error") {
      const auto message = std::any_cast<std::string>(payload);
      _finish("Failed.");
      root.call({progress, "configure", "-value", 0});
      root.call({add_button, "state", "!disabled"});
      env_.dialogs->error("Render failed", message);
    }
    // Any other kind has been taken off the queue and is ignored.
  }
}

}  // namespace tavrin
