// The XML form of entities over libxml2: a document owner, files read and written the way the
// module writes XML (Windows-1251 declared and encoded, CRLF line ends, two-space indent,
// written under a temporary name and renamed over the target), and the few element helpers
// that the entities' SaveToXML / LoadFromXML use.
//
//   xml::Document doc = xml::newDocument("PrsLst");
//   xml::addValue(xml::root(doc), "PRS_SURNAME", "Иванов");   // Null values add nothing
//   xml::saveDocument(doc, "/tmp/persons.xml");
//   xml::Document back = xml::loadDocument("/tmp/persons.xml");
//
// Inside the document every text is UTF-8, as everywhere in the module; a character that
// Windows-1251 cannot hold is written as a character reference. Failures throw xml::XmlError.
#pragma once

#include <libxml/tree.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant/variant.h"

namespace xml {

class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DocumentDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

// A new document whose root element is `rootName`.
Document newDocument(std::string_view rootName);
xmlNode* root(const Document& doc);
xmlNode* root(Document&& doc) = delete;  // the node would die with the temporary document
// Reads a file in the encoding its declaration names; blank text between elements is dropped.
Document loadDocument(const std::filesystem::path& file);
// Reads a document from memory (for instance a file's bytes already read).
Document parseDocument(std::string_view bytes);
// The document as the file bytes that saveDocument writes.
std::string documentBytes(const Document& doc);
// Writes the file; a failure leaves the previous file as it was and no partial file.
void saveDocument(const Document& doc, const std::filesystem::path& file);

// A new element `name` at the end of `parent`'s children.
xmlNode* addElement(xmlNode* parent, std::string_view name);
// A child element `name` holding the value's text (dates "dd.mm.yyyy", numbers with "."); a Null
// value adds nothing.
void addValue(xmlNode* parent, std::string_view name, const var::Variant& value);

std::string nodeName(const xmlNode* node);
// The text content of the element (its children's text joined).
std::string nodeText(const xmlNode* node);
// The element children of `parent`, in document order.
std::vector<xmlNode*> elements(const xmlNode* parent);
// The first element child named `name`, or nullptr.
xmlNode* findElement(const xmlNode* parent, std::string_view name);

}  // namespace xml
