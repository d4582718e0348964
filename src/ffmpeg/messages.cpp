/*
 * Rewrites FFmpeg's error text line by line: each line loses its leading speaker tags, then the
 * first known phrase in it is replaced by its plain meaning. Line ends are set aside before a line
 * is rewritten and put back after it.
 */
#include "ffmpeg/messages.hpp"

#include <utility>

namespace tavrin {

namespace {

// FFmpeg's words, and what they mean to the person who chose the file.
constexpr std::pair<std::string_view, std::string_view> MEANINGS[] = {
    {"moov atom not found", "the file is incomplete or damaged"},
};

// The length of a "[name @ 0x1a2b] " at the start of `line`, 0 when there is none.
std::size_t speaker_length(std::string_view line) {
  if (line.empty() || line.front() != '[') return 0;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return 0;
  const std::size_t at = line.substr(0, close).find(" @ 0x");
  if (at == std::string_view::npos) return 0;
  // " @ 0x" is five characters long, so this starts at the first digit: in "[mov @ 0x1a]" the
  // match is at 4 and the digits begin at 9. Any other character before the bracket means ordinary
  // text, left alone.
  for (std::size_t i = at + 5; i < close; ++i) {
    const char c = line[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return 0;
  }
  std::size_t end = close + 1;
  while (end < line.size() && line[end] == ' ') ++end;
  return end;
}

std::string readable_line(std::string_view line) {
  while (const std::size_t n = speaker_length(line)) line.remove_prefix(n);
  std::string out(line);
  for (const auto& [words, meaning] : MEANINGS) {
    const std::size_t found = out.find(words);
    if (found == std::string::npos) continue;
    out.replace(found, words.size(), std::string(meaning) + " (" + std::string(words) + ")");
    // The replacement contains the original words, and one meaning per line is enough.
    break;
  }
  return out;
}

}  // namespace

std::string readable_ffmpeg_text(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    const bool cr = !line.empty() && line.back() == '\r';
    out += readable_line(cr ? line.substr(0, line.size() - 1) : line);
    if (cr) out += '\r';
    // The last line had no newline, so none is added.
    if (end == std::string_view::npos) break;
    out += '\n';
    text.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace tavrin
