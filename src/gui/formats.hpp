#pragma once
// The window's display formats: a shortened name, a length, a clock position.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin {

// At most `limit` code points; a longer name keeps limit - 1 and gets "…".
std::string shorten(std::string_view name, std::size_t limit = 18);
// `name` in `keep` code points and "…" in place of its middle: two thirds of them from
// its start, a third from its end ("holiday-…ch.mp4"); the whole name when it has no more.
std::string elide_middle(std::string_view name, std::size_t keep);
// A length: "12.3s" below a minute, else "1:05.0".
std::string format_secs(double value);
// A position: "07:32.50".
std::string format_clock(double value);
// A time span in whole seconds (nearest): "0:07", "12:30", "1:02:03"; below 0 is 0.
std::string format_span(double seconds);

}  // namespace tavrin
