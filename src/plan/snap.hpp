#pragma once
// Snapping cuts to pauses: every clip of a source with cut points has its start and end
// moved to nearby cut points, within walls set by the neighbouring clips of the same
// source and the two ends of the file. Draws no random numbers.

#include <utility>
#include <vector>

#include "media/pauses.hpp"
#include "plan/clip.hpp"

namespace tavrin::plan {

// How much shorter or longer than the nominal clip length a snapped clip may be.
inline constexpr double TOLERANCE = 0.35;

// Snaps one clip whose unsnapped start is `nominal` between the walls lo and hi.
// Returns (start, duration), both rounded to three decimals.
std::pair<double, double> _snap_one(double nominal, double clip_length, const std::vector<double>& points,
                                    double lo, double hi);

// Snaps every clip whose source has a non-empty entry in `points`; the others are
// carried over unchanged. Same length and order as `clips`, which is not changed.
Plan _snap_all(const Plan& clips, double clip_length, const PointsMap& points);

}  // namespace tavrin::plan
