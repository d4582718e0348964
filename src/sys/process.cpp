// The process layer's shared part: argument checks, line and whole-stream reading,
// waiting with a deadline, child groups, exit records (run() is in process_run.cpp).
// Starting, reaping and ending a child and reading a pipe are the platform's own:
// process_posix.cpp and process_win.cpp, one of which the build compiles.

#include "sys/process.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace tavrin::proc {

namespace {

// The most that one fill() asks for; the buffer grows by this before the read and shrinks again to
// what came.
constexpr std::size_t CHUNK = 64 * 1024;

// The empty list is refused first because args[0] is read below. A NUL is refused because the
// system takes each argument as a C string, which would be cut there.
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

// Closing first gives up the handle held so far, which would leak if it were just overwritten; the
// self-check keeps that close from destroying the pipe being assigned. `other` is left closed and
// empty.
Pipe& Pipe::operator=(Pipe&& other) noexcept {
  if (this != &other) {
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
  // With the end marked, later reads answer "end of stream" without touching the handle, and a
  // second close does nothing.
  eof_ = true;
  skip_lf_ = false;
}

// Adds one read to the unread bytes, which first move to the front. With pos_ 90 in a buffer of
// 100, 10 bytes stay, pos_ becomes 0, and a read of 500 leaves 510. An index held across this call
// must therefore be kept relative to pos_.
bool Pipe::fill() {
  if (eof_) return false;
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
    // Without this the unfilled space would later be handed out as data from the child.
    buffer_.resize(old);
    throw;
  }
  buffer_.resize(old + got);
  if (got == 0) eof_ = true;
  return got > 0;
}

bool Pipe::read_line(std::string& line) {
  line.clear();
  std::size_t scanned = pos_;  // bytes before this have no line end
  for (;;) {
    // A carriage return has already ended the previous line, so a line feed right after it belongs
    // to that line. "a\r" then "\nb\n" gives "a\n" at once and "b\n" next, with no empty line
    // between.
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
        skip_lf_ = buffer_[end] == '\r';
        pos_ = end + 1;
        return true;
      }
      scanned = buffer_.size();
    }
    // Kept as a distance because fill() moves the bytes: with pos_ 100 and 130 bytes scanned, the
    // offset is 30 and the search goes on at 30 afterwards, so a long line is not searched again
    // from its start.
    const std::size_t offset = scanned - pos_;
    if (!fill()) {
      skip_lf_ = false;
      // The stream ended inside a line: the rest is given without a "\n", and the next call
      // returns false.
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
  std::string out;
  while (read_more(out)) {
  }
  return out;
}

// Hands out what read_line left in the buffer first, and only then reads straight into `data`. A
// `size` of 0 also gives 0, so only a positive size makes 0 mean the end.
std::size_t Pipe::read(char* data, std::size_t size) {
  if (size == 0) return 0;
  // After a carriage return the next byte must be seen before it can be passed on. If only the
  // line feed comes, the buffer is empty again and the read below goes on to the pipe, so no false
  // end is reported.
  if (skip_lf_ && pos_ == buffer_.size()) fill();
  if (skip_lf_ && pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
  skip_lf_ = false;
  if (pos_ < buffer_.size()) {
    const std::size_t n = std::min(size, buffer_.size() - pos_);
    std::memcpy(data, buffer_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  if (eof_) return 0;
  const std::size_t got = read_some(data, size);
  if (got == 0) eof_ = true;
  return got;
}

bool Pipe::read_more(std::string& into) {
  if (skip_lf_ && pos_ == buffer_.size()) fill();
  if (skip_lf_ && pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
  skip_lf_ = false;
  // Waits only when nothing is buffered, including when the line feed just skipped was the only
  // byte there.
  if (pos_ == buffer_.size() && !fill()) return false;
  into.append(buffer_, pos_, std::string::npos);
  buffer_.clear();
  pos_ = 0;
  return true;
}

// ---------------------------------------------------------------- Process

namespace {
// The innermost scope of the thread. A plain pointer on purpose: a thread-local object
// with a destructor is taken down at the thread's end by the runtime, and the Windows
// build's runtime (emulated thread-local storage) has been seen to run that destructor
// on storage it had freed already, at the end of a worker thread.
thread_local const GroupScope* innermost = nullptr;
}  // namespace

// outer_ takes the old value before the body replaces it, so scopes must end on their own thread
// in reverse order. A scope with no group hides the outer one's: current() then gives none.
GroupScope::GroupScope(std::shared_ptr<ChildGroup> group) : group_(std::move(group)), outer_(innermost) {
  innermost = this;
}

GroupScope::~GroupScope() { innermost = outer_; }

std::shared_ptr<ChildGroup> GroupScope::current() { return innermost ? innermost->group_ : nullptr; }

// The answer may be outdated once the lock is gone, so Process::start looks again under the lock
// before a child joins.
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
    // Under the parent's lock, either the new group is listed before stop() copies the list, or
    // stopped_ is seen here; no group slips between the two.
    std::lock_guard lock(parent->mutex_);
    if (parent->stopped_) {
      group->stopped_ = true;
    } else {
      // Groups that are gone are dropped here, so a long-lived parent's list does not keep
      // growing.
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
    for (Member& m : members_) {
      // Marked before the kill so that the reap, through forget(), can tell this end from one of
      // the child's own. The member stays listed until it is reaped.
      m.ended = true;
      end(m);
    }
    // Copied so that the inner groups are stopped without holding this lock; no group's lock is
    // held while another's is taken.
    inner = inner_;
  }
  for (const std::weak_ptr<ChildGroup>& weak : inner) {
    if (const auto group = weak.lock()) group->stop();
  }
}

bool ChildGroup::forget(long pid) {
  bool ended = false;
  std::erase_if(members_, [&](const Member& m) {
    if (m.pid != pid) return false;
    ended = ended || m.ended;
    return true;
  });
  return ended;
}

// ---------------------------------------------------------------- ExitRecord

int ExitRecord::status() const {
#ifdef _WIN32
  return code;
#else
  // Signal 9 gives -9. A Stopped record already holds the converted number, so it must not be
  // negated again.
  return kind == Kind::Signalled ? -code : code;
#endif
}

std::string ExitRecord::describe() const {
  switch (kind) {
    case Kind::Exited:
      return "exited with code " + std::to_string(code);
    case Kind::Signalled: {
#ifdef _WIN32
      char hex[16];
      // The cast prints the status as its bit pattern: -1073741819 becomes 0xC0000005.
      std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
      return std::string("crashed (") + hex + ")";
#else
      return "ended by signal " + std::to_string(code);
#endif
    }
    case Kind::Stopped:
      break;
  }
  return "stopped";
}

Process Process::start(const std::vector<std::string>& args, const Options& options) {
  check_arguments(args);
  if (options.out == Output::ToStdout) throw std::invalid_argument("standard output cannot be merged into itself");
  std::shared_ptr<ChildGroup> group = GroupScope::current();
  const std::string refused = "cannot start " + args[0] + ": its work was stopped";
  // Spares a pointless start; the check under the lock below is the one that decides.
  if (group && group->stopped()) throw StartError(refused);
  Process child = spawn(args, options);
  if (!group) return child;
  {
    // Joining and stop() exclude each other: either stop() finds this child among the members, or
    // stopped_ is seen here and the child is ended below.
    std::lock_guard lock(group->mutex_);
    if (!group->stopped_) {
      group->members_.push_back({child.pid_, child.handle_});
      // The lock still refers to the group's mutex after this move; child.group_ keeps it alive.
      child.group_ = std::move(group);
      return child;
    }
  }
  // Stopped while the child was being started: it ends with the others.
  child.kill();
  // Reaps the killed child before the throw; it never joined the group, so no group lock is
  // involved.
  child.wait();
  throw StartError(refused);
}

Process::Process(Process&& other) noexcept
    : group_(std::move(other.group_)),
      pid_(std::exchange(other.pid_, 0)),
      handle_(std::exchange(other.handle_, 0)),
      reaped_(std::exchange(other.reaped_, true)),
      stop_asked_(std::exchange(other.stop_asked_, false)),
      exit_(std::exchange(other.exit_, ExitRecord{})),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The child held so far is ended and reaped before its id is overwritten. `other` is left as
    // reaped, so its destructor kills nothing.
    release();
    group_ = std::move(other.group_);
    pid_ = std::exchange(other.pid_, 0);
    handle_ = std::exchange(other.handle_, 0);
    reaped_ = std::exchange(other.reaped_, true);
    stop_asked_ = std::exchange(other.stop_asked_, false);
    exit_ = std::exchange(other.exit_, ExitRecord{});
    out_ = std::move(other.out_);
    err_ = std::move(other.err_);
  }
  return *this;
}

Process::~Process() { release(); }

// Once the child is reaped the system is not asked again, since its id may by then belong to
// another process.
std::optional<int> Process::poll() {
  if (!reaped_ && !reap(false)) return std::nullopt;
  return exit_.status();
}

int Process::wait() {
  if (!reaped_) reap(true);
  return exit_.status();
}

// Takes the group's lock itself, so it must not be called with that lock held; forget() is for
// callers that hold it.
bool Process::leave_group() noexcept {
  if (!group_) return false;
  std::lock_guard lock(group_->mutex_);
  return group_->forget(pid_);
}

void Process::record(ExitRecord::Kind kind, int code, bool stopped_by_group) {
  reaped_ = true;
  exit_ = {kind, code};
  // status() reads the record stored just above, so the order matters: on POSIX {Signalled, 9}
  // becomes {Stopped, -9}. A child that exits with 0 after terminate() is recorded as Stopped with
  // 0.
  if (stop_asked_ || stopped_by_group) exit_ = {ExitRecord::Kind::Stopped, exit_.status()};
}

std::optional<int> Process::wait_for(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Asked before the deadline is checked, so a limit of 0 still looks once.
    if (auto code = poll()) return code;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    // Never sleeps past the deadline: a limit of 12 ms gives sleeps of about 5, 5 and 2 ms.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5)));
  }
}

}  // namespace tavrin::proc
