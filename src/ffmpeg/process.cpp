// The process layer's shared part: argument checks, line and whole-stream reading,
// waiting with a deadline, child groups, run(). Starting, reaping and ending a child
// and reading a pipe are the platform's own: process_posix.cpp and process_win.cpp,
// one of which the build compiles.

#include "ffmpeg/process.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace tavrin::proc {

namespace {

// This is how many bytes one read asks for, and by how much a buffer grows before that read. A
// read may deliver fewer, so the buffers are cut back to what arrived.
constexpr std::size_t CHUNK = 64 * 1024;

// Refuses an empty list, an empty program name and embedded NULs before anything is started. The
// arguments go on as C strings, so "a\0b" would reach the child as "a" without an error.
void check_arguments(const std::vector<std::string>& args) {
  if (args.empty()) throw std::invalid_argument("no program to start");
  for (const auto& arg : args) {
    if (arg.find('\0') != std::string::npos) throw std::invalid_argument("an argument holds a NUL character");
  }
  if (args[0].empty()) throw std::invalid_argument("no program to start");
}

}  // namespace

// ---------------------------------------------------------------- Pipe

Pipe::Pipe(Pipe&& other) noexcept
    : handle_(std::exchange(other.handle_, CLOSED)),
      buffer_(std::move(other.buffer_)),
      pos_(std::exchange(other.pos_, 0)),
      eof_(std::exchange(other.eof_, false)),
      skip_lf_(std::exchange(other.skip_lf_, false)) {}

Pipe& Pipe::operator=(Pipe&& other) noexcept {
  if (this != &other) {
    // The handle held so far is closed before the new one is taken, or it would leak. Assigning a
    // pipe to itself must skip this, since it would close the handle it is about to keep.
    close();
    handle_ = std::exchange(other.handle_, CLOSED);
    buffer_ = std::move(other.buffer_);
    pos_ = std::exchange(other.pos_, 0);
    eof_ = std::exchange(other.eof_, false);
    skip_lf_ = std::exchange(other.skip_lf_, false);
  }
  return *this;
}

Pipe::~Pipe() { close(); }

bool Pipe::is_open() const { return handle_ != CLOSED; }

void Pipe::close() {
  if (handle_ != CLOSED) close_handle(handle_);
  handle_ = CLOSED;
  buffer_.clear();
  pos_ = 0;
  // With eof_ set, a later read_line or read_all on the closed pipe reports the end instead of
  // reading.
  eof_ = true;
  skip_lf_ = false;
}

bool Pipe::fill() {
  if (eof_) return false;
  // Bytes already handed out are dropped here, so positions into buffer_ shift: a caller must keep
  // offsets relative to pos_ across this call.
  if (pos_ > 0) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t old = buffer_.size();
  buffer_.resize(old + CHUNK);
  std::size_t got = 0;
  try {
    got = read_some(buffer_.data() + old, CHUNK);
  } catch (...) {
    // Without this, the zero bytes added for the read would later pass for output of the child.
    buffer_.resize(old);
    throw;
  }
  buffer_.resize(old + got);
  if (got == 0) eof_ = true;
  return got > 0;
}

// Ends a line at "\n", "\r" or "\r\n" and hands it out with a single "\n"; a last line without an
// end comes back without one. For "a\r\nb" the first call gives "a\n" and sets skip_lf_, the
// second steps over the "\n" and gives "b", the third returns false.
bool Pipe::read_line(std::string& line) {
  line.clear();
  std::size_t scanned = pos_;  // bytes before this have no line end
  for (;;) {
    if (skip_lf_ && pos_ < buffer_.size()) {
      if (buffer_[pos_] == '\n') ++pos_;
      skip_lf_ = false;
    }
    scanned = std::max(scanned, pos_);
    if (!skip_lf_) {
      const std::size_t end = buffer_.find_first_of("\r\n", scanned);
      if (end != std::string::npos) {
        line.assign(buffer_, pos_, end - pos_);
        line += '\n';
        // Whether a "\n" follows is left to the next call. Looking now could block on the pipe and
        // hold back a line that is already complete.
        skip_lf_ = buffer_[end] == '\r';
        pos_ = end + 1;
        return true;
      }
      scanned = buffer_.size();
    }
    // Kept relative to pos_, because fill() moves the unread bytes to the front; a long line is
    // thus not searched again from its start after each chunk.
    const std::size_t offset = scanned - pos_;
    if (!fill()) {
      skip_lf_ = false;
      if (pos_ < buffer_.size()) {
        line.assign(buffer_, pos_, std::string::npos);
        pos_ = buffer_.size();
        return true;
      }
      return false;
    }
    scanned = pos_ + offset;
  }
}

