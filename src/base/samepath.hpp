#pragma once
// Whether two paths name the same place, the way the platform compares paths.

#include <filesystem>

namespace tavrin {

// The path made absolute, with links followed and "." and ".." resolved; the parts
// that do not exist yet are resolved by their text alone.
std::filesystem::path resolved_path(const std::filesystem::path& path);

// Whether two paths are written the same, as the platform compares paths: letter case
// aside on Windows (the file system's own case rule), exactly elsewhere. Nothing is
// looked up on disk.
bool same_path_text(const std::filesystem::path& a, const std::filesystem::path& b);

// Both paths resolved, then compared as same_path_text does.
bool same_resolved_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tavrin
