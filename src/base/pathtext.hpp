#pragma once
// Path <-> UTF-8 text. A source is identified by the text of its path in the
// platform's native form; on Windows the native form is UTF-16, so the text is its
// UTF-8 conversion.

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin {

inline std::string path_text(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

inline std::filesystem::path path_from_text(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace tavrin
