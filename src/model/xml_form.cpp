/*
 * Builds, reads and writes XML documents over libxml2 and reports failures as XmlError. Both
 * loaders go through read, which owns the parser context and refuses a document without a root;
 * new elements get their names through checkedName. Saving serialises the whole document in memory
 * before the file writer is called, so a failed serialisation leaves the target alone. Node
 * pointers are borrowed from their document and die with it.
 */
#include "model/xml_form.h"

#include <fmt/format.h>
#include <libxml/parser.h>

#include <system_error>

#include "platform/fs/atomic_file.h"

namespace xml {

namespace {

constexpr const char* kEncoding = "windows-1251";
// NONET forbids network access, NOBLANKS drops blank text nodes, and the last two keep libxml2
// from printing; the error stays in the context, where lastError reads it.
constexpr int kReadOptions =
    XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The pointer is valid only while s lives, so s must outlast the libxml2 call.
const xmlChar* chars(const std::string& s) {
  return reinterpret_cast<const xmlChar*>(s.c_str());
}

struct ContextDeleter {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

std::string lastError(xmlParserCtxt* ctxt) {
  const xmlError* error = xmlCtxtGetLastError(ctxt);
  if (!error || !error->message) return "unknown error";
  std::string text = error->message;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (error->line > 0) text += fmt::format(" (line {})", error->line);
  return text;
}

template <typename Read>
Document read(const std::string& what, Read readWith) {
  // Declared before doc, because lastError still needs the context when parsing gave no document.
  std::unique_ptr<xmlParserCtxt, ContextDeleter> ctxt{xmlNewParserCtxt()};
  if (!ctxt) throw XmlError("Не удалось создать разборщик XML");
  Document doc{readWith(ctxt.get())};
  if (!doc) throw XmlError(fmt::format("Ошибка чтения XML {}: {}", what, lastError(ctxt.get())));
  if (!xmlDocGetRootElement(doc.get()))
    throw XmlError(fmt::format("Ошибка чтения XML {}: нет корневого элемента", what));
  return doc;
}

// libxml2 creates elements of any name; a name that is no XML name would make the file unreadable.
std::string checkedName(std::string_view name) {
  std::string n{name};
  // xmlValidateName returns 0 for a valid name; its 0 argument allows no surrounding blanks, so
  // "PRS " is refused.
  if (n.empty() || xmlValidateName(chars(n), 0) != 0)
    throw XmlError(fmt::format("Недопустимое имя элемента XML: '{}'", n));
  return n;
}

}  // namespace

Document newDocument(std::string_view rootName) {
  Document doc{xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"))};
  if (!doc) throw XmlError("Не удалось создать документ XML");
  std::string name = checkedName(rootName);
  // The node belongs to doc only once it is set as the root, so nothing that can throw may come
  // between.
  xmlNode* node = xmlNewDocNode(doc.get(), nullptr, chars(name), nullptr);
  if (!node) throw XmlError("Не удалось создать документ XML");
  xmlDocSetRootElement(doc.get(), node);
  return doc;
}

xmlNode* root(const Document& doc) {
  return doc ? xmlDocGetRootElement(doc.get()) : nullptr;
}

Document loadDocument(const std::filesystem::path& file) {
  std::string path = file.string();
  return read("'" + path + "'", [&](xmlParserCtxt* ctxt) {
    return xmlCtxtReadFile(ctxt, path.c_str(), nullptr, kReadOptions);
  });
}

Document parseDocument(std::string_view bytes) {
  return read("", [&](xmlParserCtxt* ctxt) {
    return xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                             kReadOptions);
  });
}

std::string documentBytes(const Document& doc) {
  if (!doc) throw XmlError("Документ XML не создан");
  xmlChar* memory = nullptr;
  int size = 0;
  // The call returns no status: a failure shows only as memory being null. The 1 asks for indented
  // output.
  xmlDocDumpFormatMemoryEnc(doc.get(), &memory, &size, kEncoding, 1);
  if (!memory) throw XmlError("Не удалось записать документ XML в кодировке windows-1251");
  struct Free {
    void operator()(xmlChar* p) const { xmlFree(p); }
  };
  std::unique_ptr<xmlChar, Free> owner{memory};
  // libxml2 ends lines with LF; the module's files end them with CR LF. A CR inside a text is
  // written as a character reference, so every LF here is a line end or a text's own LF,
  // which a reader turns back into LF.
  std::string out;
  // The extra sixteenth is room for the added CRs: 1600 bytes reserve 1700, enough for 100 lines;
  // with more lines the string simply grows.
  out.reserve(static_cast<std::size_t>(size) + static_cast<std::size_t>(size) / 16);
  for (int i = 0; i < size; ++i) {
    char c = static_cast<char>(memory[i]);
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void saveDocument(const Document& doc, const std::filesystem::path& file) {
  const std::string bytes = documentBytes(doc);
  try {
    files::writeFileAtomically(file, bytes);
  } catch (const files::FileError& e) {
    throw XmlError(e.what());
  }
}

xmlNode* addElement(xmlNode* parent, std::string_view name) {
  if (!parent) throw XmlError("Элемент XML не указан");
  std::string n = checkedName(name);
  // With a null namespace argument the child inherits the parent's namespace.
  xmlNode* node = xmlNewChild(parent, nullptr, chars(n), nullptr);
  if (!node) throw XmlError(fmt::format("Не удалось добавить элемент XML '{}'", n));
  return node;
}

void addValue(xmlNode* parent, std::string_view name, const var::Variant& value) {
  // Tested before the parent and the name, so a Null value passes quietly even when those are
  // invalid.
  if (value.isNull()) return;
  if (!parent) throw XmlError("Элемент XML не указан");
  std::string n = checkedName(name);
  std::string text = value.text();
  // xmlNewTextChild escapes the text ("&", "<"), unlike xmlNewChild.
  if (!xmlNewTextChild(parent, nullptr, chars(n), chars(text)))
    throw XmlError(fmt::format("Не удалось добавить элемент XML '{}'", n));
}

std::string nodeName(const xmlNode* node) {
  return node && node->name ? reinterpret_cast<const char*>(node->name) : "";
}

// A null node gives an empty text, so the result of findElement can be passed straight in; a
// missing element and an empty one then read alike.
std::string nodeText(const xmlNode* node) {
  if (!node) return {};
  xmlChar* content = xmlNodeGetContent(node);
  if (!content) return {};
  std::string text = reinterpret_cast<const char*>(content);
  xmlFree(content);
  return text;
}

std::vector<xmlNode*> elements(const xmlNode* parent) {
  std::vector<xmlNode*> out;
  if (!parent) return out;
  for (xmlNode* child = parent->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) out.push_back(child);
  return out;
}

// Only direct children are searched; a deeper element of that name is not found.
xmlNode* findElement(const xmlNode* parent, std::string_view name) {
  for (xmlNode* child : elements(parent))
    if (nodeName(child) == name) return child;
  return nullptr;
}

}  // namespace xml
