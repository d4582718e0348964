#pragma once
// The pieces of text a timeline file is made of: paths as file URLs and as the editor
// reads them, and outside text made safe for XML.

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin {

// `text` for XML's content and attribute values: & < > " ' as entities. Fails with
// ExportFailed when it cannot be carried (not UTF-8, or a control character other than
// tab, line feed and carriage return, which XML 1.0 has no way to hold).
std::string xml_escaped(std::string_view text);

// Fails with ExportFailed, saying `what` it is, when `text` is not UTF-8 or holds a
// control character: what a line of a text file can hold.
void check_line_text(std::string_view text, std::string_view what);

// The file URL of an absolute path given as text (UTF-8) in the form of a system:
// Windows ("C:\Footage\a b.mp4" -> "file:///C:/Footage/a%20b.mp4", "\\server\share\x.mp4"
// -> "file://server/share/x.mp4") or POSIX ("/home/me/é.mp4" -> "file:///home/me/%C3%A9.mp4").
// Every byte but letters, digits, "-._~" and the separators is percent-encoded.
std::string file_url(std::string_view path, bool windows);
// The same for a path of this system.
std::string file_url(const std::filesystem::path& path);

// The path as the timeline's editors take it: the path text with "/" between its parts
// on every system ("C:/Footage/a.mp4" on Windows).
std::string editor_path(const std::filesystem::path& path);

}  // namespace tavrin
