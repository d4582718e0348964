/*
 * Pins down how a plan is made: how many slots a source holds, how many clips a total needs, which
 * requests are refused and in what words, and what a dealt plan must satisfy. A slot is an equal
 * share of a source, its duration divided by its capacity, and a clip lies somewhere inside its
 * slot, so the expected numbers follow from the capacity and the spare time per slot. Planning
 * tests call build, with fixed seeds where the outcome depends on the draws. The failure helper
 * turns a refusal into text that tables can compare, and expect_sound_plan is the check shared by
 * the worked example and the random inputs.
 */
#include "plan/planner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "plan/support.hpp"

namespace tavrin::plan {
namespace {

using testing::by_path;
using testing::src;
using testing::total_of;

const std::string DOT = "  \u00b7  ";

// The worked example's footage: A 20 s, B 9 s, C 31 s, in that order.
std::vector<Source> abc() { return {src("/f/A.mp4", 20), src("/f/B.mp4", 9), src("/f/C.mp4", 31)}; }

// Runs build with shuffling on and seed 1 and gives back the refusal text. An accepted request
// yields "(planned)", so a missing refusal shows up as a plain text mismatch, while an exception
// of another type escapes and fails the calling test.
std::string failure(const std::vector<Source>& sources, double total, double clip, bool allow_reuse = false) {
  try {
    build(sources, total, clip, Seed(1), true, allow_reuse);
  } catch (const ImpossiblePlan& e) {
    return e.what();
  }
  return "(planned)";
}

// The expected values follow the exact quotient of the two doubles, not the rounded one. Plain
// division gives 1.0 / 0.1 == 10, yet ten times the stored 0.1 is slightly above 1.0, so only 9
// clips fit; 36000 / 0.1 gives 359999 for the same reason. A clip length of zero or below yields
// 0.
TEST(Planner, CapacityIsTheFloorQuotientOfTheStoredValues) {
  struct Case {
    double duration, clip;
    std::int64_t expected;
  };
  const Case cases[] = {
      {20, 4, 5}, {9, 4, 2}, {31, 4, 7}, {62, 5, 12}, {5, 5, 1}, {4.999, 5, 0}, {0, 5, 0},
      {1.0, 0.1, 9},  // the stored 0.1 is a little more than a tenth
      {20, 0, 0}, {20, -1, 0}, {36000, 0.1, 359999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.duration << " / " << c.clip);
    EXPECT_EQ(capacity(src("/f/x.mp4", c.duration), c.clip), c.expected);
  }
}

// Whole clips are counted first, then one more if enough is left: 30 / 4 has 7 whole clips and 2 s
// over, so 8. For 0.9 / 0.1 the stored values hold only 8 whole clips, and the leftover of almost
// 0.1 s brings the count to 9. Zero or negative input gives 0, not a negative count.
TEST(Planner, ClipCountAddsAClipForALeftoverAboveOneHundredth) {
  struct Case {
    double total, clip;
    std::int64_t expected;
  };
  const Case cases[] = {
      {30, 4, 8}, {30, 7, 5}, {30, 5, 6}, {30.005, 5, 6}, {30.02, 5, 7}, {3, 5, 1}, {0.005, 5, 0},
      {0.01, 5, 0}, {0.0101, 5, 1},  // a leftover of exactly 0.01 s is dropped
      {0.9, 0.1, 9}, {1.0, 0.1, 10}, {0, 5, 0}, {-3, 5, 0}, {30, 0, 0}, {30, -5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.total << " / " << c.clip);
    EXPECT_EQ(clip_count(c.total, c.clip), c.expected);
  }
}

// Seconds carry six significant digits, so 12.3456789 reads 12.3457. The switch to minutes looks
// at the value before rounding: 59.9999999 stays in the seconds form and reads "60s", while 60
// itself reads "1m 0s". There is no hour unit, so 7261.25 is 121 minutes and 1.25 s.
TEST(Planner, SecsFormat) {
  const std::pair<double, const char*> cases[] = {
      {5, "5s"}, {4.5, "4.5s"}, {0.25, "0.25s"}, {12.3456789, "12.3457s"}, {0.00001, "1e-05s"}, {0, "0s"},
      {59.9999999, "60s"}, {60, "1m 0s"}, {62, "1m 2s"}, {125.5, "2m 5.5s"}, {3600, "60m 0s"}, {7261.25, "121m 1.25s"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(_secs(value), text) << value;
}

// When several things are wrong, only the first failing check is reported. The second row has both
// the total and the clip length at zero and must name the clip length, so that check has to stay
// ahead of the one for the total.
TEST(Planner, EveryRefusalHasItsMessage) {
  const std::string too_few =
      "10 clips of 10s are needed, but these sources hold only 6 without repeating footage (1m 0s of usable "
      "material).\n\nAll the footage together is 1m 0s, less than the 1m 40s total: reduce the total or add "
      "sources.";
  // Each 20 s file holds two 10 s slots, so three files give 6 slots against the 10 clips that 100
  // s needs. The 4 s file added to four brings no slot, yet it counts in the footage total (1m 4s
  // against 1m 0s usable) and adds the closing paragraph about skipped sources.
  const std::vector<Source> three{src("/f/a.mp4", 20), src("/f/b.mp4", 20), src("/f/c.mp4", 20)};
  std::vector<Source> four = three;
  four.push_back(src("/f/d.mp4", 4));
  struct Case {
    std::vector<Source> sources;
    double total, clip;
    std::string message;
  };
  const Case cases[] = {
      {{}, 30, 0, "No source videos selected."},  // the source check comes first
      {{src("/f/a.mp4", 60)}, 0, 0, "Clip length must be greater than zero."},
      {{src("/f/a.mp4", 60)}, 30, -2, "Clip length must be greater than zero."},
      {{src("/f/a.mp4", 60)}, 0, 5, "Total length must be greater than zero."},
      {{src("/f/a.mp4", 60)}, -1, 5, "Total length must be greater than zero."},
      {{src("/f/a.mp4", 3.2), src("/f/b.mp4", 2)}, 30, 5,
       "Every source is shorter than the 5s clip length. The longest is 3.2s."},
      {{src("/f/a.mp4", 0), src("/f/b.mp4", 75.5)}, 30, 90,
       "Every source is shorter than the 1m 30s clip length. The longest is 1m 15.5s."},
      {three, 100, 10, too_few},
      {four, 100, 10,
       "10 clips of 10s are needed, but these sources hold only 6 without repeating footage (1m 0s of usable "
       "material).\n\nAll the footage together is 1m 4s, less than the 1m 40s total: reduce the total or add "
       "sources.\n\n1 source is shorter than one clip and was skipped."},
      {{src("/f/a.mp4", 1.0)}, 1.0, 0.1,
       "10 clips of 0.1s are needed, but these sources hold only 9 without repeating footage (0.9s of usable "
       "material).\n\nShorten the clip length, add sources, or reduce the total."},
  };
  // In the last row the footage and the total are both 1.0 s, but 10 clips of 0.1 s are needed and
  // the capacity is 9. The footage is not shorter than the total, so the message advises a shorter
  // clip.
  for (const Case& c : cases) EXPECT_EQ(failure(c.sources, c.total, c.clip), c.message);
}

// Too few clips: the advice names what would help. A total longer than all the footage
// needs a shorter total or more footage, whatever the clip length; otherwise the clips do
// not fit into the files, and a shorter clip would.
TEST(Planner, TooFewClipsAdviseWhatWouldHelp) {
  const std::string shorter_clip = "Shorten the clip length, add sources, or reduce the total.";
  struct Case {
    const char* name;
    std::vector<Source> sources;
    double total, clip;
    std::string advice;  // the paragraph after the first
  };
  // Equal lengths count as enough footage: 25 s against 25 s fails only because two 10 s slots fit
  // where three clips are needed. Likewise two 9 s files hold one 6 s slot each, and 15 s needs
  // three clips although there are 18 s of footage. Files too short for a slot still count as
  // footage, as in the last row, where 20 s covers the 16 s total.
  const Case cases[] = {
      {"longer than the footage", {src("/f/a.mp4", 20), src("/f/b.mp4", 20)}, 100, 10,
       "All the footage together is 40s, less than the 1m 40s total: reduce the total or add sources."},
      {"longer by a part of a clip", {src("/f/a.mp4", 10)}, 10.5, 5,
       "All the footage together is 10s, less than the 10.5s total: reduce the total or add sources."},
      {"longer, with a file shorter than a clip", {src("/f/a.mp4", 12), src("/f/b.mp4", 4)}, 30, 5,
       "All the footage together is 16s, less than the 30s total: reduce the total or add sources."},
      {"as long as the footage", {src("/f/a.mp4", 25)}, 25, 10, shorter_clip},
      {"clips leave gaps in each file", {src("/f/a.mp4", 9), src("/f/b.mp4", 9)}, 15, 6, shorter_clip},
      {"files shorter than a clip", {src("/f/a.mp4", 12), src("/f/b.mp4", 4), src("/f/c.mp4", 4)}, 16, 5,
       shorter_clip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = failure(c.sources, c.total, c.clip);
    const std::size_t from = message.find("\n\n");
    ASSERT_NE(from, std::string::npos) << message;
    // A third paragraph about skipped sources follows in some rows and must be left out. Where
    // there is none, the inner find returns npos, the computed length is far beyond the text, and
    // substr simply runs to the end.
    EXPECT_EQ(message.substr(from + 2, message.find("\n\n", from + 2) - from - 2), c.advice);
  }
}

// The same limit of 10000000 applies to the slots cut from the sources and to the clips in a plan.
// The accepted request sits close to it: 1000 / 0.0001001 gives 9990009 slots, and a 1 s total
// gives 9990 clips with a leftover far below 0.01 s.
TEST(Planner, RefusesToDealMoreThanItCanHold) {
  // A clip length typed a few zeros too short: an hour of footage in 0.1 ms clips.
  EXPECT_EQ(failure({src("/f/a.mp4", 3600)}, 60, 0.0001),
            "Clips of 0.0001s would cut these sources into 35999999 slots, more than the 10000000 that one plan can "
            "deal.\n\nLengthen the clip length.");
  // Too few slots is reported first, as it names the remedy for the request itself.
  EXPECT_THAT(failure({src("/f/a.mp4", 3600)}, 1e9, 0.0001),
              ::testing::StartsWith("9999999999999 clips of 0.0001s are needed, but these sources hold only 35999999 "));
  // Reuse lifts the refusal for too few slots, and 10 s of footage has just 2 of them, so here the
  // clip count itself must be bounded: 1e9 / 5 is 200000000.
  EXPECT_EQ(failure({src("/f/a.mp4", 10)}, 1e9, 5, true),
            "200000000 clips of 5s are more than the 10000000 that one plan can hold.\n\nLengthen the clip length or "
            "reduce the total.");
  // Just within the limit, planning works.
  EXPECT_EQ(build({src("/f/a.mp4", 1000)}, 1, 0.0001001, Seed(1)).size(), 9990u);
}

// Checks the guarantees of a plan made without snapping and without reuse.
void expect_sound_plan(const Plan& plan, const std::vector<Source>& sources, double total, double L) {
  // A failed ASSERT returns from this helper only, so the calling test goes on. Stopping here
  // keeps the later checks from running on a plan of the wrong size.
  ASSERT_EQ(static_cast<std::int64_t>(plan.size()), clip_count(total, L));
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const Clip& c = plan[i];
    EXPECT_GE(c.start(), 0.0);
    // Half a millisecond of room, because a start rounded to milliseconds can push the end
    // slightly past the source.
    EXPECT_LE(c.end(), c.source().duration() + 0.0005);
    // Only the last clip may be shortened to meet the total, so it is left out here and checked
    // against the sum below.
    if (i + 1 < plan.size()) {
      EXPECT_EQ(c.duration(), L);
    }
  }
  // Clips of one source lie in different slots and do not overlap.
  for (auto& [path, clips] : by_path(plan)) {
    // The stride is the slot length, not the clip length: a 9 s source with 4 s clips has two
    // slots of 4.5 s, each with 0.5 s to spare. The division is sound because a source that
    // supplied a clip has a capacity of at least one.
    const double stride = clips.front().source().duration() / static_cast<double>(capacity(clips.front().source(), L));
    std::sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) { return a.start() < b.start(); });
    std::set<long long> slots;
    for (std::size_t i = 0; i < clips.size(); ++i) {
      // The added millisecond keeps a start that was rounded down at a slot boundary in its own
      // slot. Without it, a slot beginning at 4.42857 whose start is stored as 4.428 would be
      // counted as the slot before, and two clips would seem to share one.
      slots.insert(static_cast<long long>(std::floor((clips[i].start() + 0.001) / stride)));
      if (i > 0) {
        EXPECT_GE(clips[i].start(), clips[i - 1].end() - 0.001) << path;
      }
    }
    EXPECT_EQ(slots.size(), clips.size()) << path;
  }
  // The total is met within 0.01 s, unless the last clip was too short a remainder to cut.
  const double sum = total_of(plan);
  // An empty plan does not reach back() below: it arises for totals of at most 0.01 s, which the
  // tolerance already covers.
  if (std::fabs(sum - total) > 0.01) {
    EXPECT_GT(sum, total);
    EXPECT_EQ(plan.back().duration(), L);
    // With full clips throughout, L minus the excess is the remainder the last clip should have
    // filled. For 30 s in 7 s clips the sum is 35, so the remainder is 7 - 5 = 2, below half a
    // clip, and the clip stays whole. Taking the smaller of L and total means that a total shorter
    // than one clip is cut to size: a 2 s total with 5 s clips compares 2 with 1, not with 2.5.
    EXPECT_LT(L - (sum - total), 0.5 * std::min(L, total));
  }
  (void)sources;
}

// The sources hold 5, 2 and 7 slots, 14 in all, and 30 s needs 8 clips, which leaves the 6 in
// reserve. Seven full clips make 28 s; the remaining 2 s is exactly half a clip, and that is still
// enough for the last clip to be cut.
TEST(Planner, WorkedExampleFourSecondClips) {
  for (long long seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE(seed);
    const Plan plan = build(abc(), 30, 4, Seed(seed));
    expect_sound_plan(plan, abc(), 30, 4);
    // B's two slots are spent in round two, so round three deals C and A only.
    const auto groups = by_path(plan);
    EXPECT_EQ(groups.at("/f/A.mp4").size(), 3u);
    EXPECT_EQ(groups.at("/f/B.mp4").size(), 2u);
    EXPECT_EQ(groups.at("/f/C.mp4").size(), 3u);
    // A's 20 s divide into five slots of exactly 4 s, so a clip can start only on a multiple of 4.
    for (const Clip& c : groups.at("/f/A.mp4")) EXPECT_EQ(std::fmod(c.start(), 4.0), 0.0);  // no slack
    for (std::size_t i = 0; i + 1 < plan.size(); ++i) EXPECT_EQ(plan[i].duration(), 4.0);
    EXPECT_EQ(plan.back().duration(), 2.0);
    EXPECT_EQ(total_of(plan), 30.0);
    EXPECT_EQ(summarise(plan, abc(), 4), "8 clips from 3 of 3 sources" + DOT + "30s total" + DOT + "6 unused slots in reserve");
  }
}

// Capacities are 2, 1 and 4. The first round takes one slot from each source, which empties B, and
// the second takes the other two clips from A and C. Four clips cover 28 s, and the 2 s left is
// under half of 7, so the fifth stays whole and the plan runs to 35 s.
TEST(Planner, WorkedExampleSevenSecondClipsKeepsTheLastClipWhole) {
  for (long long seed = 0; seed < 20; ++seed) {
    const Plan plan = build(abc(), 30, 7, Seed(seed));
    ASSERT_EQ(plan.size(), 5u);
    for (const Clip& c : plan) EXPECT_EQ(c.duration(), 7.0);
    const auto groups = by_path(plan);
    EXPECT_EQ(groups.at("/f/A.mp4").size(), 2u);
    EXPECT_EQ(groups.at("/f/B.mp4").size(), 1u);
    EXPECT_EQ(groups.at("/f/C.mp4").size(), 2u);
    EXPECT_EQ(summarise(plan, abc(), 7), "5 clips from 3 of 3 sources" + DOT + "35s total" + DOT + "2 unused slots in reserve");
  }
}

// Random lengths reach slot boundaries and remainders that the tables do not list. Even rounds
// shuffle and odd ones do not, since the guarantees must hold for both orders.
TEST(Planner, GuaranteesHoldOverManySeedsAndInputs) {
  Rng gen{Seed(12345)};
  int planned = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<Source> sources;
    const std::size_t count = 1 + gen.below(6);
    for (std::size_t i = 0; i < count; ++i)
      sources.push_back(src("/f/s" + std::to_string(i) + ".mp4", std::round(gen.uniform(0.5, 300) * 1000) / 1000));
    const double L = std::round(gen.uniform(0.2, 12) * 100) / 100;
    const double total = std::round(gen.uniform(0.1, 200) * 1000) / 1000;
    Plan plan;
    try {
      plan = build(sources, total, L, Seed(round), round % 2 == 0);
    } catch (const ImpossiblePlan&) {
      // A random request may ask for more than its sources hold, so a refusal is skipped, not
      // failed. The count after the loop makes sure that enough rounds were really planned for the
      // test to mean something.
      continue;
    }
    ++planned;
    SCOPED_TRACE(::testing::Message() << "round " << round << " L " << L << " total " << total);
    expect_sound_plan(plan, sources, total, L);
  }
  EXPECT_GT(planned, 200);
}

TEST(Planner, PlanCaseTable) {
  struct Case {
    const char* what;
    std::vector<Source> sources;
    double total, clip;
    std::size_t clips;
    double sum;
  };
  const Case cases[] = {
      {"a leftover of 0.005 s needs no clip", {src("/f/a.mp4", 60)}, 0.005, 5, 0, 0},
      {"a total shorter than one clip gives one shortened clip", {src("/f/a.mp4", 60)}, 3, 5, 1, 3},
      {"a leftover of 0.005 s is dropped", {src("/f/a.mp4", 60)}, 30.005, 5, 6, 30},
      {"a remainder below half a clip keeps the last clip whole", {src("/f/a.mp4", 60)}, 30.02, 5, 7, 35},
      {"1.0 s of 0.1 s clips holds 9 slots", {src("/f/a.mp4", 1.0)}, 0.9, 0.1, 9, 0.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Plan plan = build(c.sources, c.total, c.clip, Seed(3));
    EXPECT_EQ(plan.size(), c.clips);
    // Nine additions of 0.1 do not give exactly 0.9 in doubles, hence the small tolerance.
    EXPECT_NEAR(total_of(plan), c.sum, 1e-9);
  }
  EXPECT_EQ(summarise(build({src("/f/a.mp4", 60)}, 0.005, 5), {src("/f/a.mp4", 60)}, 5), "Nothing to render yet.");
}

// With shuffling off, clips come in time order, and as all 12 slots are used, clip k must lie in
// slot k. Each slot is 62 / 12 = 5.1667 s long, which leaves a start 0.1667 s to move in. A
// shuffled plan would break the indexing by k.
TEST(Planner, TightRequestsUseEverySlotOnce) {
  // Twelve 5 s clips from one 62 s file; a source exactly one clip long starts at 0.
  for (long long seed = 0; seed < 10; ++seed) {
    const Plan plan = build({src("/f/a.mp4", 62)}, 60, 5, Seed(seed), false);
    ASSERT_EQ(plan.size(), 12u);
    for (std::size_t k = 0; k < 12; ++k) {
      EXPECT_GE(plan[k].start(), k * (62.0 / 12) - 0.0005);
      EXPECT_LE(plan[k].start(), k * (62.0 / 12) + (62.0 / 12 - 5) + 0.0005);
    }
    const Plan one = build({src("/f/one.mp4", 5)}, 5, 5, Seed(seed));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].start(), 0.0);
    EXPECT_EQ(one[0].duration(), 5.0);
  }
  const Plan tenths = build({src("/f/a.mp4", 1.0)}, 0.9, 0.1, Seed(4), false);
  // Nine slots share 1.0 s, so slot 1 begins at 0.1111 and its start may be stored as 0.111. The
  // added 0.0006 puts it back above the boundary before the floor is taken.
  for (std::size_t k = 0; k < tenths.size(); ++k) EXPECT_EQ(std::floor((tenths[k].start() + 0.0006) / (1.0 / 9)), static_cast<double>(k));
}

