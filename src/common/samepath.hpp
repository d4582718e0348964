#pragma once
// Whether two paths name the same place, the way the platform compares paths.

#include <filesystem>

namespace tavrin {

// The path made absolute, with links followed and "." and ".." resolved; the parts
// that do not exist yet are resolved by their text alone.
std::filesystem::path resolved_path(const std::filesystem::path& path);

// Both paths resolved, then compared: letter case aside on Windows, exactly elsewhere.
bool same_resolved_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tavrin
