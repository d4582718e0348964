#include "thumbs/still_queue.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tavrin::thumbs {

StillQueue::StillQueue(std::size_t workers) : limit_(std::max<std::size_t>(1, workers)) {}

void StillQueue::replace(std::vector<StillJob> jobs) {
  std::lock_guard lock(mutex_);
  jobs_.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
}

void StillQueue::put_first(StillJob job) {
  std::lock_guard lock(mutex_);
  std::erase_if(jobs_, [&](const StillJob& waiting) { return waiting.card == job.card; });
  jobs_.push_front(std::move(job));
}

void StillQueue::prefer(std::size_t first, std::size_t last) {
  std::lock_guard lock(mutex_);
  // A stable partition keeps both parts in their order; the waiting jobs are in card
  // order apart from those moved before, and the ones in view are sorted by card.
  const auto in_view = [&](const StillJob& job) { return job.card >= first && job.card <= last; };
  const auto end = std::stable_partition(jobs_.begin(), jobs_.end(), in_view);
  std::stable_sort(jobs_.begin(), end, [](const StillJob& a, const StillJob& b) { return a.card < b.card; });
}

std::size_t StillQueue::want_workers() {
  std::lock_guard lock(mutex_);
  const std::size_t wanted = std::min(limit_, jobs_.size());
  const std::size_t more = wanted > running_ ? wanted - running_ : 0;
  running_ += more;
  return more;
}

std::optional<StillJob> StillQueue::take() {
  std::lock_guard lock(mutex_);
  if (jobs_.empty()) {
    if (running_ > 0) --running_;
    return std::nullopt;
  }
  StillJob job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

void StillQueue::not_started(std::size_t workers) {
  std::lock_guard lock(mutex_);
  running_ -= std::min(running_, workers);
  jobs_.clear();
}

std::vector<StillJob> StillQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return {jobs_.begin(), jobs_.end()};
}

}  // namespace tavrin::thumbs
