#pragma once
// The cut's settings as the window's controls hold them: the lengths and the seed as
// typed (text that may not be a number yet), the output path as typed.

#include <optional>
#include <string>

#include "base/numtext.hpp"
#include "cut/model.hpp"

namespace tavrin {

struct RecipeFields {
  // The window's start values: those of Recipe{}, the command line's defaults too.
  std::string total = num::round_trip(Recipe{}.total);
  std::string clip = num::round_trip(Recipe{}.clip);
  std::string seed = Recipe{}.seed;
  bool shuffle = Recipe{}.shuffle;
  bool cut_at_pauses = Recipe{}.cut_at_pauses;
  bool shot_check = Recipe{}.shot_check;

  // The recipe the fields ask for; absent while a length is no number.
  std::optional<Recipe> recipe() const;
  // The fields that show `recipe` (its lengths written so that they read back the same).
  static RecipeFields of(const Recipe& recipe);
  bool operator==(const RecipeFields&) const = default;
};

}  // namespace tavrin