// The sign of a seed is ignored, so 7 and -7 plan alike. Seeds far beyond 64 bits must count down
// to their last digit, which the pair ending in 890 and 891 checks. Without a seed, two calls are
// expected to differ.
TEST(Planner, SameSeedSamePlanEverySeedItsOwn) {
  const std::vector<Source> sources{src("/f/a.mp4", 600), src("/f/b.mp4", 421.5), src("/f/c.mp4", 93)};
  auto plan = [&](std::optional<Seed> seed) { return build(sources, 60, 4, seed); };
  EXPECT_EQ(plan(Seed(0)), plan(Seed(0)));
  EXPECT_EQ(plan(Seed(7)), plan(Seed(-7)));
  EXPECT_NE(plan(Seed(7)), plan(Seed(8)));
  EXPECT_NE(plan(Seed(0)), plan(Seed(7)));
  const auto big = Seed::parse_integer("1234567890123456789012345678901234567890");
  const auto big_negative = Seed::parse_integer("-1234567890123456789012345678901234567890");
  EXPECT_EQ(plan(big), plan(big));
  EXPECT_EQ(plan(big), plan(big_negative));
  EXPECT_NE(plan(big), plan(Seed::parse_integer("1234567890123456789012345678901234567891")));
  EXPECT_NE(plan(std::nullopt), plan(std::nullopt));
  // The order of the sources takes part in the draws.
  EXPECT_NE(plan(Seed(7)), build({sources[1], sources[0], sources[2]}, 60, 4, Seed(7)));
}

