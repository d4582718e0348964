#pragma once
// The event queue: how workers reach the window. A worker posts an event; the window's
// pump takes them off on the window thread, in arrival order, and hands each to the
// handler of its type (App::_on). Many producers, one consumer; unbounded.
//
// Each kind of event is a type of its own, and an Event is one of them: a kind that
// does not exist cannot be posted, and a kind without a handler does not compile.

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cut/cut_file.hpp"
#include "cut/sources_check.hpp"
#include "media/pauses.hpp"
#include "media/source.hpp"
#include "shots/check.hpp"

namespace tavrin {

// The render's progress: the fraction done, 0.0 .. 1.0.
struct Progress {
  double fraction;
};

// A still has come for card `index` of the grid filled as `generation`, showing the
// file `path` (its text) at `timestamp`.
struct ThumbReady {
  long long generation;
  int index;
  std::string path;
  double timestamp;
};

// The cut points of one scanned batch.
struct PausesFound {
  PointsMap points;
};

// One line of the installer's output.
struct SetupLine {
  std::string text;
};

// The install has ended: whether FFmpeg is there now.
struct SetupDone {
  bool ok;
};

// Files read: those measured, and a message for each that could not be.
// `opened`: how many cuts had been opened when the files were asked for (files asked for
// before a cut took the window's place are not added to it).
struct Probed {
  std::vector<Source> found;
  std::vector<std::string> failed;
  long long opened = 0;
};

// The render wrote the montage.
struct RenderDone {
  std::filesystem::path output;
};

// The render was cancelled.
struct RenderCancelled {};

// The render failed; the message says what happened.
struct Failed {
  std::string message;
};

// Files being added could not be read at all (no FFmpeg, no worker); the message says why.
struct ReadFailed {
  std::string message;
};

// The sources of the cut file being opened as opening `serial`, measured now.
struct CutMeasured {
  long long serial;
  std::filesystem::path file;
  std::shared_ptr<const Cut> cut;
  SourcesNow now;
};

// A background loudness measure has put its measures in the window's store.
struct LoudnessMeasured {};

// The render measures the loudness of `clips` clips before it encodes.
struct MeasuringFirst {
  std::size_t clips;
};

// A shot check of the plan `before` has ended with `checked`; `serial` names the check,
// `whole`: every clip could move; `amend`: its moves belong to the change that asked for
// it (a re-roll).
struct ShotsChecked {
  long long serial;
  Plan before;
  shots::Checked checked;
  bool whole = true;
  bool amend = false;
};
using Event = std::variant<Progress, ThumbReady, PausesFound, SetupLine, SetupDone, Probed, RenderDone,
                           RenderCancelled, Failed, ReadFailed, CutMeasured, LoudnessMeasured, MeasuringFirst,
                           ShotsChecked>;

class EventQueue {
 public:
  void post(Event event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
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
