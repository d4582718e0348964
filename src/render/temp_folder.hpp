#pragma once
// A fresh folder in the system's temporary location, removed with everything in it
// when the owner goes out of scope, however the scope is left.

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin {

// `count` random letters and digits (a-z, 0-9), for a name that is new where it is made.
std::string random_letters(int count);

class TempFolder {
 public:
  // Creates "<prefix><random>" in the system's temporary location; the name is new
  // and the folder is readable only by the user. Fails with a system error carrying
  // the system's own text.
  explicit TempFolder(std::string_view prefix);
  ~TempFolder();

  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tavrin
