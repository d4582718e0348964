#include "cut/session.hpp"

#include <algorithm>
#include <system_error>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "base/samepath.hpp"
#include "plan/planner.hpp"

namespace fs = std::filesystem;

namespace tavrin {

FrameSize output_shape(std::string_view size, std::span<const Source> sources) {
  const std::optional<FrameSize> preset = preset_size(size);
  return preset ? *preset : target_size(sources);
}

std::string plan_line(const Plan& clips, const std::vector<Source>& sources, double clip_length, bool snapped,
                      std::string_view size) {
  const FrameSize shape = output_shape(size, sources);
  return plan::summarise(clips, sources, clip_length, snapped) + "  \u00b7  " + num::general(shape.first) + "\u00d7" +
         num::general(shape.second) + " at " + num::general(target_fps(sources), 6) + " fps";
}

fs::path default_output(const fs::path& first_source) {
  return first_source.parent_path() / path_from_text(DEFAULT_OUTPUT_NAME);
}

bool same_file(const fs::path& a, const fs::path& b) {
  if (same_resolved_path(a, b)) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

bool output_is_source(const fs::path& output, std::span<const fs::path> sources) {
  return std::any_of(sources.begin(), sources.end(), [&](const fs::path& source) { return same_file(output, source); });
}

bool output_is_source(const fs::path& output, std::span<const Source> sources) {
  return std::any_of(sources.begin(), sources.end(),
                     [&](const Source& source) { return same_file(output, source.path()); });
}

bool output_exists(const fs::path& output) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(output, ec));
}

}  // namespace tavrin
