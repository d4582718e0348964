#pragma once
// --pauses: the pause scan, as the window runs it when "cut at pauses" is on.

#include <functional>
#include <vector>

#include "ffmpeg/source.hpp"
#include "silence/pauses.hpp"

namespace tavrin::cli {

// The cut points of every source with sound, keyed by its path text: cut_points of
// detect with the default level and shortest pause, the files scanned one after
// another in order. A file that cannot be scanned gets an empty list (detect never
// fails). Sources without sound get no entry. Stops before the next file once `stop`
// answers true.
PointsMap scan_pauses(const std::vector<Source>& sources, const std::function<bool()>& stop = {});

}  // namespace tavrin::cli