std::string Pipe::read_all() {
  // After a line that ended in "\r" with nothing left buffered, one more chunk is needed to tell
  // whether a "\n" belongs to that line end.
  if (skip_lf_ && pos_ == buffer_.size()) fill();
  if (skip_lf_ && pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
  skip_lf_ = false;
  // What read_line left in the buffer comes first; the rest is then read straight into the result.
  std::string out = buffer_.substr(pos_);
  buffer_.clear();
  pos_ = 0;
  if (eof_) return out;
  for (;;) {
    const std::size_t old = out.size();
    out.resize(old + CHUNK);
    std::size_t got = 0;
    try {
      got = read_some(out.data() + old, CHUNK);
    } catch (...) {
      out.resize(old);
      throw;
    }
    out.resize(old + got);
    if (got == 0) break;
  }
  eof_ = true;
  return out;
}

// ---------------------------------------------------------------- Process

namespace {
// Each thread has its own current group, and a new thread starts with none. GroupScope puts back
// the previous one, so scopes must end in reverse order on the thread that made them.
thread_local std::shared_ptr<ChildGroup> current_group;
}  // namespace

GroupScope::GroupScope(std::shared_ptr<ChildGroup> group) : previous_(std::exchange(current_group, std::move(group))) {}

GroupScope::~GroupScope() { current_group = std::move(previous_); }

bool ChildGroup::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

std::size_t ChildGroup::size() const {
  std::lock_guard lock(mutex_);
  return members_.size();
}

std::shared_ptr<ChildGroup> ChildGroup::inside(const std::shared_ptr<ChildGroup>& parent) {
  auto group = std::make_shared<ChildGroup>();
  if (parent) {
    // Under the parent's lock, either the parent's stop() finds the new group in inner_, or the
    // new group sees the stop and is born stopped. The parent holds weak pointers only, so it
    // keeps no finished group alive; expired ones are cleared at each addition.
    std::lock_guard lock(parent->mutex_);
    if (parent->stopped_) {
      group->stopped_ = true;
    } else {
      std::erase_if(parent->inner_, [](const std::weak_ptr<ChildGroup>& g) { return g.expired(); });
      parent->inner_.push_back(group);
    }
  }
  return group;
}

void ChildGroup::stop() {
  std::vector<std::weak_ptr<ChildGroup>> inner;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (const Member& m : members_) end(m);
    // The inner groups are copied so that they are stopped after this lock is released, and no two
    // group locks are held at once.
    inner = inner_;
  }
  for (const std::weak_ptr<ChildGroup>& weak : inner) {
    if (const auto group = weak.lock()) group->stop();
  }
}

// The caller must hold mutex_; it is not recursive, so locking it here would deadlock.
void ChildGroup::forget(long pid) {
  std::erase_if(members_, [pid](const Member& m) { return m.pid == pid; });
}

Process Process::start(const std::vector<std::string>& args, const Options& options) {
  check_arguments(args);
  if (options.out == Output::ToStdout) throw std::invalid_argument("standard output cannot be merged into itself");
  std::shared_ptr<ChildGroup> group = current_group;
  const std::string refused = "cannot start " + args[0] + ": its work was stopped";
  // This early check merely saves a start; the one under the lock below decides, since a stop may
  // arrive while spawn runs.
  if (group && group->stopped()) throw StartError(refused);
  Process child = spawn(args, options);
  if (!group) return child;
  {
    // Checking and joining happen under one lock, so a stop() either finds this child among the
    // members or is noticed here.
    std::lock_guard lock(group->mutex_);
    if (!group->stopped_) {
      group->members_.push_back({child.pid_, child.handle_});
      child.group_ = std::move(group);
      return child;
    }
  }
  // Stopped while the child was being started: it ends with the others.
  child.kill();
  child.wait();
  throw StartError(refused);
}

