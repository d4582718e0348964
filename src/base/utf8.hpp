#pragma once
// UTF-8 text: repairing bytes that are not valid UTF-8, and stepping through text by
// code points (for limits counted in characters rather than bytes).

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin::utf8 {

// `bytes` as valid UTF-8: each maximal run of bytes that cannot begin or continue a
// well-formed UTF-8 sequence becomes one replacement character U+FFFD (the usual
// "replace" decoding).
std::string valid(std::string_view bytes);

// Appends the code point `code` (at most U+10FFFF, no surrogate) to `out` in UTF-8.
void append(std::string& out, char32_t code);

// UTF-16 text (code units in the machine's order) as UTF-8; a surrogate without its
// partner becomes U+FFFD.
std::string from_utf16(std::u16string_view units);

// The byte offset of the code point after the one that starts at `at` (< text.size()):
// the length its lead byte announces, cut at the end of the text; a byte that leads no
// sequence counts as one code point of its own.
std::size_t next(std::string_view text, std::size_t at);

// The number of code points in `text`, counted as next() steps.
std::size_t length(std::string_view text);

// The first `count` code points of `text` (all of it when it has no more).
std::string_view prefix(std::string_view text, std::size_t count);

}  // namespace tavrin::utf8
