/*
 * Redraws one terminal line with carriage returns, keeping its last width in `shown_` so that
 * leftovers can be blanked.
 */
#include "cli/status_line.hpp"

#include <ostream>
#include <string>

#include "base/utf8.hpp"

namespace tavrin::cli {

StatusLine::StatusLine(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

void StatusLine::show(std::string_view text) {
  if (!terminal_) return;
  const std::size_t columns = utf8::length(text);
  out_ << '\r' << text;
  // Going from 12 columns to 9, 3 blanks cover the old tail.
  if (columns < shown_) out_ << std::string(shown_ - columns, ' ') << '\r' << text;
  out_.flush();
  shown_ = columns;
}

void StatusLine::clear() {
  if (shown_ == 0) return;
  out_ << '\r' << std::string(shown_, ' ') << '\r';
  out_.flush();
  shown_ = 0;
}

}  // namespace tavrin::cli
