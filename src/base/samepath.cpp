/*
 * Resolves paths against the disk without ever reporting a failure, and compares the resulting
 * text by the platform's rule.
 */
#include "base/samepath.hpp"

#include <system_error>

#ifdef _WIN32
#include "base/win32.hpp"
#endif

namespace fs = std::filesystem;

namespace tavrin {

fs::path resolved_path(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) full = path;
  fs::path real = fs::weakly_canonical(full, ec);
  // Resolving can fail, on a loop of links for instance; the absolute path tidied by its text is
  // then compared instead.
  if (ec) return full.lexically_normal();
  return real;
}

bool same_path_text(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.native().size()), b.c_str(),
                              static_cast<int>(b.native().size()), TRUE) == CSTR_EQUAL;
#else
  return a.native() == b.native();
#endif
}

bool same_resolved_path(const fs::path& a, const fs::path& b) { return same_path_text(resolved_path(a), resolved_path(b)); }

}  // namespace tavrin
