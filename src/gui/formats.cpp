// The window's display formats: a shortened name, a length, a clock position.

#include "gui/formats.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/numtext.hpp"
#include "base/utf8.hpp"

namespace tavrin {

namespace {

// Splits `value`, rounded to `decimals` places the way printing rounds it, into whole
// minutes and the seconds that remain.
std::pair<double, double> minutes_and_seconds(double value, int decimals) {
  // Rounding comes before the split so that the seconds never print as 60: 119.96 at one place
  // becomes 120.0, giving 2 minutes and 0.0 seconds rather than 1 and 60.0.
  const double rounded = num::round_to(value, decimals);
  const double minutes = std::floor(rounded / 60.0);
  return {minutes, rounded - 60.0 * minutes};
}

std::string zero_padded(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace

std::string shorten(std::string_view name, std::size_t limit) {
  if (utf8::length(name) <= limit) return std::string(name);
  return std::string(utf8::prefix(name, limit > 0 ? limit - 1 : 0)) + "…";
}

std::string elide_middle(std::string_view name, std::size_t keep) {
  const std::size_t length = utf8::length(name);
  if (length <= keep) return std::string(name);
  // With keep 10 the tail is 3 code points and the head the other 7, so rounding down favours the
  // start.
  const std::size_t tail = keep / 3;
  std::string_view end = name;
  // Steps over whole code points, not bytes, so the tail never begins inside a multi-byte
  // character.
  for (std::size_t skip = length - tail; skip > 0; --skip) end.remove_prefix(utf8::next(end, 0));
  return std::string(utf8::prefix(name, keep - tail)) + "…" + std::string(end);
}

std::string format_secs(double value) {
  if (value < 60) return num::fixed(value, 1) + "s";
  const auto [minutes, seconds] = minutes_and_seconds(value, 1);
  // The width of 4 counts the decimal point: 65 seconds leave "5.0", padded to "05.0", which reads
  // "1:05.0".
  return num::fixed(minutes, 0) + ":" + zero_padded(num::fixed(seconds, 1), 4);
}

std::string format_clock(double value) {
  const auto [minutes, seconds] = minutes_and_seconds(value, 2);
  return zero_padded(num::fixed(minutes, 0), 2) + ":" + zero_padded(num::fixed(seconds, 2), 5);
}

std::string format_span(double seconds) {
  // NaN and infinity become 0 as well, since llround has no defined result for them.
  const long long whole = seconds > 0 && std::isfinite(seconds) ? std::llround(seconds) : 0;
  // The minutes wrap at the hour: 3723 seconds are 62 minutes, so "2:03" here, then padded to
  // "02:03" behind the hour as "1:02:03".
  const std::string minutes_seconds = std::to_string(whole / 60 % 60) + ":" + zero_padded(std::to_string(whole % 60), 2);
  if (whole < 3600) return minutes_seconds;
  return std::to_string(whole / 3600) + ":" + zero_padded(minutes_seconds, 5);
}

}  // namespace tavrin
