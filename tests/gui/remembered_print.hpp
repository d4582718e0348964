/*
 * Writes a Remembered as labelled values in braces for GoogleTest's failure messages.
 */
#pragma once
// How a test failure shows remembered settings.

#include <ostream>

#include "gui/remembered.hpp"

namespace tavrin {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Remembered.
inline void PrintTo(const Remembered& r, std::ostream* out) {
  *out << "{total " << r.total << ", clip " << r.clip << ", shuffle " << r.shuffle << ", snap " << r.snap << ", size "
       << r.size << ", fit " << r.fit << ", quality " << r.quality << ", mute " << r.mute << ", add folder \""
       << r.add_folder << "\", save folder \"" << r.save_folder << "\", window ";
  // The size is optional: {900, 700} prints as 900x700, an empty one as none.
  if (r.window) {
    *out << r.window->first << "x" << r.window->second << "}";
  } else {
    *out << "none}";
  }
}

}  // namespace tavrin
