#pragma once
// Putting a finished file in the place of another in one step.

#include <filesystem>
#include <string>
#include <system_error>

namespace tavrin {

// Moves `from` to `to`, replacing a file that is there, in one step: whoever opens `to`
// sees the old file or the new one, never a part of either. Both must be on one volume
// (beside each other, say). Returns the system's error; empty on success.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `text` to `file` in one step: a new file beside it is written and then put in
// its place, so a reader sees the old file or the new one. The folder must exist. Fails
// with a std::system_error naming the file; nothing is left behind then.
void write_replacing(const std::filesystem::path& file, const std::string& text);

}  // namespace tavrin
