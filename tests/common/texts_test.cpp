/*
 * Checks the text helpers: removing characters, joining and splitting lists, taking a house key
 * apart and bringing policy series into one form. It also covers two container helpers, one that
 * frees a list's objects and one that ticks every item of a box. Much of the data is Cyrillic in
 * UTF-8, two bytes a letter, so the helpers have to count characters and not bytes.
 */
#include "common/texts.h"

#include <gtest/gtest.h>

namespace {

using var::Variant;

TEST(RemoveAll, DeletesTheFoundCharacter) {
  EXPECT_EQ(RemoveAll(" А 12 34 ", " "), "А1234");
  EXPECT_EQ(RemoveAll("", " "), "");
  // An empty search text counts as not found, so the text comes back and the removal ends.
  EXPECT_EQ(RemoveAll("abc", ""), "abc");
  EXPECT_EQ(RemoveAll("1.2.3", "."), "123");
  EXPECT_EQ(RemoveAll("ёжёж", "ё"), "жж");
  // With a longer search text only its first character goes, until none is left.
  EXPECT_EQ(RemoveAll("aab", "ab"), "b");
  // The search restarts after each removal: xabab loses its first a to give xbab, then the next to
  // give xbb.
  EXPECT_EQ(RemoveAll("xabab", "ab"), "xbb");
}

TEST(JoinList, SeparatorAndBlankBetweenLines) {
  // Each line is followed by the separator and a blank, and the last two characters are cut at the
  // end. An empty list has nothing to cut.
  EXPECT_EQ(JoinList({}, ","), "");
  EXPECT_EQ(JoinList({"1"}, ","), "1");
  EXPECT_EQ(JoinList({"1", "2", "3"}, ","), "1, 2, 3");
  EXPECT_EQ(JoinList({"Иванов", "Пётр"}, ";"), "Иванов; Пётр");
  EXPECT_EQ(JoinList({"", ""}, ","), ", ");
  // Two characters are cut whatever the separator.
  EXPECT_EQ(JoinList({"a", "b"}, ", "), "a,  b,");
}

TEST(SplitToList, TrimmedPartsAndRemainder) {
  struct Case {
    const char* name;
    const char* text;
    const char* separator;
    std::vector<std::string> parts;
  };
  // Empty parts between separators stay as empty texts, but a blank remainder after the last
  // separator is dropped.
  const Case cases[] = {
      {"Empty", "", ",", {}},
      {"Blank", "   ", ",", {}},
      {"One", " 7 ", ",", {"7"}},
      {"Several", "1, 2 ,3", ",", {"1", "2", "3"}},
      {"BlankRemainderDropped", "1,2, ", ",", {"1", "2"}},
      {"EmptyPartsKept", ",1,,2", ",", {"", "1", "", "2"}},
      {"Cyrillic", "Иванов; Пётр", ";", {"Иванов", "Пётр"}},
      {"NoSeparator", "1 2", ",", {"1 2"}},
      {"EmptySeparator", "1,2", "", {"1,2"}},
      // Only one character of a longer separator is skipped; the rest stays in the next part.
      {"LongSeparator", "1;;2;;3", ";;", {"1", ";2", ";3"}},
  };
  for (const auto& c : cases) {
    // The old entry must vanish even when the text yields no parts.
    std::vector<std::string> list{"old"};
    SplitToList(c.text, list, c.separator);
    EXPECT_EQ(list, c.parts) << c.name;
  }
}

// Counts live objects in the test's own variable, which must outlive them.
struct Counted {
  explicit Counted(int& alive) : alive_(alive) { ++alive_; }
  ~Counted() { --alive_; }
  int& alive_;
};

TEST(ClearObjectsList, FreesTheObjects) {
  int alive = 0;
  ObjectsList<Counted> list;
  list.emplace_back("a", std::make_unique<Counted>(alive));
  list.emplace_back("b", std::make_unique<Counted>(alive));
  // An entry without an object must be accepted as well.
  list.emplace_back("c", nullptr);
  ASSERT_EQ(alive, 2);
  ClearObjectsList(list);
  // The list is still in scope here, so the clearing itself freed the objects.
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(list.empty());
}

struct HouseParts {
  Variant number, letter, building, buildingLetter, structure, structureLetter;
};

HouseParts split(const Variant& key) {
  // These start values make a field that the call leaves alone show up as not Null.
  HouseParts p{1, "x", 1, "x", 1, "x"};  // all must be reset
  SplitHouseKey(key, p.number, p.letter, p.building, p.buildingLetter, p.structure,
                p.structureLetter);
  return p;
}

TEST(SplitHouseKey, SixFieldsOfTheKey) {
  // The key is three groups of a three-digit number and one letter: 012 and А, 003 and Б, 004 and
  // В.
  HouseParts p = split("012А003Б004В");
  EXPECT_EQ(p.number, Variant(12));
  EXPECT_EQ(p.letter, Variant("А"));
  EXPECT_EQ(p.building, Variant(3));
  EXPECT_EQ(p.buildingLetter, Variant("Б"));
  EXPECT_EQ(p.structure, Variant(4));
  EXPECT_EQ(p.structureLetter, Variant("В"));

  // Zero numbers and blank letters stay Null.
  p = split("007 000 000 ");
  EXPECT_EQ(p.number, Variant(7));
  EXPECT_TRUE(p.letter.isNull());
  EXPECT_TRUE(p.building.isNull());
  EXPECT_TRUE(p.buildingLetter.isNull());
  EXPECT_TRUE(p.structure.isNull());
  EXPECT_TRUE(p.structureLetter.isNull());

  // The structure letter only in a key of exactly 12 characters.
  p = split("001 000 002");
  EXPECT_EQ(p.structure, Variant(2));
  EXPECT_TRUE(p.structureLetter.isNull());
}

TEST(SplitHouseKey, NullKeyAndBadNumbers) {
  HouseParts p = split(Variant());
  for (const Variant* v :
       {&p.number, &p.letter, &p.building, &p.buildingLetter, &p.structure, &p.structureLetter})
    EXPECT_TRUE(v->isNull());
  EXPECT_THROW(split("0A1 000 000 "), var::VariantError);
  // A number made of blanks is an error, unlike 000, which gives Null.
  EXPECT_THROW(split("   А000 000 "), var::VariantError);
  // The key ends before the second number, which cannot be read from nothing.
  EXPECT_THROW(split("001"), var::VariantError);
}

TEST(PolicySeries, FormatAndNormalise) {
  EXPECT_EQ(FormatPolicySeries("C341234"), "C34.1234");
  EXPECT_EQ(FormatPolicySeries("C3412345"), "C34.1234");  // characters past the 7th are dropped
  // A point already present is treated like any character, so formatting a series twice adds a
  // second point.
  EXPECT_EQ(FormatPolicySeries("J10.1"), "J10..1");
  EXPECT_EQ(FormatPolicySeries("Ё12Ж"), "Ё12.Ж");
  EXPECT_EQ(FormatPolicySeries("C34"), "C34");
  EXPECT_EQ(FormatPolicySeries(""), "");

  // Only the first letter is converted; the rest stays Cyrillic.
  EXPECT_EQ(NormalizeSeriesLetter("АБ"), "AБ");  // Cyrillic capital А to Latin
  EXPECT_EQ(NormalizeSeriesLetter("ВА"), "BА");  // Cyrillic capital ве to Latin B
  EXPECT_EQ(NormalizeSeriesLetter("AB"), "AB");
  EXPECT_EQ(NormalizeSeriesLetter("аб"), "аб");  // small letters stay
  EXPECT_EQ(NormalizeSeriesLetter("вб"), "вб");
  EXPECT_EQ(NormalizeSeriesLetter(""), "");

  // Blanks go first, so that the trailing point is really last; then the first letter is converted
  // and the rest upper-cased.
  EXPECT_EQ(NormalizeSeries("  Аб 12 34 . "), "AБ1234");
  EXPECT_EQ(NormalizeSeries("а 1."), "А1");  // the small а is upper-cased, not converted
  EXPECT_EQ(NormalizeSeries("Вм..."), "BМ");
  EXPECT_EQ(NormalizeSeries("A. . ."), "A");
  EXPECT_EQ(NormalizeSeries(" . "), "");
  EXPECT_EQ(NormalizeSeries("1.2"), "1.2");
  EXPECT_EQ(NormalizeSeries(""), "");
}

struct FakeCheckList {
  std::vector<bool> items = {false, true, false};
  std::size_t count() const { return items.size(); }
  void setChecked(int i, bool state) { items[i] = state; }
};

// The mixed start state means that each call has to change at least one item.
TEST(CheckListBoxSetAll, TicksAndUnticksEveryItem) {
  FakeCheckList box;
  CheckListBoxSetAll(box, true);
  EXPECT_EQ(box.items, (std::vector<bool>{true, true, true}));
  CheckListBoxSetAll(box, false);
  EXPECT_EQ(box.items, (std::vector<bool>{false, false, false}));
}

}  // namespace
