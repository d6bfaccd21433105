#include "platform/xml/writer.h"

#include <libxml/encoding.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlwriter.h>

#include <exception>
#include <ostream>
#include <utility>

namespace xml {

namespace {

constexpr const char* kEncoding = "windows-1251";

// Length of the UTF-8 sequence led by `lead`, 0 for a byte that cannot lead one.
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

[[noreturn]] void invalidUtf8(std::size_t at) {
  throw WriterError("Текст не в кодировке UTF-8 (байт " + std::to_string(at + 1) + ")");
}

}  // namespace

void xmlTextInto(std::string_view utf8, std::string& out) {
  out.clear();
  out.reserve(utf8.size());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {  // the common case: plain ASCII
      if (lead >= 0x20 || lead == 0x09 || lead == 0x0A || lead == 0x0D) out.push_back(utf8[i]);
      ++i;
      continue;
    }
    const int len = sequenceLength(lead);
    if (len == 0 || i + static_cast<std::size_t>(len) > n) invalidUtf8(i);
    char32_t cp = lead & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) invalidUtf8(i);
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are no characters.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      invalidUtf8(i);
    if (cp != 0xFFFE && cp != 0xFFFF) out.append(utf8.substr(i, static_cast<std::size_t>(len)));
    i += static_cast<std::size_t>(len);
  }
}

std::string xmlText(std::string_view utf8) {
  std::string out;
  xmlTextInto(utf8, out);
  return out;
}

// The libxml2 side: a text writer on an output buffer whose callback turns the line feeds of the
// encoded bytes into CRLF (Windows-1251 is one byte per character, so a 0x0A byte is always a
// line feed) and hands them to the sink.
struct Writer::State {
  ByteSink sink;
  std::exception_ptr sinkFailure;
  std::string crlf;
  xmlTextWriterPtr writer = nullptr;
  bool discarding = false;  // set at destruction: what is left goes nowhere

  static int write(void* context, const char* buffer, int len) {
    auto* self = static_cast<State*>(context);
    if (self->discarding) return len;
    try {
      std::string& out = self->crlf;
      out.clear();
      out.reserve(static_cast<std::size_t>(len) + static_cast<std::size_t>(len) / 16);
      for (int i = 0; i < len; ++i) {
        if (buffer[i] == '\n') out.push_back('\r');
        out.push_back(buffer[i]);
      }
      self->sink(out);
      return len;
    } catch (...) {  // nothing may cross libxml2's C frames
      if (!self->sinkFailure) self->sinkFailure = std::current_exception();
      return -1;
    }
  }
  static int close(void*) { return 0; }
};

Writer::Writer(ByteSink sink) : state_(std::make_unique<State>()) {
  state_->sink = std::move(sink);
  // The encoder is set by the declaration (startDocument).
  xmlOutputBufferPtr buffer =
      xmlOutputBufferCreateIO(&State::write, &State::close, state_.get(), nullptr);
  if (!buffer) throw WriterError("Не удалось создать буфер вывода XML");
  state_->writer = xmlNewTextWriter(buffer);  // owns the buffer from here on
  if (!state_->writer) {
    xmlOutputBufferClose(buffer);
    throw WriterError("Не удалось создать XML-писатель");
  }
  check(xmlTextWriterSetIndent(state_->writer, 1), "отступы");
  check(xmlTextWriterSetIndentString(state_->writer, reinterpret_cast<const xmlChar*>("  ")),
        "отступы");
}

Writer::Writer(std::ostream& out)
    : Writer([&out](std::string_view bytes) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw WriterError("Ошибка записи XML в поток");
      }) {}

Writer::Writer(std::string& out) : Writer([&out](std::string_view bytes) { out.append(bytes); }) {}

// A document not ended is not handed on: freeing the text writer would flush its buffer, and the
// sink may already stand for a file being thrown away.
Writer::~Writer() {
  if (!state_ || !state_->writer) return;
  state_->discarding = true;
  xmlFreeTextWriter(state_->writer);
}

void Writer::check(int result, const char* what) {
  if (state_->sinkFailure) {
    std::exception_ptr failure = std::exchange(state_->sinkFailure, nullptr);
    try {
      std::rethrow_exception(failure);
    } catch (const WriterError&) {
      throw;
    } catch (const std::exception& e) {
      throw WriterError(std::string{"Ошибка записи XML: "} + e.what());
    }
  }
  if (result < 0) throw WriterError(std::string{"Ошибка записи XML: "} + what);
}

const char* Writer::zeroTerminated(std::string& buffer, std::string_view text) {
  xmlTextInto(text, buffer);
  return buffer.c_str();
}

namespace {
const xmlChar* X(const char* text) {
  return reinterpret_cast<const xmlChar*>(text);
}
}  // namespace

void Writer::startDocument() {
  check(xmlTextWriterStartDocument(state_->writer, "1.0", kEncoding, "yes"), "объявление");
}

void Writer::startElement(std::string_view name) {
  if (name.empty()) throw WriterError("Пустое имя элемента XML");
  check(xmlTextWriterStartElement(state_->writer, X(zeroTerminated(name_, name))),
        "начало элемента");
  ++depth_;
}

void Writer::attribute(std::string_view name, std::string_view value) {
  if (name.empty()) throw WriterError("Пустое имя атрибута XML");
  zeroTerminated(name_, name);
  check(xmlTextWriterWriteAttribute(state_->writer, X(name_.c_str()),
                                    X(zeroTerminated(text_, value))),
        "атрибут");
}

void Writer::endElement() {
  if (depth_ == 0) throw WriterError("Конец элемента XML без его начала");
  check(xmlTextWriterEndElement(state_->writer), "конец элемента");
  --depth_;
}

void Writer::element(std::string_view name, std::string_view text) {
  if (name.empty()) throw WriterError("Пустое имя элемента XML");
  zeroTerminated(name_, name);
  check(xmlTextWriterWriteElement(state_->writer, X(name_.c_str()), X(zeroTerminated(text_, text))),
        "элемент");
}

void Writer::endDocument() {
  check(xmlTextWriterEndDocument(state_->writer), "конец документа");
  depth_ = 0;
  flush();
}

void Writer::flush() {
  check(xmlTextWriterFlush(state_->writer), "сброс буфера");
}

}  // namespace xml
