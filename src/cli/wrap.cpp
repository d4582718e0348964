/*
 * Chooses a width and breaks text to fit it. wrap_to_width takes the text line by line, trims
 * trailing blanks and passes each line to wrap_line, which asks text_start where continuation
 * lines should hang and appends to one shared output string. Widths are counted through
 * utf8::length, while positions within a line are byte offsets.
 */
#include "cli/wrap.hpp"

#include <algorithm>
#include <charconv>

#include "base/utf8.hpp"

namespace tavrin::cli {

namespace {

// Where the text of `line` starts, in bytes (the line up to there is all one column a
// byte: blanks, and an option's name, which is ASCII).
std::size_t text_start(std::string_view line) {
  const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
  // In "  --yes  Replace it" the indent is 2, the gap starts at 7 and the text at 9.
  const std::size_t gap = line.find("  ", indent);
  if (gap == std::string_view::npos) return indent;
  const std::size_t after = line.find_first_not_of(' ', gap);
  return after == std::string_view::npos ? indent : after;
}

void wrap_line(std::string_view line, std::size_t width, std::string& out) {
  if (utf8::length(line) <= width) {
    out.append(line);
    return;
  }
  const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
  std::size_t start = text_start(line);
  std::size_t hang = start;
  // At width 40, text starting at 24 would need 44 columns, so a line indented by 2 continues at 4
  // instead.
  if (start > indent && start + MIN_ROOM > width) {  // the text starts too far right: all of it is words
    start = indent;
    hang = indent + 2;
  }
  std::string current(line.substr(0, start));
  std::size_t column = utf8::length(current);
  bool empty = true;  // no word on the current line yet
  std::size_t at = start;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    at = std::min(line.find_first_not_of(' ', end), line.size());
    if (word.empty()) continue;
    const std::size_t length = utf8::length(word);
    // The 1 is the joining blank. A line's first word skips this test, so an overlong word is
    // placed whole.
    if (!empty && column + 1 + length > width) {
      out += current + '\n';
      current.assign(hang, ' ');
      column = hang;
      empty = true;
    }
    if (!empty) {
      current += ' ';
      ++column;
    }
    current += word;
    column += length;
    empty = false;
  }
  out += current;
}

}  // namespace

std::size_t fitting_width(const std::optional<std::string>& columns, std::optional<std::size_t> terminal) {
  if (columns) {
    std::size_t value = 0;
    const char* end = columns->data() + columns->size();
    // Text such as "80x" stops before `end` and is passed over, as is a number too large for
    // size_t.
    const auto [at, error] = std::from_chars(columns->data(), end, value);
    if (error == std::errc() && at == end && value > 0) return value;
  }
  if (terminal && *terminal > 0) return *terminal;
  return DEFAULT_WIDTH;
}

std::string wrap_to_width(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    // On an all-blank line npos + 1 wraps to 0, so the whole line is removed.
    line.remove_suffix(line.size() - std::min(line.find_last_not_of(' ') + 1, line.size()));
    wrap_line(line, width, out);
    if (end == text.size()) break;
    out += '\n';
    at = end + 1;
  }
  return out;
}

}  // namespace tavrin::cli
