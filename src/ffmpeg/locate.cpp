/*
 * Looks a program up in two stages, first on the search path and then by walking folders, and on
 * Windows can run winget and search again. _search_rules takes a snapshot of the environment,
 * _locate tries which() and falls back on _candidate_dirs, and find_binaries turns a missing
 * program into an exception. The folder walk reports trouble through error codes, so an unreadable
 * folder narrows the search instead of ending it with an exception. install_ffmpeg builds its
 * rules once before winget runs and again afterwards, because the install can change what the
 * search finds.
 */
#include "ffmpeg/locate.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "base/environment.hpp"
#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "base/utf8.hpp"
#include "ffmpeg/errors.hpp"
#include "sys/process.hpp"
#include "sys/which.hpp"

#ifdef _WIN32
#include "base/win32.hpp"
#else
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#endif
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace fs = std::filesystem;

namespace tavrin {

namespace {

constexpr bool WINDOWS =
#ifdef _WIN32
    true;
#else
    false;
#endif

std::optional<fs::path> home_folder() {
#ifdef _WIN32
  if (auto profile = env_text("USERPROFILE")) return path_from_text(*profile);
  auto drive = env_text("HOMEDRIVE");
  auto rest = env_text("HOMEPATH");
  // HOMEPATH carries no drive of its own, so the two are joined as text: "C:" and "\Users\ann"
  // give "C:\Users\ann".
  if (rest) return path_from_text(drive.value_or("") + *rest);
  return std::nullopt;
#else
  if (auto home = env_text("HOME")) return path_from_text(*home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when the system states no limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 even when the user has no entry, so `found` has to be tested too. pw_dir
  // points into `buffer`; the returned path is a copy that outlives it.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_dir) {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
#endif
}

fs::path executable_folder() {
  std::error_code ec;
#if defined(_WIN32)
  std::wstring buffer(512, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the path was cut short, so the call is repeated with
    // 1024 characters, then 2048, and so on.
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return fs::path(buffer).parent_path();
#elif defined(__APPLE__)
  uint32_t size = 0;
  // With no buffer this call only stores the needed size, terminator included, in `size`.
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
  // Drops the terminator and whatever follows it, which would otherwise become part of the path.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  const fs::path exe = fs::weakly_canonical(fs::path(buffer), ec);
  return ec ? fs::path(buffer).parent_path() : exe.parent_path();
#else
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
#endif
}

bool holds_ffmpeg_exe(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "ffmpeg.exe", ec);
}

// PassedOver lets the walk go on with the next folder of the level; Failed ends the walk of the
// current root.
enum class Listing { Done, PassedOver, Failed };

// The sub-folders of `folder` in listing order, appended to `out`.
Listing list_folders(const fs::path& folder, std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // Collected apart from `out`, so a listing that breaks off midway adds nothing to it.
  std::vector<fs::path> found;
  for (;;) {
    // Judges both the opening of the folder and the last increment. It must come before the end
    // test, because a failed iterator also equals the end and would pass for a finished listing.
    if (ec) {
      return ec == std::errc::permission_denied ? Listing::PassedOver : Listing::Failed;
    }
    if (it == fs::directory_iterator()) break;
    std::error_code type_ec;
    // An entry whose type cannot be read (a dangling or looping link) is no folder.
    if (it->is_directory(type_ec)) found.push_back(it->path());
    it.increment(ec);
  }
  out.insert(out.end(), found.begin(), found.end());
  return Listing::Done;
}

}  // namespace

std::vector<fs::path> _search_roots() {
  std::vector<fs::path> roots;
  const auto home = home_folder();
  const fs::path winget = home ? *home / "AppData" / "Local" / "Microsoft" / "WinGet" : fs::path();
  // Without a home folder the entry stays as an empty path, which _candidate_dirs skips, so the
  // later roots keep their positions.
  roots.push_back(home ? winget / "Packages" : fs::path());
  roots.push_back(home ? winget / "Links" : fs::path());
  roots.push_back(path_from_text(env_text("ProgramFiles").value_or("C:/Program Files")));
  roots.push_back(path_from_text(env_text("ProgramData").value_or("C:/ProgramData")) / "chocolatey" / "bin");
  const fs::path own = executable_folder();
  roots.push_back(own);
  // An empty `own` must stay empty: joined with "bin" it would become a relative path, searched in
  // the current folder.
  roots.push_back(own.empty() ? fs::path() : own / "bin");
  return roots;
}

SearchRules _search_rules() { return {CommandSearch::current(), _search_roots()}; }

std::vector<fs::path> _candidate_dirs(const std::vector<fs::path>& roots) {
  std::vector<fs::path> out;
  for (const fs::path& root : roots) {
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec)) continue;
    if (holds_ffmpeg_exe(root)) out.push_back(root);
    // Breadth first, one level per pass. For root/a/b/c the passes find a, then b, then c; c is
    // tested for the file but never listed itself.
    std::vector<fs::path> level{root};
    for (int depth = 1; depth <= 3; ++depth) {
      std::vector<fs::path> below;
      bool failed = false;
      for (const fs::path& folder : level) {
        if (list_folders(folder, below) == Listing::Failed) {
          failed = true;
          break;
        }
      }
      // Leaves before the test below, so folders gathered from a level that was only partly listed
      // are dropped.
      if (failed) break;
      for (const fs::path& folder : below) {
        if (holds_ffmpeg_exe(folder)) out.push_back(folder);
      }
      level = std::move(below);
    }
  }
  return out;
}

