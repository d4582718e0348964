#pragma once
// Whether the footage of a saved cut is still as it was: each file measured again and
// compared with what the cut holds, before the cut's clips are used on it.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cut/cut_file.hpp"
#include "cut/model.hpp"

namespace tavrin {

// The sources of a cut as they are on disk now, and what is wrong with them.
struct SourcesNow {
  std::vector<Source> sources;        // measured now, in the cut's order, when all are as saved
  std::vector<std::string> problems;  // one line for each file missing, unreadable or changed
  // The clips of the cut on the sources measured now (which carry what the file does not
  // hold, such as where the file's time line starts). Only when `problems` is empty.
  Plan clips_now(const Cut& cut) const;
};

// Measures each source of `cut` with `measure` (probe, in the programs) and compares it
// with what the cut file holds: the duration, the size, the frame rate and the sound.
using Measure = std::function<Source(const std::filesystem::path&)>;
SourcesNow measure_sources(const Cut& cut, const Measure& measure);

// The one message for sources that are missing or have changed, for the cut file
// `file`: a heading and the problems, one a line.
// `listed` problems at most are named, then "…and {n} more." (a dialog stays within the
// screen however many files have gone).
std::string sources_message(const std::filesystem::path& file, const std::vector<std::string>& problems,
                            std::size_t listed = static_cast<std::size_t>(-1));

}  // namespace tavrin
