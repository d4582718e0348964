#pragma once
// Locale-independent number text. Every number that reaches FFmpeg or the user is
// written through these functions; user text is read with parse_number.

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::num {

// printf-style %g: shortest general form with `precision` significant digits,
// trailing zeros and a trailing point dropped (5 -> "5", 1e-05 -> "1e-05").
std::string general(double value, int precision = 6);

// Fixed notation with exactly `decimals` digits after the point, correctly rounded
// from the exact stored value, ties to even (12.25 at one decimal -> "12.2").
std::string fixed(double value, int decimals);

// The shortest text that reads back as the same double ("0.1", "30", "1e-05").
std::string round_trip(double value);

// Like round_trip, but a value without a fractional part keeps one zero after the
// point ("30.0", "-30.0", "0.3").
std::string round_trip_point(double value);

// The double nearest to the multiple of 10^-decimals closest to the exact stored
// value, an exact half going to the even neighbour (0.0625 -> 0.062).
double round_to(double value, int decimals);
inline double round3(double value) { return round_to(value, 3); }

// Floor of the exact quotient a / b of the two stored values: (a - fmod(a, b)) / b
// rounded to the nearest whole number. 1.0 / 0.1 gives 9.
double floor_div(double a, double b);

// Reads a length as the user typed it: optional blanks around it, an optional sign,
// decimal digits with at most one point (digits may be missing on one side: "5.",
// ".5"), an optional exponent ("e"/"E", optional sign, digits); one underscore between
// two digits is allowed and ignored ("1_000"). Anything else, and any text that
// denotes an infinite or not-a-number value ("inf", "nan", "1e999"), gives nothing.
std::optional<double> parse_number(std::string_view text);

// A count and its noun, singular for exactly one: "1 file", "3 files", "0 files".
std::string counted(long long count, std::string_view one, std::string_view many);

// Strips ASCII white space from both ends.
std::string_view trim(std::string_view text);

}  // namespace tavrin::num
