#include "ffmpeg/process.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#ifdef _WIN32
#include "common/win32.hpp"
#else
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace tavrin::proc {

namespace {

constexpr std::size_t CHUNK = 64 * 1024;

void check_arguments(const std::vector<std::string>& args) {
  if (args.empty()) throw std::invalid_argument("no program to start");
  for (const auto& arg : args) {
    if (arg.find('\0') != std::string::npos) throw std::invalid_argument("an argument holds a NUL character");
  }
  if (args[0].empty()) throw std::invalid_argument("no program to start");
}

}  // namespace

// ---------------------------------------------------------------- text

std::string valid_utf8(std::string_view s) {
  static constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";
  std::string out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  // Fast path: plain ASCII up to the first byte above 0x7F.
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  if (i == n) return std::string(s);
  out.reserve(n + 8);
  out.append(s.substr(0, i));
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    int len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c == 0xE0) {
      len = 3, lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      len = 3;
    } else if (c == 0xED) {
      len = 3, hi = 0x9F;  // no surrogates
    } else if (c == 0xF0) {
      len = 4, lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
      len = 4;
    } else if (c == 0xF4) {
      len = 4, hi = 0x8F;  // nothing above U+10FFFF
    } else {
      out += REPLACEMENT;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool whole = true;
    for (int k = 1; k < len; ++k, ++j) {
      if (j >= n) {
        whole = false;
        break;
      }
      const auto d = static_cast<unsigned char>(s[j]);
      const unsigned char low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
      if (d < low || d > high) {
        whole = false;
        break;
      }
    }
    if (whole) {
      out.append(s.substr(i, static_cast<std::size_t>(len)));
    } else {
      out += REPLACEMENT;  // the maximal invalid subpart i..j-1
    }
    i = j;
  }
  return out;
}

// ---------------------------------------------------------------- Pipe (shared part)

Pipe::Pipe(Pipe&& other) noexcept
    : handle_(std::exchange(other.handle_, CLOSED)),
      buffer_(std::move(other.buffer_)),
      pos_(std::exchange(other.pos_, 0)),
      eof_(std::exchange(other.eof_, false)),
      skip_lf_(std::exchange(other.skip_lf_, false)) {}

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
  if (skip_lf_ && pos_ == buffer_.size()) fill();
  if (skip_lf_ && pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
  skip_lf_ = false;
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

// ---------------------------------------------------------------- Process (shared part)

namespace {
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

void ChildGroup::forget(long pid) {
  std::erase_if(members_, [pid](const Member& m) { return m.pid == pid; });
}

Process Process::start(const std::vector<std::string>& args, const Options& options) {
  check_arguments(args);
  std::shared_ptr<ChildGroup> group = current_group;
  const std::string refused = "cannot start " + args[0] + ": its work was stopped";
  if (group && group->stopped()) throw StartError(refused);
  Process child = spawn(args, options);
  if (!group) return child;
  {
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
    reaped_ = std::exchange(other.reaped_, true);
    exit_code_ = std::exchange(other.exit_code_, 0);
    out_ = std::move(other.out_);
    err_ = std::move(other.err_);
  }
  return *this;
}

Process::~Process() { release(); }

void Process::leave_group() noexcept {
  if (!group_) return;
  std::lock_guard lock(group_->mutex_);
  group_->forget(pid_);
}

std::optional<int> Process::wait_for(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto code = poll()) return code;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5)));
  }
}