std::vector<fs::path> _candidate_dirs() { return _candidate_dirs(_search_roots()); }

std::optional<std::string> _locate(std::string_view name, const SearchRules& rules) {
  if (auto found = which(name, rules)) return found;
  const fs::path file = path_from_text(rules.windows ? std::string(name) + ".exe" : std::string(name));
  for (const fs::path& folder : _candidate_dirs(rules.roots)) {
    std::error_code ec;
    // A candidate folder is known to hold "ffmpeg.exe" only, so the requested program is tested
    // for by itself; a folder without ffprobe is passed by when that is wanted.
    if (fs::is_regular_file(folder / file, ec)) return path_text(folder / file);
  }
  return std::nullopt;
}

std::optional<std::string> _locate(std::string_view name) { return _locate(name, _search_rules()); }

std::pair<std::string, std::string> find_binaries(const SearchRules& rules) {
  auto ffmpeg = _locate("ffmpeg", rules);
  auto ffprobe = _locate("ffprobe", rules);
  if (!ffmpeg || !ffprobe) {
    throw FFmpegMissing("FFmpeg was not found.\n\n" + INSTALL_HINT + "\n\nThen reopen your terminal so PATH picks it up.");
  }
  return {std::move(*ffmpeg), std::move(*ffprobe)};
}

std::pair<std::string, std::string> find_binaries() { return find_binaries(_search_rules()); }

std::vector<std::string> _install_args() {
  return {"winget", "install", "--id", std::string(WINGET_FFMPEG_ID), "-e", "--source", "winget",
          "--accept-package-agreements", "--accept-source-agreements"};
}

std::optional<std::string> _install_line(std::string_view line) {
  line = num::trim(line);
  if (line.empty()) return std::nullopt;
  // Only progress-bar blocks, spinner strokes and spaces: no news for the user.
  static constexpr std::string_view FULL_BLOCK = "\xE2\x96\x88";    // U+2588
  static constexpr std::string_view MEDIUM_SHADE = "\xE2\x96\x92";  // U+2592
  bool noise = true;
  // Steps over three bytes for a block and one for a stroke or space, and stops at the first other
  // byte. "██ 40%" moves from 0 to 3, 6 and 7, meets '4' and is kept.
  for (std::size_t i = 0; i < line.size() && noise;) {
    if (line.substr(i, 3) == FULL_BLOCK || line.substr(i, 3) == MEDIUM_SHADE) {
      i += 3;
    } else if (std::string_view("-\\|/ ").find(line[i]) != std::string_view::npos) {
      ++i;
    } else {
      noise = false;
    }
  }
  if (noise) return std::nullopt;
  // At most 90 characters (code points, not bytes).
  constexpr std::size_t MAX_CHARS = 90;
  // Trimmed again: the cut may fall just after a blank.
  return std::string(num::trim(utf8::prefix(line, MAX_CHARS)));
}

bool install_ffmpeg(const std::function<void(const std::string&)>& on_output) {
  if (!WINDOWS) {
    (void)on_output;
    return false;
  }
  try {
    if (!which("winget", _search_rules())) return false;
    proc::Options options;
    options.in = proc::Input::Inherit;
    options.out = proc::Output::Pipe;
    options.err = proc::Output::ToStdout;
    // Declared outside the inner try so that the started process outlives it.
    std::optional<proc::Process> winget;
    try {
      winget.emplace(proc::Process::start(_install_args(), options));
    } catch (const std::exception&) {
      return false;
    }
    std::string raw;
    while (winget->out().read_line(raw)) {
      // Reading goes on without a callback, since winget would stall once the pipe was full.
      if (!on_output) continue;
      if (auto line = _install_line(proc::decode_system_text(raw))) on_output(*line);
    }
    winget->wait();
    // Throws FFmpegMissing when either program is still absent, which the handler below turns into
    // false; what wait() returns is not consulted.
    find_binaries();
    return true;
  } catch (...) {
    // FFmpegMissing after the install, or anything else that went wrong: not installed.
    return false;
  }
}

}  // namespace tavrin
