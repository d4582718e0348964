#include "render/temp_folder.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include "common/pathtext.hpp"

#ifdef _WIN32
#include <random>
#else
#include <stdlib.h>  // mkdtemp
#endif

namespace tavrin {

namespace fs = std::filesystem;

TempFolder::TempFolder(std::string_view prefix) {
  const fs::path base = fs::temp_directory_path();
#ifdef _WIN32
  // create_directory reports an existing folder as false, so a name taken meanwhile
  // is never shared.
  std::random_device entropy;
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 10; ++i) name += digits[entropy() % 36];
    const fs::path candidate = base / path_from_text(name);
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::system_error(std::make_error_code(std::errc::file_exists),
                          "cannot create a temporary folder in " + path_text(base));
#else
  std::string pattern = (base / path_from_text(std::string(prefix) + "XXXXXX")).native();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot create a temporary folder in " + path_text(base));
  }
  path_ = pattern;
#endif
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace tavrin
