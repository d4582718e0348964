#include "cli/output_path.hpp"

#include <algorithm>
#include <system_error>

#include "common/pathtext.hpp"
#include "common/samepath.hpp"

namespace fs = std::filesystem;

namespace tavrin::cli {

fs::path normal_path(std::string_view text) {
  const fs::path given = path_from_text(text);
  std::error_code ec;
  const fs::path full = fs::absolute(given, ec);
  return ec ? given.lexically_normal() : full.lexically_normal();
}

fs::path default_output(const fs::path& first_source) { return first_source.parent_path() / "montage.mp4"; }

bool same_file(const fs::path& a, const fs::path& b) {
  if (same_resolved_path(a, b)) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

void check_output(const fs::path& output, const std::vector<fs::path>& sources, bool replace) {
  if (std::any_of(sources.begin(), sources.end(), [&](const fs::path& source) { return same_file(output, source); }))
    throw OutputRefused("The output cannot be one of the source files.");
  std::error_code ec;
  if (!replace && fs::exists(fs::symlink_status(output, ec)))
    throw OutputRefused(path_text(output.filename()) + " already exists. Use --yes to replace it.");
}

}  // namespace tavrin::cli
