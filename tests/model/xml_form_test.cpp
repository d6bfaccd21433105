/*
 * Builds a small XML document, saves it to disk and checks the exact bytes written, the texts read
 * back, and the errors raised when saving, loading, parsing or naming a root fails. The three
 * saving tests share one sample document, and a fixture gives each test an empty folder that is
 * deleted afterwards. Encoding and line ends are judged on raw file bytes, while the round trip
 * goes through the loader and compares node texts.
 */
#include "model/xml_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/text/encoding.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps each CR LF as stored; a text-mode read could fold it to LF on some platforms
// and hide a wrong line end.
std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class XmlFormTest : public testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps the tests of this fixture apart. The path can repeat between runs, so
    // leftovers are deleted before the folder is made; the entry count in the failed-save test
    // relies on an empty start.
    dir_ = fs::temp_directory_path() /
           ("reestr-xml-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Each value exercises one rule: Cyrillic letters, markup characters with a line break and a sign
// outside the code page, a date, and a Null. Four values are added but three elements result.
xml::Document sample() {
  xml::Document doc = xml::newDocument("PrsLst");
  xmlNode* item = xml::addElement(xml::root(doc), "PrsObj");
  xml::addValue(item, "PRS_SURNAME", "Иванов-Ёлкин");
  xml::addValue(item, "PRS_NOTES", "a < b & \"c\"\r\nвторая строка ✓");
  xml::addValue(item, "PRS_DT_BITH", var::Date::fromYmd(1980, 2, 1));
  xml::addValue(item, "PRS_PATRONYMIC", var::Variant{});  // Null: no element
  return doc;
}

TEST_F(XmlFormTest, FileIsWindows1251WithCrLfAndTwoSpaceIndent) {
  fs::path file = dir_ / "persons.xml";
  xml::saveDocument(sample(), file);
  std::string bytes = readBytes(file);

  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n", 0), 0u) << bytes;
  EXPECT_NE(bytes.find(text::toCp1251("<PRS_SURNAME>Иванов-Ёлкин</PRS_SURNAME>")),
            std::string::npos);
  EXPECT_EQ(bytes.find("Иванов"), std::string::npos);  // no UTF-8 bytes
  EXPECT_NE(bytes.find("\r\n  <PrsObj>\r\n    <PRS_SURNAME>"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("&#10003;"), std::string::npos);  // outside Windows-1251: a reference
  EXPECT_EQ(bytes.find("PRS_PATRONYMIC"), std::string::npos);
  for (std::size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1))
    ASSERT_EQ(bytes[i - 1], '\r') << "bare LF at byte " << i;

  // An independent reader takes the file as well-formed.
  std::string command = "xmllint --nonet --noout '" + file.string() + "' 2>/dev/null";
  // Needs xmllint on the path: a missing program also gives a nonzero status and fails the test.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(XmlFormTest, FileReadsBackToTheSameTexts) {
  fs::path file = dir_ / "persons.xml";
  xml::saveDocument(sample(), file);
  xml::Document back = xml::loadDocument(file);

  xmlNode* item = xml::findElement(xml::root(back), "PrsObj");
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(xml::elements(item).size(), 3u);  // blanks between elements are not text children
  EXPECT_EQ(xml::nodeText(xml::findElement(item, "PRS_SURNAME")), "Иванов-Ёлкин");
  EXPECT_EQ(xml::nodeText(xml::findElement(item, "PRS_NOTES")), "a < b & \"c\"\r\nвторая строка ✓");
  EXPECT_EQ(xml::nodeText(xml::findElement(item, "PRS_DT_BITH")), "01.02.1980");
  EXPECT_EQ(xml::findElement(item, "PRS_PATRONYMIC"), nullptr);

  // Saved again, the file is byte for byte the same.
  EXPECT_EQ(xml::documentBytes(back), readBytes(file));
}

TEST_F(XmlFormTest, FailedSaveKeepsThePreviousFileAndLeavesNoTemporary) {
  fs::path file = dir_ / "persons.xml";
  {
    std::ofstream out(file, std::ios::binary);
    out << "previous";
  }
  // The inner folder makes the target non-empty, so renaming a file over it fails.
  fs::create_directories(dir_ / "blocked.xml" / "inside");  // a folder cannot be replaced
  EXPECT_THROW(xml::saveDocument(sample(), dir_ / "blocked.xml"), xml::XmlError);
  EXPECT_THROW(xml::saveDocument(sample(), dir_ / "missing" / "persons.xml"), xml::XmlError);
  EXPECT_EQ(readBytes(file), "previous");

  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++entries;
  // The count also shows that the failed save did not create the folder "missing".
  EXPECT_EQ(entries, 2);  // persons.xml and the folder, no temporary file
}

TEST_F(XmlFormTest, UnreadableInputNamesTheProblem) {
  EXPECT_THROW(xml::loadDocument(dir_ / "absent.xml"), xml::XmlError);
  try {
    xml::parseDocument("<a><b></a>");
    // FAIL returns from the test instead of throwing, so the handler below does not see it.
    FAIL();
  } catch (const xml::XmlError& e) {
    EXPECT_NE(std::string(e.what()).find("line 1"), std::string::npos) << e.what();
  }
  EXPECT_THROW(xml::newDocument("1bad name"), xml::XmlError);
}

}  // namespace
