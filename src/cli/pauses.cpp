/*
 * Runs pause detection on each source with sound, in order; a stopped scan returns the files
 * finished so far.
 */
#include "cli/pauses.hpp"

#include "silence/detect.hpp"

namespace tavrin::cli {

PointsMap scan_pauses(const std::vector<Source>& sources, const std::function<bool()>& stop) {
  PointsMap points;
  for (const Source& source : sources) {
    if (!source.has_audio()) continue;
    if (stop && stop()) break;
    points[source.key()] = silence::cut_points(silence::detect(source.path()));
  }
  return points;
}

}  // namespace tavrin::cli
