#pragma once
// Which FFmpeg we drive. Options come and go between FFmpeg releases (the graph file's
// option changed name in 7.0 and the old name is gone in 9.0), so a command is shaped
// for the version of the ffmpeg that runs it.
//
// The version is read from "ffmpeg -version" once per program file: the answer is
// kept for the path and the file's size and time, so a program replaced in place (an
// upgrade while we run) is asked again.

#include <string>
#include <string_view>

namespace tavrin {

struct FFmpegVersion {
  // A build whose version cannot be read (a snapshot built from the development tree,
  // a program that would not start) counts as the newest.
  bool known = false;
  int major = 0;
  int minor = 0;

  bool at_least(int wanted_major, int wanted_minor) const {
    return !known || major > wanted_major || (major == wanted_major && minor >= wanted_minor);
  }
};

// The version named by the first line of "ffmpeg -version": "ffmpeg version 5.1.6-0+deb12u1
// Copyright …" is 5.1, "n7.1" and "7.1-full_build-…" are 7.1; a snapshot such as
// "N-118237-g959b799c8d" or "2025-01-27-git-…" is unknown.
FFmpegVersion parse_ffmpeg_version(std::string_view output);

// The version of the ffmpeg at `ffmpeg` (a path text), read once per program file.
// Never fails: an ffmpeg that cannot be asked counts as the newest and is asked again
// next time.
FFmpegVersion ffmpeg_version(const std::string& ffmpeg);

// The option that names a file holding the filter graph: "-/filter_complex" from 7.0 on,
// "-filter_complex_script" before (removed in 9.0).
std::string graph_file_option(const FFmpegVersion& version);

}  // namespace tavrin
