#include "support/programs.hpp"

#include <algorithm>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#include "base/win32.hpp"
#include <tlhelp32.h>
#include <wchar.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tavrin::fixtures {

namespace {

// The final 1 makes setenv replace a value that is already there, as _putenv_s does without being
// told.
void set_env(const std::string& name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), value.c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

void unset_env(const std::string& name) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), "");
#else
  ::unsetenv(name.c_str());
#endif
}

}  // namespace

TempDir::TempDir() : TempFolder("tavrin-test-") {}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders a test made unreadable are opened up again, so that TempFolder can remove
  // them with the rest.
  for (auto it = fs::recursive_directory_iterator(path(), fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The walk enters a folder only at the next increment, so rights added here are in place
    // before its content is listed.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // The old text is copied before the change, because the pointer from getenv need not stay valid
  // once the environment is written. A variable that was not set leaves old_ empty, and the
  // destructor then unsets it again.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    set_env(name_, *value);
  } else {
    unset_env(name_);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    set_env(name_, *old_);
  } else {
    unset_env(name_);
  }
}

// old_ is filled before the body moves. If the move throws, the folder has not changed and no
// destructor runs.
ScopedCwd::ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  // The error_code form keeps a failure, such as the old folder having been removed, from throwing
  // out of a destructor.
  fs::current_path(old_, ec);
}

void write_file(const fs::path& file, const std::string& content) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  // Binary mode writes line feeds unchanged on Windows too, so read_file gives back the same
  // bytes.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path write_program(const fs::path& file, const std::string& body) {
  write_file(file, "#!/bin/sh\n" + body);
  // This is mode 0755, set in place of the old mode: the system runs the script by its #! line
  // only when it may be executed.
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return file;
}

std::string exe_suffix() {
#ifdef _WIN32
  return ".exe";
#else
  return "";
#endif
}

fs::path fake_program(const fs::path& file, const std::vector<std::string>& steps) {
  fs::path program = file;
  // The suffix is appended, not swapped in, so a dot in the given name survives. For bin/ffmpeg
  // the copy is bin/ffmpeg.exe on Windows and bin/ffmpeg elsewhere, with its steps in
  // bin/ffmpeg.ops in both cases.
  program += exe_suffix();
  if (program.has_parent_path()) fs::create_directories(program.parent_path());
  fs::copy_file(child_program(), program, fs::copy_options::overwrite_existing);
  std::string lines;
  for (const std::string& step : steps) lines += step + "\n";
  fs::path ops = program;
  ops.replace_extension(".ops");
  write_file(ops, lines);
  return program;
}

#ifdef _WIN32

namespace {

// When the process behind `handle` was created, in 100 ns steps; 0 when unknown.
ULONGLONG created_at(HANDLE handle) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(handle, &created, &exited, &kernel, &user)) return 0;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Whether `pid` runs and was created after `since` (a process id is soon reused, and a
// process keeps the id of its parent after that parent has gone: a child of an earlier
// holder of our id, started by a test process before this one, is not ours).
bool running_since(int pid, ULONGLONG since) {
  // The wait below needs the SYNCHRONIZE right; the creation time needs the query right.
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return false;
  // An ended process can still be opened while someone holds a handle to it, so opening it proves
  // nothing. A wait of 0 ms returns at once, and only a timeout means that the process still runs.
  const bool ours = WaitForSingleObject(h, 0) == WAIT_TIMEOUT && created_at(h) >= since;
  CloseHandle(h);
  return ours;
}

}  // namespace

std::vector<int> children_of(int parent, std::string_view program) {
  // The children that still run (Windows keeps no zombies to look at).
  std::vector<int> out;
  // This stays 0 when the parent cannot be opened or timed, and then the creation test in
  // running_since passes every child.
  ULONGLONG parent_created = 0;
  if (HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(parent))) {
    parent_created = created_at(h);
    CloseHandle(h);
  }
  const std::wstring exe = fs::path(std::string(program) + ".exe").wstring();
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return out;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is filled in first.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // Wine's own helpers are started as children of whichever process first needs
    // them and are the system's, not children that we started: the console host of a
    // console program given no window (it stays a moment after the program has
    // ended), and the desktop process that the first window of the session brings up.
    if (_wcsicmp(entry.szExeFile, L"conhost.exe") == 0 || _wcsicmp(entry.szExeFile, L"explorer.exe") == 0) continue;
    if (!program.empty() && _wcsicmp(entry.szExeFile, exe.c_str()) != 0) continue;
    // The second test leaves out a process that is listed as its own parent.
    if (entry.th32ParentProcessID == static_cast<DWORD>(parent) && entry.th32ProcessID != static_cast<DWORD>(parent)) {
      const int pid = static_cast<int>(entry.th32ProcessID);
      if (running_since(pid, parent_created)) out.push_back(pid);
    }
  }
  CloseHandle(snapshot);
  return out;
}

std::vector<int> live_children() { return children_of(static_cast<int>(GetCurrentProcessId())); }

