/*
 * Holds the waiting stills in one deque whose first soon_ entries are the urgent ones. Every
 * method takes the lock, and whatever reorders or removes jobs also corrects soon_ before letting
 * go, so soon_ never exceeds the deque's size. running_ follows the workers: want_workers raises
 * it, a take that finds nothing lowers it, and not_started takes back those that never began.
 */
#include "thumbs/still_queue.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tavrin::thumbs {

StillQueue::StillQueue(std::size_t workers, Batches batches)
    : limit_(std::max<std::size_t>(1, workers)),
      batches_{std::max<std::size_t>(1, batches.soon), std::max<std::size_t>(1, batches.later), batches.pixels} {}

void StillQueue::replace(std::vector<StillJob> jobs, std::size_t soon) {
  std::lock_guard lock(mutex_);
  jobs_.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
  soon_ = std::min(soon, jobs_.size());
}

void StillQueue::put_first(StillJob job) {
  std::lock_guard lock(mutex_);
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->card != job.card) {
      ++it;
      continue;
    }
    // Counted before the erase, while the position still holds: with soon_ at 3, dropping index 1
    // leaves 2, dropping index 5 leaves 3.
    if (static_cast<std::size_t>(it - jobs_.begin()) < soon_) --soon_;
    it = jobs_.erase(it);
  }
  jobs_.push_front(std::move(job));
  ++soon_;
}

void StillQueue::prefer(std::size_t first, std::size_t last) {
  std::lock_guard lock(mutex_);
  // A stable partition keeps both parts in their order; the waiting jobs are in card
  // order apart from those moved before, and the ones in view are sorted by card.
  const auto in_view = [&](const StillJob& job) { return job.card >= first && job.card <= last; };
  const auto end = std::stable_partition(jobs_.begin(), jobs_.end(), in_view);
  std::stable_sort(jobs_.begin(), end, [](const StillJob& a, const StillJob& b) { return a.card < b.card; });
  // Jobs out of view lose their urgency here; with none in view soon_ becomes 0.
  soon_ = static_cast<std::size_t>(end - jobs_.begin());
}

std::size_t StillQueue::want_workers() {
  std::lock_guard lock(mutex_);
  const std::size_t wanted = std::min(limit_, jobs_.size());
  // The comparison keeps the unsigned subtraction from wrapping when more workers run than are
  // wanted.
  const std::size_t more = wanted > running_ ? wanted - running_ : 0;
  running_ += more;
  return more;
}

std::vector<StillJob> StillQueue::take() {
  std::lock_guard lock(mutex_);
  std::vector<StillJob> batch;
  if (jobs_.empty()) {
    if (running_ > 0) --running_;
    return batch;
  }
  const bool soon = soon_ > 0;
  std::size_t most = soon ? batches_.soon : batches_.later;
  // The front job's size stands for the whole batch, as its file is shared: a bound of 100 with 30
  // pixels gives 3 stills, with 400 still 1.
  if (const long long pixels = jobs_.front().pixels; batches_.pixels > 0 && pixels > 0)
    most = std::min(most, static_cast<std::size_t>(std::max(1LL, batches_.pixels / pixels)));
  const std::size_t scan = soon ? soon_ : jobs_.size();  // the jobs a batch is taken from
  // Copies, because the front job is moved out in the loop's first round while later jobs are
  // still compared with it.
  const long long generation = jobs_.front().generation;
  const std::filesystem::path path = jobs_.front().path;
  std::size_t kept = 0;  // the jobs within `scan` that stay, moved up in order
  for (std::size_t i = 0; i < scan; ++i) {
    StillJob& job = jobs_[i];
    if (batch.size() < most && job.generation == generation && job.path == path) {
      batch.push_back(std::move(job));
    } else {
      if (kept != i) jobs_[kept] = std::move(job);
      ++kept;
    }
  }
  // Only emptied slots lie between kept and scan; jobs beyond scan keep their order.
  jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(kept), jobs_.begin() + static_cast<std::ptrdiff_t>(scan));
  if (soon) soon_ -= batch.size();
  return batch;
}

void StillQueue::not_started(std::size_t workers) {
  std::lock_guard lock(mutex_);
  running_ -= std::min(running_, workers);
  jobs_.clear();
  soon_ = 0;
}

std::vector<StillJob> StillQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return {jobs_.begin(), jobs_.end()};
}

}  // namespace tavrin::thumbs
