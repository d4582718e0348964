/*
 * Makes a folder under a random name in the system's temporary location and deletes it with its
 * owner. The constructor tries up to 100 names and relies on the creating call itself to refuse
 * one that is taken, since a separate test beforehand would leave a gap.
 */
#include "base/temp_folder.hpp"

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "base/pathtext.hpp"

#ifndef _WIN32
#include <sys/stat.h>  // mkdir
#endif

namespace tavrin {

namespace fs = std::filesystem;

std::string random_letters(int count) {
  std::random_device entropy;
  static constexpr char letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  // The remainder runs from 0 to 35, the 36 characters; the closing zero of the array is not
  // reached.
  for (int i = 0; i < count; ++i) text += letters[entropy() % 36];
  return text;
}

TempFolder::TempFolder(std::string_view prefix) {
  const fs::path base = fs::temp_directory_path();
  // A folder that exists already is refused, so a name taken meanwhile is never shared.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / path_from_text(std::string(prefix) + random_letters(TEMP_FOLDER_LETTERS));
#ifdef _WIN32
    // False means the folder was there already and leads to the next name; other errors throw.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
#else
    if (::mkdir(candidate.c_str(), 0700) == 0) {
      path_ = candidate;
      return;
    }
    if (errno != EEXIST) {
      throw std::system_error(errno, std::generic_category(),
                              "cannot create a temporary folder in " + path_text(base));
    }
#endif
  }
  throw std::system_error(std::make_error_code(std::errc::file_exists),
                          "cannot create a temporary folder in " + path_text(base));
}

TempFolder::~TempFolder() {
  // An exception must not leave a destructor, so a failed removal is dropped.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace tavrin
