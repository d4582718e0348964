#pragma once
// The process layer: every child process of the program is started here.
//
// A child gets an argument vector, never a shell command line: on POSIX it is started
// with clone and execve (the search path looked up when the program has no '/'), on
// Windows with CreateProcessW, the arguments quoted so that CommandLineToArgvW gives
// them back unchanged. Arguments are UTF-8 text; on Windows they become UTF-16 at the boundary.
// Every child is started with the creation flags of its Options, NO_WINDOW by default,
// so that a console program opens no console window.
//
// Each standard stream of the child is chosen separately: standard input is the null
// device (default) or inherited; standard output and error are piped to us, discarded,
// inherited, or (error only) merged into standard output. A child inherits these three
// and nothing else of ours: the pipes of one child never reach another child started at
// the same time on another thread, so a reader always sees the end of its stream when
// its child ends. The child starts with no blocked signals and default dispositions.
//
// A Process that is destroyed while its child still runs kills the child and reaps it:
// no child outlives the object that started it, however the caller leaves.
//
// Nor does a child outlive the program, however the program ends (killed, crashed):
// on Linux the child is killed when the thread that started it ends (a parent-death
// signal; see process_posix.cpp for why every thread here outlives its children), on
// Windows every child runs in one job object of the program that kills what is in it
// when the program's last handle on it goes, which the system closes when the
// program ends.
//
// What the callers use:
//   run(args)                       output and error collected whole as bytes (stills,
//                                   pause scans, probing); both drained at once.
//   Process::start + Pipe::read_line   line-by-line reading with the caller's own loop
//                                   (progress with cancel, the winget install).
//   Process::start with Discard, running()/terminate()   a long-lived child such as
//                                   the preview player.
//   ChildGroup + GroupScope         children of background work that must all end when
//                                   their owner goes (the window's stills, scans, probes).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <stdexcept>
#include <vector>

namespace tavrin {

// The process-creation flag given to every child: CREATE_NO_WINDOW on Windows (a
// console program started from the windowed program opens no console), 0 elsewhere.
// Known in the design as "_NO_WINDOW"; C++ reserves names that begin with an
// underscore and a capital letter, so the code says NO_WINDOW.
#ifdef _WIN32
inline constexpr std::uint32_t NO_WINDOW = 0x08000000;
#else
inline constexpr std::uint32_t NO_WINDOW = 0;
#endif

namespace proc {

// A child could not be started; what() is "cannot start {program}: {reason}".
class StartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a child ended.
struct ExitRecord {
  enum class Kind {
    Exited,     // it returned or called exit: `code` is its exit code
    Signalled,  // a signal ended it (POSIX), or it crashed (Windows: `code` is the
                // exception status, 0xC0000000 and above): `code` is the signal or status
    Stopped,    // we ended it (kill, terminate, its group's stop, run's stop request):
                // `code` is what status() would have said without us
  };
  Kind kind = Kind::Exited;
  int code = 0;
  // The one number of the older interface: the exit code, the negated signal number
  // for a signal on POSIX, the system's status when we stopped it.
  int status() const;
  // "exited with code 3", "ended by signal 9", "crashed (0xC0000005)", "stopped".
  std::string describe() const;
};

enum class Input { Null, Inherit };
enum class Output {
  Pipe,      // read by us through a Pipe
  Discard,   // the null device
  Inherit,   // our own stream
  ToStdout,  // standard error only: merged into whatever standard output is
};

struct Options {
  Input in = Input::Null;
  Output out = Output::Pipe;
  Output err = Output::Pipe;
  std::uint32_t creation_flags = NO_WINDOW;  // Windows process-creation flags
};

// The read end of one pipe from a child. Not thread-safe: one reader at a time, which
// may be another thread than the one that started the child (move it there).
class Pipe {
 public:
  Pipe() = default;
  ~Pipe();
  Pipe(Pipe&& other) noexcept;
  Pipe& operator=(Pipe&& other) noexcept;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool is_open() const;

