// The help fitted to the terminal: lines broken at blanks, continued under their text.

#include "cli/wrap.hpp"

#include <gtest/gtest.h>

namespace tavrin::cli {
namespace {

TEST(Wrap, LinesBreakAtBlanksUnderTheirText) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t width;
    std::string wrapped;
  };
  // Continued lines start under the description: in the option case the indent, name and gap take
  // 22 columns, leaving 22 of 44. At width 30 only 8 would be left, so the words run on from the
  // name and continue four columns in. The last case fits seven characters on a line, though they
  // take 13 bytes; counting bytes would break it too early.
  const Case cases[] = {
      {"lines that fit, empty ones, the last line feed", "line one\n\n  line two\n", 10, "line one\n\n  line two\n"},
      {"blanks at the ends", "  --name  \n   \none  ", 20, "  --name\n\none"},
      {"a paragraph", "one two three four five six", 10, "one two\nthree four\nfive six"},
      {"an indented paragraph", "  one two three four", 11, "  one two\n  three\n  four"},
      {"an option: under its description", "  -x, --exact NAME    Cut at exact intervals, without scanning", 44,
       "  -x, --exact NAME    Cut at exact\n                      intervals, without\n                      scanning"},
      {"an exit status: under its meaning", "  130  stopped with Ctrl-C (129 by a hang-up)", 30,
       "  130  stopped with Ctrl-C\n       (129 by a hang-up)"},
      {"too little room beside the name: words from the indent on",
       "  -x, --exact NAME    Cut at exact intervals, without scanning", 30,
       "  -x, --exact NAME Cut at\n    exact intervals, without\n    scanning"},
      {"a word longer than the room stays whole", "  --export FILE  Write https://example.com/a/very/long/name ok", 40,
       "  --export FILE  Write\n                 https://example.com/a/very/long/name\n                 ok"},
      {"characters, not bytes", "\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9 \u2014\u2014\u2014", 7,
       "\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9\n\u2014\u2014\u2014"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wrap_to_width(c.text, c.width), c.wrapped);
  }
}

TEST(Wrap, WidthFromColumnsThenTheTerminal) {
  struct Case {
    std::optional<std::string> columns;
    std::optional<std::size_t> terminal;
    std::size_t width;
  };
  // COLUMNS counts only when the whole text is a number above zero, so "90x" and " 90" are passed
  // over rather than read as 90. The terminal's width comes next, where 0 means unknown, and 80 is
  // the last resort.
  const Case cases[] = {
      {"100", 60, 100},        {"45", std::nullopt, 45}, {std::nullopt, 132, 132}, {"0", 120, 120},
      {"abc", std::nullopt, 80}, {" 90", std::nullopt, 80}, {"90x", 70, 70},        {"-5", std::nullopt, 80},
      {"", 0, 80},             {std::nullopt, std::nullopt, 80},
  };
  for (const Case& c : cases) {
    // The rows have no names, so the trace gives both inputs.
    SCOPED_TRACE(c.columns.value_or("(unset)") + " / " + (c.terminal ? std::to_string(*c.terminal) : "(none)"));
    EXPECT_EQ(fitting_width(c.columns, c.terminal), c.width);
  }
}

}  // namespace
}  // namespace tavrin::cli
