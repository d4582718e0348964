/*
 * Writes numbers as text and reads them back, independent of the locale. The writers hand the
 * value to fmt, and round_to goes through such text to reach a rounded double. In the other
 * direction, parse_number checks the grammar itself while it builds a cleaned copy, and
 * std::from_chars then converts that copy.
 */
#include "base/numtext.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace tavrin::num {

std::string general(double value, int precision) {
  return fmt::format("{:.{}g}", value, precision);
}

std::string fixed(double value, int decimals) {
  return fmt::format("{:.{}f}", value, decimals);
}

std::string round_trip(double value) { return fmt::format("{}", value); }

std::string round_trip_point(double value) {
  std::string text = round_trip(value);
  // An exponent already marks the text as floating point, so 1e+30 stays as it is while 30 becomes
  // "30.0".
  if (std::isfinite(value) && text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

double round_to(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  // Rounding in decimal text works from the exact stored value; scaling by a power of ten would
  // add a rounding error of its own.
  const std::string text = fixed(value, decimals);
  double out = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

// The remainder from fmod is exact: for 1.0 and 0.1 it is just under 0.1, which leaves about 0.9 /
// 0.1 and so 9, where a plain division gives 10.
double floor_div(double a, double b) { return std::nearbyint((a - std::fmod(a, b)) / b); }

std::string_view trim(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Copies a run of digits with single underscores between digits into `out`; returns
// the number of digits, or -1 when an underscore is misplaced.
int take_digits(std::string_view text, std::size_t& i, std::string& out) {
  int digits = 0;
  while (i < text.size()) {
    if (is_digit(text[i])) {
      out += text[i++];
      ++digits;
    } else if (text[i] == '_') {
      // An underscore needs a digit on both sides, so "_1", "1_" and "1__0" all give -1.
      if (digits == 0 || i + 1 >= text.size() || !is_digit(text[i + 1])) return -1;
      ++i;
    } else {
      break;
    }
  }
  return digits;
}

}  // namespace

std::optional<double> parse_number(std::string_view text) {
  text = trim(text);
  std::string clean;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A leading plus is left out of the copy because std::from_chars does not accept one.
  if (negative) clean += '-';
  const int whole = take_digits(text, i, clean);
  if (whole < 0) return std::nullopt;
  int fraction = 0;
  if (i < text.size() && text[i] == '.') {
    clean += text[i++];
    if (i < text.size() && text[i] == '_') return std::nullopt;
    fraction = take_digits(text, i, clean);
    if (fraction < 0) return std::nullopt;
  }
  // A point or a sign alone has no digits and is no number.
  if (whole + fraction == 0) return std::nullopt;
  bool tiny_exponent = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    clean += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      tiny_exponent = text[i] == '-';
      clean += text[i++];
    }
    if (i < text.size() && text[i] == '_') return std::nullopt;
    if (take_digits(text, i, clean) <= 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double out = 0.0;
  auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), out, std::chars_format::general);
  // std::from_chars reports too large and too small with the same error, so the exponent's sign
  // decides: "1e-999" reads as zero with its sign kept, "1e999" gives nothing.
  if (ec == std::errc::result_out_of_range && tiny_exponent) return negative ? -0.0 : 0.0;
  if (ec != std::errc() || end != clean.data() + clean.size() || !std::isfinite(out)) return std::nullopt;
  return out;
}

std::string counted(long long count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace tavrin::num
