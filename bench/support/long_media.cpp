/*
 * Prepares the shared test video and runs commands with little overhead, so that benchmarks have a
 * common input and a baseline. The video is encoded under a temporary name and renamed once FFmpeg
 * succeeds, so later runs find it finished and skip the encoding. A direct run passes from pipes
 * through spawn and draining to the wait for the child.
 */
#include "long_media.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ffmpeg/locate.hpp"
#include "ffmpeg/path_arg.hpp"
#include "sys/process.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace tavrin::bench {

const fs::path& long_file() {
  // The static initialiser runs once per process; if it throws, the next call tries again.
  static const fs::path file = [] {
    const fs::path dir = media_folder();
    const fs::path target = dir / "testsrc_1080p25_600s.mp4";
    if (fs::is_regular_file(target)) return target;
    fs::create_directories(dir);
    // The process id keeps two benchmarks started together from writing the same partial file.
    const fs::path temp = dir / ("testsrc_1080p25_600s.part-" + std::to_string(::getpid()) + ".mp4");
    std::fprintf(stderr, "making %s (once)...\n", target.c_str());
    proc::Options options;
    options.out = proc::Output::Discard;
    const auto done = proc::run({find_binaries().first, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                 "-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25:duration=600",
                                 "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=600",
                                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                 "-c:a", "aac", "-b:a", "128k", ffmpeg_path_arg(temp)},
                                options);
    if (done.exit_code() != 0) throw std::runtime_error("cannot make the benchmark file: " + done.err);
    fs::rename(temp, target);
    return target;
  }();
  return file;
}

std::size_t run_direct(const std::vector<std::string>& args) {
  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies dup2 makes at 1 and 2
  // stay open.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
  posix_spawn_file_actions_destroy(&fa);
  // While the parent held a write end, read() would never report end of file and the loop below
  // would not finish.
  close(out[1]);
  close(err[1]);
  std::string collected;
  char buf[65536];
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    poll(fds, 2, -1);
    for (auto& p : fds) {
      if (p.fd >= 0 && (p.revents & (POLLIN | POLLHUP))) {
        const ssize_t n = read(p.fd, buf, sizeof buf);
        if (n > 0) {
          collected.append(buf, static_cast<std::size_t>(n));
        } else {
          close(p.fd);
          // poll() skips negative descriptors, so the other pipe is still drained.
          p.fd = -1;
          --open_count;
        }
      }
    }
  }
  int status;
  waitpid(pid, &status, 0);
  return collected.size();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Needs at least one value. Five values give v[2]; four give the mean of v[1] and v[2].
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace tavrin::bench
