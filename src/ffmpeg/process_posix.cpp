// The process layer on POSIX: posix_spawn, waitpid, signals, file descriptors.

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "common/utf8.hpp"
#include "ffmpeg/process.hpp"

extern char** environ;

namespace tavrin::proc {

namespace {

void check(int rc, const char* what) {
  if (rc != 0) throw std::system_error(rc, std::generic_category(), what);
}

// A posix_spawn object (file actions or attributes): made checked, destroyed with its
// owner.
template <class T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
 public:
  explicit SpawnObject(const char* what) { check(Init(&value_), what); }
  ~SpawnObject() { Destroy(&value_); }
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
  T* get() { return &value_; }

 private:
  T value_;
};

using FileActions =
    SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int release() { return std::exchange(fd, -1); }
};

void make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  // Close-on-exec on both ends: a child started at the same time on another thread
  // must not inherit them, or this pipe would not end when its own child ends.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot create a pipe");
  }
  read_end.fd = fds[0];
  write_end.fd = fds[1];
}

// Sets up the child's descriptor `fd` (1 or 2) as `mode` says; a pipe's ends go to
// `read_end` and `write_end`. Merging into standard output is for standard error only
// (Process::start refuses it for standard output).
void route_output(posix_spawn_file_actions_t* actions, Output mode, int fd, Fd& read_end, Fd& write_end) {
  switch (mode) {
    case Output::Pipe:
      make_pipe(read_end, write_end);
      check(posix_spawn_file_actions_adddup2(actions, write_end.fd, fd), "posix_spawn_file_actions_adddup2");
      break;
    case Output::Discard:
      check(posix_spawn_file_actions_addopen(actions, fd, "/dev/null", O_WRONLY, 0), "posix_spawn_file_actions_addopen");
      break;
    case Output::ToStdout:
      check(posix_spawn_file_actions_adddup2(actions, 1, fd), "posix_spawn_file_actions_adddup2");
      break;
    case Output::Inherit:
      break;
  }
}

}  // namespace

void Pipe::widen(std::size_t bytes) {
#ifdef F_SETPIPE_SZ
  if (handle_ != CLOSED) ::fcntl(static_cast<int>(handle_), F_SETPIPE_SZ, static_cast<int>(bytes));
#else
  (void)bytes;
#endif
}

std::size_t Pipe::read_some(char* data, std::size_t size) {
  if (handle_ == CLOSED) return 0;
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "cannot read from a child process");
  }
}

void Pipe::close_handle(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

Process Process::spawn(const std::vector<std::string>& args, const Options& options) {
  Fd out_read, out_write, err_read, err_write;
  FileActions actions("posix_spawn_file_actions_init");
  if (options.in == Input::Null) {
    check(posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0), "posix_spawn_file_actions_addopen");
  }
  route_output(actions.get(), options.out, 1, out_read, out_write);
  route_output(actions.get(), options.err, 2, err_read, err_write);

  // Nothing else of ours reaches the child: descriptors that some library opened
  // without close-on-exec (or that we inherited ourselves) are closed in it.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  check(posix_spawn_file_actions_addclosefrom_np(actions.get(), 3), "posix_spawn_file_actions_addclosefrom_np");
#endif

  // The child starts with no blocked signals and default dispositions: a signal mask
  // or an ignored signal of the starting thread must not make it deaf to terminate().
  SpawnAttributes attr("posix_spawnattr_init");
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  check(posix_spawnattr_setsigmask(attr.get(), &none), "posix_spawnattr_setsigmask");
  check(posix_spawnattr_setsigdefault(attr.get(), &all), "posix_spawnattr_setsigdefault");
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_CLOEXEC_DEFAULT
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;  // macOS: only the standard streams are inherited
#endif
  check(posix_spawnattr_setflags(attr.get(), flags), "posix_spawnattr_setflags");

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const bool has_dir = args[0].find('/') != std::string::npos;
  const int rc = has_dir ? posix_spawn(&pid, args[0].c_str(), actions.get(), attr.get(), argv.data(), environ)
                         : posix_spawnp(&pid, args[0].c_str(), actions.get(), attr.get(), argv.data(), environ);
  out_write.reset();
  err_write.reset();
  if (rc != 0) throw StartError("cannot start " + args[0] + ": " + std::generic_category().message(rc));

  Process p;
  p.pid_ = pid;
  p.reaped_ = false;
  if (out_read.fd >= 0) p.out_ = Pipe(out_read.release());
  if (err_read.fd >= 0) p.err_ = Pipe(err_read.release());
  return p;
}

bool Process::reap(bool block) {
  // A child of a group is reaped under the group's lock, and leaves the group then: the
  // group never signals an id that the system may already have given to another
  // process. So the wait for its end leaves it unreaped.
  if (block && group_) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
  }
  std::unique_lock<std::mutex> lock;
  if (group_) lock = std::unique_lock(group_->mutex_);
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(static_cast<pid_t>(pid_), &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  const bool stopped_by_group = group_ && group_->forget(pid_);
  if (r > 0 && WIFSIGNALED(status)) {
    record(ExitRecord::Kind::Signalled, WTERMSIG(status), stopped_by_group);
  } else {
    // An id that is no longer our child (someone else reaped it) counts as code -1.
    record(ExitRecord::Kind::Exited, r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, stopped_by_group);
  }
  return true;
}


void ChildGroup::end(const Member& member) { ::kill(static_cast<pid_t>(member.pid), SIGKILL); }

void Process::terminate() {
  // Until it is reaped the child's id cannot be reused, so the signal reaches it.
  if (reaped_) return;
  stop_asked_ = true;
  ::kill(static_cast<pid_t>(pid_), SIGTERM);
}

void Process::kill() {
  if (reaped_) return;
  stop_asked_ = true;
  ::kill(static_cast<pid_t>(pid_), SIGKILL);
}

std::string decode_system_text(std::string_view bytes) { return utf8::valid(bytes); }

void Process::release() noexcept {
  if (!reaped_) {
    kill();
    wait();
  }
  out_.close();
  err_.close();
}

}  // namespace tavrin::proc
