#pragma once
// A channel: a pipe that a child program opens by its name, as it would open a file,
// to read what we write into it. The render hands raw frames and samples to its encoder
// this way, one channel for the picture and one for the sound, while the clips are
// decoded batch by batch by other children.
//
// On POSIX it is a named pipe (FIFO) made in a folder of ours; on Windows a named pipe
// "\\.\pipe\tavrin-{random}" that only its first opener reaches. Only the child opens
// it by name; we hold the writing end, which no child inherits.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tavrin::proc {

class Channel {
 public:
  // A channel named after `name` (letters and digits), made in `folder` on POSIX (which
  // must be ours alone). Fails with a system error when the system refuses it.
  Channel(const std::filesystem::path& folder, std::string_view name);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // What the child is given to open: a path that FFmpeg reads as a file.
  const std::string& name() const { return name_; }

  // Waits until the child has opened the channel; false when `stop` answered true
  // first (it is asked about every 20 ms).
  bool connect(const std::function<bool()>& stop);

  // Writes all of `data`; false when the child has closed its end (or ended).
  bool write(const char* data, std::size_t size);

  // Closes our end: the child reads the end of the stream once it has read the rest.
  void close();

 private:
  std::string name_;
  std::filesystem::path fifo_;            // POSIX: the named pipe's file, removed with the channel
  std::intptr_t handle_ = -1;             // our end: a file descriptor or a HANDLE
  bool connected_ = false;
};

}  // namespace tavrin::proc
