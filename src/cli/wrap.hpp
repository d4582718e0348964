#pragma once
// Text for the terminal fitted to its width: the help of --help.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::cli {

// The width the help is fitted to when nothing says otherwise.
inline constexpr std::size_t DEFAULT_WIDTH = 80;

// The width to fit to: `columns` (the COLUMNS variable) where it is a whole number above
// 0, else the `terminal`'s columns where it is one, else DEFAULT_WIDTH.
std::size_t fitting_width(const std::optional<std::string>& columns, std::optional<std::size_t> terminal);

// `text` with each line longer than `width` columns (one a character) broken at blanks
// into lines of at most `width`. A continuation line is indented to where the line's own
// text starts: after its first gap of two blanks or more (an option's description beside
// its name, an exit status's meaning beside its number), or else to the line's indent.
// Where the text beside a gap would have fewer than MIN_ROOM columns, the whole line is
// taken as words, continued two columns in from the line's indent. A word longer than
// the room stays whole, on a line of its own. Blanks at a line's end are dropped.
inline constexpr std::size_t MIN_ROOM = 20;
std::string wrap_to_width(std::string_view text, std::size_t width);

}  // namespace tavrin::cli
