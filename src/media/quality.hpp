#pragma once
// The picture qualities a montage is encoded at, by name.

#include <array>
#include <string_view>

namespace tavrin {

struct QualityLevel {
  std::string_view name;
  int rate_factor;  // H.264 constant rate factor: lower is a better picture and a bigger file
};

// Quality name -> H.264 constant rate factor, in the order the window offers them.
inline constexpr std::array<QualityLevel, 3> QUALITY{{
    {"high", 18},
    {"balanced", 21},
    {"small", 25},
}};

// The rate factor of the quality called `name`; 21 ("balanced") for a name that is
// not in QUALITY.
constexpr int rate_factor(std::string_view name) {
  for (const QualityLevel& level : QUALITY) {
    if (level.name == name) return level.rate_factor;
  }
  return 21;
}

}  // namespace tavrin
