#include "cli/pauses.hpp"

// TEMPORARY until pause detection lands on main: its declaration.
namespace tavrin::silence {
std::vector<Pause> detect(const std::filesystem::path& path, double noise_db, double min_pause);
}

namespace tavrin::cli {

PointsMap scan_pauses(const std::vector<Source>& sources, const std::function<bool()>& stop) {
  PointsMap points;
  for (const Source& source : sources) {
    if (!source.has_audio()) continue;
    if (stop && stop()) break;
    points[source.key()] = silence::cut_points(silence::detect(source.path(), -30.0, 0.3));
  }
  return points;
}

}  // namespace tavrin::cli
