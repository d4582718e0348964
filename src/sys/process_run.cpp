// run(): a child's piped streams collected whole while it runs, with or without a stop
// request.

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "sys/process.hpp"

namespace tavrin::proc {

namespace {

// The streams of one child as they are being read, shared with the threads that read
// them: a reader that never sees its stream end (below) is left behind and finishes
// with this state, not with the caller's.
struct Collecting {
  std::mutex mutex;
  std::condition_variable changed;
  std::string out, err;
  int reading = 0;
  std::exception_ptr failure;
};

void read_into(Pipe pipe, const std::shared_ptr<Collecting>& state, std::string Collecting::*stream) {
  std::string chunk;
  try {
    while (pipe.read_more(chunk)) {
      std::lock_guard lock(state->mutex);
      (*state.*stream) += chunk;
      chunk.clear();
    }
  } catch (...) {
    std::lock_guard lock(state->mutex);
    if (!state->failure) state->failure = std::current_exception();
  }
  std::lock_guard lock(state->mutex);
  --state->reading;
  state->changed.notify_all();
}

// Collects the child's piped streams whole and waits for it to end.
Finished collect(Process child) {
  const auto state = std::make_shared<Collecting>();
  for (auto [pipe, stream] : {std::pair{&child.out(), &Collecting::out}, std::pair{&child.err(), &Collecting::err}}) {
    if (!pipe->is_open()) continue;
    {
      std::lock_guard lock(state->mutex);
      ++state->reading;
    }
    try {
      std::thread(read_into, std::move(*pipe), state, stream).detach();
    } catch (...) {
      std::lock_guard lock(state->mutex);
      --state->reading;
      throw;  // the child is killed and reaped as it goes
    }
  }
  Finished result;
  child.wait();
  result.how = child.exit_record();
  std::unique_lock lock(state->mutex);
  state->changed.wait_for(lock, DRAIN_AFTER_EXIT, [&] { return state->reading == 0; });
  if (state->failure) std::rethrow_exception(state->failure);
  result.out = std::move(state->out);
  result.err = std::move(state->err);
  return result;
}

}  // namespace

Finished run(const std::vector<std::string>& args, const Options& options) {
  return collect(Process::start(args, options));
}

Finished run(const std::vector<std::string>& args, const Options& options, const std::function<bool()>& stop) {
  const std::shared_ptr<ChildGroup> group = ChildGroup::inside(GroupScope::current());
  Process child = [&] {
    const GroupScope scope(group);
    return Process::start(args, options);
  }();
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread watcher([&] {
    std::unique_lock lock(mutex);
    while (!done) {
      lock.unlock();
      bool now = true;
      try {
        now = stop();
      } catch (...) {
      }
      if (now) {
        group->stop();
        return;
      }
      lock.lock();
      ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; });
    }
  });
  auto finish = [&] {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    ended.notify_one();
    watcher.join();
  };
  try {
    Finished result = collect(std::move(child));
    finish();
    return result;
  } catch (...) {
    finish();
    throw;
  }
}

}  // namespace tavrin::proc
