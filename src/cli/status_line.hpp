#pragma once
// What a run is doing, on the terminal: one line ("Reading 3 files…", "Checking the
// shots…") written over each time it changes, and cleared before anything else is
// written. Elsewhere (a log file, a pipe) nothing: what scripts read stays as it is.

#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace tavrin::cli {

class StatusLine {
 public:
  // Writes to `out`, a terminal when `terminal` is true.
  StatusLine(std::ostream& out, bool terminal);
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // Shows `text` (one line) in place of what the line showed.
  void show(std::string_view text);
  // Clears the line, when it shows anything, and leaves the cursor at its start.
  void clear();

 private:
  std::ostream& out_;
  bool terminal_;
  std::size_t shown_ = 0;  // columns of the text on the line
};

}  // namespace tavrin::cli
