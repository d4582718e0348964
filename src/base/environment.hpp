#pragma once
// The process environment as text.

#include <optional>
#include <string>

namespace tavrin {

// An environment variable as UTF-8 text (on Windows read wide and converted); absent
// when unset.
std::optional<std::string> env_text(const char* name);

}  // namespace tavrin