TEST(Planner, SeededPlansAreFixedAcrossBuilds) {
  // Pins the order of the draws: a change in any of them changes these figures.
  const Plan plan = build(abc(), 30, 4, Seed(42));
  std::vector<std::pair<std::string, double>> got;
  for (const Clip& c : plan) got.emplace_back(c.source().name(), c.start());
  // C's slots are 31 / 7 = 4.4286 s long, so 4.469 lies 0.040 s into slot 1 and 26.812 lies 0.241
  // s into slot 6. The starts are compared exactly, which works because they are rounded to
  // milliseconds.
  const std::vector<std::pair<std::string, double>> expected{
      {"C.mp4", 4.469}, {"C.mp4", 26.812}, {"B.mp4", 0.295}, {"A.mp4", 8.0},
      {"A.mp4", 16.0},  {"C.mp4", 0.301},  {"A.mp4", 0.0},   {"B.mp4", 4.616}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(plan.back().duration(), 2.0);
}

// The 10 s file has two slots without slack, at 0 and 5. Five clips mean two complete deals and
// one clip more, so one start appears three times and the other twice. The reserve is slots minus
// clips, 2 - 5 = -3, and is reported as a negative number.
TEST(Planner, ReuseDealsEverySlotBeforeAnyAgain) {
  EXPECT_EQ(failure({src("/f/a.mp4", 10)}, 25, 5),
            "5 clips of 5s are needed, but these sources hold only 2 without repeating footage (10s of usable "
            "material).\n\nAll the footage together is 10s, less than the 25s total: reduce the total or add "
            "sources.");
  for (long long seed = 0; seed < 20; ++seed) {
    const Plan plan = build({src("/f/a.mp4", 10)}, 25, 5, Seed(seed), true, true);
    ASSERT_EQ(plan.size(), 5u);
    const auto at_zero = std::count_if(plan.begin(), plan.end(), [](const Clip& c) { return c.start() == 0.0; });
    const auto at_five = std::count_if(plan.begin(), plan.end(), [](const Clip& c) { return c.start() == 5.0; });
    EXPECT_EQ(at_zero + at_five, 5);
    EXPECT_TRUE((at_zero == 3 && at_five == 2) || (at_zero == 2 && at_five == 3)) << at_zero << " " << at_five;
    EXPECT_EQ(summarise(plan, {src("/f/a.mp4", 10)}, 5),
              "5 clips from 1 of 1 source" + DOT + "25s total" + DOT + "-3 unused slots in reserve");
  }
  // Three sources of 1, 2 and 3 slots: with reuse the refills follow only emptied pools.
  const Plan mixed = build({src("/f/a.mp4", 5), src("/f/b.mp4", 10), src("/f/c.mp4", 15)}, 60, 5, Seed(9), false, true);
  EXPECT_EQ(mixed.size(), 12u);
  EXPECT_EQ(total_of(mixed), 60.0);
}

// Twelve clips dealt over five sources give each at least two, so all five keys must appear. The
// last clip is chosen after sorting: 58 s leaves 3 s after 11 full clips, and the cut falls on the
// final clip of the last path.
TEST(Planner, UnshuffledPlansComeGroupedByPathInTimeOrder) {
  // Code-point order: upper case before lower case, "é" after "z".
  const std::vector<Source> sources{src("b.mp4", 60), src("a.mp4", 60), src("\u00e9.mp4", 60), src("B.mp4", 60),
                                    src("z.mp4", 60)};
  const std::vector<std::string> order{"B.mp4", "a.mp4", "b.mp4", "z.mp4", "\u00e9.mp4"};
  for (long long seed = 0; seed < 20; ++seed) {
    const Plan plan = build(sources, 58, 5, Seed(seed), false);  // 12 clips, the last cut to 3 s
    ASSERT_EQ(plan.size(), 12u);
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < plan.size(); ++i) {
      const std::string key = plan[i].source().key();
      // A key is recorded whenever it changes, so a source whose clips were split into two groups
      // would be listed twice and fail the comparison.
      if (seen.empty() || seen.back() != key) seen.push_back(key);
      if (i > 0 && plan[i - 1].source().key() == key) {
        EXPECT_LT(plan[i - 1].start(), plan[i].start());
      }
    }
    EXPECT_EQ(seen, order);
    EXPECT_EQ(plan.back().duration(), 3.0);
    EXPECT_EQ(plan.back().source().key(), "\u00e9.mp4");
  }
}

