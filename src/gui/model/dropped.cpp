/*
 * Reads dropped file names in two independent ways. One walks a binary drop block name by name and
 * checks its bounds before each read; the other turns a name whose characters stand for single
 * bytes back into those bytes.
 */
#include "gui/model/dropped.hpp"

#include "base/utf8.hpp"

namespace tavrin {

namespace {

// Little-endian: the bytes 14 00 00 00 give 20. The caller must make sure that four bytes follow
// `at`.
std::uint32_t word_at(std::span<const std::byte> block, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::to_integer<std::uint32_t>(block[at + i]) << (8 * i);
  return value;
}

}  // namespace

std::vector<std::string> drop_block_names(std::span<const std::byte> block,
                                          const std::function<std::string(std::string_view)>& code_page_text) {
  std::vector<std::string> names;
  if (block.size() < DROP_HEADER) return names;
  const std::size_t offset = word_at(block, 0);
  const bool wide = word_at(block, 16) != 0;
  if (offset < DROP_HEADER || offset > block.size()) return names;
  const std::size_t unit = wide ? 2 : 1;
  std::size_t at = offset;
  while (true) {
    // One name: the units up to its zero.
    std::u16string units;
    std::string bytes;
    bool ended = false;
    for (; at + unit <= block.size(); at += unit) {
      const auto low = std::to_integer<char16_t>(block[at]);
      const char16_t value = wide ? static_cast<char16_t>(low | (std::to_integer<char16_t>(block[at + 1]) << 8)) : low;
      if (value == 0) {
        ended = true;
        at += unit;
        break;
      }
      if (wide) {
        units += value;
      } else {
        bytes += static_cast<char>(low);
      }
    }
    // An empty name is the list's closing zero. Names read before a cut-off one are still
    // returned.
    if (!ended || (units.empty() && bytes.empty())) return names;
    names.push_back(wide ? utf8::from_utf16(units) : code_page_text(bytes));
  }
}

std::optional<std::string> escaped_bytes(std::string_view dropped) {
  std::string bytes;
  bool high = false;
  for (std::size_t at = 0; at < dropped.size(); at = utf8::next(dropped, at)) {
    const auto lead = static_cast<unsigned char>(dropped[at]);
    unsigned code = lead;
    if (lead >= 0xC2 && lead <= 0xC3 && at + 1 < dropped.size()) {  // U+0080..U+00FF
      code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(dropped[at + 1]) & 0x3Fu);
    } else if (lead >= 0x80) {
      return std::nullopt;  // a character past U+00FF: not bytes in disguise
    }
    high = high || code >= 0x80;
    bytes += static_cast<char>(code);
  }
  // U+00C3 U+00A9 gives the bytes C3 A9, valid UTF-8, and is accepted. A genuine U+00E9 gives a
  // lone E9 and is refused.
  if (!high || utf8::valid(bytes) != bytes) return std::nullopt;
  return bytes;
}

}  // namespace tavrin
