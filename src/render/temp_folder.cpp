/*
 * Creates a uniquely named folder under the system's temporary location and deletes it with its
 * contents when its owner is destroyed.
 */
#include "render/temp_folder.hpp"

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "common/pathtext.hpp"

#ifndef _WIN32
#include <stdlib.h>  // mkdtemp
#endif

namespace tavrin {

namespace fs = std::filesystem;

std::string random_letters(int count) {
  std::random_device entropy;
  static constexpr char letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  // The array holds 36 characters and a closing null; the remainder, 0 to 35, never picks the
  // null.
  for (int i = 0; i < count; ++i) text += letters[entropy() % 36];
  return text;
}

TempFolder::TempFolder(std::string_view prefix) {
  const fs::path base = fs::temp_directory_path();
#ifdef _WIN32
  // create_directory reports an existing folder as false, so a name taken meanwhile
  // is never shared.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / path_from_text(std::string(prefix) + random_letters(10));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::system_error(std::make_error_code(std::errc::file_exists),
                          "cannot create a temporary folder in " + path_text(base));
#else
  std::string pattern = (base / path_from_text(std::string(prefix) + "XXXXXX")).native();
  // mkdtemp replaces the six X's in place, so the pattern must be writable and holds the real name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot create a temporary folder in " + path_text(base));
  }
  path_ = pattern;
#endif
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // A failed removal is put in the error code, as an exception leaving a destructor would end the
  // program.
  fs::remove_all(path_, ignored);
}

}  // namespace tavrin
