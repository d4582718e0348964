#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavrin::utf8 {
namespace {

TEST(Utf8, ValidReplacesEachMaximalInvalidRunOnce) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string R = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"na\xC3\xAFve \xE6\x97\xA5 \xF0\x9F\x8E\xAC", "na\xC3\xAFve \xE6\x97\xA5 \xF0\x9F\x8E\xAC"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xC3", R},                            // cut short at the end
      {"\xE6\x97" "x", R + "x"},              // one replacement for the valid prefix
      {"\xC0\xAF", R + R},                    // overlong form: two stray bytes
      {"\xED\xA0\x80", R + R + R},            // a surrogate is not valid UTF-8
      {"\xF4\x90\x80\x80", R + R + R + R},    // beyond U+10FFFF
      {"\x80\x80", R + R},
  };
  for (const auto& c : cases) EXPECT_EQ(valid(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(Utf8, StepsByCodePoints) {
  const struct {
    std::string text;
    std::size_t length;
    std::string first_two;
  } cases[] = {
      {"", 0, ""},
      {"ab", 2, "ab"},
      {"\xC3\xAF\xE6\x97\xA5\xF0\x9F\x8E\xAC", 3, "\xC3\xAF\xE6\x97\xA5"},  // 2, 3 and 4 bytes
      {"\x80x", 2, "\x80x"},                 // a stray continuation byte is one of its own
      {"a\xE6\x97", 2, "a\xE6\x97"},        // a sequence cut short by the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(length(c.text), c.length);
    EXPECT_EQ(prefix(c.text, 2), c.first_two);
    EXPECT_EQ(prefix(c.text, 99), c.text);
    EXPECT_EQ(prefix(c.text, 0), "");
  }
}

TEST(Utf8, FromUtf16PairsSurrogatesAndReplacesLoneOnes) {
  const std::string R = "\xEF\xBF\xBD";
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"C:\\a b.mp4", "C:\\a b.mp4"},
      {u"\u00fcn\u00ef \u65e5", "\xC3\xBCn\xC3\xAF \xE6\x97\xA5"},          // 2 and 3 bytes
      {u"\U0001F3AC", "\xF0\x9F\x8E\xAC"},                                  // a pair: 4 bytes
      {std::u16string{u'a', char16_t(0xD83C), u'b'}, "a" + R + "b"},           // a lead alone
      {std::u16string{char16_t(0xDFAC)}, R},                                  // a trail alone
      {std::u16string{char16_t(0xD83C)}, R},                                   // a lead at the end
  };
  for (const auto& c : cases) EXPECT_EQ(from_utf16(c.in), c.out) << testing::PrintToString(c.out);
}

}  // namespace
}  // namespace tavrin::utf8
