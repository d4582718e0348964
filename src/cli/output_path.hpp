#pragma once
// The output file of a run: where it goes by default, and the two refusals that guard
// it (an existing file without --yes, and any of the sources).

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::cli {

// The output is refused; what() is the message for the user.
class OutputRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A path typed on the command line in the form the window's file dialogs give: made
// absolute against the working folder, "." and ".." components removed lexically.
// Sources are identified by this text, as in the window.
std::filesystem::path normal_path(std::string_view text);

// "montage.mp4" in the folder of `first_source`, the first file that could be read.
std::filesystem::path default_output(const std::filesystem::path& first_source);

// Whether two paths name one file: equal once fully resolved (made absolute, links
// followed, "." and ".." removed; letter case ignored on Windows), or the same file on
// disk (a hard link).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Fails with OutputRefused when `output` is one of `sources` ("The output cannot be one
// of the source files.") or, without `replace`, when anything exists there ("{name}
// already exists. Use --yes to replace it.").
void check_output(const std::filesystem::path& output, const std::vector<std::filesystem::path>& sources,
                  bool replace);

}  // namespace tavrin::cli
