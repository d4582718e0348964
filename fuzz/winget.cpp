// winget's output while it installs FFmpeg, as the window shows it: any bytes give nothing or
// a line of at most 90 characters, with no blanks at its ends, that is valid UTF-8.

#include "base/numtext.hpp"
#include "base/utf8.hpp"
#include "ffmpeg/locate.hpp"
#include "fuzz.hpp"
#include "sys/process.hpp"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = proc::decode_system_text(fuzz::text_of(data, size));
  FUZZ_CHECK(utf8::valid(text) == text, text);
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    if (const std::optional<std::string> line = _install_line(std::string_view(text).substr(at, end - at))) {
      FUZZ_CHECK(!line->empty() && utf8::length(*line) <= 90, *line);
      FUZZ_CHECK(num::trim(*line) == *line, *line);
      FUZZ_CHECK(utf8::valid(*line) == *line, *line);
    }
    at = end + 1;
  }
  return 0;
}
