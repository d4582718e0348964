#pragma once
// The cut: what a montage is made of and how. The window and the command line hold the
// same records, and a cut file keeps them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/random.hpp"
#include "media/output_shape.hpp"
#include "media/pauses.hpp"
#include "media/source.hpp"
#include "plan/clip.hpp"

namespace tavrin {

// How the clips are chosen. The defaults are where both front ends start: the window's
// fields (RecipeFields) and the command line's options take theirs from here, so that
// one set of files and one seed text give one plan in both.
struct Recipe {
  double total = 30.0;         // seconds
  double clip = 5.0;           // seconds
  std::string seed;            // the seed's text; "" (or blanks) for none
  bool shuffle = true;
  bool cut_at_pauses = true;   // cuts move into the pauses of speech
  bool shot_check = true;      // clips move off black, frozen pictures and cuts at their edges

  // The seed the text stands for (Seed::from_text); absent for none.
  std::optional<Seed> seed_value() const { return Seed::from_text(seed); }
  bool operator==(const Recipe&) const = default;
};

// How the montage is written.
struct OutputChoice {
  std::string size = "source";       // a name from SIZE_PRESETS
  FitMode fit = FitMode::crop;
  std::string quality = "balanced";  // a name from QUALITY
  bool mute = false;                 // no sound track
  bool even_loudness = true;         // every clip's sound brought to one loudness (loudness/measure.hpp)
  std::filesystem::path path;        // the montage's path; empty: none chosen

  bool operator==(const OutputChoice&) const = default;
};

struct Cut {
  std::vector<Source> sources;  // the footage list; paths absolute
  PointsMap points;             // cut points by path text, of the files scanned for pauses
  Recipe recipe;
  OutputChoice output;
  Plan clips;                   // the montage in its order; each clip's source is one of `sources`
};

}  // namespace tavrin