Process::Process(Process&& other) noexcept
    : group_(std::move(other.group_)),
      pid_(std::exchange(other.pid_, 0)),
      handle_(std::exchange(other.handle_, 0)),
      reaped_(std::exchange(other.reaped_, true)),
      exit_code_(std::exchange(other.exit_code_, 0)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    release();
    group_ = std::move(other.group_);
    pid_ = std::exchange(other.pid_, 0);
    handle_ = std::exchange(other.handle_, 0);
    // The emptied object counts as reaped, so its destructor signals nothing. On POSIX, a signal
    // to id 0 would go to our whole process group.
    reaped_ = std::exchange(other.reaped_, true);
    exit_code_ = std::exchange(other.exit_code_, 0);
    out_ = std::move(other.out_);
    err_ = std::move(other.err_);
  }
  return *this;
}

Process::~Process() { release(); }

std::optional<int> Process::poll() {
  if (reaped_) return exit_code_;
  return reap(false);
}

int Process::wait() {
  if (reaped_) return exit_code_;
  return *reap(true);
}

// A later stop() of the group no longer ends this child.
void Process::leave_group() noexcept {
  if (!group_) return;
  std::lock_guard lock(group_->mutex_);
  group_->forget(pid_);
}

std::optional<int> Process::wait_for(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Polling comes before the deadline check, so a child that ended during the last sleep still
    // counts, and a limit of zero polls once. Sleeps are at most 5 ms: a limit of 12 ms asks for
    // about 5, 5 and 2.
    if (auto code = poll()) return code;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5)));
  }
}

namespace {

// Collects the child's piped streams whole and waits for it to end.
Finished collect(Process child) {
  Finished result;
  Pipe& out = child.out();
  Pipe& err = child.err();
  std::exception_ptr err_failure;
  std::thread err_reader;
  // Two pipes must be drained at the same time: a child blocked on a full error pipe would never
  // end its standard output, and both sides would wait for ever.
  if (out.is_open() && err.is_open()) {
    err_reader = std::thread([&] {
      try {
        result.err = err.read_all();
      } catch (...) {
        // An exception that left the thread's function would end the whole program, so it is
        // carried over and rethrown after the join.
        err_failure = std::current_exception();
      }
    });
  }
  try {
    if (out.is_open()) {
      result.out = out.read_all();
    } else if (err.is_open()) {
      result.err = err.read_all();
    }
  } catch (...) {
    child.kill();  // ends the error stream too, so the reader can be joined
    if (err_reader.joinable()) err_reader.join();
    throw;
  }
  if (err_reader.joinable()) err_reader.join();
  if (err_failure) std::rethrow_exception(err_failure);
  // Waiting comes after the reading, as a child with a full pipe cannot exit until someone empties
  // it.
  result.exit_code = child.wait();
  return result;
}

}  // namespace

Finished run(const std::vector<std::string>& args, const Options& options) {
  return collect(Process::start(args, options));
}

// Asks stop() on a second thread, first right after the start and then about every 50 ms. A true
// answer or an exception from it ends the child, yet the call still returns a Finished with what
// was read, so a caller that must tell a stop from a failure has to remember it.
Finished run(const std::vector<std::string>& args, const Options& options, const std::function<bool()>& stop) {
  // Nested in the caller's group, so stopping that one ends this child too, while stop() here
  // touches no other child of the caller.
  const std::shared_ptr<ChildGroup> group = ChildGroup::inside(current_group);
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
      // stop() runs without the lock, so finish() can set done meanwhile; its join still waits for
      // stop() to return.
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
  // Has to run on success and on failure alike: destroying a thread that is not joined ends the
  // program, and the watcher uses locals of this call.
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
