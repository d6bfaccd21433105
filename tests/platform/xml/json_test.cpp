// The JSON texts of the comment elements, and how they survive a Windows-1251 document.
#include "platform/xml/json.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/encoding.h"
#include "platform/xml/writer.h"
#include "read_back.h"

namespace {

using nlohmann::ordered_json;

TEST(XmlJson, IsCompactInMemberOrderWithShortNumbers) {
  ordered_json c;
  c["yet"] = xml::jsonNumber(1.5);
  c["toothNumberCode"] = 36;
  c["npl_koef"] = xml::jsonNumber(2.0);
  c["tiny"] = xml::jsonNumber(0.1);
  c["vid_vme"] = ordered_json::array({"A16.07.002", "B01.003"});
  c["os_sluch"] = ordered_json::array({1, 2});
  EXPECT_EQ(xml::jsonText(c), R"({"yet":1.5,"toothNumberCode":36,"npl_koef":2,"tiny":0.1,)"
                              R"("vid_vme":["A16.07.002","B01.003"],"os_sluch":[1,2]})");
}

TEST(XmlJson, EscapesQuotesBackslashesSlashesAndControls) {
  ordered_json c;
  c["CN"] = "a\"b\\c/d\b\t\n\f\r\x01";
  EXPECT_EQ(xml::jsonText(c), R"({"CN":"a\"b\\c\/d\b\t\n\f\r\u0001"})");
  // The escaped slash reads back as a slash.
  EXPECT_EQ(ordered_json::parse(xml::jsonText(c))["CN"], "a\"b\\c/d\b\t\n\f\r\x01");
}

TEST(XmlJson, NonAsciiTextSurvivesAWindows1251Document) {
  ordered_json c;
  c["CN"] = "Пётр 中";
  const std::string json = xml::jsonText(c);
  EXPECT_EQ(json, R"({"CN":"Пётр 中"})");

  std::string bytes;
  xml::Writer out{bytes};
  out.startDocument();
  out.startElement("PERS");
  out.element("COMENTP", json);
  out.endDocument();
  // Cyrillic as Windows-1251 bytes, the rest as a character reference: no UTF-8 inside (the
  // quotes are escaped as in any text).
  EXPECT_NE(bytes.find(text::toCp1251("{&quot;CN&quot;:&quot;Пётр ") + "&#20013;&quot;}"),
            std::string::npos);
  auto doc = xmltest::parse(bytes);
  ASSERT_TRUE(doc);
  const std::string back = xmltest::textOf(xmltest::child(xmltest::rootOf(doc), "COMENTP"));
  EXPECT_EQ(back, json);
  EXPECT_EQ(ordered_json::parse(back)["CN"], "Пётр 中");
}

TEST(XmlJson, TextThatIsNotUtf8Fails) {
  ordered_json c;
  c["CN"] = "\xC3(";
  EXPECT_THROW(xml::jsonText(c), ordered_json::type_error);
}

}  // namespace
