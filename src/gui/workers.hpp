#pragma once
// Background workers of the window: each on a thread of its own, which the window joins
// before it goes, so that no worker outlives the window that started it (nor the
// program's statics). A worker touches nothing of the controller; what it shares (the
// event queue, the stills cache) it holds by its own reference. To end quickly it relies
// on the window: the children it waits for are stopped with their group, and the work it
// was asked for is called off (a new generation, a new serial) before the join.

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "gui/event_queue.hpp"

namespace tavrin {

class Workers {
 public:
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { join(); }

  // Starts `body` on a thread of its own; returns whether it started. When no thread
  // can be made, `fallback` is posted instead: what the worker would have posted had its
  // work failed, so the window never waits for ever. Without a fallback, nothing waits
  // for the work. Threads that have ended are joined here, so the list stays as long as
  // the work still running.
  template <typename Body>
  bool start(Body body, const std::shared_ptr<EventQueue>& events = {}, const std::optional<Event>& fallback = std::nullopt) {
    const std::lock_guard lock(mutex_);
    reap_ended();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    try {
      threads_.push_back({std::thread([body = std::move(body), ended]() mutable {
                            struct Mark {
                              std::atomic<bool>& ended;
                              ~Mark() { ended.store(true); }
                            } mark{*ended};
                            body();
                          }),
                          ended});
    } catch (const std::system_error&) {
      if (events && fallback) events->post(*fallback);
      return false;
    }
    return true;
  }

  // Waits for every worker started so far to end.
  void join() {
    std::list<Running> all;
    {
      const std::lock_guard lock(mutex_);
      all.swap(threads_);
    }
    for (Running& running : all) running.thread.join();
  }

  // The workers that have not ended yet.
  std::size_t running() const {
    const std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const Running& running : threads_) count += !running.ended->load();
    return count;
  }

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  void reap_ended() {
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (it->ended->load()) {
        it->thread.join();
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
  }

  mutable std::mutex mutex_;
  std::list<Running> threads_;
};

}  // namespace tavrin
