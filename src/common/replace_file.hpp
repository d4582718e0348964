#pragma once
// Putting a finished file in the place of another in one step.

#include <filesystem>
#include <system_error>

namespace tavrin {

// Moves `from` to `to`, replacing a file that is there, in one step: whoever opens `to`
// sees the old file or the new one, never a part of either. Both must be on one volume
// (beside each other, say). Returns the system's error; empty on success.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tavrin
