#pragma once
// Finding the FFmpeg programs, and installing them through winget on Windows.
//
// A program is looked for on the executable search path first. Off the path it is
// looked for only in candidate folders: a search root, or a folder at most three levels
// below one, that holds a file named "ffmpeg.exe" (that name on every platform). The
// six search roots, in order, worked out anew on every search:
//   1. {home}/AppData/Local/Microsoft/WinGet/Packages   (winget's per-user packages:
//      FFmpeg lands in Gyan.FFmpeg_Microsoft.Winget.Source_8wekyb3d8bbwe/
//      ffmpeg-{version}-full_build/bin, three levels below)
//   2. {home}/AppData/Local/Microsoft/WinGet/Links      (winget's command aliases of
//      its portable packages; on PATH only for programs started after the install)
//   3. %ProgramFiles%, or "C:/Program Files" when unset
//   4. %ProgramData% (or "C:/ProgramData")/chocolatey/bin
//   5. the folder of the running program's executable
//   6. the folder "bin" inside that folder (the program's own installed files)
// Nothing is cached: a program installed or removed while we run is seen by the next
// lookup. Nothing here fails except find_binaries (FFmpegMissing).
//
// The search rules (Windows naming or not, the search path, the roots) are a value,
// taken from this platform and the environment by _search_rules(), so the Windows rules
// can be exercised on any platform.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/which.hpp"

namespace tavrin {

// The winget package that provides FFmpeg: the install command and the hint name it.
inline constexpr std::string_view WINGET_FFMPEG_ID = "Gyan.FFmpeg";

// How to get FFmpeg, one line per platform, the commands in one column.
inline const std::string INSTALL_HINT = "Windows:  winget install " + std::string(WINGET_FFMPEG_ID) +
                                        "\n"
                                        "macOS:    brew install ffmpeg\n"
                                        "Linux:    sudo apt install ffmpeg";

// The search path (sys/which.hpp) and, off it, the search roots in order.
struct SearchRules : CommandSearch {
  std::vector<std::filesystem::path> roots;
};

// The six search roots for the environment as it is now.
std::vector<std::filesystem::path> _search_roots();

// This platform's rules with the environment as it is now.
SearchRules _search_rules();

// Every folder that is a search root or at most three levels below one and that holds
// a file "ffmpeg.exe": per root, the root itself, then the folders one level below in
// the order the file system lists them, then two levels, then three. Roots that do not
// exist are skipped; a folder that cannot be listed for lack of permission is passed
// over; any other error while listing ends that root's search (the levels already
// finished keep what they found). Duplicates are kept.
std::vector<std::filesystem::path> _candidate_dirs();
std::vector<std::filesystem::path> _candidate_dirs(const std::vector<std::filesystem::path>& roots);

// One FFmpeg program by its bare name ("ffmpeg", "ffprobe", "ffplay"): the search path,
// then "{name}.exe" (Windows) or "{name}" in each candidate folder. Path text, or absent.
std::optional<std::string> _locate(std::string_view name);
std::optional<std::string> _locate(std::string_view name, const SearchRules& rules);

// (ffmpeg, ffprobe). Both are always looked up; either missing fails with
// FFmpegMissing: "FFmpeg was not found.", INSTALL_HINT and "Then reopen your terminal
// so PATH picks it up.", separated by blank lines.
std::pair<std::string, std::string> find_binaries();
std::pair<std::string, std::string> find_binaries(const SearchRules& rules);

// The winget command that installs FFmpeg.
std::vector<std::string> _install_args();

// What of one line of winget's output reaches on_output: stripped of white space;
// nothing for an empty line or one made only of progress-bar blocks ("█", "▒"),
// spinner strokes ("-", "\", "|", "/") and spaces; cut to its first 90 characters, with
// no blank left at the cut.
std::optional<std::string> _install_line(std::string_view line);

// Windows with winget on the search path: runs winget to install FFmpeg, passing its
// output lines (standard error merged in) to on_output as they come, waits for it and
// tells whether find_binaries succeeds afterwards. Elsewhere, or without winget: false
// at once, nothing started. Never fails; blocks while winget runs.
bool install_ffmpeg(const std::function<void(const std::string&)>& on_output = {});

}  // namespace tavrin
