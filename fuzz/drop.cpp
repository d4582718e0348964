// Files dropped on the window: any block of dropped files gives names of text without
// zeros, and a name with escaped bytes gives valid UTF-8 or nothing.

#include <cstring>

#include "base/utf8.hpp"
#include "fuzz.hpp"
#include "gui/model/dropped.hpp"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes as a block of dropped files, read in a copy of their own size so that a read
  // past its end is seen.
  std::vector<std::byte> block(size);
  if (size > 0) std::memcpy(block.data(), data, size);
  const std::vector<std::string> names =
      drop_block_names(block, [](std::string_view bytes) { return utf8::valid(bytes); });
  for (const std::string& name : names) {
    FUZZ_CHECK(!name.empty() && name.find('\0') == std::string::npos, name);
    FUZZ_CHECK(utf8::valid(name) == name, name);
  }
  FUZZ_CHECK(size < DROP_HEADER ? names.empty() : names.size() <= (size - DROP_HEADER) / 2,
             std::to_string(names.size()));
  // The bytes as one name the drag-and-drop extension hands over.
  const std::string_view dropped = fuzz::text_of(data, size);
  if (const std::optional<std::string> bytes = escaped_bytes(dropped)) {
    FUZZ_CHECK(utf8::valid(*bytes) == *bytes && bytes->size() <= dropped.size(), *bytes);
    FUZZ_CHECK(bytes->size() < dropped.size(), *bytes);  // at least one character took two bytes
  }
  return 0;
}