// A pointer to an empty map must act like the null default and must not shift the draws, with
// shuffling on or off.
TEST(Planner, EmptyPointsMapPlansLikeNone) {
  const PointsMap empty;
  for (long long seed = 0; seed < 5; ++seed) {
    EXPECT_EQ(build(abc(), 30, 4, Seed(seed), true, false, &empty), build(abc(), 30, 4, Seed(seed)));
    EXPECT_EQ(build(abc(), 30, 4, Seed(seed), false, false, &empty), build(abc(), 30, 4, Seed(seed), false));
  }
}

// The order of the sources affects the draws, so a caller that plans again from the same list gets
// the same plan only if build leaves that list as it was.
TEST(Planner, TheInputListIsNotChanged) {
  const std::vector<Source> before = abc();
  std::vector<Source> sources = abc();
  build(sources, 30, 4, Seed(1));
  EXPECT_EQ(sources, before);
}

// The reserve comes from the source list at a 5 s clip length, not from the clips' own lengths: 60
// s and 30 s give 12 + 6 = 18 slots, so 8 clips leave 10 and the 2 s file adds none. Only snapped
// plans show a length range. An exact tie at tenths goes to the even digit, so 5.25 reads 5.2.
TEST(Summary, Lines) {
  const Source a = src("/f/a.mp4", 60), b = src("/f/b.mp4", 30);
  struct Case {
    Plan plan;
    std::vector<Source> sources;
    bool snapped;
    std::string line;
  };
  const Case cases[] = {
      {{}, {a}, true, "Nothing to render yet."},
      {{Clip(a, 0, 5)}, {src("/f/a.mp4", 10)}, false,
       "1 clip from 1 of 1 source" + DOT + "5s total" + DOT + "1 unused slot in reserve"},
      {{Clip(a, 3, 5)}, {a, b}, false, "1 clip from 1 of 2 sources" + DOT + "5s total" + DOT + "17 unused slots in reserve"},
      // Same path text, other measurements: still one source used.
      {{Clip(a, 3, 5), Clip(src("/f/a.mp4", 61), 20, 5)}, {a}, false,
       "2 clips from 1 of 1 source" + DOT + "10s total" + DOT + "10 unused slots in reserve"},
      {{Clip(a, 0, 3.4), Clip(b, 0, 5.2), Clip(a, 10, 3.4), Clip(a, 20, 3.4), Clip(b, 10, 3.4), Clip(a, 30, 3.4),
        Clip(a, 40, 3.4), Clip(b, 20, 4.4)},
       {a, b, src("/f/c.mp4", 2)}, true,
       "8 clips from 2 of 3 sources" + DOT + "3.4\u20135.2s each, cut at pauses" + DOT + "30s total" + DOT +
           "10 unused slots in reserve"},
      // Lengths that read the same at tenths are one length, not a range.
      {{Clip(a, 0, 3.04), Clip(b, 0, 2.96)}, {a, b}, true,
       "2 clips from 2 of 2 sources" + DOT + "3.0s each, cut at pauses" + DOT + "6s total" + DOT +
           "16 unused slots in reserve"},
      {{Clip(a, 0, 61.5), Clip(b, 0, 5.25)}, {a, b}, true,
       "2 clips from 2 of 2 sources" + DOT + "5.2\u201361.5s each, cut at pauses" + DOT + "1m 6.75s total" + DOT +
           "16 unused slots in reserve"},
  };
  for (const Case& c : cases) EXPECT_EQ(summarise(c.plan, c.sources, 5, c.snapped), c.line);
}

}  // namespace
}  // namespace tavrin::plan
