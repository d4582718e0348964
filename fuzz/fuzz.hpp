#pragma once
// What every fuzz target shares: the input as text, its parts, and checks that stop the
// run with a message (libFuzzer keeps the input that made them fail).
//
// One target per reader of text tavrin did not write, fuzz/<reader>.cpp, each with its
// seed corpus in fuzz/corpus/<reader>/: real examples (ffprobe's reports and ffmpeg's
// progress, pause, loudness and detector lines from FFmpeg 5.1 and 9.0.2 on the test
// footage, named ffmpeg5-* and ffmpeg9-*; cut files written by tavrin-cli --save-cut;
// settings as the window writes them), a few made by hand, and the inputs of findings
// once mended. Where a target reads a count or a choice from the first byte, its seeds
// begin with that byte. scripts/fuzz.sh builds and runs them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at its first `count` - 1 line ends: `count` parts, the last one holding the rest.
inline std::vector<std::string_view> parts(std::string_view text, std::size_t count) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    out.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  out.push_back(text);
  while (out.size() < count) out.emplace_back();
  return out;
}

// Text as it can be printed: bytes outside printable ASCII as \xNN.
inline std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += c;
    } else {
      static constexpr char HEX[] = "0123456789abcdef";
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    }
  }
  return out;
}

[[noreturn]] inline void fail(const char* what, const char* file, int line, const std::string& detail) {
  std::fprintf(stderr, "\n%s:%d: property broken: %s\n%s\n", file, line, what, shown(detail).c_str());
  std::abort();
}

}  // namespace tavrin::fuzz

// Ends the run when `condition` does not hold; `detail` (a std::string) says more.
#define FUZZ_CHECK(condition, detail)                                      \
  do {                                                                     \
    if (!(condition)) ::tavrin::fuzz::fail(#condition, __FILE__, __LINE__, (detail)); \
  } while (false)
