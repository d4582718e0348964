#pragma once
// The output file of a run and the two refusals that guard it (any of the sources, and an
// existing file without --yes), by the rules the window uses too (cut/session.hpp).

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cut/session.hpp"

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
// The same for a path.
std::filesystem::path full_path(const std::filesystem::path& given);

// Fails with OutputRefused when `output` is one of `sources` ("The output cannot be one
// of the source files."), when it is a folder, which no montage can replace ("{name} is
// a folder. Give the montage a file name, such as {name}/montage.mp4."), or, without
// `replace`, when anything else exists there ("{name} already exists. Use --yes to
// replace it.").
void check_output(const std::filesystem::path& output, const std::vector<std::filesystem::path>& sources,
                  bool replace);

}  // namespace tavrin::cli
