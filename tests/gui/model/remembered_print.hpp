/*
 * GoogleTest finds this printer by argument-dependent lookup when a comparison of Remembered
 * values fails, and shows named fields on one line instead of raw bytes.
 */
#pragma once
// How a test failure shows remembered settings.

#include <ostream>

#include "gui/model/remembered.hpp"

namespace tavrin {

inline void PrintTo(const Remembered& r, std::ostream* out) {
  *out << "{total " << r.recipe.total << ", clip " << r.recipe.clip << ", shuffle " << r.recipe.shuffle
       << ", cut at pauses " << r.recipe.cut_at_pauses << ", size " << r.output.size << ", fit "
       << fit_text(r.output.fit) << ", quality " << r.output.quality << ", mute " << r.output.mute << ", add folder \""
       << r.add_folder << "\", save folder \"" << r.save_folder << "\", window ";
  // The window size is optional, so an unset one prints as none.
  if (r.window) {
    *out << r.window->first << "x" << r.window->second << "}";
  } else {
    *out << "none}";
  }
}

}  // namespace tavrin
