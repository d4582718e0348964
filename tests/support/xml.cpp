/*
 * Turns XML text into a tree of XmlElement values in one forward pass, and answers lookups on that
 * tree. A single offset moves through the text: the parser skips what precedes the root, reads the
 * root and, by recursion, its children, then insists that nothing but skippable markup is left.
 * The lookups are plain linear scans that run on the finished tree. Those returning pointers or
 * references point into the tree itself, so it has to stay alive and unchanged while they are
 * used.
 */
#include "support/xml.hpp"

#include <stdexcept>

#include "base/utf8.hpp"

namespace tavrin::fixtures {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  XmlElement document() {
    skip_misc();
    XmlElement root = element();
    skip_misc();
    if (at_ != text_.size()) fail("text after the root element");
    return root;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("XML: " + what + " at offset " + std::to_string(at_));
  }
  bool starts(std::string_view s) const { return text_.substr(at_).starts_with(s); }
  void expect(std::string_view s) {
    if (!starts(s)) fail("expected \"" + std::string(s) + "\"");
    at_ += s.size();
  }
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  // The search starts at the opening mark itself, and the offset lands just after the end mark.
  void skip_past(std::string_view end) {
    const std::size_t found = text_.find(end, at_);
    if (found == std::string_view::npos) fail("unterminated markup");
    at_ = found + end.size();
  }
  // Declarations, processing instructions, comments and blanks.
  void skip_misc() {
    for (;;) {
      skip_space();
      if (starts("<?")) {
        skip_past("?>");
      } else if (starts("<!--")) {
        // Comments are tested before the general "<!" case, which would match them too and stop at
        // the first ">" inside the comment.
        skip_past("-->");
      } else if (starts("<!")) {
        skip_past(">");
      } else {
        return;
      }
    }
  }
  std::string name() {
    const std::size_t begin = at_;
    while (at_ < text_.size() && std::string_view(" \n\r\t/>=").find(text_[at_]) == std::string_view::npos) ++at_;
    // An empty name is refused here, which also catches stray characters such as "=" where an
    // attribute should start.
    if (at_ == begin) fail("expected a name");
    return std::string(text_.substr(begin, at_ - begin));
  }
  // Character data up to `stop`, entities replaced.
  std::string chars(char stop) {
    std::string out;
    while (at_ < text_.size() && text_[at_] != stop) {
      const char c = text_[at_];
      // Reached only inside attribute values: for element text "<" is the stop character, so the
      // loop ends before this test.
      if (c == '<') fail("\"<\" in character data");
      if (c != '&') {
        out += c;
        ++at_;
        continue;
      }
      const std::size_t end = text_.find(';', at_);
      if (end == std::string_view::npos) fail("unterminated entity");
      // For "&amp;" at offset 0, end is 4, the entity is the 3 characters "amp", and reading goes
      // on at offset 5.
      const std::string_view entity = text_.substr(at_ + 1, end - at_ - 1);
      if (entity == "amp") out += '&';
      else if (entity == "lt") out += '<';
      else if (entity == "gt") out += '>';
      else if (entity == "quot") out += '"';
      else if (entity == "apos") out += '\'';
      else if (entity.starts_with("#x"))
        utf8::append(out, static_cast<char32_t>(std::stoul(std::string(entity.substr(2)), nullptr, 16)));
      else if (entity.starts_with("#"))
        utf8::append(out, static_cast<char32_t>(std::stoul(std::string(entity.substr(1)), nullptr, 10)));
      else fail("unknown entity &" + std::string(entity) + ";");
      at_ = end + 1;
    }
    return out;
  }
  XmlElement element() {
    expect("<");
    XmlElement e;
    e.name = name();
    for (;;) {
      skip_space();
      if (starts("/>")) {
        at_ += 2;
        return e;
      }
      if (starts(">")) {
        ++at_;
        break;
      }
      std::string key = name();
      skip_space();
      expect("=");
      skip_space();
      if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) fail("expected a quoted value");
      const char quote = text_[at_++];
      std::string value = chars(quote);
      // chars() also returns at the end of the input, so this is what catches a value whose
      // closing quote is absent.
      expect(std::string_view(&quote, 1));
      e.attributes.emplace_back(std::move(key), std::move(value));
    }
    for (;;) {
      if (at_ >= text_.size()) fail("element <" + e.name + "> is not closed");
      if (starts("</")) {
        at_ += 2;
        if (name() != e.name) fail("mismatched end of <" + e.name + ">");
        skip_space();
        expect(">");
        return e;
      }
      if (starts("<!--")) {
        skip_past("-->");
      } else if (starts("<")) {
        e.children.push_back(element());
      } else {
        // At least one character is consumed here, so the loop moves on. Pieces around children
        // are appended: "a<b/>c" gives the text "ac".
        e.text += chars('<');
      }
    }
  }

  std::string_view text_;
  // Never passes text_.size(), which keeps the substr calls valid.
  std::size_t at_ = 0;
};

void collect(const XmlElement& e, std::string_view name, std::vector<const XmlElement*>& out) {
  for (const XmlElement& child : e.children) {
    // Adding a child before descending into it gives document order.
    if (child.name == name) out.push_back(&child);
    collect(child, name, out);
  }
}

}  // namespace

std::string XmlElement::attribute(std::string_view key) const {
  // The parser keeps repeated attributes, and the first one wins here.
  for (const auto& [k, v] : attributes) {
    if (k == key) return v;
  }
  return "";
}

const XmlElement& XmlElement::at(std::string_view child) const {
  for (const XmlElement& c : children) {
    if (c.name == child) return c;
  }
  throw std::runtime_error("XML: <" + name + "> has no <" + std::string(child) + ">");
}

std::vector<const XmlElement*> XmlElement::all(std::string_view child) const {
  std::vector<const XmlElement*> out;
  for (const XmlElement& c : children) {
    if (c.name == child) out.push_back(&c);
  }
  return out;
}

std::vector<const XmlElement*> XmlElement::descendants(std::string_view name) const {
  std::vector<const XmlElement*> out;
  collect(*this, name, out);
  return out;
}

// The tree owns copies of its strings, so `text` need only last for this call.
XmlElement parse_xml(std::string_view text) { return Parser(text).document(); }

}  // namespace tavrin::fixtures
