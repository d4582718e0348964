/*
 * Has the system's own rename do the swap, and reports failure through the returned error_code
 * rather than an exception.
 */
#include "common/replace_file.hpp"

#ifdef _WIN32
#include "common/win32.hpp"
#endif

namespace tavrin {

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
#ifdef _WIN32
  // std::filesystem::rename fails with MinGW when `to` exists.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ec.assign(static_cast<int>(GetLastError()), std::system_category());
#else
  // POSIX rename replaces an existing `to` atomically.
  std::filesystem::rename(from, to, ec);
#endif
  return ec;
}

}  // namespace tavrin