  // Reads the next line into `line`, its end included. A line feed, a carriage return,
  // or a carriage return followed by a line feed each end a line and are given back as
  // one "\n"; the last line of the stream may have no end. Delivers a line as soon as
  // its end has arrived (a lone carriage return does not wait for the next byte).
  // Returns false at the end of the stream. The bytes are passed on as they came.
  bool read_line(std::string& line);

  // Everything from here to the end of the stream, bytes unchanged.
  std::string read_all();

  // Appends the next bytes that come (at least one), unchanged, to `into`; false at the
  // end of the stream.
  bool read_more(std::string& into);

  // Reads the next bytes that come, at most `size` of them (at least one), into `data`,
  // unchanged; 0 at the end of the stream. For streams of raw data: no copy of ours.
  std::size_t read(char* data, std::size_t size);

  // Asks the system to hold up to `bytes` in the pipe (Linux; elsewhere, and where the
  // system says no, the pipe stays as it is): a child that writes much at once waits
  // for us less often.
  void widen(std::size_t bytes);

  // Closes the read end now; a child that writes on gets a broken pipe.
  void close();

  // The platform handle of a freshly created pipe (a file descriptor on POSIX, a HANDLE
  // on Windows); used by Process only.
  explicit Pipe(std::intptr_t handle) : handle_(handle) {}

 private:
  // Reads at most `size` bytes; 0 at the end of the stream.
  std::size_t read_some(char* data, std::size_t size);
  static void close_handle(std::intptr_t handle);
  bool fill();

  static constexpr std::intptr_t CLOSED = -1;
  std::intptr_t handle_ = CLOSED;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool skip_lf_ = false;  // the last line ended with a carriage return
};

class Process;

// A set of children that end together: the window keeps one for the work it does in
// the background and stops it when it closes, so no child of that work outlives it,
// whichever thread started the child and whatever that thread does next. Thread-safe.
class ChildGroup {
 public:
  ChildGroup() = default;
  ChildGroup(const ChildGroup&) = delete;
  ChildGroup& operator=(const ChildGroup&) = delete;

  // A group inside `parent` (none: a group of its own): stopping the parent stops it
  // too, and a group made inside a stopped one starts stopped.
  static std::shared_ptr<ChildGroup> inside(const std::shared_ptr<ChildGroup>& parent);

  // Ends every child of the group and of the groups inside it at once (as
  // Process::kill does) and refuses every later start in them with StartError
  // "cannot start {program}: its work was stopped". The threads that wait for those
  // children see them end as killed ones.
  void stop();
  bool stopped() const;
  // The children of the group that have not yet been reaped.
  std::size_t size() const;

 private:
  friend class Process;
  struct Member {
    long pid;
    std::intptr_t handle;  // the process handle on Windows
    bool ended = false;    // stop() ended it
  };
  static void end(const Member& member);  // the platform's kill
  // Takes the child out of the group (with mutex_ held); whether stop() ended it.
  bool forget(long pid);

  mutable std::mutex mutex_;
  bool stopped_ = false;
  std::vector<Member> members_;
  std::vector<std::weak_ptr<ChildGroup>> inner_;
};

// While it lives, every child that its thread starts joins `group` (none: no group).
// Scopes nest; each gives back the group that was current before it.
class GroupScope {
 public:
  explicit GroupScope(std::shared_ptr<ChildGroup> group);
  ~GroupScope();
  // The group that the calling thread's children join now (none: no group).
  static std::shared_ptr<ChildGroup> current();
  GroupScope(const GroupScope&) = delete;
  GroupScope& operator=(const GroupScope&) = delete;

 private:
  std::shared_ptr<ChildGroup> group_;
  const GroupScope* outer_;  // the scope that was innermost before this one
};

class Process {
 public:
  // Starts args[0] with the arguments args[1..]. A program without a directory part is
  // looked up the platform's way (the executable search path). Fails with StartError
  // "cannot start {program}: {reason}" when the child cannot be started; no child
  // exists then. An argument holding a NUL character is refused (invalid_argument).
  // Inside a GroupScope the child joins that scope's group; a start in a stopped group
  // fails with StartError and starts nothing.
  static Process start(const std::vector<std::string>& args, const Options& options = {});

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A child that still runs is killed and reaped.
  ~Process();

