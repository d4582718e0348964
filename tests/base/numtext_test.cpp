/*
 * Pins number formatting, rounding, floor division and parsing with values chosen where binary
 * storage, ties or grammar edges decide the result. The expected results follow the stored double,
 * not the decimal as written in the source.
 */
#include "base/numtext.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::num {
namespace {

// The general form keeps six significant digits, so 12.3456789 gives 12.3457, while the shortest
// form keeps all that is needed to read the same double back. 0.25 is stored exactly, so one
// decimal is a true tie and goes to the even 0.2.
TEST(NumText, GeneralFixedAndRoundTrip) {
  struct Case { double value; const char* general; const char* fixed1; const char* fixed3; const char* shortest; };
  const Case cases[] = {
      {5, "5", "5.0", "5.000", "5"},
      {4.5, "4.5", "4.5", "4.500", "4.5"},
      {0.25, "0.25", "0.2", "0.250", "0.25"},
      {12.3456789, "12.3457", "12.3", "12.346", "12.3456789"},
      {0.00001, "1e-05", "0.0", "0.000", "1e-05"},
      {12.25, "12.25", "12.2", "12.250", "12.25"},  // exact tie -> even
      {0.0625, "0.0625", "0.1", "0.062", "0.0625"},
      {29.97002997002997, "29.97", "30.0", "29.970", "29.97002997002997"},
      {0.1, "0.1", "0.1", "0.100", "0.1"},
      {1234567.0, "1.23457e+06", "1234567.0", "1234567.000", "1234567"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(general(c.value), c.general);
    EXPECT_EQ(fixed(c.value, 1), c.fixed1);
    EXPECT_EQ(fixed(c.value, 3), c.fixed3);
    EXPECT_EQ(round_trip(c.value), c.shortest);
  }
  // Unlike round_trip, which gives "5" for 5, this form keeps a point in whole values.
  EXPECT_EQ(round_trip_point(-30.0), "-30.0");
  EXPECT_EQ(round_trip_point(0.3), "0.3");
  EXPECT_EQ(round_trip_point(30.0), "30.0");
}

TEST(NumText, RoundToThreeDecimalsUsesTheExactValue) {
  EXPECT_EQ(round3(0.0625), 0.062);   // exact tie, even neighbour
  EXPECT_EQ(round3(0.0635), 0.064);   // stored a little above the tie
  EXPECT_EQ(round3(1.0005), 1.0);     // stored a little below 1.0005
  EXPECT_EQ(round3(2.0005), 2.001);   // stored a little above 2.0005
  EXPECT_EQ(round3(17.142857142857142), 17.143);
  EXPECT_EQ(round_to(12.25, 1), 12.2);
  EXPECT_EQ(round3(-0.0004), -0.0);
}

TEST(NumText, FloorDivisionOfStoredValues) {
  // Plain division would round 1.0 / 0.1 up to 10 before any floor; the expected 9 needs the exact
  // quotient, as does 359999 below.
  EXPECT_EQ(floor_div(1.0, 0.1), 9);   // the stored 0.1 is a little above a tenth
  EXPECT_EQ(floor_div(30.0, 4.0), 7);
  EXPECT_EQ(floor_div(20.0, 4.0), 5);
  EXPECT_EQ(floor_div(125.5, 60.0), 2);
  EXPECT_EQ(floor_div(36000.0, 0.1), 359999);
}

TEST(NumText, ParseNumberGrammar) {
  struct Case { const char* text; std::optional<double> value; };
  const Case cases[] = {
      {"30", 30},       {"  4.5 ", 4.5}, {"5.", 5},       {".5", 0.5},     {"-2", -2},
      {"+2", 2},        {"1e2", 100},    {"1E-1", 0.1},   {"2.5e+1", 25},  {"1_000", 1000},
      {"1_0.2_5", 10.25}, {"1e1_0", 1e10}, {"\t7\n", 7},  {"1e-400", 0.0},
      {"", {}},         {"  ", {}},      {".", {}},       {"abc", {}},     {"inf", {}},
      {"nan", {}},      {"-inf", {}},    {"1e999", {}},   {"1__0", {}},    {"_1", {}},
      {"1_", {}},       {"1_.5", {}},    {"1._5", {}},    {"1e", {}},      {"e5", {}},
      {"1.2.3", {}},    {"--1", {}},     {"+-1", {}},     {"0x10", {}},    {"1 2", {}},
      {"1,5", {}},      {"1e_5", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // An empty optional equals only another empty one, so a rejected text cannot pass for a parsed
    // 0.
    EXPECT_EQ(parse_number(c.text), c.value);
  }
}

}  // namespace
}  // namespace tavrin::num
