// The window's display formats: shortened names, lengths and clock positions.

#include <gtest/gtest.h>

#include <limits>

#include <string>

#include "gui/formats.hpp"

namespace tavrin {
namespace {

// The form is chosen on the unrounded value: 59.96 rounds to "60.0s", while 60 itself gives
// "1:00.0". Past a minute, rounding must carry, so 119.96 is "2:00.0", never "1:60.0".
TEST(Formats, SecsPrintsOneDecimalThenMinutes) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0.0s"},       {12.34, "12.3s"},  {59.94, "59.9s"},    {59.96, "60.0s"},    {60, "1:00.0"},
      {75.25, "1:15.2"}, {119.96, "2:00.0"}, {3725.5, "62:05.5"}, {65, "1:05.0"},      {0.05, "0.1s"},
      {599.96, "10:00.0"}, {36000, "600:00.0"},
  };
  // EXPECT lets later rows run after a mismatch, and the streamed value tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(format_secs(c.value), c.text) << c.value;
}

// Minutes run past 59 with no hours field: 7530 is 125 * 60 + 30. The tie 0.125 is exact in binary
// and goes to the even digit, 0.12.
TEST(Formats, ClockPrintsTwoDigitMinutesAndTwoDecimals) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "00:00.00"},  {452.5, "07:32.50"}, {59.999, "01:00.00"}, {7530, "125:30.00"},
      {75.5, "01:15.50"}, {0.125, "00:00.12"}, {59.994, "00:59.99"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_clock(c.value), c.text) << c.value;
}

// Rounding comes before the split, so 59.5 becomes "1:00"; negative or infinite lengths show as
// zero.
TEST(Formats, SpanPrintsWholeSecondsThenHours) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0:00"}, {7.4, "0:07"}, {59.5, "1:00"}, {750, "12:30"}, {3599.4, "59:59"}, {3723, "1:02:03"},
      {-3, "0:00"}, {std::numeric_limits<double>::infinity(), "0:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_span(c.value), c.text) << c.value;
}

// The limit includes the "…": 13 ASCII characters and 4 four-byte emoji make 17, plus the mark 18.
TEST(Formats, ShortCutsByCodePoints) {
  const struct {
    std::string name;
    std::size_t limit;
    std::string text;
  } cases[] = {
      {"abcdefghijklmnopqr", 18, "abcdefghijklmnopqr"},    // 18 characters: unchanged
      {"abcdefghijklmnopqrs", 18, "abcdefghijklmnopq…"},   // 19: first 17 and "…"
      {"", 18, ""},
      {"ÅÄÖåäöÅÄÖåäöÅÄÖåäöX", 18, "ÅÄÖåäöÅÄÖåäöÅÄÖåä…"},  // two-byte characters count once
      {"日本語のビデオファイル名がとても長い場合.mp4", 18, "日本語のビデオファイル名がとても長…"},
      {"holiday-clip-🎬🎬🎬🎬🎬🎬🎬.mov", 18, "holiday-clip-🎬🎬🎬🎬…"},
      {"a very long file name for the status line.mp4", 30, "a very long file name for the…"},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten(c.name, c.limit), c.text) << c.name;
}

}  // namespace
}  // namespace tavrin
