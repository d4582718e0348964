#pragma once
// The stills a grid is waiting for, in the order they are wanted: the cards in view
// first, then the rest in card order. A few workers take jobs from it at once, several
// stills of one file for each ffmpeg run: a few while the cards in view wait (each run
// ends sooner, so the first stills come sooner), more after them (fewer program starts
// in all). The window puts jobs in, and moves the cards that scroll into view to the
// front.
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

#include "media/source.hpp"

namespace tavrin::thumbs {

// One still to grab: for card `card` of the grid filled as `generation`, the frame of
// `path` at `at` seconds; the file's frames have `pixels` pixels (0: not known), and it
// seeks as `seeking` says.
struct StillJob {
  long long generation = 0;
  std::size_t card = 0;
  std::filesystem::path path;
  double at = 0.0;
  long long pixels = 0;
  Seeking seeking = {};
};

// How many stills one ffmpeg run grabs at most: `soon` while the jobs wanted soon (the
// cards in view, a re-rolled card) are taken, `later` after them; and, as each still of
// a run keeps a decoder of its own in memory, no more than `pixels` source pixels in all
// (0: no such bound; one still a run whatever its size).
struct Batches {
  std::size_t soon = 1;
  std::size_t later = 1;
  long long pixels = 0;
};

class StillQueue {
 public:
  // At most `workers` workers at once (at least 1), each taking `batches` (at least 1).
  explicit StillQueue(std::size_t workers, Batches batches = {});

  // Drops every waiting job and puts `jobs` in their place, in the given order; the
  // first `soon` of them are wanted soon (the cards in view, when the caller cannot
  // yet tell which those are).
  void replace(std::vector<StillJob> jobs, std::size_t soon = 0);
  // Puts `job` first, before every waiting job, wanted soon; a waiting job for the same
  // card goes.
  void put_first(StillJob job);
  // Moves the waiting jobs of cards first..last (inclusive) to the front, in card order;
  // they are the ones wanted soon from now.
  void prefer(std::size_t first, std::size_t last);
  // How many workers to start now for the waiting jobs; they count as running from now.
  std::size_t want_workers();
  // The jobs of one ffmpeg run: the first waiting job, and after it, in order, the
  // waiting jobs of the same file and grid, up to the batch size. While jobs wanted
  // soon wait, the batch is taken from those alone, at most batches.soon of them;
  // after them at most batches.later. Nothing when no job waits: the caller, a worker,
  // then counts as ended and must end.
  std::vector<StillJob> take();

  // `workers` of those that want_workers counted could not be started: they no longer
  // count, and the waiting jobs are dropped (no worker may be left to take them).
  void not_started(std::size_t workers);

  // The waiting jobs, in order (for tests).
  std::vector<StillJob> waiting() const;

 private:
  mutable std::mutex mutex_;
  std::deque<StillJob> jobs_;
  std::size_t soon_ = 0;  // how many of the first waiting jobs are wanted soon
  std::size_t limit_;
  Batches batches_;
  std::size_t running_ = 0;
};

}  // namespace tavrin::thumbs
