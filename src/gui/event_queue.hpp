#pragma once
// The event queue: how workers reach the window. A worker posts (kind, payload)
// events; the window's pump takes them off on the window thread, in arrival order.
// Many producers, one consumer; unbounded.
//
// Kinds and their payload types (the pump casts to exactly these):
//   "progress"   double, fraction done 0.0 .. 1.0
//   "thumb"      ThumbReady
//   "points"     PointsMap, the cut points of one scanned batch
//   "setup"      std::string, one line of the installer's output
//   "setup_done" bool, whether FFmpeg is there after the install
//   "probed"     Probed
//   "done"       std::filesystem::path, the written montage
//   "cancelled"  nothing (an empty std::any)
//   "error"      std::string, the failure's message

#include <any>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ffmpeg/source.hpp"
#include "silence/pauses.hpp"

namespace tavrin {

struct Event {
  std::string kind;
  std::any payload;
};

struct ThumbReady {
  long long generation;
  int index;
  std::string path;
  double timestamp;
};

struct Probed {
  std::vector<Source> found;
  std::vector<std::string> failed;
};

class EventQueue {
 public:
  void post(std::string kind, std::any payload = {}) {
    std::lock_guard lock(mutex_);
    events_.push_back(Event{std::move(kind), std::move(payload)});
  }

  // The oldest event, or nothing when the queue is empty; never waits.
  std::optional<Event> take() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Event> events_;
};

}  // namespace tavrin
