#pragma once
// A fresh folder in the system's temporary location, removed with everything in it
// when the owner goes out of scope, however the scope is left.

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin {

// `count` random letters and digits (a-z, 0-9), for a name that is new where it is made.
std::string random_letters(int count);

// The random letters that end a temporary folder's name, and the names' beginnings:
// the render's folder (filter graphs, channels) and the stills' one.
inline constexpr int TEMP_FOLDER_LETTERS = 10;
inline constexpr std::string_view RENDER_FOLDER_PREFIX = "tavrin-";
inline constexpr std::string_view STILLS_FOLDER_PREFIX = "tavrin-stills-";
// The random letters in the name of a partial montage (render/render.cpp).
inline constexpr int PARTIAL_LETTERS = 8;
inline constexpr std::string_view PARTIAL_ENDING = ".partial";

class TempFolder {
 public:
  // Creates "<prefix><TEMP_FOLDER_LETTERS random letters>" in the system's temporary
  // location; the name is new and the folder is readable only by the user. Fails with a system error carrying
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
