// Reading written XML back with libxml2's parser, as a reader independent of the writer: the
// document, its declared encoding, an element's text, and the lines of the raw bytes.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xmltest {

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Null when the bytes are not well-formed (or the parser reports any error).
inline Doc parse(std::string_view bytes) {
  return Doc{xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "written.xml", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)};
}

inline std::string declaredEncoding(const Doc& doc) {
  return doc && doc->encoding ? reinterpret_cast<const char*>(doc->encoding) : "";
}

inline xmlNode* rootOf(const Doc& doc) {
  return xmlDocGetRootElement(doc.get());
}

// The first element child named `name`.
inline xmlNode* child(xmlNode* parent, std::string_view name) {
  for (xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(n->name)) return n;
  return nullptr;
}

inline std::string textOf(xmlNode* node) {
  if (!node) return "(no element)";
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

// The lines of the bytes split at CRLF; a bare LF or CR anywhere makes the result empty.
inline std::vector<std::string> crlfLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else if (bytes[i] == '\r' || bytes[i] == '\n') {
      return {};
    } else {
      line.push_back(bytes[i]);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace xmltest
