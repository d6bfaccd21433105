#include "platform/text/encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

namespace {

// glibc's converter as the independent reader of both code pages; nullopt where it refuses.
std::optional<std::string> iconvText(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - dstLeft);
  return out;
}

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct CodePage {
  const char* name;
  std::string (*toPage)(std::string_view);
  std::string (*fromPage)(std::string_view);
};

class CodePageTest : public testing::TestWithParam<CodePage> {};

// Every byte reads as glibc reads it, and every byte that is a character goes back to itself.
TEST_P(CodePageTest, EveryByteMatchesIconvAndRoundTrips) {
  const CodePage& page = GetParam();
  int undefined = 0;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = page.fromPage(byte);
    auto expected = iconvText("UTF-8", page.name, byte);
    if (!expected) {
      ++undefined;
      EXPECT_EQ(utf8, kReplacement);
      EXPECT_EQ(page.toPage(utf8), "?");
      continue;
    }
    EXPECT_EQ(utf8, *expected);
    EXPECT_EQ(page.toPage(utf8), byte);
  }
  EXPECT_LE(undefined, 1);  // 0x98 of Windows-1251
}

// The whole Russian alphabet, Ё and ё included, as one text both ways.
TEST_P(CodePageTest, RussianAlphabetBothWays) {
  const CodePage& page = GetParam();
  const std::string alphabet = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";
  auto bytes = iconvText(page.name, "UTF-8", alphabet);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 66u);
  EXPECT_EQ(page.toPage(alphabet), *bytes);
  EXPECT_EQ(page.fromPage(*bytes), alphabet);
}

// Characters the page cannot hold become one "?" each; nothing is dropped.
TEST_P(CodePageTest, UnmappableCharactersBecomeQuestionMarks) {
  const CodePage& page = GetParam();
  EXPECT_EQ(page.toPage("Ω日本"), "???");
  EXPECT_EQ(page.toPage("a😀b"), "a?b");  // four bytes, one character
  EXPECT_EQ(page.fromPage(page.toPage("Иванов Ω")), "Иванов ?");
}

// Broken UTF-8: every byte that is not part of a character counts as one "?".
TEST_P(CodePageTest, InvalidUtf8BecomesQuestionMarks) {
  const CodePage& page = GetParam();
  EXPECT_EQ(page.toPage("\xFF"), "?");
  EXPECT_EQ(page.toPage("a\xD0"), "a?");  // cut after the lead byte
  EXPECT_EQ(page.toPage("\xD0"
                        "a"),
            "?a");                                     // lead byte without continuation
  EXPECT_EQ(page.toPage("\xC0\xAF"), "??");            // overlong "/"
  EXPECT_EQ(page.toPage("\xED\xA0\x80"), "???");       // a UTF-16 surrogate
  EXPECT_EQ(page.toPage("\xF4\x90\x80\x80"), "????");  // past U+10FFFF
  EXPECT_EQ(page.toPage("\x80Я"), page.toPage("?Я"));
}

INSTANTIATE_TEST_SUITE_P(Pages, CodePageTest,
                         testing::Values(CodePage{"CP1251", text::toCp1251, text::fromCp1251},
                                         CodePage{"CP866", text::toCp866, text::fromCp866}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cp1251, KnownBytes) {
  EXPECT_EQ(text::toCp1251("Ёё№"), "\xA8\xB8\xB9");
  EXPECT_EQ(text::toCp1251("Ая"), "\xC0\xFF");
  EXPECT_EQ(text::toCp866("Ёё"), "\xF0\xF1");
  EXPECT_EQ(text::toCp866("Апря"), "\x80\xAF\xE0\xEF");
}

TEST(Utf8Validity, Table) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"Empty", "", true},
      {"Ascii", "abc", true},
      {"Cyrillic", "Ёжик", true},
      {"FourBytes", "😀", true},
      {"RealReplacementChar", "\xEF\xBF\xBD", true},
      {"LoneContinuation", "\x80", false},
      {"CutSequence", "\xD0", false},
      {"Overlong", "\xC0\xAF", false},
      {"OverlongThreeBytes", "\xE0\x80\xAF", false},
      {"Surrogate", "\xED\xA0\x80", false},
      {"PastMax", "\xF4\x90\x80\x80", false},
      {"InvalidLead", "\xFE", false},
  };
  for (const auto& c : cases) EXPECT_EQ(text::isValidUtf8(c.text), c.valid) << c.name;
}

