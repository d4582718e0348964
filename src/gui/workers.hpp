#pragma once
// Background workers of the window: threads that nobody waits for. A worker touches
// nothing of the controller; what it shares (the event queue, the stills cache) it holds
// by its own reference, so a worker still running when the window goes never writes
// into freed memory.

#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "gui/event_queue.hpp"

namespace tavrin {

// Starts `body` on a thread of its own and lets it go. When no thread can be made,
// `fallback` is posted instead: what the worker would have posted had its work failed,
// so the window never waits for ever. Without a fallback, nothing waits for the work.
template <typename Body>
void start_detached(Body body, const std::shared_ptr<EventQueue>& events = {},
                    const std::optional<Event>& fallback = std::nullopt) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    if (events && fallback) events->post(*fallback);
  }
}

}  // namespace tavrin
