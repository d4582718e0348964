#pragma once
// A small reader of XML documents, for tests that read back the XML files the program
// writes: elements with their attributes, child elements and text, the five named
// entities and numeric character references. No namespaces, no DTD: a <!DOCTYPE> or
// <?...?> is skipped. Fails with std::runtime_error, naming the offset, on anything that
// is not well-formed in that subset.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::fixtures {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlElement> children;
  std::string text;  // the element's own character data, joined

  // The value of attribute `key`; "" when it has none.
  std::string attribute(std::string_view key) const;
  // The first child named `child`; fails when there is none.
  const XmlElement& at(std::string_view child) const;
  // The children named `child`, in order.
  std::vector<const XmlElement*> all(std::string_view child) const;
  // Every element named `name` below this one, depth first, in document order.
  std::vector<const XmlElement*> descendants(std::string_view name) const;
};

// The root element of `text`.
XmlElement parse_xml(std::string_view text);

}  // namespace tavrin::fixtures