TEST(CharacterCounting, LengthLeftMidCountCharacters) {
  EXPECT_EQ(text::length(""), 0u);
  EXPECT_EQ(text::length("abc"), 3u);
  EXPECT_EQ(text::length("Ёжик"), 4u);
  EXPECT_EQ(text::length("a😀б"), 3u);
  EXPECT_EQ(text::length("\xD0"), 1u);  // a broken byte counts as one character

  EXPECT_EQ(text::left("Иванов", 3), "Ива");
  EXPECT_EQ(text::left("Иванов", 0), "");
  EXPECT_EQ(text::left("Иванов", 100), "Иванов");
  EXPECT_EQ(text::mid("Иванов", 2, 3), "ано");
  EXPECT_EQ(text::mid("Иванов", 5, 10), "в");
  EXPECT_EQ(text::mid("Иванов", 6, 1), "");
  EXPECT_EQ(text::mid("Иванов", 60, 1), "");
  EXPECT_EQ(text::mid("a😀б", 1, 1), "😀");
}

// The pairs that the server's UPPER and LOWER change for WIN1251 text (read from Firebird 3 on
// a WIN1251 column); every other character of the code page stays as it is.
const std::string kLowerLetters =
    "abcdefghijklmnopqrstuvwxyzѓђљњќћџўіґёєјѕїабвгдежзийклмнопрстуфхцчшщъыьэюя";
const std::string kUpperLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZЃЂЉЊЌЋЏЎІҐЁЄЈЅЇАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";

TEST(CaseMapping, MatchesServerForEveryCp1251Character) {
  ASSERT_EQ(text::length(kLowerLetters), text::length(kUpperLetters));
  EXPECT_EQ(text::upper(kLowerLetters), kUpperLetters);
  EXPECT_EQ(text::lower(kUpperLetters), kLowerLetters);
  EXPECT_EQ(text::upper(kUpperLetters), kUpperLetters);
  EXPECT_EQ(text::lower(kLowerLetters), kLowerLetters);
  // Every other character of the code page maps to itself both ways.
  for (int b = 0x20; b < 256; ++b) {
    const std::string c = text::fromCp1251(std::string(1, static_cast<char>(b)));
    if (kLowerLetters.find(c) != std::string::npos || kUpperLetters.find(c) != std::string::npos)
      continue;
    EXPECT_EQ(text::upper(c), c) << b;
    EXPECT_EQ(text::lower(c), c) << b;
  }
}

TEST(CaseMapping, KeepsOtherCharactersAndBrokenBytes) {
  EXPECT_EQ(text::upper("ёлка µ ß 1."), "ЁЛКА µ ß 1.");
  EXPECT_EQ(text::upper("Ω日"), "Ω日");
  EXPECT_EQ(text::lower("ЁЛКА"), "ёлка");
}

TEST(Trim, BlanksAtTheEnds) {
  EXPECT_EQ(text::trim(" \t Иван \r\n"), "Иван");
  EXPECT_EQ(text::trim("   "), "");
  EXPECT_EQ(text::trim(""), "");
  EXPECT_EQ(text::trimLeft("  a b  "), "a b  ");
  EXPECT_EQ(text::trimRight("  a b  "), "  a b");
  EXPECT_EQ(text::trim("\xC2\xA0x"), "\xC2\xA0x");  // a no-break space is no blank
}

}  // namespace
