#pragma once
// The names of files dropped on the window, as the system hands them over. No Tk, and
// nothing of any one system: the bytes are read here, so that a drag source cannot make
// the window read past what it handed over.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// The size of a drop block's header: the offset of the names (32 bits), the drop point
// (two times 32 bits), a flag for the non-client area and one for UTF-16 names (32 bits each).
inline constexpr std::size_t DROP_HEADER = 20;

// The names in a block of dropped files (Windows' DROPFILES): each ended by a zero, the
// list by one more, in UTF-16 when the header says so and else in the system's code page,
// which `code_page_text` turns into UTF-8. A name without its end (the block cut short)
// and a header that points into itself or outside the block give nothing more; UTF-16 that does not pair
// up is read with U+FFFD in place.
std::vector<std::string> drop_block_names(std::span<const std::byte> block,
                                          const std::function<std::string(std::string_view)>& code_page_text);

// The bytes a dropped name stands for when the drag-and-drop extension turned each
// %-escaped byte of a file URI into a character of its own: present when every character
// is U+0000..U+00FF, one at least is above U+007F, and the bytes make valid UTF-8.
std::optional<std::string> escaped_bytes(std::string_view dropped);

}  // namespace tavrin
