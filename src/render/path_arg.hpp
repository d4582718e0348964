#pragma once
// A path handed to an FFmpeg program must reach it as a file. FFmpeg reads an
// argument that starts with "-" as an option (or, alone, as a standard stream) and a
// leading "name:" as a protocol ("pipe:1", "concat:a|b"). Such a relative path is
// passed with "./" in front, which FFmpeg reads as a plain file; an absolute path is
// passed as it is. The record the path came from keeps the user's own text.

#include <filesystem>
#include <string>

#include "common/pathtext.hpp"

namespace tavrin {

inline std::string ffmpeg_path_arg(const std::filesystem::path& path) {
  const std::string text = path_text(path);
  // "/x", or on Windows "C:\x", "\\server\x" and "\x": nothing there reads as an
  // option or a protocol (FFmpeg takes a drive letter for one).
  if (path.empty() || path.has_root_directory()) return text;
  // Windows' drive-relative "C:x" has no "./" form; its absolute form reads as a file.
  if (path.has_root_name()) return path_text(std::filesystem::absolute(path));
  if (text.front() == '-' || text.find(':') != std::string::npos) {
    return path_text(std::filesystem::path(".") / path);
  }
  return text;
}

}  // namespace tavrin
