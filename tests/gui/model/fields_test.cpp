// The recipe as the window's fields hold it: the lengths and the seed read as typed.

#include "gui/model/fields.hpp"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(RecipeFields, SeedsAsTyped) {
  const struct {
    const char* text;
    std::optional<Seed> seed;
  } cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"42", Seed(42)},
      {" 42 ", Seed(42)},
      {"042", Seed(42)},
      {"-7", Seed(-7)},
      {"1_000", Seed(1000)},
      {"1234567890123456789012345678901234567890",
       Seed::from_words({0xce3f0ad2, 0xacbc5f96, 0xc0dbf3b8, 0xa0c92075, 0x3})},
      {"abc", Seed(867549510)},
      {"beach-v3", Seed(679603705)},
      {"3v-hcaeb", Seed(679603705)},
      {"4 2", Seed(((52 + 32 + 50) * 2654435761LL) % 2147483648LL)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RecipeFields fields;
    fields.seed = c.text;
    ASSERT_TRUE(fields.recipe());
    EXPECT_EQ(fields.recipe()->seed, c.text);
    EXPECT_EQ(fields.recipe()->seed_value(), c.seed);
  }
}

// Lengths are numbers as the length fields read them; a recipe written back into the
// fields reads as the same recipe.
TEST(RecipeFields, LengthsAsTypedAndBack) {
  const struct {
    const char* total;
    const char* clip;
    std::optional<std::pair<double, double>> lengths;
  } cases[] = {
      {"30", "5", std::pair{30.0, 5.0}},   {" 30 ", " 5. ", std::pair{30.0, 5.0}}, {"1e2", ".5", std::pair{100.0, 0.5}},
      {"1_000", "0", std::pair{1000.0, 0.0}}, {"30", "abc", std::nullopt},          {"1e999", "5", std::nullopt},
      {"", "5", std::nullopt},              {"30", "5s", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.total) + " / " + c.clip);
    RecipeFields fields;
    fields.total = c.total;
    fields.clip = c.clip;
    const std::optional<Recipe> recipe = fields.recipe();
    ASSERT_EQ(recipe.has_value(), c.lengths.has_value());
    if (!recipe) continue;
    EXPECT_EQ(std::pair(recipe->total, recipe->clip), *c.lengths);
    EXPECT_EQ(RecipeFields::of(*recipe).recipe(), recipe);
  }
  const Recipe odd{1.0 / 3.0, 0.1 + 0.2, "beach-v3", false, true};
  EXPECT_EQ(RecipeFields::of(odd).recipe(), odd);  // to the last bit
}

}  // namespace
}  // namespace tavrin
