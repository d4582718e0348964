// The process layer on Windows: CreateProcessW with a quoted command line, process
// handles, anonymous pipes, UTF-16 at the boundary, and one job object that ends every
// child with the program.

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "base/utf8.hpp"
#include "base/win32.hpp"
#include "sys/process.hpp"

namespace tavrin::proc {

namespace {

constexpr int START_ATTEMPTS = 3;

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

// The job object that every child of this program runs in: when the program ends,
// however it ends (End task, a crash), the system closes the program's handles, this
// one the last, and the job kills whatever is still in it (KILL_ON_JOB_CLOSE). The
// handle is never inherited (no child holds it open) and never closed: it goes with
// the program. Where the program already runs in a job of someone else's (a console,
// a service, a test runner), ours is made inside it (nested jobs, Windows 8 and
// later). Null when no job could be made: the children run without one.
HANDLE children_job() {
  static const HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);  // no security attributes: not inherited
    if (made == nullptr) return HANDLE{nullptr};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
      CloseHandle(made);
      return HANDLE{nullptr};
    }
    return made;
  }();
  return job;
}

}  // namespace

std::string decode_system_text(std::string_view bytes) {
  const std::string repaired = utf8::valid(bytes);
  if (repaired.size() == bytes.size() && repaired == bytes) return repaired;
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return repaired;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return narrow(wide);
}

void Pipe::widen(std::size_t) {}  // an anonymous pipe's buffer is fixed when it is made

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

void Pipe::close_handle(std::intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

Process Process::spawn(const std::vector<std::string>& args, const Options& options) {
  std::wstring command_line;
  append_program(command_line, widen(args[0]));
  for (std::size_t i = 1; i < args.size(); ++i) {
    command_line += L' ';
    append_argument(command_line, widen(args[i]));
  }

  // The list below is all a child should inherit; but where the system hands a child
  // every inheritable handle whatever the list says (seen under Wine), a pipe end made
  // inheritable here for one child would reach a child that another thread starts
  // meanwhile and keep that pipe open for as long as it runs. So our inheritable
  // handles exist only while this lock is held: from their making until they are closed.
  static std::mutex inheritable;
  std::unique_lock lock(inheritable);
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
  // Suspended until it is in the job, so that nothing it starts itself escapes the job.
  const DWORD flags = static_cast<DWORD>(options.creation_flags) | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED;
  BOOL started = FALSE;
  DWORD start_error = 0;
  // A child that ends while the system is still setting it up, before any code of its
  // own has run, is reported as ERROR_INTERNAL_ERROR (seen under Wine now and then while
  // other programs start). The program was found and is whole, and nothing of it ran, so
  // it is started again rather than told to the user as a failure.
  for (int attempt = 0; attempt < START_ATTEMPTS; ++attempt) {
    started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                             &info.StartupInfo, &pi);
    start_error = GetLastError();
    if (started || start_error != ERROR_INTERNAL_ERROR) break;
  }
  in_child.reset();
  out_child.reset();
  err_child.reset();
  lock.unlock();
  if (!started) throw StartError("cannot start " + args[0] + ": " + error_text(start_error));
  // A child that cannot join the job (a job of ours with no room for nesting, before
  // Windows 8) still runs: it only loses the guarantee of ending with the program.
  if (const HANDLE job = children_job()) AssignProcessToJobObject(job, pi.hProcess);
  const DWORD resumed = ResumeThread(pi.hThread);
  const DWORD resume_error = GetLastError();
  CloseHandle(pi.hThread);
  if (resumed == static_cast<DWORD>(-1)) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    throw StartError("cannot start " + args[0] + ": " + error_text(resume_error));
  }

  Process p;
  p.pid_ = static_cast<long>(pi.dwProcessId);
  p.handle_ = reinterpret_cast<std::intptr_t>(pi.hProcess);
  p.reaped_ = false;
  if (out_read.valid()) p.out_ = Pipe(reinterpret_cast<std::intptr_t>(out_read.release()));
  if (err_read.valid()) p.err_ = Pipe(reinterpret_cast<std::intptr_t>(err_read.release()));
  return p;
}

bool Process::reap(bool block) {
  const HANDLE process = reinterpret_cast<HANDLE>(handle_);
  const DWORD waited = WaitForSingleObject(process, block ? INFINITE : 0);
  if (waited == WAIT_TIMEOUT) return false;
  if (waited != WAIT_OBJECT_0) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "cannot wait for a child process");
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "cannot read how a child process ended");
  }
  const bool stopped_by_group = leave_group();
  // Exception statuses (an access violation is 0xC0000005) are crashes, not exit codes.
  const bool crashed = (code & 0xC0000000u) == 0xC0000000u;
  record(crashed ? ExitRecord::Kind::Signalled : ExitRecord::Kind::Exited, static_cast<int>(code), stopped_by_group);
  return true;
}

void Process::terminate() {
  if (reaped_) return;
  stop_asked_ = true;
  TerminateProcess(reinterpret_cast<HANDLE>(handle_), 1);
}

void Process::kill() { terminate(); }

void ChildGroup::end(const Member& member) { TerminateProcess(reinterpret_cast<HANDLE>(member.handle), 1); }

void Process::release() noexcept {
  if (handle_ != 0) {
    if (!reaped_) {
      kill();
      try {
        wait();
      } catch (...) {  // the handle is closed below whatever the system said
      }
    }
    leave_group();  // the group may end the child through its handle until it is closed
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = 0;
  }
  reaped_ = true;
  out_.close();
  err_.close();
}

}  // namespace tavrin::proc
