#pragma once
// The cut's settings as the window's controls hold them: the lengths and the seed as
// typed (text that may not be a number yet), the output path as typed.

#include <optional>
#include <string>

#include "cut/model.hpp"

namespace tavrin {

struct RecipeFields {
  // The window's start values.
  std::string total = "30";
  std::string clip = "5";
  std::string seed;
  bool shuffle = true;
  bool cut_at_pauses = true;
  bool shot_check = true;

  // The recipe the fields ask for; absent while a length is no number.
  std::optional<Recipe> recipe() const;
  // The fields that show `recipe` (its lengths written so that they read back the same).
  static RecipeFields of(const Recipe& recipe);
  bool operator==(const RecipeFields&) const = default;
};

}  // namespace tavrin
