#pragma once
// How a file's path is handed to an FFmpeg program so that it is read as that file.
//
// FFmpeg reads an argument of the form "name:rest" as a URL of the protocol "name"
// (pipe:, concat:, http:, ...) and a free-standing argument that starts with '-' as an
// option. A file the user picked may well be called "-intro.mp4" or "take:2.mov".
// Every path that reaches ffmpeg, ffprobe or ffplay therefore goes through
// ffmpeg_path_arg: a relative path that starts with '-' or holds a ':' gets the current
// folder in front ("./-intro.mp4": the same file, on every platform); a relative path with a drive
// ("C:clip.mp4", Windows only) is made absolute. Absolute paths and every other
// relative path are passed as they are. The Source record keeps the path as given.

#include <filesystem>
#include <string>

#include "base/pathtext.hpp"

namespace tavrin {

inline std::string ffmpeg_path_arg(const std::filesystem::path& path) {
  const std::string text = path_text(path);
  if (text.empty() || path.has_root_directory()) return text;  // "/x", "C:\\x", "\\\\server\\x"
  if (path.has_root_name()) {  // drive-relative: "C:clip.mp4"
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (!ec) return path_text(full);
  }
  if (text.front() == '-' || text.find(':') != std::string::npos || text.rfind("subfile,", 0) == 0) {
    return "./" + text;  // "./" reads as the current folder on Windows too
  }
  return text;
}

}  // namespace tavrin
