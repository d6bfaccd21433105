// The XML files of the module are written element by element through this writer over libxml2's
// text writer: Windows-1251 declared and encoded, CRLF line ends, one element per line with two
// spaces of indentation per level. A character that Windows-1251 cannot hold is written as a
// character reference (&#20013;); a character that XML 1.0 cannot hold (the control characters
// other than tab, line feed and carriage return, U+FFFE, U+FFFF) is dropped. Names and texts
// are UTF-8, as everywhere in the module.
//
//   std::string bytes;
//   xml::Writer out{bytes};
//   out.startDocument();
//   out.startElement("ZL_LIST");
//   out.startElement("ZGLV");
//   out.element("VERSION", "6.0");
//   out.endElement();
//   out.endDocument();   // bytes: the declaration, <ZL_LIST>, "  <ZGLV>", "    <VERSION>..."
//
// The writer holds a few kilobytes at a time and hands the encoded bytes to its sink as its
// buffer fills, so a large file never stands whole in memory; endDocument (or flush) hands over
// the rest. The sink is a callback, a stream or a string; a file is the caller's business
// (write to a temporary file and rename it when complete). Misuse (an end without a start, an
// attribute after content) and a failing sink throw xml::WriterError; after a failure the bytes
// handed over so far are not a finished document.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace xml {

class WriterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Receives the encoded bytes, in order; throwing from it fails the writer's call.
using ByteSink = std::function<void(std::string_view bytes)>;

class Writer {
 public:
  explicit Writer(ByteSink sink);
  // Writes into the stream; a stream that goes bad fails the writer.
  explicit Writer(std::ostream& out);
  // Appends to the string.
  explicit Writer(std::string& out);
  // Bytes still buffered are dropped, not handed to the sink (end or flush first).
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The declaration line <?xml version="1.0" encoding="windows-1251" standalone="yes"?>.
  void startDocument();
  // Opens an element on a line of its own.
  void startElement(std::string_view name);
  // An attribute of the element just opened (before its content).
  void attribute(std::string_view name, std::string_view value);
  // Closes the innermost open element (<A/> when it has no content).
  void endElement();
  // <name>text</name> on one line; an empty text gives <name></name>.
  void element(std::string_view name, std::string_view text);
  // Closes every open element, ends the document and hands the remaining bytes to the sink.
  void endDocument();
  // Hands the bytes written so far to the sink.
  void flush();
  // The number of open elements.
  int depth() const { return depth_; }

 private:
  struct State;
  void check(int result, const char* what);
  const char* zeroTerminated(std::string& buffer, std::string_view text);

  std::unique_ptr<State> state_;
  int depth_ = 0;
  std::string name_;  // reused buffers: no allocation per element once warmed up
  std::string text_;
};

// The text without the characters XML 1.0 cannot hold; every other character is kept. Throws
// WriterError on text that is not valid UTF-8.
std::string xmlText(std::string_view utf8);
// The same into `out` (cleared first), so that a loop can reuse one buffer.
void xmlTextInto(std::string_view utf8, std::string& out);

}  // namespace xml
