#pragma once
// The stills a grid is waiting for, in the order they are wanted: the cards in view
// first, then the rest in card order. A few workers take jobs from it at once; the
// window puts jobs in, and moves the cards that scroll into view to the front.
//
// The queue also counts its workers, so that the window starts one only when there is
// work for it: want_workers says how many more to start, and take tells a worker to end
// (by giving nothing) once the queue is empty. Both happen under the one lock, so a job
// put in just as the last worker ends is never left without a worker.
//
// Any thread.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrin::thumbs {

// One still to grab: for card `card` of the grid filled as `generation`, the frame of
// `path` at `at` seconds.
struct StillJob {
  long long generation = 0;
  std::size_t card = 0;
  std::filesystem::path path;
  double at = 0.0;
};

class StillQueue {
 public:
  // At most `workers` workers at once (at least 1).
  explicit StillQueue(std::size_t workers);

  // Drops every waiting job and puts `jobs` in their place, in the given order.
  void replace(std::vector<StillJob> jobs);
  // Puts `job` first, before every waiting job; a waiting job for the same card goes.
  void put_first(StillJob job);
  // Moves the waiting jobs of cards first..last (inclusive) to the front, in card order.
  void prefer(std::size_t first, std::size_t last);
  // How many workers to start now for the waiting jobs; they count as running from now.
  std::size_t want_workers();
  // The next job; nothing when none waits, and the caller, a worker, then counts as
  // ended and must end.
  std::optional<StillJob> take();

  // `workers` of those that want_workers counted could not be started: they no longer
  // count, and the waiting jobs are dropped (no worker may be left to take them).
  void not_started(std::size_t workers);

  // The waiting jobs, in order (for tests).
  std::vector<StillJob> waiting() const;

 private:
  mutable std::mutex mutex_;
  std::deque<StillJob> jobs_;
  std::size_t limit_;
  std::size_t running_ = 0;
};

}  // namespace tavrin::thumbs
