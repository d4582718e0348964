/*
 * Reduces pauses to sorted cut points, drops files without any, and picks the point nearest a
 * wanted time within bounds.
 */
#include "media/pauses.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::silence {

std::optional<PointsMap> active_points(const PointsMap& points) {
  PointsMap active;
  for (const auto& [path, list] : points) {
    if (!list.empty()) active.emplace(path, list);
  }
  if (active.empty()) return std::nullopt;
  return active;
}

std::vector<double> cut_points(const std::vector<Pause>& pauses) {
  std::vector<double> middles;
  middles.reserve(pauses.size());
  for (const Pause& p : pauses) middles.push_back((p.start + p.end) / 2);
  // nearest stops at the first point above hi, so unsorted middles could hide later ones in range.
  std::sort(middles.begin(), middles.end());
  return middles;
}

std::optional<double> nearest(const std::vector<double>& points, double target, double lo, double hi) {
  std::optional<double> best;
  double best_gap = std::numeric_limits<double>::infinity();
  for (double point : points) {
    if (point < lo) continue;
    if (point > hi) break;
    const double gap = std::fabs(point - target);
    // Strictly less, so ties keep the earlier point: for target 5, 4 stays over 6.
    if (gap < best_gap) {
      best = point;
      best_gap = gap;
    }
  }
  return best;
}

}  // namespace tavrin::silence
