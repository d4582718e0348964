#pragma once
// Small helpers shared by the planning tests.

#include <map>
#include <string>
#include <vector>

#include "media/source.hpp"
#include "plan/clip.hpp"

namespace tavrin::testing {

// A 1920x1080 30 fps source with sound; only its path and duration matter to planning.
inline Source src(const std::string& path, double duration) { return Source(path_from_text(path), duration, 1920, 1080, 30.0, true); }

inline double total_of(const Plan& plan) {
  double sum = 0.0;
  for (const Clip& c : plan) sum += c.duration();
  return sum;
}

// Clips of each path text, in plan order.
inline std::map<std::string, std::vector<Clip>> by_path(const Plan& plan) {
  std::map<std::string, std::vector<Clip>> out;
  for (const Clip& c : plan) out[c.source().key()].push_back(c);
  return out;
}

}  // namespace tavrin::testing
