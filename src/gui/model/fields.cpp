/*
 * Converts between the window's typed fields and a Recipe, where only the two lengths need
 * parsing.
 */
#include "gui/model/fields.hpp"

#include "base/numtext.hpp"

namespace tavrin {

std::optional<Recipe> RecipeFields::recipe() const {
  const std::optional<double> total_length = num::parse_number(total);
  const std::optional<double> clip_length = num::parse_number(clip);
  if (!total_length || !clip_length) return std::nullopt;
  // Filled by position: swapping two of the switches would still compile.
  return Recipe{*total_length, *clip_length, seed, shuffle, cut_at_pauses, shot_check};
}

RecipeFields RecipeFields::of(const Recipe& recipe) {
  return {num::round_trip(recipe.total), num::round_trip(recipe.clip), recipe.seed, recipe.shuffle,
          recipe.cut_at_pauses, recipe.shot_check};
}

}  // namespace tavrin