  // The piped streams (closed Pipes for streams that are not piped). Move them out to
  // read them on another thread.
  Pipe& out() { return out_; }
  Pipe& err() { return err_; }

  long pid() const { return pid_; }

  // Non-blocking: the exit code if the child has ended, absent while it runs. Fails
  // (std::system_error) when the system cannot tell.
  std::optional<int> poll();
  bool running() { return !poll().has_value(); }

  // Blocks until the child has ended; its exit code (ExitRecord::status). Repeated
  // calls give the same code. Fails (std::system_error) when the system cannot wait.
  int wait();

  // How the child ended; meaningful once poll or wait has seen it end.
  const ExitRecord& exit_record() const { return exit_; }

  // Waits at most `limit`; the exit code, or absent when the child still runs.
  std::optional<int> wait_for(std::chrono::milliseconds limit);

  // Asks the child to end: the termination signal on POSIX; on Windows the process is
  // ended at once. Does nothing once the child has been reaped. A child that ends
  // after this is recorded as Stopped.
  void terminate();

  // Ends the child at once (SIGKILL on POSIX; TerminateProcess on Windows); recorded
  // as Stopped.
  void kill();

 private:
  Process() = default;
  static Process spawn(const std::vector<std::string>& args, const Options& options);
  // Once reaped (Windows: the handle stays until release); whether the group's stop
  // ended the child.
  bool leave_group() noexcept;
  void release() noexcept;
  // Reaps the child if it has ended (with `block`, once it has) and fills exit_: true
  // once reaped, false while it runs. The platform's own.
  bool reap(bool block);
  // Records how a reaped child ended: `kind` as the system said, turned into Stopped
  // when we asked it to end (stopped_by_group: its group's stop did).
  void record(ExitRecord::Kind kind, int code, bool stopped_by_group);

  std::shared_ptr<ChildGroup> group_;  // the group the child joined, if any
  long pid_ = 0;
  std::intptr_t handle_ = 0;  // the process handle on Windows
  bool reaped_ = true;
  bool stop_asked_ = false;  // kill() or terminate() was called before the reap
  ExitRecord exit_;
  Pipe out_;
  Pipe err_;
};

inline constexpr std::chrono::milliseconds DRAIN_AFTER_EXIT{2000};

// The result of run(): how the child ended and the collected streams (empty when not
// piped).
struct Finished {
  ExitRecord how;
  int exit_code() const { return how.status(); }
  std::string out;
  std::string err;
};

// Starts the child, collects its piped output and error streams whole as bytes
// (drained at the same time, so a child that fills one pipe never stalls), and waits
// for it to end. No time limit while the child runs; once it has ended, its streams get
// DRAIN_AFTER_EXIT to reach their end, and what had come by then is given back: a
// process that the child left behind holding them (a console helper that the system
// started for it, seen under Wine) cannot keep the caller waiting. Fails as
// Process::start does.
Finished run(const std::vector<std::string>& args, const Options& options = {});

// The same, stopped on request: `stop` is asked on another thread, at once and then
// about every 50 ms until the child has ended; once it answers true (or throws) the
// child is killed and run gives back what was collected with the killed child's
// status. The child runs in a group of its own inside the thread's current group, so
// that group's stop ends it too.
Finished run(const std::vector<std::string>& args, const Options& options, const std::function<bool()>& stop);

// Text written by a program that is not ours (the winget install) in the system's
// default encoding: on Windows, valid UTF-8 is kept and anything else is read in the
// ANSI code page; elsewhere it is utf8::valid(bytes).
std::string decode_system_text(std::string_view bytes);

}  // namespace proc
}  // namespace tavrin
