/*
 * Repairs, encodes and steps through UTF-8 text. valid checks each sequence in full, while next
 * trusts the lead byte alone, so length and prefix match real characters only on text that is
 * well-formed. from_utf16 joins surrogate pairs and hands each code point to append.
 */
#include "base/utf8.hpp"

#include <algorithm>

namespace tavrin::utf8 {

std::string valid(std::string_view s) {
  static constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";
  std::string out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  // Fast path: plain ASCII up to the first byte above 0x7F.
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  if (i == n) return std::string(s);
  out.reserve(n + 8);
  out.append(s.substr(0, i));
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    int len = 0;
    // Narrower for some lead bytes: E0 followed by 80 would spell a small code in too many bytes,
    // so E0 needs at least A0.
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c == 0xE0) {
      len = 3, lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      len = 3;
    } else if (c == 0xED) {
      len = 3, hi = 0x9F;  // no surrogates
    } else if (c == 0xF0) {
      len = 4, lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
      len = 4;
    } else if (c == 0xF4) {
      len = 4, hi = 0x8F;  // nothing above U+10FFFF
    } else {
      out += REPLACEMENT;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool whole = true;
    for (int k = 1; k < len; ++k, ++j) {
      if (j >= n) {
        whole = false;
        break;
      }
      const auto d = static_cast<unsigned char>(s[j]);
      const unsigned char low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
      if (d < low || d > high) {
        whole = false;
        break;
      }
    }
    if (whole) {
      out.append(s.substr(i, static_cast<std::size_t>(len)));
    } else {
      out += REPLACEMENT;  // the maximal invalid subpart i..j-1
    }
    // On a failure j stands at the byte that did not fit, which is then read afresh. E2 82 41
    // gives one U+FFFD for the first two bytes, and the 41 stays as "A".
    i = j;
  }
  return out;
}

// The lead byte holds the top bits and each later byte six more: U+20AC becomes E2 82 AC.
void append(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t code = units[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 10000 + F400 + 200 = 1F600 (hex). The ++i takes the second unit, so the
      // loop does not meet it again as a lone surrogate.
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    append(out, code);
  }
  return out;
}

std::size_t next(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
  } else if (lead >= 0xC0 && lead < 0xE0) {
    length = 2;
  }
  // E2 82 at the end of the text announces three bytes but moves on by two. The step is at least 1
  // for a valid `at`, so loops over next() end.
  return at + std::min(length, text.size() - at);
}

std::size_t length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i = next(text, i)) ++count;
  return count;
}

std::string_view prefix(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  // Cuts only where next() stops: one code point of C3 A9 62 is the two bytes C3 A9.
  for (std::size_t n = 0; n < count && end < text.size(); ++n) end = next(text, end);
  return text.substr(0, end);
}

}  // namespace tavrin::utf8
