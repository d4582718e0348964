#include "ffmpeg/channel.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "base/pathtext.hpp"
#include "base/temp_folder.hpp"
#include "base/win32.hpp"
#include "ffmpeg/path_arg.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavrin::proc {

namespace {
constexpr auto CONNECT_POLL = std::chrono::milliseconds(20);
constexpr std::size_t PIPE_BUFFER = 1 << 20;  // room for about one frame of 720p
}  // namespace

#ifdef _WIN32

namespace {
HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Waits for an overlapped operation on `pipe` to finish; its result.
bool finish(HANDLE pipe, OVERLAPPED& overlapped, DWORD& done) {
  return GetOverlappedResult(pipe, &overlapped, &done, TRUE) != 0;
}
}  // namespace

Channel::Channel(const std::filesystem::path&, std::string_view name) {
  for (int attempt = 0;; ++attempt) {
    const std::string text = "\\\\.\\pipe\\tavrin-" + random_letters(16) + "-" + std::string(name);
    // Outbound only, overlapped so that a connect can be given up; the first instance
    // of its name (nobody else's pipe of that name is taken over); local clients only.
    const std::wstring wide(text.begin(), text.end());  // ASCII
    const HANDLE pipe = CreateNamedPipeW(
        wide.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, static_cast<DWORD>(PIPE_BUFFER), 0, 0, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) {
      name_ = text;
      handle_ = reinterpret_cast<std::intptr_t>(pipe);
      return;
    }
    const DWORD error = GetLastError();
    if (attempt >= 100 || (error != ERROR_ACCESS_DENIED && error != ERROR_PIPE_BUSY)) {
      throw std::system_error(static_cast<int>(error), std::system_category(), "cannot make a pipe for FFmpeg");
    }
  }
}

Channel::~Channel() { close(); }

bool Channel::connect(const std::function<bool()>& stop) {
  if (connected_) return true;
  if (handle_ == -1) return false;
  const HANDLE pipe = as_handle(handle_);
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (overlapped.hEvent == nullptr) return false;
  bool ok = false;
  if (ConnectNamedPipe(pipe, &overlapped)) {
    ok = true;
  } else {
    switch (GetLastError()) {
      case ERROR_PIPE_CONNECTED:
        ok = true;
        break;
      case ERROR_IO_PENDING:
        for (;;) {
          if (WaitForSingleObject(overlapped.hEvent, static_cast<DWORD>(CONNECT_POLL.count())) == WAIT_OBJECT_0) {
            DWORD ignored = 0;
            ok = finish(pipe, overlapped, ignored);
            break;
          }
          if (stop && stop()) {
            CancelIoEx(pipe, &overlapped);
            DWORD ignored = 0;
            finish(pipe, overlapped, ignored);
            break;
          }
        }
        break;
      default:
        break;
    }
  }
  CloseHandle(overlapped.hEvent);
  connected_ = ok;
  return ok;
}

bool Channel::write(const char* data, std::size_t size) {
  if (!connected_) return false;
  const HANDLE pipe = as_handle(handle_);
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (overlapped.hEvent == nullptr) return false;
  bool ok = true;
  while (size > 0 && ok) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD done = 0;
    ResetEvent(overlapped.hEvent);
    if (!WriteFile(pipe, data, piece, &done, &overlapped)) {
      ok = GetLastError() == ERROR_IO_PENDING && finish(pipe, overlapped, done);
    } else {
      ok = finish(pipe, overlapped, done);
    }
    if (ok && done == 0) ok = false;
    data += done;
    size -= done;
  }
  CloseHandle(overlapped.hEvent);
  return ok;
}

void Channel::close() {
  if (handle_ == -1) return;
  const HANDLE pipe = as_handle(handle_);
  if (connected_) FlushFileBuffers(pipe);  // what was written reaches the reader first
  CloseHandle(pipe);
  handle_ = -1;
  connected_ = false;
}

#else

Channel::Channel(const std::filesystem::path& folder, std::string_view name) {
  fifo_ = folder / path_from_text(std::string(name));
  if (::mkfifo(fifo_.c_str(), 0600) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make a pipe for FFmpeg at " + path_text(fifo_));
  }
  name_ = ffmpeg_path_arg(fifo_);
}

Channel::~Channel() {
  close();
  std::error_code ignored;
  std::filesystem::remove(fifo_, ignored);
}

bool Channel::connect(const std::function<bool()>& stop) {
  if (connected_) return true;
  // Opening a named pipe for writing waits for its reader; without waiting it fails
  // with ENXIO until the reader is there, which leaves room to give up.
  for (;;) {
    const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#ifdef F_SETPIPE_SZ
      ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(PIPE_BUFFER));  // fewer switches; a smaller pipe works too
#endif
      handle_ = fd;
      connected_ = true;
      return true;
    }
    if (errno != ENXIO && errno != EINTR) return false;
    if (stop && stop()) return false;
    std::this_thread::sleep_for(CONNECT_POLL);
  }
}

bool Channel::write(const char* data, std::size_t size) {
  if (!connected_) return false;
  // A reader that has gone raises SIGPIPE in the writing thread: held back here, so the
  // write fails with EPIPE instead of ending the program.
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  bool ok = true;
  bool broke = false;
  while (size > 0) {
    const ssize_t done = ::write(static_cast<int>(handle_), data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      broke = errno == EPIPE;
      ok = false;
      break;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  if (broke) {
    // Take the pending signal before it is let through again.
    const timespec now{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &now) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

void Channel::close() {
  if (handle_ == -1) return;
  ::close(static_cast<int>(handle_));
  handle_ = -1;
  connected_ = false;
}

#endif

}  // namespace tavrin::proc
