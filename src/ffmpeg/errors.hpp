#pragma once
// The error kinds of the FFmpeg driver and the renderer. Each carries one complete
// user-facing message; what() returns it unchanged and callers show it as it is.
// They are distinct kinds, caught apart (a cancel is not a failure).

#include <stdexcept>
#include <string>

namespace tavrin {

// `ffmpeg` or `ffprobe` cannot be found (find_binaries).
class FFmpegMissing : public std::runtime_error {
 public:
  explicit FFmpegMissing(const std::string& message) : std::runtime_error(message) {}
};

// A source cannot be measured, or an FFmpeg run exited with an error; the message
// carries FFmpeg's own error text.
class RenderFailed : public std::runtime_error {
 public:
  explicit RenderFailed(const std::string& message) : std::runtime_error(message) {}
};

// A run was stopped on request rather than failing.
class Cancelled : public std::runtime_error {
 public:
  explicit Cancelled(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tavrin
