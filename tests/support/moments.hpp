#pragma once
// A plan as plain values, for tests that compare plans: each clip as (file, start,
// length), in the plan's order.

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "plan/clip.hpp"

namespace tavrin::testing {

using Moments = std::vector<std::tuple<std::string, double, double>>;

inline Moments moments(const Plan& clips) {
  Moments out;
  for (const Clip& c : clips) out.emplace_back(c.source().key(), c.start(), c.duration());
  return out;
}

// The same moments in whatever order: sorted.
inline Moments sorted(Moments m) {
  std::sort(m.begin(), m.end());
  return m;
}

}  // namespace tavrin::testing
