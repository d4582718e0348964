/*
 * Splits a count into even ranges and works through indices on the calling thread and its helpers,
 * which draw from one shared counter and are all joined before at_once returns.
 */
#include "sys/at_once.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "sys/process.hpp"

namespace tavrin::proc {

std::vector<std::pair<std::size_t, std::size_t>> shares(std::size_t count, std::size_t per_run, std::size_t at_once) {
  per_run = std::max<std::size_t>(1, per_run);
  // Enough runs to respect per_run, but no fewer than can work side by side. With 7 items, 6 a run
  // and 2 at once, there are 2 runs: 0 to 3 and 3 to 7.
  const std::size_t runs = std::max(std::min(count, at_once), (count + per_run - 1) / per_run);
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t r = 0, from = 0; r < runs; ++r) {
    const std::size_t to = count * (r + 1) / runs;
    out.emplace_back(from, to);
    from = to;
  }
  return out;
}

void at_once(std::size_t count, std::size_t at_once, const std::function<void(std::size_t)>& work,
             const std::function<bool()>& stop) {
  std::atomic<std::size_t> next{0};
  std::mutex asking;
  const auto stopped = [&] {
    // Held while stop runs, so it is never called on two of these threads at once.
    const std::lock_guard lock(asking);
    return stop && stop();
  };
  const auto take = [&] {
    for (std::size_t i = next++; i < count && !stopped(); i = next++) work(i);
  };
  const std::shared_ptr<ChildGroup> group = GroupScope::current();
  std::vector<std::thread> helpers;
  for (std::size_t n = 1; n < std::min(count, at_once); ++n) {
    try {
      helpers.emplace_back([&take, group] {
        // The helper enters the caller's child group before it takes any work.
        const GroupScope scope(group);
        take();
      });
    } catch (const std::system_error&) {
      break;  // no thread: the others take it all
    }
  }
  take();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace tavrin::proc
