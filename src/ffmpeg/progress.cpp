#include "ffmpeg/progress.hpp"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/numtext.hpp"
#include "base/utf8.hpp"
#include "ffmpeg/errors.hpp"
#include "ffmpeg/messages.hpp"
#include "sys/process.hpp"

namespace tavrin {

namespace {

// The end of the error stream, shared by the reader thread and the caller. The reader
// may outlive the call (when something else holds the stream open); what it appends
// then is not used.
struct ErrorTail {
  std::mutex mutex;
  std::condition_variable ended;
  std::deque<std::string> lines;
  bool done = false;
};

void read_error_stream(proc::Pipe err, const std::shared_ptr<ErrorTail>& tail) {
  std::string line;
  try {
    while (err.read_line(line)) {
      std::string text = utf8::valid(line);
      const std::lock_guard lock(tail->mutex);
      tail->lines.push_back(std::move(text));
      if (tail->lines.size() > ERROR_TAIL_LINES) tail->lines.pop_front();
    }
  } catch (...) {
    // A read error ends the stream for us; the caller still gets what arrived.
  }
  const std::lock_guard lock(tail->mutex);
  tail->done = true;
  tail->ended.notify_all();
}

// A signed decimal integer: optional sign, digits, single underscores between digits.
// A value beyond the range of 64 bits saturates; it only feeds a clamped fraction.
std::optional<double> parse_integer(std::string_view text) {
  text = num::trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '_' && i > 0 && i + 1 < text.size() && text[i - 1] >= '0' && text[i - 1] <= '9' &&
               text[i + 1] >= '0' && text[i + 1] <= '9') {
      continue;
    } else {
      return std::nullopt;
    }
  }
  if (digits.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  double result = ec == std::errc::result_out_of_range ? 1e300 : static_cast<double>(value);
  (void)end;
  return negative ? -result : result;
}

}  // namespace

std::optional<double> _progress_fraction(std::string_view line, double total_seconds) {
  const std::string_view record = num::trim(line);
  const std::size_t eq = record.find('=');
  if (eq == std::string_view::npos || record.substr(0, eq) != "out_time_us" || !(total_seconds > 0))
    return std::nullopt;
  const auto micros = parse_integer(record.substr(eq + 1));
  if (!micros) return std::nullopt;
  return std::clamp(*micros / 1'000'000.0 / total_seconds, 0.0, 1.0);
}

void run_with_progress(const std::vector<std::string>& args, double total_seconds,
                       const std::function<void(double)>& on_progress,
                       const std::function<bool()>& should_cancel) {
  proc::Options options;
  options.out = proc::Output::Pipe;
  options.err = proc::Output::Pipe;
  proc::Process child = proc::Process::start(args, options);

  auto tail = std::make_shared<ErrorTail>();
  std::thread(read_error_stream, std::move(child.err()), tail).detach();

  bool cancelled = false;
  std::string line;
  proc::Pipe& out = child.out();
  while (out.read_line(line)) {
    if (on_progress && total_seconds > 0 && num::trim(line).starts_with("out_time_us=")) {
      const auto fraction = _progress_fraction(line, total_seconds);
      if (!fraction) continue;  // "N/A": no progress, and no cancel poll for this line
      on_progress(*fraction);
    }
    if (should_cancel && should_cancel()) {
      cancelled = true;
      child.terminate();
      out.close();  // whatever it still writes there goes nowhere
      break;
    }
  }

  if (cancelled && !child.wait_for(TERMINATE_GRACE)) child.kill();
  const int code = child.wait();
  const proc::ExitRecord& how = child.exit_record();

  std::deque<std::string> lines;
  {
    std::unique_lock lock(tail->mutex);
    tail->ended.wait_for(lock, ERROR_READER_WAIT, [&] { return tail->done; });
    lines = tail->lines;
  }

  if (cancelled) throw Cancelled("render cancelled");
  if (code != 0) {
    std::string text;
    for (const std::string& l : lines) text += l;
    const std::string message(num::trim(readable_ffmpeg_text(text)));
    if (how.kind == proc::ExitRecord::Kind::Signalled) {
      // Killed from outside or crashed: not a refusal of FFmpeg's own.
      throw RenderFailed("FFmpeg stopped unexpectedly: " + how.describe() + (message.empty() ? "" : "\n" + message));
    }
    throw RenderFailed(message.empty() ? "ffmpeg exited with code " + std::to_string(code) : message);
  }
  if (on_progress) on_progress(1.0);
}

}  // namespace tavrin
