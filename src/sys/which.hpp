#pragma once
// Finding a program on the executable search path, as the platform finds a command.
// The rules are a value, taken from this platform and the environment by
// CommandSearch::current(), so the Windows rules can be exercised on any platform.

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

struct CommandSearch {
  bool windows = false;             // ".exe" names, PATHEXT endings, ';' between path folders
  std::optional<std::string> path;  // the executable search path (PATH), absent when unset
  std::string pathext;              // Windows: the executable endings (PATHEXT)

  // This platform's rules with the environment as it is now.
  static CommandSearch current();
};

// The program `name` as the platform finds a command: on POSIX the folders of PATH (an
// empty entry is the current folder; PATH unset means the system's default path), an
// executable regular file; on Windows the folders of PATH, each name tried with the
// PATHEXT endings (the current folder is not searched). A name with a folder in it is
// looked at where it says. Path text, or absent.
std::optional<std::string> which(std::string_view name, const CommandSearch& search = CommandSearch::current());

}  // namespace tavrin
