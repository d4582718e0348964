/*
 * Looks up one environment variable and hands it back as text, with nothing for a variable that is
 * not set.
 */
#include "base/environment.hpp"

#include <filesystem>

#include "base/pathtext.hpp"

#ifdef _WIN32
#include "base/win32.hpp"
#else
#include <cstdlib>
#endif

namespace tavrin {

std::optional<std::string> env_text(const char* name) {
#ifdef _WIN32
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  // Without a buffer the call returns the size needed, closing zero included, so 0 means the
  // lookup failed.
  const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), n);
  // The second call's count leaves out the closing zero, so this drops it.
  value.resize(got);
  return path_text(std::filesystem::path(value));
#else
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

}  // namespace tavrin
