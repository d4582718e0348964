/*
 * Builds the file names a command may go by, then returns the first that passes the file test.
 * Under Windows rules a name without a known ending becomes one candidate per ending; otherwise it
 * stands alone. A name with a folder part is tested as given, without consulting the search path.
 * Any other is tried folder by folder, with all its candidates tested in one folder before the
 * next, so folder order outranks ending order.
 */
#include "sys/which.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "base/environment.hpp"
#include "base/pathtext.hpp"

#ifdef _WIN32
#include "base/win32.hpp"
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tavrin {

namespace {

std::string lower_ascii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Empty pieces are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty piece.
// The callers decide what an empty piece means.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

bool is_executable_file(const fs::path& file, bool windows) {
#ifdef _WIN32
  // Any entry that is no folder: winget itself is an app execution alias, a reparse
  // point that the standard library's status() does not see as a regular file.
  (void)windows;
  const DWORD attributes = GetFileAttributesW(file.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  // Windows rules applied on POSIX ask only for a regular file, since there the ending, not a
  // permission bit, marks a program.
  return windows || ::access(file.c_str(), X_OK) == 0;
#endif
}

}  // namespace

CommandSearch CommandSearch::current() {
  CommandSearch search;
#ifdef _WIN32
  search.windows = true;
  search.pathext = env_text("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD");
#endif
  search.path = env_text("PATH");
  return search;
}

std::optional<std::string> which(std::string_view name, const CommandSearch& rules) {
  if (name.empty()) return std::nullopt;
  const fs::path bare = path_from_text(name);

  std::vector<fs::path> names;
  if (rules.windows) {
    std::vector<std::string> endings;
    for (const std::string& ending : split(rules.pathext, ';')) {
      if (!ending.empty()) endings.push_back(lower_ascii(ending));
    }
    const std::string lower_name = lower_ascii(std::string(name));
    // The name must be longer than the ending: "tool.EXE" matches ".exe", but a bare ".exe" does
    // not and gets endings added.
    const bool has_ending = std::any_of(endings.begin(), endings.end(), [&](const std::string& e) {
      return lower_name.size() > e.size() && lower_name.compare(lower_name.size() - e.size(), e.size(), e) == 0;
    });
    if (has_ending) {
      names.push_back(bare);
    } else {
      // With ".COM;.EXE" the name "tool" is tried as "tool.com" before "tool.exe".
      for (const std::string& e : endings) names.push_back(path_from_text(std::string(name) + e));
    }
  } else {
    names.push_back(bare);
  }

  const bool has_folder = name.find('/') != std::string_view::npos ||
                          (rules.windows && name.find('\\') != std::string_view::npos);
  if (has_folder) {
    for (const fs::path& n : names) {
      if (is_executable_file(n, rules.windows)) return path_text(n);
    }
    return std::nullopt;
  }

  std::string search;
  if (rules.path) {
    search = *rules.path;
  } else if (!rules.windows) {
#ifndef _WIN32
    const std::size_t n = confstr(_CS_PATH, nullptr, 0);
    if (n > 0) {
      std::string value(n, '\0');
      confstr(_CS_PATH, value.data(), n);
      // The size confstr reports includes the terminating null; left in, it would become part of
      // the last folder's name.
      value.resize(n - 1);
      search = value;
    }
#endif
    if (search.empty()) search = "/bin:/usr/bin";
  }
  if (search.empty()) return std::nullopt;

  for (const std::string& entry : split(search, rules.windows ? ';' : ':')) {
    fs::path folder;
    if (entry.empty()) {
      if (rules.windows) continue;
      folder = ".";
    } else {
      folder = path_from_text(entry);
    }
    for (const fs::path& n : names) {
      const fs::path candidate = folder / n;
      if (is_executable_file(candidate, rules.windows)) return path_text(candidate);
    }
  }
  return std::nullopt;
}

}  // namespace tavrin
