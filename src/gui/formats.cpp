// The window's display formats: a shortened name, a length, a clock position.

#include <cmath>
#include <cstdint>
#include <string>

#include "common/numtext.hpp"
#include "gui/app.hpp"

namespace tavrin {

namespace {

// Byte length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Splits `value`, rounded to `decimals` places the way printing rounds it, into whole
// minutes and the seconds that remain.
std::pair<double, double> minutes_and_seconds(double value, int decimals) {
  const double rounded = num::round_to(value, decimals);
  const double minutes = std::floor(rounded / 60.0);
  return {minutes, rounded - 60.0 * minutes};
}

std::string zero_padded(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace

std::string App::_short(std::string_view name, std::size_t limit) {
  std::size_t count = 0;
  std::size_t cut = std::string_view::npos;  // byte offset after limit - 1 code points
  for (std::size_t i = 0; i < name.size(); ++count) {
    if (limit > 0 && count == limit - 1) cut = i;
    i += std::min(sequence_length(static_cast<unsigned char>(name[i])), name.size() - i);
  }
  if (count <= limit) return std::string(name);
  return std::string(name.substr(0, cut == std::string_view::npos ? 0 : cut)) + "…";
}

std::string App::_secs(double value) {
  if (value < 60) return num::fixed(value, 1) + "s";
  const auto [minutes, seconds] = minutes_and_seconds(value, 1);
  return num::fixed(minutes, 0) + ":" + zero_padded(num::fixed(seconds, 1), 4);
}

std::string App::_clock(double value) {
  const auto [minutes, seconds] = minutes_and_seconds(value, 2);
  return zero_padded(num::fixed(minutes, 0), 2) + ":" + zero_padded(num::fixed(seconds, 2), 5);
}

}  // namespace tavrin
