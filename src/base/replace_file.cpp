/*
 * Writes text to a temporary file in the target's own folder and then moves it over the target,
 * which keeps the move within one volume. write_replacing closes and tests the stream before it
 * calls replace_file. A failure at either step deletes the temporary file before the exception
 * goes on.
 */
#include "base/replace_file.hpp"

#ifdef _WIN32
#include "base/win32.hpp"
#endif

#include <cerrno>
#include <fstream>

#include "base/pathtext.hpp"
#include "base/temp_folder.hpp"

namespace tavrin {

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
#ifdef _WIN32
  // std::filesystem::rename fails with MinGW when `to` exists.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ec.assign(static_cast<int>(GetLastError()), std::system_category());
#else
  std::filesystem::rename(from, to, ec);
#endif
  return ec;
}

void write_replacing(const std::filesystem::path& file, const std::string& text) {
  namespace fs = std::filesystem;
  const fs::path temporary =
      file.parent_path() / path_from_text("." + path_text(file.filename()) + "." + random_letters(8) + ".tmp");
  try {
    // Cleared first, so that a value left by an earlier call is not reported as the reason.
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a full disk may show only now; the test has to come after it.
    out.close();
    if (!out) {
      const std::error_code why = errno != 0 ? std::error_code(errno, std::generic_category())
                                             : std::make_error_code(std::errc::io_error);
      throw std::system_error(why, "cannot write " + path_text(file));
    }
    if (const std::error_code failed = replace_file(temporary, file))
      throw std::system_error(failed, "cannot put " + path_text(file) + " in place");
  } catch (...) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
}

}  // namespace tavrin
