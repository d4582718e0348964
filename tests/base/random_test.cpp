/*
 * Checks the seeded random generator by comparing seeds as word lists and draws against fixed
 * figures. Integer and text seeds are reduced to 32-bit words, lowest first, and those words start
 * the generator.
 */
#include "base/random.hpp"

#include <gtest/gtest.h>


namespace tavrin {
namespace {

TEST(Random, ArraySeedingMatchesTheReferenceGenerator) {
  // The reference output of MT19937 for init_by_array({0x123, 0x234, 0x345, 0x456}).
  Rng rng(Seed::from_words({0x123, 0x234, 0x345, 0x456}));
  const std::uint32_t expected[] = {1067595299U, 955945823U, 477289528U, 4107218783U, 4228976476U};
  for (std::uint32_t e : expected) EXPECT_EQ(rng.next(), e);
}

TEST(Random, SeedWordsAndSign) {
  EXPECT_EQ(Seed(0).words(), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(Seed(7), Seed::from_words({7}));
  EXPECT_EQ(Seed(-7).words(), Seed(7).words());
  EXPECT_EQ(Seed(0x100000002LL).words(), (std::vector<std::uint32_t>{2, 1}));
  // The magnitude here is 2^63, one more than the largest long long, so negating the value as a
  // signed number would overflow.
  EXPECT_EQ(Seed(std::numeric_limits<long long>::min()).words(), (std::vector<std::uint32_t>{0, 0x80000000U}));
  // 2^64 + 5 needs three words.
  EXPECT_EQ(Seed::parse_integer("18446744073709551621")->words(), (std::vector<std::uint32_t>{5, 0, 1}));
}

TEST(Random, SeedFromText) {
  struct Case { const char* text; std::optional<Seed> seed; };
  // Text that is not an integer is seeded from its character codes: "abc" sums to 294, and 294 *
  // 2654435761 mod 2^31 is 867549510.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"42", Seed(42)},
      {" 42 ", Seed(42)},
      {"042", Seed(42)},
      {"-7", Seed(-7)},
      {"1_000", Seed(1000)},
      {"abc", Seed(867549510)},
      {"1__0", Seed((('1' + '_' + '_' + '0') * 2654435761LL) % 2147483648LL)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Seed::from_text(c.text), c.seed);
  }
  // Reversed text has the same character sum, hence the same seed.
  EXPECT_EQ(Seed::from_text("beach-v3"), Seed::from_text("3v-hcaeb"));
  const auto big = Seed::from_text("-1234567890123456789012345678901234567890");
  ASSERT_TRUE(big);
  EXPECT_TRUE(big->negative());
  // The magnitude, about 1.2e39, exceeds 2^128 (about 3.4e38), so four words are too few.
  EXPECT_EQ(big->words().size(), 5u);
}

TEST(Random, DerivedDrawsAreFixedForOneSeed) {
  // These figures pin the derivations documented in random.hpp; a change to any of
  // them changes every seeded plan.
  Rng rng(Seed(2024));
  EXPECT_EQ(rng.permutation(10), (std::vector<std::size_t>{6, 0, 9, 3, 1, 8, 4, 5, 2, 7}));
  // Drawn after the permutation from the same generator, so swapping the two checks would change
  // both figures.
  EXPECT_EQ(rng.real(), 0.75721709964137063);

  Rng a(Seed(99)), b(Seed(-99));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(a.below(1000), b.below(1000));
  EXPECT_EQ(Rng(Seed(5)).below(1), 0u);
}

TEST(Random, BelowIsUnbiasedOverSmallRanges) {
  Rng rng(Seed(1));
  std::vector<int> counts(6, 0);
  for (int i = 0; i < 60000; ++i) ++counts[rng.below(6)];
  // The standard deviation of each count is about 91, so 500 allows more than five of them.
  for (int c : counts) EXPECT_NEAR(c, 10000, 500);
}

TEST(Random, EntropySeedingDiffers) {
  EXPECT_NE(Rng::from_entropy().permutation(20), Rng::from_entropy().permutation(20));
}

}  // namespace
}  // namespace tavrin
