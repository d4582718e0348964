// The process layer on POSIX (Linux): clone + execve, waitpid, signals, file descriptors.
//
// A child is started with clone(CLONE_VM | CLONE_VFORK), as posix_spawn does it, but
// with our own steps between the clone and the exec, for the one thing posix_spawn
// cannot do: the child asks to be killed when its parent goes
// (PR_SET_PDEATHSIG), so that no ffmpeg runs on after tavrin has been killed, has
// crashed or has been ended by the out-of-memory killer.
//
// That request is tied to the *thread* that started the child, not to the process:
// the child is killed when that thread ends. This holds here because every child is
// waited for by the thread that started it: run() and the progress run block until
// their child has ended; a batch decoder is started and waited for by its feeding
// thread; the encode by the render's thread; stills, pause scans and probes by the
// worker that runs them; the preview player is started, stopped and reaped by the
// window's thread, which lives as long as the window; the install is started and
// read by its worker to the end. A child that must run on after the thread that
// starts it has ended has to be started from a thread that lives as long as it.

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "base/utf8.hpp"
#include "sys/process.hpp"

// A build with ThreadSanitizer (GCC's macro, Clang's feature test).
#if defined(__SANITIZE_THREAD__)
#define TAVRIN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVRIN_THREAD_SANITIZER 1
#endif
#endif
#ifndef TAVRIN_THREAD_SANITIZER
#define TAVRIN_THREAD_SANITIZER 0
#endif

extern char** environ;

namespace tavrin::proc {

namespace {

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

// What the child does with one of its standard streams before the exec.
struct Route {
  enum Kind { Keep, Dup, OpenNull } kind = Keep;
  int from = -1;  // Dup: the descriptor that becomes this stream
};

// Sets up the child's descriptor `fd` (1 or 2) as `mode` says; a pipe's ends go to
// `read_end` and `write_end`. Merging into standard output is for standard error only
// (Process::start refuses it for standard output).
Route route_output(Output mode, Fd& read_end, Fd& write_end) {
  switch (mode) {
    case Output::Pipe:
      make_pipe(read_end, write_end);
      return {Route::Dup, write_end.fd};
    case Output::Discard:
      return {Route::OpenNull};
    case Output::ToStdout:
      return {Route::Dup, 1};
    case Output::Inherit:
      break;
  }
  return {};
}

// Everything the child needs, made before the clone: between the clone and the exec
// the child shares our memory and may only make system calls (no allocation, no
// lock), and it writes nothing here but `error`.
struct Launch {
  std::vector<std::string> candidates;  // the files to try, in order (the search path's)
  std::vector<const char*> files;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  Route routes[3];
  pid_t parent = 0;
  int open_max = 0;  // descriptors below this may be open (for systems without close_range)
  int error = 0;  // set by the child when it cannot run the program
  int report = -1;  // a child that is a copy of us (see spawn_copy) writes `error` here
};

[[noreturn]] void fail_in_child(Launch& launch, int error) {
  launch.error = error;
  if (launch.report >= 0) {
    while (::write(launch.report, &error, sizeof error) < 0 && errno == EINTR) {
    }
  }
  ::_exit(127);
}

// Makes `from` the child's descriptor `fd`, inherited by the program.
bool place(int from, int fd) {
  if (from == fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) == 0;
  }
  return ::dup2(from, fd) == fd;
}

// The child's side, between the clone and the exec: async-signal-safe calls only.
int child_main(void* argument) {
  Launch& launch = *static_cast<Launch*>(argument);
  // Default dispositions first (a handler of ours must never run in this copy of us
  // that shares our memory), then no blocked signals: a signal mask or an ignored
  // signal of the starting thread must not make the child deaf to terminate().
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &by_default, nullptr);  // some refuse: fine
  sigset_t none;
  sigemptyset(&none);
  // Killed when the thread that started us ends; and if our parent has gone already
  // (before the request was made), there is no one to run for.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(launch, errno);
  if (::getppid() != launch.parent) ::_exit(127);
  for (int fd = 0; fd < 3; ++fd) {
    const Route& route = launch.routes[fd];
    if (route.kind == Route::Dup) {
      if (!place(route.from, fd)) fail_in_child(launch, errno);
    } else if (route.kind == Route::OpenNull) {
      const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null < 0) fail_in_child(launch, errno);
      if (null != fd) {
        if (::dup2(null, fd) != fd) fail_in_child(launch, errno);
        ::close(null);
      }
    }
  }
  // Nothing else of ours reaches the program: descriptors that some library opened
  // without close-on-exec (or that we inherited ourselves) are closed in it.
  // (A copy's report descriptor stays: the exec closes it.)
  const auto close_from = [&](unsigned first, unsigned last) {
    if (first <= last && ::syscall(SYS_close_range, first, last, 0U) != 0) {  // before Linux 5.9: one by one
      for (unsigned fd = first; fd <= last && fd < static_cast<unsigned>(launch.open_max); ++fd)
        ::close(static_cast<int>(fd));
    }
  };
  if (launch.report >= 3) {
    close_from(3U, static_cast<unsigned>(launch.report) - 1);
    close_from(static_cast<unsigned>(launch.report) + 1, ~0U);
  } else {
    close_from(3U, ~0U);
  }
  if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) fail_in_child(launch, errno);
  // The search path's files in turn, as execvp tries them: a file that is not there
  // passes on to the next; a file that is there but refused is remembered.
  int error = ENOENT;
  bool refused = false;
  for (const char* file : launch.files) {
    ::execve(file, launch.argv, launch.envp);
    error = errno;
    if (error == EACCES) {
      refused = true;
    } else if (error != ENOENT && error != ENOTDIR && error != ENAMETOOLONG && error != ELOOP) {
      break;
    }
  }
  fail_in_child(launch, refused && (error == ENOENT || error == ENOTDIR) ? EACCES : error);
}

