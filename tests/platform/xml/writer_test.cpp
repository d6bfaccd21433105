// The XML writer read back by libxml2's parser and by xmllint: the layout of the lines, the
// encoding the bytes really use, character references, dropped characters and failing sinks.
#include "platform/xml/writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/text/encoding.h"
#include "read_back.h"

namespace {

using xmltest::child;
using xmltest::parse;
using xmltest::rootOf;
using xmltest::textOf;

// Has no CRLF because it is compared with a line from crlfLines, which strips the line ends.
const char* const kDeclaration =
    "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>";

// Builds a whole document around one element. ROOT is left open on purpose: endDocument closes
// what is still open and flushes, so the string is complete only after that call.
std::string writeOne(const std::string& name, const std::string& text) {
  std::string bytes;
  xml::Writer out{bytes};
  out.startDocument();
  out.startElement("ROOT");
  out.element(name, text);
  out.endDocument();
  return bytes;
}

TEST(XmlWriter, OneElementPerLineIndentedByTwoSpacesWithCrlf) {
  std::string bytes;
  xml::Writer out{bytes};
  out.startDocument();
  out.startElement("ZL_LIST");
  out.startElement("ZGLV");
  out.element("VERSION", "6.0");
  out.element("DATA", "2024-03-05");
  out.endElement();
  out.startElement("ZAP");
  out.element("N_ZAP", "1");
  out.startElement("PACIENT");
  out.element("ID_PAC", "A");
  out.endElement();
  // An element with empty text keeps both tags, while one that is started and ended with nothing
  // between collapses to a single empty tag.
  out.element("EMPTY", "");
  out.startElement("NOTHING");
  out.endElement();
  // ZL_LIST and ZAP are still open here; endDocument has to close both, which brings the depth to
  // 0.
  EXPECT_EQ(out.depth(), 2);
  out.endDocument();
  EXPECT_EQ(out.depth(), 0);

  const std::vector<std::string> expected = {
      kDeclaration,
      "<ZL_LIST>",
      "  <ZGLV>",
      "    <VERSION>6.0</VERSION>",
      "    <DATA>2024-03-05</DATA>",
      "  </ZGLV>",
      "  <ZAP>",
      "    <N_ZAP>1</N_ZAP>",
      "    <PACIENT>",
      "      <ID_PAC>A</ID_PAC>",
      "    </PACIENT>",
      "    <EMPTY></EMPTY>",
      "    <NOTHING/>",
      "  </ZAP>",
      "</ZL_LIST>",
  };
  EXPECT_EQ(xmltest::crlfLines(bytes), expected);
  // crlfLines gives the same result with or without a line end after the last line, so the closing
  // CRLF needs its own check.
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  auto doc = parse(bytes);
  ASSERT_TRUE(doc);
  EXPECT_EQ(textOf(child(child(rootOf(doc), "ZGLV"), "VERSION")), "6.0");
}

TEST(XmlWriter, TheBytesAreWindows1251AsDeclared) {
  const std::string bytes = writeOne("FAM", "Иванова Ёлка");
  // The literals here are UTF-8, so the expected text is converted before it is searched for in
  // the output.
  EXPECT_NE(bytes.find(text::toCp1251("<FAM>Иванова Ёлка</FAM>")), std::string::npos);
  EXPECT_EQ(bytes.find("Иванова"), std::string::npos);  // no UTF-8 bytes
  auto doc = parse(bytes);
  ASSERT_TRUE(doc);
  EXPECT_EQ(xmltest::declaredEncoding(doc), "windows-1251");
  EXPECT_EQ(textOf(child(rootOf(doc), "FAM")), "Иванова Ёлка");
}

struct TextCase {
  const char* name;
  std::string text;      // what is written
  std::string inBytes;   // what the bytes hold (Windows-1251 already for ASCII-only cases)
  std::string readBack;  // what a reader gets
};

// A character missing from Windows-1251 becomes one decimal reference per code point: U+4E2D is
// 20013 and U+1F600 is 128512, not two surrogates, while № has a byte of its own. XML 1.0 forbids
// U+0001, U+001F and U+FFFE (EF BF BE) but allows U+007F, which therefore stays. A line feed goes
// out as CRLF, which a parser turns back into a line feed; a carriage return must be a reference
// or the parser would normalize it too. Literals are split after hex escapes because a following
// b, c, d or e would be read as another hex digit.
const TextCase kTextCases[] = {
    {"UnmappableCharactersBecomeReferences", "中 😀 №", "&#20013; &#128512; " + text::toCp1251("№"),
     "中 😀 №"},
    {"ControlCharactersAreDropped",
     std::string{"a\x01"
                 "b\x1f"
                 "c\x7f"
                 "d"} +
         "\xEF\xBF\xBE" + "e",
     "a"
     "bc\x7f"
     "de",
     "abc\x7f"
     "de"},
    {"TabLineFeedAndCarriageReturnStay", "x\ty\nz\rw", "x\ty\r\nz&#13;w", "x\ty\nz\rw"},
    {"MarkupIsEscaped", "<a & 'b' \"c\">", "&lt;a &amp; 'b' &quot;c&quot;&gt;", "<a & 'b' \"c\">"},
};

class XmlWriterText : public testing::TestWithParam<TextCase> {};

TEST_P(XmlWriterText, IsWrittenAndReadBack) {
  const TextCase& c = GetParam();
  const std::string bytes = writeOne("T", c.text);
  // Searching with both tags attached pins the whole content, so an extra or undropped character
  // fails the case.
  EXPECT_NE(bytes.find("<T>" + c.inBytes + "</T>"), std::string::npos) << bytes;
  auto doc = parse(bytes);
  ASSERT_TRUE(doc) << bytes;
  EXPECT_EQ(textOf(child(rootOf(doc), "T")), c.readBack);
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Texts, XmlWriterText, testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST(XmlWriter, AttributesAreEncodedAndEscapedToo) {
  std::string bytes;
  xml::Writer out{bytes};
  out.startDocument();
  out.startElement("ROOT");
  out.attribute("name", "Пётр \"中\" <&>\x02");
  out.element("A", "1");
  // ROOT already has a child, so its start tag can take no more attributes. The refused call must
  // leave the output intact, since the document is finished and parsed below.
  EXPECT_THROW(out.attribute("late", "x"), xml::WriterError);  // after content
  out.endDocument();
  auto doc = parse(bytes);
  ASSERT_TRUE(doc) << bytes;
  // xmlGetProp returns an allocated copy that the caller has to release with xmlFree.
  xmlChar* value = xmlGetProp(rootOf(doc), reinterpret_cast<const xmlChar*>("name"));
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(value), "Пётр \"中\" <&>");
  xmlFree(value);
  EXPECT_NE(bytes.find("&#20013;"), std::string::npos);
}

TEST(XmlWriter, LargeDocumentsReachTheSinkPieceByPieceBeforeTheEnd) {
  std::vector<std::size_t> pieces;
  std::string all;
  // This sink records the size of each piece and joins the pieces, so both the number of
  // deliveries and the final document can be checked.
  xml::Writer out{[&](std::string_view bytes) {
    pieces.push_back(bytes.size());
    all.append(bytes);
  }};
  out.startDocument();
  out.startElement("PERS_LIST");
  for (int i = 0; i < 5000; ++i) out.element("FAM", "Фамилия " + std::to_string(i));
  EXPECT_GT(pieces.size(), 1u);  // handed over while writing, not held whole
  // Taken before the document ends, to show that endDocument still delivers a remainder, with at
  // least the closing root tag in it.
  const std::size_t before = all.size();
  out.endDocument();
  EXPECT_GT(all.size(), before);
  ASSERT_TRUE(parse(all));
  // 5003 is the declaration, the opening root tag, 5000 elements and the closing root tag. A bare
  // CR or LF anywhere would make the list empty, so this checks every line end as well.
  EXPECT_EQ(xmltest::crlfLines(all).size(), 5003u);
  // A piece never ends between CR and LF: every piece's line ends are whole.
  EXPECT_EQ(all.find("\r\r"), std::string::npos);
}

// The output is small enough to stay buffered, so the sink is first called by endDocument. The
// exception it throws must surface as a WriterError that still carries its message.
TEST(XmlWriter, AFailingSinkFailsTheCallThatFlushes) {
  xml::Writer out{[](std::string_view) { throw std::runtime_error("диск полон"); }};
  out.startDocument();
  out.startElement("ROOT");
  try {
    out.endDocument();
    FAIL() << "no failure";
  } catch (const xml::WriterError& e) {
    EXPECT_NE(std::string{e.what()}.find("диск полон"), std::string::npos) << e.what();
  }

  std::ostringstream stream;
  // A stream reports failure through its state and does not throw by default, so the writer has to
  // turn the bad state into an error itself.
  stream.setstate(std::ios::badbit);
  xml::Writer toStream{stream};
  toStream.startDocument();
  toStream.element("A", "1");
  EXPECT_THROW(toStream.endDocument(), xml::WriterError);
}

TEST(XmlWriter, AWriterLeftUnfinishedHandsNothingMoreToItsSink) {
  std::string bytes;
  {
    // The inner block destroys the writer before the checks. Flush has delivered A by then; B is
    // still buffered with the root open, and the destructor must drop it rather than write a
    // half-finished document.
    xml::Writer out{bytes};
    out.startDocument();
    out.startElement("ZL_LIST");
    out.element("A", "1");
    out.flush();
    out.element("B", "2");
  }
  EXPECT_NE(bytes.find("<A>1</A>"), std::string::npos);
  EXPECT_EQ(bytes.find("<B>"), std::string::npos);
}

// Nothing is open after startDocument, so endElement has nothing to close. In the text cases, C3
// needs a continuation byte and "(" is not one, ED A0 80 would decode to U+D800, and C0 80 spells
// U+0000 in two bytes where one is the only valid form.
TEST(XmlWriter, MisuseFailsWithAClearError) {
  std::string bytes;
  xml::Writer out{bytes};
  out.startDocument();
  EXPECT_THROW(out.endElement(), xml::WriterError);
  EXPECT_THROW(out.startElement(""), xml::WriterError);
  EXPECT_THROW(out.element("A", "\xC3("), xml::WriterError);         // not UTF-8
  EXPECT_THROW(out.element("A", "\xED\xA0\x80"), xml::WriterError);  // a surrogate
  EXPECT_THROW(out.element("A", "\xC0\x80"), xml::WriterError);      // an overlong NUL
}

TEST(XmlWriter, AStreamGetsTheSameBytesAsAString) {
  // One shared sequence of calls drives both writers, so any difference in the bytes can come only
  // from the kind of sink.
  auto write = [](xml::Writer& out) {
    out.startDocument();
    out.startElement("L");
    out.element("IM", "Анна");
    out.endDocument();
  };
  std::string bytes;
  xml::Writer toString{bytes};
  write(toString);
  std::ostringstream stream;
  xml::Writer toStream{stream};
  write(toStream);
  EXPECT_EQ(stream.str(), bytes);
}

TEST(XmlWriter, XmllintAcceptsTheFile) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto dir =
      std::filesystem::temp_directory_path() / ("xml-writer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "H.XML";
  {
    // Binary mode keeps the stream from translating the CRLF the writer produces. Leaving the
    // block destroys the writer first and then closes the file, so xmllint reads it complete.
    std::ofstream stream{file, std::ios::binary};
    xml::Writer out{stream};
    out.startDocument();
    out.startElement("ZL_LIST");
    out.element("FAM", "Иванов 中\x01");
    out.startElement("SL");
    out.attribute("k", "ё");
    out.element("DS1", "C34.1");
    out.endDocument();
  }
  const std::string command = "xmllint --nonet --noout '" + file.string() + "' 2>/dev/null";
  // xmllint exits with 0 only if the file parses. EXPECT lets the test go on after a failure, so
  // the folder is removed either way.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
