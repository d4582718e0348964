#pragma once
// Pauses in a source's audio and the cut points made from them.
//
// A pause is a stretch of silence (start, end) in seconds from the beginning of the
// file; its middle is a cut point, so that a join placed there has silence on either
// side. The pause scan that finds them with FFmpeg lives beside these pure helpers.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

// The points map: path text of a source (Source::key()) -> its cut points in seconds,
// ascending. An empty list means the file was scanned and nothing was found.
using PointsMap = std::map<std::string, std::vector<double>, std::less<>>;

namespace silence {

// The points the planner snaps to: the files with at least one point, or nothing at
// all when no file has one (the plan is then cut at exact intervals).
std::optional<PointsMap> active_points(const PointsMap& points);

struct Pause {
  double start;
  double end;
  bool operator==(const Pause&) const = default;
};

// The middles of the pauses, ascending.
std::vector<double> cut_points(const std::vector<Pause>& pauses);

// The point closest to `target` among those from `lo` to `hi` inclusive; of two equally
// close points the earlier wins. Absent when lo > hi or no point lies in between.
// `points` must be ascending; the scan is linear and stops at the first point above hi.
std::optional<double> nearest(const std::vector<double>& points, double target, double lo, double hi);

}  // namespace silence
}  // namespace tavrin
