/*
 * Brings paths to one absolute, normalised form and throws OutputRefused for an output that must
 * not be written. The checks only look and create nothing, so they have to run before the encode.
 */
#include "cli/output_path.hpp"

#include <system_error>

#include "base/pathtext.hpp"

namespace fs = std::filesystem;

namespace tavrin::cli {

fs::path normal_path(std::string_view text) { return full_path(path_from_text(text)); }

fs::path full_path(const fs::path& given) {
  std::error_code ec;
  const fs::path full = fs::absolute(given, ec);
  // A failed lookup does not throw; the path is then normalised as given and may stay relative.
  return ec ? given.lexically_normal() : full.lexically_normal();
}

void check_output(const fs::path& output, const std::vector<fs::path>& sources, bool replace) {
  // Tested first and without regard to `replace`, so --yes cannot waive it.
  if (output_is_source(output, sources)) throw OutputRefused(std::string(OUTPUT_IS_SOURCE));
  std::error_code ec;
  if (fs::is_directory(output, ec)) {
    const std::string name = path_text(output.filename());
    throw OutputRefused(name + " is a folder. Give the montage a file name, such as " +
                        path_text(output.filename() / "montage.mp4") + ".");
  }
  if (!replace && output_exists(output))
    throw OutputRefused(path_text(output.filename()) + " already exists. Use --yes to replace it.");
}

}  // namespace tavrin::cli
