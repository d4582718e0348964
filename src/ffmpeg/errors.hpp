#pragma once
// The error kinds of the FFmpeg driver and the renderer. Each carries one complete
// user-facing message; what() returns it unchanged and callers show it as it is.
// They are distinct kinds, caught apart (a cancel is not a failure).

#include <stdexcept>
#include <string>
#include <utility>

namespace tavrin {

// `ffmpeg` or `ffprobe` cannot be found (find_binaries).
class FFmpegMissing : public std::runtime_error {
 public:
  explicit FFmpegMissing(const std::string& message) : std::runtime_error(message) {}
};

// A source cannot be measured, or an FFmpeg run exited with an error; the message
// carries FFmpeg's own error text. reason(): why, without the file's name (where the
// message names one), for a list that names the files itself; else the whole message.
class RenderFailed : public std::runtime_error {
 public:
  explicit RenderFailed(const std::string& message) : std::runtime_error(message), reason_(message) {}
  RenderFailed(const std::string& message, std::string reason)
      : std::runtime_error(message), reason_(std::move(reason)) {}
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

// A run was stopped on request rather than failing.
class Cancelled : public std::runtime_error {
 public:
  explicit Cancelled(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tavrin
