/*
 * Turns outside text and paths into the strings that timeline files hold. The two text checks
 * share check_utf8 and throw ExportFailed instead of altering what they are given. file_url does
 * no checking: it encodes byte by byte, so its result is plain ASCII whatever the path holds.
 */
#include "export/file_text.hpp"

#include "base/pathtext.hpp"
#include "base/utf8.hpp"
#include "export/timeline.hpp"

namespace tavrin {

namespace {

bool control(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

void check_utf8(std::string_view text, std::string_view what) {
  // Text passes only if utf8::valid gives it back unchanged; the message quotes that result, not
  // the raw bytes.
  if (utf8::valid(text) != text)
    throw ExportFailed(std::string(what) + " is not valid text (UTF-8), which a timeline cannot carry: " +
                       utf8::valid(text));
}

void percent(std::string& out, unsigned char c) {
  constexpr char HEX[] = "0123456789ABCDEF";
  out += '%';
  out += HEX[c >> 4];
  out += HEX[c & 15];
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string xml_escaped(std::string_view text) {
  check_utf8(text, "A name");
  std::string out;
  out.reserve(text.size() + 16);
  for (const char ch : text) {
    // Where char is signed, the bytes of "é" are negative and would count as below 0x20 without
    // this cast.
    const auto c = static_cast<unsigned char>(ch);
    if (control(c))
      throw ExportFailed("A name holds a control character, which a timeline cannot carry: " +
                         std::string(text.substr(0, 200)));
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += ch;
    }
  }
  return out;
}

void check_line_text(std::string_view text, std::string_view what) {
  check_utf8(text, what);
  for (const char ch : text) {
    // Stricter than xml_escaped: tab and line breaks fail too, since a break would split the line.
    if (static_cast<unsigned char>(ch) < 0x20)
      throw ExportFailed(std::string(what) + " holds a control character, which a timeline cannot carry.");
  }
}

std::string file_url(std::string_view path, bool windows) {
  std::string out = "file://";
  std::string_view rest = path;
  if (windows) {
    if (rest.starts_with("\\\\?\\UNC\\")) {
      rest.remove_prefix(8);
    } else if (rest.starts_with("\\\\?\\")) {
      rest.remove_prefix(4);
    } else if (rest.starts_with("\\\\") || rest.starts_with("//")) {
      rest.remove_prefix(2);  // \\server\share\...: the server is the URL's host
    }
    const bool drive = rest.size() >= 2 && rest[1] == ':' &&
                       ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
    if (drive) {
      out += '/';
      out += rest.substr(0, 2);
      rest.remove_prefix(2);
    }
  }
  for (const char ch : rest) {
    const auto c = static_cast<unsigned char>(ch);
    // Elsewhere than on Windows a backslash is part of a name and becomes "%5C".
    if (ch == '/' || (windows && ch == '\\')) {
      out += '/';
    } else if (unreserved(c)) {
      out += ch;
    } else {
      percent(out, c);
    }
  }
  return out;
}

std::string file_url(const std::filesystem::path& path) {
#ifdef _WIN32
  return file_url(path_text(path), true);
#else
  return file_url(path_text(path), false);
#endif
}

std::string editor_path(const std::filesystem::path& path) {
  const std::u8string generic = path.generic_u8string();
  return std::string(generic.begin(), generic.end());
}

}  // namespace tavrin