Finished run(const std::vector<std::string>& args, const Options& options) {
  Process child = Process::start(args, options);
  Finished result;
  Pipe& out = child.out();
  Pipe& err = child.err();
  std::exception_ptr err_failure;
  std::thread err_reader;
  if (out.is_open() && err.is_open()) {
    err_reader = std::thread([&] {
      try {
        result.err = err.read_all();
      } catch (...) {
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
  result.exit_code = child.wait();
  return result;
}

#ifndef _WIN32
// ================================================================ POSIX

namespace {

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attr_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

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

void check(int rc, const char* what) {
  if (rc != 0) throw std::system_error(rc, std::generic_category(), what);
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

}  // namespace

std::size_t Pipe::read_some(char* data, std::size_t size) {
  if (handle_ == CLOSED) return 0;
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "cannot read from a child process");
  }
}

void Pipe::close() {
  if (handle_ != CLOSED) ::close(static_cast<int>(handle_));
  handle_ = CLOSED;
  buffer_.clear();
  pos_ = 0;
  eof_ = true;
  skip_lf_ = false;
}

Process Process::spawn(const std::vector<std::string>& args, const Options& options) {
  if (options.out == Output::ToStdout) throw std::invalid_argument("standard output cannot be merged into itself");

  Fd out_read, out_write, err_read, err_write;
  FileActions actions;
  if (options.in == Input::Null) {
    check(posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0), "posix_spawn_file_actions_addopen");
  }
  switch (options.out) {
    case Output::Pipe:
      make_pipe(out_read, out_write);
      check(posix_spawn_file_actions_adddup2(actions.get(), out_write.fd, 1), "posix_spawn_file_actions_adddup2");
      break;
    case Output::Discard:
      check(posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0), "posix_spawn_file_actions_addopen");
      break;
    case Output::Inherit:
    case Output::ToStdout:
      break;
  }
  switch (options.err) {
    case Output::Pipe:
      make_pipe(err_read, err_write);
      check(posix_spawn_file_actions_adddup2(actions.get(), err_write.fd, 2), "posix_spawn_file_actions_adddup2");
      break;
    case Output::Discard:
      check(posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0), "posix_spawn_file_actions_addopen");
      break;
    case Output::ToStdout:
      check(posix_spawn_file_actions_adddup2(actions.get(), 1, 2), "posix_spawn_file_actions_adddup2");
      break;
    case Output::Inherit:
      break;
  }

  // Nothing else of ours reaches the child: descriptors that some library opened
  // without close-on-exec (or that we inherited ourselves) are closed in it.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  check(posix_spawn_file_actions_addclosefrom_np(actions.get(), 3), "posix_spawn_file_actions_addclosefrom_np");
#endif

  // The child starts with no blocked signals and default dispositions: a signal mask
  // or an ignored signal of the starting thread must not make it deaf to terminate().
  SpawnAttributes attr;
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

std::optional<int> Process::reap(bool block) {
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
  if (r == 0) return std::nullopt;
  if (group_) group_->forget(pid_);
  reaped_ = true;
  exit_code_ = r > 0 ? exit_code_of(status) : -1;
  return exit_code_;
}

std::optional<int> Process::poll() {
  if (reaped_) return exit_code_;
  return reap(false);
}

int Process::wait() {
  if (reaped_) return exit_code_;
  return *reap(true);
}

void ChildGroup::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (const Member& m : members_) ::kill(static_cast<pid_t>(m.pid), SIGKILL);
}

void Process::terminate() {
  // Until it is reaped the child's id cannot be reused, so the signal reaches it.
  if (!reaped_) ::kill(static_cast<pid_t>(pid_), SIGTERM);
}

void Process::kill() {
  if (!reaped_) ::kill(static_cast<pid_t>(pid_), SIGKILL);
}

std::string decode_system_text(std::string_view bytes) { return valid_utf8(bytes); }

void Process::release() noexcept {
  if (!reaped_) {
    kill();
    wait();
  }
  out_.close();
  err_.close();
}

#else
// ================================================================ Windows

namespace {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::string error_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text != nullptr) {
    std::wstring_view view(text, n);
    while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n' || view.back() == L' ' || view.back() == L'.')) {
      view.remove_suffix(1);
    }
    out = narrow(view);
  }
  if (text != nullptr) LocalFree(text);
  if (out.empty()) out = "error " + std::to_string(code);
  return out;
}

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + error_text(GetLastError()));
}

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  bool valid() const { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  void reset() {
    if (valid()) CloseHandle(h);
    h = nullptr;
  }
  HANDLE release() { return std::exchange(h, nullptr); }
};

// The first argument: CommandLineToArgvW reads it up to the next blank, or between
// quotes without any escapes; a program path never holds a quote.
void append_program(std::wstring& line, const std::wstring& program) {
  if (!program.empty() && program.find_first_of(L" \t\"") == std::wstring::npos) {
    line += program;
  } else {
    line += L'"';
    line += program;
    line += L'"';
  }
}

// Any further argument, quoted so that CommandLineToArgvW (and the C runtime's own
// parser) give it back unchanged: backslashes are literal except before a quote, where
// 2n backslashes give n and 2n+1 give n and a literal quote.
void append_argument(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (auto it = arg.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      line.append(backslashes * 2, L'\\');  // the closing quote follows
      break;
    }
    if (*it == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
      line += L'"';
    } else {
      line.append(backslashes, L'\\');
      line += *it;
    }
  }
  line += L'"';
}

// An inheritable handle on the null device.
HANDLE open_null(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE h = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail("cannot open the null device");
  return h;
}

// An inheritable duplicate of one of our standard handles, or the null device when
// we have none (a windowed program usually has none).
HANDLE inherit_std(DWORD which, DWORD null_access) {
  HANDLE own = GetStdHandle(which);
  HANDLE dup = nullptr;
  if (own != nullptr && own != INVALID_HANDLE_VALUE &&
      DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return dup;
  }
  return open_null(null_access);
}

// A pipe whose write end (only) the child inherits.
void make_pipe(Handle& read_end, Handle& write_end) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, FALSE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) fail("cannot create a pipe");
  read_end.h = r;
  write_end.h = w;
  if (!SetHandleInformation(w, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) fail("cannot create a pipe");
}