void make_old(const fs::path& path, std::chrono::seconds age) {
  // Through the handle: the C runtime's own call refuses folders.
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER when{};
  when.LowPart = now.dwLowDateTime;
  when.HighPart = now.dwHighDateTime;
  // File times count steps of 100 ns, ten million to a second, so an age of 60 s takes off
  // 600,000,000. The two halves are joined first so that the subtraction can borrow from the high
  // one.
  when.QuadPart -= static_cast<ULONGLONG>(age.count()) * 10'000'000ULL;
  const FILETIME then{when.LowPart, when.HighPart};
  // The two null pointers leave the creation and last access times as they are.
  const BOOL set = SetFileTime(h, nullptr, nullptr, &then);
  CloseHandle(h);
  if (!set) throw std::runtime_error("cannot set the time of " + path.string());
}

// With 0 as the earliest creation time each process passes that test, also one whose time is
// unknown.
bool process_running(int pid) { return running_since(pid, 0); }

void kill_process(int pid) {
  if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
    TerminateProcess(h, 1);
    CloseHandle(h);
  }
}

#else

namespace {

// The program's name, the state letter and the parent id from /proc/{pid}/stat.
bool read_stat(const fs::path& stat_file, std::string& name, char& state, int& parent) {
  std::ifstream in(stat_file);
  std::string text;
  // A process may end between the listing of /proc and this read; the false result makes callers
  // treat it as gone.
  if (!std::getline(in, text)) return false;
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');  // the command name may hold anything
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  name = text.substr(open + 1, close - open - 1);
  // The state and the parent id follow the last bracket: "812 (a) b) S 790" gives the name "a) b",
  // the state S and the parent 790.
  std::istringstream rest(text.substr(close + 1));
  return static_cast<bool>(rest >> state >> parent);
}

bool read_stat(const fs::path& stat_file, char& state, int& parent) {
  std::string name;
  return read_stat(stat_file, name, state, parent);
}

std::vector<int> children(int parent, std::string_view program, bool with_zombies) {
  std::vector<int> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    // Only the folders in /proc named by digits alone are processes.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string name;
    char state = 0;
    int parent_id = 0;
    if (!read_stat(entry.path() / "stat", name, state, parent_id) || parent_id != parent) continue;
    // The kernel cuts the name in stat to 15 characters, so `program` can match only if it is no
    // longer than that.
    if ((!with_zombies && (state == 'Z' || state == 'X')) || (!program.empty() && name != program)) continue;
    out.push_back(std::stoi(pid));
  }
  return out;
}

}  // namespace

std::vector<int> children_of(int parent, std::string_view program) { return children(parent, program, false); }

// Zombies count here, unlike in children_of, so a test also notices a child that has ended but was
// never waited for.
std::vector<int> live_children() { return children(::getpid(), {}, true); }

void make_old(const fs::path& path, std::chrono::seconds age) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

bool process_running(int pid) {
  char state = 0;
  int parent = 0;
  if (!read_stat(fs::path("/proc") / std::to_string(pid) / "stat", state, parent)) return false;
  return state != 'Z' && state != 'X';
}

// `pid` must be above 0, because kill takes zero and negative numbers as whole groups of
// processes.
void kill_process(int pid) { ::kill(pid, SIGKILL); }

#endif

// Polls children_of every 50 ms and counts a child's age from its first sighting, not from its
// start. With `lasting` at 1 s, a child first seen at 0.2 s is returned by the first poll at or
// after 1.2 s, so `limit` has to be longer than `lasting` by some margin.
std::vector<int> lasting_children(int parent, std::string_view program, std::chrono::milliseconds limit,
                                  std::chrono::milliseconds lasting) {
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + limit;
  std::map<int, clock::time_point> first_seen;
  for (;;) {
    const auto now = clock::now();
    std::map<int, clock::time_point> seen;
    std::vector<int> found;
    for (const int pid : children_of(parent, program)) {
      const auto earlier = first_seen.find(pid);
      // The map is rebuilt in each round from the children present now. An id that was missing in
      // one round loses its time, so a later process with the same id starts afresh.
      seen[pid] = earlier == first_seen.end() ? now : earlier->second;
      if (now - seen[pid] >= lasting) found.push_back(pid);
    }
    if (!found.empty() || now > until) return found;
    first_seen = std::move(seen);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool end_within(const std::vector<int>& pids, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Looking before checking the clock gives one look even with a limit of zero, and a last one
    // after the deadline. An empty list is true at once.
    if (std::none_of(pids.begin(), pids.end(), process_running)) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

namespace {

std::string without_cr_before_lf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before a LF is dropped: "a\r\r\n" becomes "a\r\n", and a CR elsewhere
    // stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

proc::Finished run_text_program(const std::vector<std::string>& args) {
  proc::Finished done = proc::run(args);
  done.out = without_cr_before_lf(done.out);
  done.err = without_cr_before_lf(done.err);
  return done;
}

}  // namespace tavrin::fixtures
