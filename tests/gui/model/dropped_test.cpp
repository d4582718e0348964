// The names of dropped files: a block of dropped files read within its own bytes, and a
// name whose characters stand for the bytes of an escaped file URI.

#include "gui/model/dropped.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace tavrin {
namespace {

// A block as a drag source makes one: the header (names at `offset`, UTF-16 or not), then
// each name with its end, then one more end.
std::vector<std::byte> block(const std::vector<std::u16string>& names, bool wide = true,
                             std::uint32_t offset = DROP_HEADER) {
  std::vector<std::byte> bytes(DROP_HEADER);
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = std::byte((value >> (8 * i)) & 0xFF);
  };
  put(0, offset);
  put(16, wide ? 1 : 0);
  const auto unit = [&](char16_t c) {
    bytes.push_back(std::byte(c & 0xFF));
    if (wide) bytes.push_back(std::byte(c >> 8));
  };
  for (const std::u16string& name : names) {
    for (const char16_t c : name) unit(c);
    unit(0);
  }
  unit(0);
  return bytes;
}

std::string latin1(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

TEST(DropBlock, NamesInTheirOrderWithinTheBlock) {
  const std::string R = "\xEF\xBF\xBD";
  std::vector<std::byte> cut_short = block({u"C:\\a.mp4", u"C:\\b.mp4"});
  cut_short.resize(cut_short.size() - 6);  // the second name loses its last letter and its end
  std::vector<std::byte> past_the_end = block({u"C:\\a.mp4"});
  past_the_end[0] = std::byte(0xFF);        // the names said to start far past the block
  const struct {
    const char* what;
    std::vector<std::byte> bytes;
    std::vector<std::string> names;
  } cases[] = {
      {"UTF-16", block({u"C:\\a b\\{brace} [x] $y;z.mp4", u"C:\\\u00fcn\u00ef c\u00f3de.mp4", u"D:\\\U0001F3AC"}),
       {"C:\\a b\\{brace} [x] $y;z.mp4", "C:\\\xC3\xBCn\xC3\xAF c\xC3\xB3" "de.mp4", "D:\\\xF0\x9F\x8E\xAC"}},
      {"the code page", block({u"C:\\caf\u00e9.mp4", u"C:\\a.mkv"}, false), {"C:\\caf\xC3\xA9.mp4", "C:\\a.mkv"}},
      {"a lone surrogate", block({std::u16string{u'a', char16_t(0xD800)}}), {"a" + R}},
      {"none", block({}), {}},
      {"cut short", cut_short, {"C:\\a.mp4"}},
      {"names inside the header", block({u"C:\\a.mp4"}, true, 4), {}},
      {"names past the end", past_the_end, {}},
      {"only a header's start", std::vector<std::byte>(DROP_HEADER - 1), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drop_block_names(c.bytes, latin1), c.names) << c.what;
  }
}

TEST(DroppedName, EscapedBytesAreReadBackAsUtf8) {
  const struct {
    const char* dropped;
    std::optional<std::string> bytes;
  } cases[] = {
      {"/home/me/caf\xC3\x83\xC2\xA9.mp4", "/home/me/caf\xC3\xA9.mp4"},  // é as two characters
      {"/home/me/plain.mp4", std::nullopt},                              // nothing escaped
      {"/home/me/caf\xC3\xA9.mp4", std::nullopt},                        // é alone makes no UTF-8
      {"/home/me/\xE6\x97\xA5.mp4", std::nullopt},                       // a character past U+00FF
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped_bytes(c.dropped), c.bytes) << c.dropped;
}

}  // namespace
}  // namespace tavrin