void open_output(Output mode, DWORD which, Handle& parent_read, Handle& child_end) {
  switch (mode) {
    case Output::Pipe:
      make_pipe(parent_read, child_end);
      break;
    case Output::Discard:
      child_end.h = open_null(GENERIC_WRITE);
      break;
    case Output::Inherit:
      child_end.h = inherit_std(which, GENERIC_WRITE);
      break;
    case Output::ToStdout:
      break;
  }
}

}  // namespace

std::string decode_system_text(std::string_view bytes) {
  const std::string repaired = valid_utf8(bytes);
  if (repaired.size() == bytes.size() && repaired == bytes) return repaired;
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return repaired;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return narrow(wide);
}

std::size_t Pipe::read_some(char* data, std::size_t size) {
  if (handle_ == CLOSED) return 0;
  for (;;) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (ReadFile(reinterpret_cast<HANDLE>(handle_), data, want, &got, nullptr)) {
      if (got > 0) return got;
      continue;  // a zero-length write of the child; not the end
    }
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    throw std::runtime_error("cannot read from a child process: " + error_text(error));
  }
}

void Pipe::close() {
  if (handle_ != CLOSED) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = CLOSED;
  buffer_.clear();
  pos_ = 0;
  eof_ = true;
  skip_lf_ = false;
}

Process Process::spawn(const std::vector<std::string>& args, const Options& options) {
  if (options.out == Output::ToStdout) throw std::invalid_argument("standard output cannot be merged into itself");

  std::wstring command_line;
  append_program(command_line, widen(args[0]));
  for (std::size_t i = 1; i < args.size(); ++i) {
    command_line += L' ';
    append_argument(command_line, widen(args[i]));
  }

  Handle in_child, out_read, out_child, err_read, err_child;
  in_child.h = options.in == Input::Null ? open_null(GENERIC_READ) : inherit_std(STD_INPUT_HANDLE, GENERIC_READ);
  open_output(options.out, STD_OUTPUT_HANDLE, out_read, out_child);
  open_output(options.err, STD_ERROR_HANDLE, err_read, err_child);
  HANDLE child_out = out_child.h;
  HANDLE child_err = options.err == Output::ToStdout ? child_out : err_child.h;

  // Exactly these handles are inherited, nothing else of ours: a pipe of a child
  // started at the same time on another thread stays out of this one.
  std::vector<HANDLE> inherited;
  for (HANDLE h : {in_child.h, child_out, child_err}) {
    if (h != nullptr && std::find(inherited.begin(), inherited.end(), h) == inherited.end()) inherited.push_back(h);
  }
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_memory(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) fail("cannot start a process");
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListGuard() { DeleteProcThreadAttributeList(list); }
  } list_guard{list};
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    fail("cannot start a process");
  }

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof(info);
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = in_child.h;
  info.StartupInfo.hStdOutput = child_out;
  info.StartupInfo.hStdError = child_err;
  info.lpAttributeList = list;

  PROCESS_INFORMATION pi{};
  const DWORD flags = static_cast<DWORD>(options.creation_flags) | EXTENDED_STARTUPINFO_PRESENT;
  const BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                      &info.StartupInfo, &pi);
  const DWORD start_error = GetLastError();
  in_child.reset();
  out_child.reset();
  err_child.reset();
  if (!started) throw StartError("cannot start " + args[0] + ": " + error_text(start_error));
  CloseHandle(pi.hThread);

  Process p;
  p.pid_ = static_cast<long>(pi.dwProcessId);
  p.handle_ = reinterpret_cast<std::intptr_t>(pi.hProcess);
  p.reaped_ = false;
  if (out_read.valid()) p.out_ = Pipe(reinterpret_cast<std::intptr_t>(out_read.release()));
  if (err_read.valid()) p.err_ = Pipe(reinterpret_cast<std::intptr_t>(err_read.release()));
  return p;
}

std::optional<int> Process::poll() {
  if (reaped_) return exit_code_;
  if (WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), 0) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(reinterpret_cast<HANDLE>(handle_), &code);
  reaped_ = true;
  leave_group();
  exit_code_ = static_cast<int>(code);
  return exit_code_;
}

int Process::wait() {
  if (reaped_) return exit_code_;
  WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(reinterpret_cast<HANDLE>(handle_), &code);
  reaped_ = true;
  leave_group();
  exit_code_ = static_cast<int>(code);
  return exit_code_;
}

void Process::terminate() {
  if (!reaped_) TerminateProcess(reinterpret_cast<HANDLE>(handle_), 1);
}

void Process::kill() { terminate(); }

void ChildGroup::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (const Member& m : members_) TerminateProcess(reinterpret_cast<HANDLE>(m.handle), 1);
}

void Process::release() noexcept {
  if (handle_ != 0) {
    if (!reaped_) {
      kill();
      wait();
    }
    leave_group();  // the group may end the child through its handle until it is closed
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = 0;
  }
  reaped_ = true;
  out_.close();
  err_.close();
}

#endif

}  // namespace tavrin::proc
