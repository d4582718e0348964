/*
 * Finds which version an ffmpeg program reports and picks the graph option to suit. ffmpeg_version
 * looks in a process-wide map guarded by a mutex; on a miss it runs the program and passes the
 * output to parse_ffmpeg_version. A result left unknown still works downstream, since at_least
 * answers true for it.
 */
#include "ffmpeg/version.hpp"

#include <charconv>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>

#include "base/pathtext.hpp"
#include "sys/process.hpp"

namespace tavrin {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A whole number of at most three digits at the front of `text`, which it consumes.
bool take_number(std::string_view& text, int& value) {
  std::size_t n = 0;
  while (n < text.size() && is_digit(text[n])) ++n;
  // Four digits or more are refused, so the year in "2025-01-27" is not taken for a major version,
  // and the value always fits an int.
  if (n == 0 || n > 3) return false;
  std::from_chars(text.data(), text.data() + n, value);
  text.remove_prefix(n);
  return true;
}

}  // namespace

FFmpegVersion parse_ffmpeg_version(std::string_view output) {
  const std::string_view line = output.substr(0, output.find_first_of("\r\n"));
  constexpr std::string_view marker = "version ";
  const std::size_t at = line.find(marker);
  if (at == std::string_view::npos) return {};
  std::string_view rest = line.substr(at + marker.size());
  if (!rest.empty() && rest.front() == 'n') rest.remove_prefix(1);  // a release tag: n7.1
  FFmpegVersion version;
  if (!take_number(rest, version.major) || rest.empty() || rest.front() != '.') return {};
  rest.remove_prefix(1);
  // A fresh value is returned because major is already filled in here.
  if (!take_number(rest, version.minor)) return {};
  version.known = true;
  return version;
}

FFmpegVersion ffmpeg_version(const std::string& ffmpeg) {
  // The program file as it is now: a replaced file is a new key.
  namespace fs = std::filesystem;
  const fs::path file = path_from_text(ffmpeg);
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  // A size or time that cannot be read counts as 0 in the key.
  const auto size_key = ec ? std::uintmax_t{0} : size;
  const auto time = fs::last_write_time(file, ec);
  const auto time_key = ec ? 0 : time.time_since_epoch().count();
  using Key = std::tuple<std::string, std::uintmax_t, long long>;
  const Key key{ffmpeg, size_key, static_cast<long long>(time_key)};

  static std::mutex mutex;
  static std::map<Key, FFmpegVersion> known;
  {
    // Released before the program runs, so other callers need not wait; two threads missing
    // together may both run it.
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto it = known.find(key); it != known.end()) return it->second;
  }
  proc::Options options;
  options.err = proc::Output::Discard;
  FFmpegVersion version;
  try {
    const proc::Finished done = proc::run({ffmpeg, "-version"}, options);
    if (done.exit_code() != 0) return {};
    version = parse_ffmpeg_version(done.out);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return {};  // not started: the newest, and asked again next time
  }
  const std::lock_guard<std::mutex> lock(mutex);
  // An unparsable answer is kept too; emplace leaves an entry another thread stored first.
  known.emplace(key, version);
  return version;
}

std::string graph_file_option(const FFmpegVersion& version) {
  // 5.1 gets the script option, 7.1 or an unknown version the other.
  return version.at_least(7, 0) ? "-/filter_complex" : "-filter_complex_script";
}

}  // namespace tavrin
