/*
 * Resolves both paths through the file system before comparing them as text, falling back to a
 * weaker form when resolving fails.
 */
#include "common/samepath.hpp"

#include <system_error>

#ifdef _WIN32
#include "common/win32.hpp"
#endif

namespace fs = std::filesystem;

namespace tavrin {

fs::path resolved_path(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) full = path;
  fs::path real = fs::weakly_canonical(full, ec);
  // Here dots are still folded by text, but links stay unfollowed.
  if (ec) return full.lexically_normal();
  return real;
}

bool same_resolved_path(const fs::path& a, const fs::path& b) {
  const fs::path ra = resolved_path(a);
  const fs::path rb = resolved_path(b);
#ifdef _WIN32
  return CompareStringOrdinal(ra.c_str(), -1, rb.c_str(), -1, TRUE) == CSTR_EQUAL;
#else
  return ra.native() == rb.native();
#endif
}

}  // namespace tavrin