#if TAVRIN_THREAD_SANITIZER
// ThreadSanitizer cannot follow a child that shares our memory, so a build with it starts
// a copy of us instead (fork) and learns why the copy could not run the program through
// a pipe that the exec closes: nothing read means the program runs. Returns what fork did.
pid_t spawn_copy(Launch& launch) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  launch.report = report[1];
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    child_main(&launch);
  }
  const int fork_error = errno;
  ::close(report[1]);
  if (pid > 0) {
    int error = 0;
    ssize_t got = 0;
    do {
      got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof error)) launch.error = error;
  }
  ::close(report[0]);
  errno = fork_error;
  return pid;
}
#endif

// The files to try for `program`: itself when it names a directory, else each folder
// of PATH (the system's default path when PATH is not set) with it; an empty folder
// in PATH stands for the current one.
std::vector<std::string> candidates(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/bin:/usr/bin";
  std::vector<std::string> out;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = folders.find(':', begin);
    const std::string folder = folders.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    out.push_back(folder.empty() ? program : folder + "/" + program);
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return out;
}

// Memory for the child's own stack, released with its owner.
class Stack {
 public:
  static constexpr std::size_t SIZE = 256 * 1024;
  Stack() {
    memory_ = ::mmap(nullptr, SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory_ == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "cannot start a process");
  }
  ~Stack() { ::munmap(memory_, SIZE); }
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;
  void* top() { return static_cast<char*>(memory_) + SIZE; }  // stacks grow down here

 private:
  void* memory_;
};

// Blocks every signal on this thread until the end of the scope: the child starts with
// them blocked, so no handler of ours runs in it before it has reset them.
class AllBlocked {
 public:
  AllBlocked() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old_);
  }
  ~AllBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  AllBlocked(const AllBlocked&) = delete;
  AllBlocked& operator=(const AllBlocked&) = delete;

 private:
  sigset_t old_;
};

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
  Launch launch;
  launch.routes[0] = options.in == Input::Null ? Route{Route::OpenNull} : Route{};
  launch.routes[1] = route_output(options.out, out_read, out_write);
  launch.routes[2] = route_output(options.err, err_read, err_write);

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  launch.argv = argv.data();
  launch.envp = environ;
  launch.candidates = candidates(args[0]);
  for (const std::string& file : launch.candidates) launch.files.push_back(file.c_str());
  launch.parent = ::getpid();
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  launch.open_max = open_max > 0 && open_max < (1 << 16) ? static_cast<int>(open_max) : (1 << 16);

  Stack stack;
  pid_t pid = -1;
  int clone_error = 0;
  {
    const AllBlocked blocked;
#if TAVRIN_THREAD_SANITIZER
    (void)stack;
    pid = spawn_copy(launch);
#else
    // CLONE_VFORK: this thread waits until the child has run the program or given up,
    // so `launch.error` is final when clone returns.
    pid = ::clone(child_main, stack.top(), CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
#endif
    if (pid < 0) clone_error = errno;
  }
  out_write.reset();
  err_write.reset();
  if (pid < 0) throw StartError("cannot start " + args[0] + ": " + std::generic_category().message(clone_error));
  if (launch.error != 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw StartError("cannot start " + args[0] + ": " + std::generic_category().message(launch.error));
  }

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
