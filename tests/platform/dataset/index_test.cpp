// Orders, keys, ranges, filters, bookmarks, clones and look-ups of the in-memory dataset.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/dataset/collation.h"
#include "platform/dataset/memory_dataset.h"

namespace {

using ds::DataSetError;
using ds::FieldType;
using ds::MemDataSet;
using var::Date;
using var::Variant;

// ID, NAME, N, DT: names with case, Ё, Latin, digits, Nulls and equal keys.
MemDataSet sample() {
  // IDs follow the order of appending, so the expected lists below can be read as row numbers.
  // Rows 1 and 7 share a name, rows 3 and 5 differ only in case, N is 2 in rows 1, 3 and 6, 1 in
  // rows 4 and 8, and Null in rows 2 and 7.
  MemDataSet set{{{"ID", FieldType::Integer},
                  {"NAME", FieldType::String, 20},
                  {"N", FieldType::SmallInt},
                  {"DT", FieldType::Date}}};
  set.appendRecord({1, "Жуков", 2, "01.01.2020"});
  set.appendRecord({2, "Ёлкин", Variant{}, "02.01.2020"});
  set.appendRecord({3, "Елкин", 2, Variant{}});
  set.appendRecord({4, Variant{}, 1, "01.01.2020"});
  set.appendRecord({5, "елкин", 3, "03.01.2020"});
  set.appendRecord({6, "Smith", 2, "01.01.2020"});
  set.appendRecord({7, "Жуков", Variant{}, "02.01.2020"});
  set.appendRecord({8, "2-й", 1, "01.01.2020"});
  return set;
}

// Walks the visible rows in the current order, so index, range and filter all show in the result.
// It moves the cursor and leaves it at eof, on which some later checks rely.
std::vector<int> ids(MemDataSet& set) {
  std::vector<int> out;
  for (set.first(); !set.eof(); set.next())
    out.push_back(static_cast<int>(set.value("ID").asInt()));
  return out;
}

// ---------------------------------------------------------------------------------------------

struct CompareCase {
  const char* a;
  const char* b;
  bool ignoreCase;
  int expected;  // sign
};

// Comparing bytes would not do: Ё is coded before А and ё after я, while both belong between Е and
// Ж here. Case decides only when all letters are equal. "b" against "A" shows it: if lower case
// came first at each letter, "b" would win, but the letter a precedes b.
const CompareCase kCompare[] = {
    {"ёж", "Жук", false, -1},       // Ё before Ж
    {"Ель", "Ёлка", false, -1},     // Е before Ё
    {"Ёлка", "Еля", false, 1},      // Ё after every Е
    {"елкин", "Елкин", false, -1},  // lower case first when the letters are equal
    {"елкин", "Елкин", true, 0},
    {"Иван", "Иванов", false, -1},    // a prefix first
    {"Smith", "Абрамов", false, -1},  // Latin before Cyrillic
    {"2-й", "Smith", false, -1},      // digits before letters
    {"b", "A", false, 1},             // case folded before the letter decides
    {"яблоко", "Яблоко", true, 0},
    {"", "а", false, -1},
};

class CompareTextTest : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareTextTest, OrdersByAlphabetThenCase) {
  const CompareCase& c = GetParam();
  int got = ds::compareText(c.a, c.b, c.ignoreCase);
  // Only the sign of the result is fixed, so it is folded to -1, 0 or 1.
  EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.a << " vs " << c.b;
  // With the arguments swapped the sign must turn round, and equality must hold both ways; sorting
  // depends on that.
  int back = ds::compareText(c.b, c.a, c.ignoreCase);
  EXPECT_EQ((back > 0) - (back < 0), -c.expected) << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P(Texts, CompareTextTest, testing::ValuesIn(kCompare));

// ---------------------------------------------------------------------------------------------

struct OrderCase {
  const char* name;
  // Given as name, fields, the subset of fields that descends, and whether case is ignored. Field
  // lists are separated by semicolons.
  ds::IndexDef index;
  std::vector<int> expected;
};

// Descending turns the values round but not the ties. By N ascending the groups are Null (2, 7), 1
// (4, 8), 2 (1, 3, 6) and 3 (5). Descending they come as 5, then 1, 3, 6, then 4, 8, then 2, 7,
// each group still in the order of appending. With DT descending as second field, row 3 goes
// behind 1 and 6, because its Null date is now last.
const OrderCase kOrders[] = {
    // Null first; equal keys keep the order of appending (1 before 7, 3 and 5 by case).
    {"TextWithNullAndEqualKeys", {"I", "NAME"}, {4, 8, 6, 5, 3, 2, 1, 7}},
    {"TextIgnoringCaseKeepsAppendOrder", {"I", "NAME", "", true}, {4, 8, 6, 3, 5, 2, 1, 7}},
    {"IntegerNullFirst", {"I", "N"}, {2, 7, 4, 8, 1, 3, 6, 5}},
    {"IntegerDescendingNullLast", {"I", "N", "N"}, {5, 1, 3, 6, 4, 8, 2, 7}},
    {"TwoFieldsSecondDescending", {"I", "N;DT", "DT"}, {2, 7, 4, 8, 1, 6, 3, 5}},
    {"DateThenText", {"I", "DT;NAME"}, {3, 4, 8, 6, 1, 2, 7, 5}},
};

// GoogleTest finds this by argument type and prints the case name in failures instead of the
// object's bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name;
}

class IndexOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(IndexOrderTest, WalksInIndexOrder) {
  const OrderCase& c = GetParam();
  MemDataSet set = sample();
  set.addIndex(c.index);
  set.setIndex("I");
  EXPECT_EQ(ids(set), c.expected);
  EXPECT_EQ(set.recordCount(), 8);

  // A row appended afterwards takes its place in the order at once.
  MemDataSet later = sample();
  // Leaves the fields but no rows, so the index exists before the first row and has to be kept up
  // with every post.
  later.emptyDataSet();
  later.addIndex(c.index);
  later.setIndex("I");
  MemDataSet full = sample();
  // This set has no index, so it yields the rows as they were appended. The copy needs that order
  // for its equal keys to fall as expected.
  for (full.first(); !full.eof(); full.next()) {
    later.append();
    for (int f = 0; f < full.fieldCount(); ++f) later.setValue(f, full.value(f));
    later.post();
  }
  EXPECT_EQ(ids(later), c.expected);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique,
// which binds the `name` field of each case.
INSTANTIATE_TEST_SUITE_P(Orders, IndexOrderTest, testing::ValuesIn(kOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// An index built over existing rows and one kept up while the same rows are appended agree,
// for every field type, Nulls, negative numbers, case, Ё and descending fields.
TEST(IndexTest, BuildingOverRowsAndAppendingGiveOneOrder) {
  // ID holds the row number and is what `ids` reads back, so it has to stay an Integer without
  // Nulls.
  const std::vector<ds::FieldDef> fields = {
      {"ID", FieldType::Integer}, {"T", FieldType::String, 4},  {"S", FieldType::SmallInt},
      {"L", FieldType::LargeInt}, {"F", FieldType::Float},      {"M", FieldType::Decimal, 2},
      {"D", FieldType::Date},     {"TS", FieldType::Timestamp}, {"B", FieldType::Boolean},
      {"X", FieldType::Memo}};
  const char* letters[] = {"а", "А", "е", "Е", "ё", "Ё", "ж", "Ж", "a", "A", "z", "1", " ", "-"};
  // The fixed seed gives the same rows on each run. Plain remainders keep it so across standard
  // libraries, whose distributions may differ.
  std::mt19937 random(20240301);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<std::vector<Variant>> rows;
  for (int r = 0; r < 400; ++r) {
    std::string text;
    // Zero to three letters, so T is never cut at its four characters, and the empty text occurs
    // beside Null.
    for (int k = pick(4); k > 0; --k) text += letters[pick(14)];
    // Steps of one half from -1.5 to 1.5. A zero is stored below as -0.0, so the sign of zero is
    // covered too.
    double f = (pick(7) - 3) * 0.5;
    // The values come from small sets, so 400 rows hold many equal keys and the tie order is
    // tested as well. L takes multiples of 2^40, whose low 32 bits are all zero: a comparison cut
    // to 32 bits would see them all as equal.
    rows.push_back(
        {r, pick(6) ? Variant{text} : Variant{}, pick(5) ? Variant{pick(7) - 3} : Variant{},
         Variant{std::int64_t{pick(5) - 2} << 40}, pick(6) ? Variant{f == 0 ? -0.0 : f} : Variant{},
         var::Decimal{pick(9) - 4, 2}, Date{pick(3)},
         var::Timestamp{Date{pick(2)}, var::Time{static_cast<std::uint32_t>(pick(3))}},
         pick(3) ? Variant{pick(2) == 1} : Variant{}, Variant{text + text}});
  }
  // Only the first definition includes the unique ID; in the others equal keys must fall back to
  // the order of appending.
  const ds::IndexDef defs[] = {{"A", "T;ID", "ID"},     {"B", "T", "", true}, {"C", "S;F;M", "F"},
                               {"D", "L;D;TS", "L;TS"}, {"E", "B;X", "B"},    {"F", "X", "X", true},
                               {"G", "M;T;S", "T"}};
  for (const auto& def : defs) {
    MemDataSet built{fields};
    for (const auto& row : rows) {
      built.append();
      for (std::size_t f = 0; f < row.size(); ++f) built.setValue(static_cast<int>(f), row[f]);
      built.post();
    }
    // Indexed after all rows are in, so the order is built in one go.
    built.addIndex(def);
    built.setIndex(def.name);
    MemDataSet kept{fields};
    // Indexed while still empty, so each post has to find the row's place.
    kept.addIndex(def);
    kept.setIndex(def.name);
    for (const auto& row : rows) {
      kept.append();
      for (std::size_t f = 0; f < row.size(); ++f) kept.setValue(static_cast<int>(f), row[f]);
      kept.post();
    }
    EXPECT_EQ(ids(built), ids(kept)) << def.name;
  }
}

TEST(IndexTest, BadDefinitionsAreRefused) {
  MemDataSet set = sample();
  EXPECT_THROW(set.addIndex({"", "ID"}), DataSetError);
  EXPECT_THROW(set.addIndex({"X", "NOPE"}), DataSetError);
  EXPECT_THROW(set.addIndex({"X", ""}), DataSetError);
  EXPECT_THROW(set.addIndex({"X", "ID", "NAME"}), DataSetError);  // descending outside the index
  // The name was used in three refused definitions above. Adding it now succeeds only if a refusal
  // leaves nothing behind.
  set.addIndex({"X", "ID"});
  // Index names are compared without regard to case, so "x" is already taken.
  EXPECT_THROW(set.addIndex({"x", "NAME"}), DataSetError);
  EXPECT_THROW(set.setIndex("Y"), DataSetError);
  EXPECT_THROW(set.findKey({1}), DataSetError);  // no current index
  EXPECT_THROW(set.setRange({1}, {2}), DataSetError);
}

TEST(IndexTest, EditMovesTheRowAndTheCursorFollowsIt) {
  MemDataSet set = sample();
  set.setIndexFields("ID");
  ASSERT_TRUE(set.findKey({3}));
  set.edit();
  set.setValue("ID", 10);
  // Posting moves the row from third place to the last, as its key went from 3 to 10. The cursor
  // stays with the row and not with the place.
  set.post();
  EXPECT_EQ(set.value("NAME").text(), "Елкин");  // still on the edited row
  set.next();
  EXPECT_TRUE(set.eof());  // it is the last in the order now
  EXPECT_EQ(ids(set), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 10}));
  EXPECT_EQ(set.indexFieldNames(), "ID");
  // An empty field list returns to the order of appending, where the edited row is still third.
  set.setIndexFields("");
  EXPECT_EQ(ids(set), (std::vector<int>{1, 2, 10, 4, 5, 6, 7, 8}));  // storage order unchanged
}

// ---------------------------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  const char* index;
  // May be shorter than the index; then only the leading fields are compared.
  std::vector<Variant> key;
  int expected;  // the row found, 0 for a miss
};

// A Null in the key is a value to look for, not a wildcard: with N;DT the key 2, Null finds row 3,
// the one row with N 2 and no date. The partial key 1 matches rows 4 and 8, and the first in the
// order wins. "ЕЛКИН" misses although rows 3 and 5 differ from it only in case.
const KeyCase kKeys[] = {
    {"FirstOfEqualKeys", "NAME", {"Жуков"}, 1},
    {"CaseMatters", "NAME", {"елкин"}, 5},
    {"Null", "NAME", {Variant{}}, 4},
    {"Miss", "NAME", {"Иванов"}, 0},
    {"MissBetweenCases", "NAME", {"ЕЛКИН"}, 0},
    {"ConvertedToTheFieldType", "N", {"3"}, 5},
    {"TwoFields", "N;DT", {2, Date::fromYmd(2020, 1, 1)}, 1},
    {"TwoFieldsNullDate", "N;DT", {2, Variant{}}, 3},
    {"PartialKey", "N;DT", {1}, 4},
    {"TwoFieldsMiss", "N;DT", {3, Date::fromYmd(2020, 1, 1)}, 0},
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class FindKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(FindKeyTest, FindsTheFirstRowOrStays) {
  const KeyCase& c = GetParam();
  MemDataSet set = sample();
  set.setIndexFields(c.index);
  // Moves off the first row, so that a miss which sent the cursor back to the start would be
  // noticed.
  set.next();
  set.next();
  Variant before = set.value("ID");
  bool found = set.findKey(c.key);
  EXPECT_EQ(found, c.expected != 0);
  // On a miss the cursor must still be on the row where it stood before.
  EXPECT_EQ(set.value("ID"), found ? Variant{c.expected} : before);
}

INSTANTIATE_TEST_SUITE_P(Keys, FindKeyTest, testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindKeyTest, AKeyIsNeverCutOrRoundedIntoAnotherRowsKey) {
  MemDataSet set{{{"CODE", FieldType::String, 3}, {"SUM", FieldType::Decimal, 2}}};
  set.appendRecord({"Ёжи", "1.01"});
  set.appendRecord({"Ёжик", "1.00"});  // stored cut to "Ёжи"
  set.setIndexFields("CODE");
  // Cut to the three characters of the field, this key would wrongly match both rows.
  EXPECT_FALSE(set.findKey({"Ёжиков"}));  // no row holds six characters
  set.setRange({"Ёжиков"}, {"Я"});
  EXPECT_EQ(set.recordCount(), 0);  // "Ёжи" lies before the bound
  set.setIndexFields("SUM");
  EXPECT_TRUE(set.findKey({var::Decimal{101, 2}}));
  // The whole number 1 equals the stored 1.00, so nothing is lost in the conversion.
  EXPECT_TRUE(set.findKey({1}));
  // Two decimals cannot hold 1.005. Posting rounds such a value, as the DecimalExact case shows,
  // but a key, filter or look-up value is refused, because rounding would find a row that does not
  // have it.
  EXPECT_THROW(set.findKey({1.005}), DataSetError);
  EXPECT_THROW(set.findKey({"1.005"}), DataSetError);
  EXPECT_THROW(set.setFilter("[SUM] = '1.005'"), DataSetError);
  EXPECT_THROW(set.locate("SUM", {var::Decimal{1005, 3}}), DataSetError);
  // Three decimals are accepted when the last is zero: 1.010 is exactly 1.01.
  set.setFilter("[SUM] = '1.010'");
  EXPECT_EQ(set.recordCount(), 1);
  MemDataSet dates{{{"D", FieldType::Date}}};
  dates.appendRecord({Date::fromYmd(2020, 1, 1)});
  dates.setIndexFields("D");
  // A timestamp at midnight equals the date, while one with 09:00 would lose its time and is
  // refused.
  EXPECT_TRUE(dates.findKey({var::Timestamp{Date::fromYmd(2020, 1, 1), var::Time{}}}));
  EXPECT_THROW(
      dates.findKey({var::Timestamp{Date::fromYmd(2020, 1, 1), var::Time::fromHms(9, 0, 0)}}),
      DataSetError);
}

TEST(FindKeyTest, TooLongAKeyOrAValueOfAnotherTypeIsAnError) {
  MemDataSet set = sample();
  set.setIndexFields("N");
  // The index has one field, so two values are too many. An empty key is refused too, although
  // setRange accepts an empty bound.
  EXPECT_THROW(set.findKey({1, 2}), DataSetError);
  EXPECT_THROW(set.findKey({}), DataSetError);
  EXPECT_THROW(set.findKey({"не число"}), DataSetError);
  EXPECT_THROW(set.findKey({70000}), DataSetError);  // outside the 16-bit field
}

// ---------------------------------------------------------------------------------------------

struct RangeCase {
  const char* name;
  const char* index;
  // Both bounds are included and may be shorter than the index. An empty start means from the
  // first row.
  std::vector<Variant> start;
  std::vector<Variant> end;
  std::vector<int> expected;
};

// Null lies below every value. From (1, 01.01.2020) to (2, 01.01.2020) row 3 is therefore inside,
// its Null date being lower than the upper bound. Between "Е" and "Ж" the names of rows 5, 3 and 2
// are found, but "Жуков" is not: it is longer than the bound "Ж" and so sorts after it.
const RangeCase kRanges[] = {
    {"BothBoundsIncluded", "N", {1}, {2}, {4, 8, 1, 3, 6}},
    {"SingleValue", "N", {3}, {3}, {5}},
    {"NullIsTheLowest", "N", {Variant{}}, {1}, {2, 7, 4, 8}},
    {"OnlyNull", "N", {Variant{}}, {Variant{}}, {2, 7}},
    {"StartAfterEnd", "N", {3}, {1}, {}},
    {"AboveEveryRow", "N", {4}, {9}, {}},
    {"BelowEveryRow", "ID", {-5}, {0}, {}},
    {"PartialKeyOfTwoFields", "N;DT", {2}, {2}, {3, 1, 6}},
    {"TwoFieldBounds",
     "N;DT",
     {1, Date::fromYmd(2020, 1, 1)},
     {2, Date::fromYmd(2020, 1, 1)},
     {4, 8, 3, 1, 6}},
    {"TextBoundsByAlphabet", "NAME", {"Е"}, {"Ж"}, {5, 3, 2}},
    {"EmptyStartStartsAtTheBeginning", "ID", {}, {2}, {1, 2}},
};

void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.name;
}

class RangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeTest, ShowsTheRowsBetweenTheBounds) {
  const RangeCase& c = GetParam();
  MemDataSet set = sample();
  set.setIndexFields(c.index);
  set.setRange(c.start, c.end);
  // True even when no row lies between the bounds: an empty range is still a range.
  EXPECT_TRUE(set.hasRange());
  EXPECT_EQ(ids(set), c.expected);
  EXPECT_EQ(set.recordCount(), static_cast<int>(c.expected.size()));
  EXPECT_EQ(set.isEmpty(), c.expected.empty());
  set.cancelRange();
  EXPECT_EQ(set.recordCount(), 8);
}

INSTANTIATE_TEST_SUITE_P(Ranges, RangeTest, testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RangeTest, RowsPostedIntoTheRangeAppearAndFindKeyStaysInside) {
  MemDataSet set = sample();
  set.setIndexFields("N");
  set.setRange({2}, {2});
  EXPECT_FALSE(set.findKey({3}));  // outside the range
  ASSERT_TRUE(set.findKey({2}));
  EXPECT_EQ(set.value("ID").asInt(), 1);
  // Both rows are stored, but only the one with N 2 joins the visible rows, behind its equals. The
  // other is counted once the range is gone.
  set.appendRecord({9, "Новиков", 2});
  set.appendRecord({10, "Орлов", 5});  // outside
  EXPECT_EQ(ids(set), (std::vector<int>{1, 3, 6, 9}));
  // recNo counts from 0 among the visible rows, so 3 is the fourth of four.
  EXPECT_EQ(set.recNo(), 3);  // still on the last row at eof
  set.setIndexFields("ID");   // a new order drops the range
  EXPECT_FALSE(set.hasRange());
  EXPECT_EQ(set.recordCount(), 10);
}

// ---------------------------------------------------------------------------------------------

struct FilterCase {
  const char* expression;
  std::vector<int> expected;
};

// AND binds tighter than OR. In "[N] = 3 OR [NAME] = 'Smith' AND [N] = 2" row 5 passes by the
// first part and row 6 by the second; read from left to right, only row 6 would remain. Null
// satisfies no comparison, so "[N] < '2'" leaves out rows 2 and 7, although Null sorts lowest in
// an index. A doubled quote inside a text stands for one, and the brackets around a field name may
// be left out.
const FilterCase kFilters[] = {
    {"[NAME] = 'Жуков'", {1, 7}},
    {"[NAME] <> 'Жуков'", {2, 3, 5, 6, 8}},  // a Null name satisfies no comparison
    {"[N] >= 2", {1, 3, 5, 6}},
    {"[N] < '2'", {4, 8}},
    {"N IS NULL", {2, 7}},
    {"[N] is not null and [DT] = '01.01.2020'", {1, 4, 6, 8}},
    {"[N] = 3 OR [NAME] = 'Smith' AND [N] = 2", {5, 6}},
    {"[NAME] = 'Д''Артаньян'", {}},
    {"[NAME] >= 'Е' AND [NAME] < 'Ж'", {2, 3, 5}},
};

class FilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, HidesRowsThatDoNotSatisfyIt) {
  const FilterCase& c = GetParam();
  MemDataSet set = sample();
  set.setFilter(c.expression);
  EXPECT_TRUE(set.filtered());
  EXPECT_EQ(ids(set), c.expected);
  EXPECT_EQ(set.recordCount(), static_cast<int>(c.expected.size()));
  set.clearFilter();
  EXPECT_EQ(set.recordCount(), 8);
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterTest, testing::ValuesIn(kFilters));

TEST(FilterTest, WhatTheFilterCannotSayIsAnError) {
  MemDataSet set = sample();
  // Besides unknown fields and operators the list holds values that do not fit the field, such as
  // 1.5 for a SmallInt, and parentheses, which the filter language does not take.
  for (const char* bad : {"[NOPE] = 1", "[N] = 'x'", "[N] = 1.5", "[N] == 1", "[N] = ''",
                          "([N] = 1)", "[N] = 1 XOR [N] = 2", "[NAME] = 'open", "[N] LIKE 1"}) {
    try {
      set.setFilter(bad);
      // Records the failure without leaving the loop, so the remaining expressions are still
      // tried.
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const DataSetError& e) {
      // The message has to quote something, so that the user can see what was refused.
      EXPECT_NE(std::string(e.what()).find("'"), std::string::npos) << e.what();
    }
  }
  // None of the refused expressions may stay in force.
  EXPECT_FALSE(set.filtered());
}

TEST(FilterTest, PredicateWorksWithIndexAndRange) {
  MemDataSet set = sample();
  set.setIndexFields("N");
  set.setRange({1}, {2});
  // Range and filter both apply: N from 1 to 2 gives 4, 8, 1, 3, 6, and the even IDs leave 4, 8, 6
  // in index order.
  set.setFilter([](const ds::RowView& row) { return row.value("ID").asInt() % 2 == 0; });
  EXPECT_EQ(ids(set), (std::vector<int>{4, 8, 6}));
  // The walk ended on the last of three visible rows, which is number 2 counted from 0.
  EXPECT_EQ(set.recNo(), 2);
  EXPECT_TRUE(set.locate("NAME", {"Smith"}));
  EXPECT_FALSE(set.locate("NAME", {"Жуков"}));  // row 1 is hidden by the filter
}

// ---------------------------------------------------------------------------------------------

TEST(CloneTest, MovesOnItsOwnAndSharesTheRows) {
  MemDataSet set = sample();
  set.setIndexFields("NAME");
  set.setFilter("[N] = 2");
  // With N = 2 in the order of names the original shows 6 (Smith), 3 (Елкин) and 1 (Жуков), and
  // now stands on 6.
  set.first();
  MemDataSet cursor = set.clone();
  // The clone starts fresh: order of appending, no filter, no range.
  EXPECT_EQ(cursor.indexFieldNames(), "");
  EXPECT_FALSE(cursor.filtered());
  EXPECT_EQ(cursor.recordCount(), 8);
  cursor.setIndexFields("ID");
  cursor.setRange({5}, {8});
  EXPECT_EQ(ids(cursor), (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(set.value("ID").asInt(), 6);  // the original did not move
  set.next();
  EXPECT_EQ(set.value("ID").asInt(), 3);

  // A row edited through the clone is seen, in its new place, by the original.
  ASSERT_TRUE(cursor.findKey({7}));
  cursor.edit();
  cursor.setValue("N", 2);
  // Together with N = 2 this lets row 7 through the original's filter and places it between Smith
  // and Елкин.
  cursor.setValue("NAME", "Абрамов");
  cursor.post();
  EXPECT_EQ(ids(set), (std::vector<int>{6, 7, 3, 1}));
  EXPECT_EQ(set.recNo(), 3);  // at eof on the last row
  // Added through the original, yet the clone holds the row as well: its ID 9 is outside the
  // range, and the count rises to 9 when the range is cancelled.
  set.appendRecord({9, "Яковлев", 2});
  EXPECT_EQ(cursor.recordCount(), 4);  // outside the clone's range
  cursor.cancelRange();
  EXPECT_EQ(cursor.recordCount(), 9);
}

TEST(BookmarkTest, ReturnsToTheRowInAnyCursorOfTheRows) {
  MemDataSet set = sample();
  set.setIndexFields("NAME");
  ASSERT_TRUE(set.findKey({"Smith"}));
  // Marks the row and not its position, so it also works in a clone that has another order.
  ds::Bookmark mark = set.bookmark();
  set.first();
  set.gotoBookmark(mark);
  EXPECT_EQ(set.value("ID").asInt(), 6);
  set.next();
  EXPECT_EQ(set.value("ID").asInt(), 5);  // going on from there in the index order

  MemDataSet cursor = set.clone();
  cursor.gotoBookmark(mark);
  EXPECT_EQ(cursor.value("ID").asInt(), 6);
  cursor.setFilter("[N] = 1");
  EXPECT_THROW(cursor.gotoBookmark(mark), DataSetError);  // hidden by the filter
  // Has the same contents but rows of its own, and the bookmark belongs to the rows it was taken
  // from.
  MemDataSet other = sample();
  EXPECT_THROW(other.gotoBookmark(mark), DataSetError);  // not its rows
  // Without rows there is nothing to mark.
  other.emptyDataSet();
  EXPECT_THROW((void)other.bookmark(), DataSetError);
}

// ---------------------------------------------------------------------------------------------

TEST(LocateTest, NullEqualsNullAndTheFirstInTheOrderWins) {
  MemDataSet set = sample();
  // Rows 2 and 7 both have Null in N and this date. No index is set, so the first appended wins.
  // The text is converted to the date type of the field.
  EXPECT_TRUE(set.locate("N;DT", {Variant{}, "02.01.2020"}));
  EXPECT_EQ(set.value("ID").asInt(), 2);
  EXPECT_TRUE(set.locate("NAME", {Variant{}}));
  EXPECT_EQ(set.value("ID").asInt(), 4);
  EXPECT_FALSE(set.locate("NAME;N", {"Жуков", 3}));
  EXPECT_EQ(set.value("ID").asInt(), 4);        // a miss leaves the cursor
  EXPECT_FALSE(set.locate("NAME", {"ЖУКОВ"}));  // texts exactly

  set.setIndexFields("ID");
  // Under the descending order row 7 comes before row 1, which turns round which "Жуков" is found
  // first.
  set.addIndex({"DOWN", "ID", "ID"});
  set.setIndex("DOWN");
  EXPECT_TRUE(set.locate("NAME", {"Жуков"}));
  EXPECT_EQ(set.value("ID").asInt(), 7);  // first in the descending order
  // Takes the date of row 7, the first match in the current order; row 1 would give 01.01.2020.
  // Without a match the result is Null and not an error.
  EXPECT_EQ(set.lookup("NAME", {"Жуков"}, "DT"), Variant{Date::fromYmd(2020, 1, 2)});
  EXPECT_TRUE(set.lookup("NAME", {"Никто"}, "DT").isNull());

  // Rows posted after the first look-up are found too, and edited keys move.
  set.appendRecord({9, "Жуков", 5});
  EXPECT_TRUE(set.locate("NAME;N", {"Жуков", 5}));
  EXPECT_EQ(set.value("ID").asInt(), 9);
  // The cursor is still on row 9 after the look-up above, so this changes a key already searched
  // for. The old key must then miss and the new one hit.
  set.edit();
  set.setValue("N", 6);
  set.post();
  EXPECT_FALSE(set.locate("NAME;N", {"Жуков", 5}));
  EXPECT_TRUE(set.locate("NAME;N", {"Жуков", 6}));
  // A look-up needs one value for each field named, unlike findKey, which accepts the leading part
  // of a key.
  EXPECT_THROW(set.locate("NAME;N", {"Жуков"}), DataSetError);
  EXPECT_THROW(set.lookup("NAME", {"Жуков"}, "NOPE"), DataSetError);
}

// ---------------------------------------------------------------------------------------------

struct PostCase {
  const char* name;
  ds::FieldDef field;
  Variant value;
  Variant stored;                 // what the row holds after the post
  const char* refused = nullptr;  // or a fragment of the refusal; the row is then not stored
};

// Text is cut by characters and not bytes: "Ёжи" takes six bytes in UTF-8 and fits a field of
// three. Numbers out of range are refused and not wrapped: 40000 is above 32767, and -2147483649
// is one below the 32-bit minimum. "1234567.895" is rounded at the half to 1234567.90, kept as
// 123456790 with two decimals.
const PostCase kPosts[] = {
    {"TextCutToItsCharacters", {"S", FieldType::String, 3}, "Ёжиков", "Ёжи"},
    {"MemoKeepsLongText", {"M", FieldType::Memo}, std::string(70000, 'x'), std::string(70000, 'x')},
    {"SmallIntTooBig", {"N", FieldType::SmallInt}, 40000, {}, "вне диапазона поля 'N'"},
    {"IntegerTooSmall", {"N", FieldType::Integer}, std::int64_t{-2147483649}, {}, "вне диапазона"},
    {"LargeIntKeepsSixtyFourBits",
     {"N", FieldType::LargeInt},
     std::int64_t{1} << 40,
     std::int64_t{1} << 40},
    {"IntegerFromText", {"N", FieldType::Integer}, "12a", {}, "недопустимо для поля 'N'"},
    {"DecimalExact", {"SUM", FieldType::Decimal, 2}, "1234567.895", var::Decimal{123456790, 2}},
    {"DecimalFromComma", {"SUM", FieldType::Decimal, 2}, "12,5", {}, "недопустимо для поля 'SUM'"},
    {"FloatKeepsDouble", {"F", FieldType::Float}, 0.1, 0.1},
    {"DateFromWrongText", {"D", FieldType::Date}, "31.02.2021", {}, "поля 'D' типа Date"},
    {"TimestampKeepsTime",
     {"T", FieldType::Timestamp},
     var::Timestamp{Date::fromYmd(2021, 3, 4), var::Time::fromHms(23, 59, 58, 123)},
     var::Timestamp{Date::fromYmd(2021, 3, 4), var::Time::fromHms(23, 59, 58, 123)}},
    {"BooleanFromText", {"B", FieldType::Boolean}, "да", {}, "поля 'B' типа Boolean"},
};

void PrintTo(const PostCase& c, std::ostream* os) {
  *os << c.name;
}

class PostTest : public testing::TestWithParam<PostCase> {};

TEST_P(PostTest, StoresTheConvertedValueOrRefusesTheRow) {
  const PostCase& c = GetParam();
  MemDataSet set{{{"ID", FieldType::Integer}, c.field}};
  // One path serves both outcomes: a post that succeeds requires `refused` to be null, and one
  // that throws requires it to be set and found in the message.
  try {
    set.appendRecord({1, c.value});
    EXPECT_EQ(c.refused, nullptr) << "accepted";
  } catch (const DataSetError& e) {
    ASSERT_NE(c.refused, nullptr) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
    // A refused row must leave nothing in the dataset.
    EXPECT_EQ(set.recordCount(), 0);
    return;
  }
  set.first();
  Variant got = set.value(1);
  // Compares the kind of value held as well as the value, so the conversion to the field's type is
  // checked and not just equality.
  EXPECT_EQ(got.storage().index(), c.stored.storage().index()) << got.text();
  EXPECT_EQ(got, c.stored) << got.text();
}

INSTANTIATE_TEST_SUITE_P(Fields, PostTest, testing::ValuesIn(kPosts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PostTest, EditKeepsTheUntouchedFieldsAndCancelKeepsTheRow) {
  MemDataSet set = sample();
  set.setIndexFields("ID");
  ASSERT_TRUE(set.findKey({2}));
  set.edit();
  set.setValue("NAME", Variant{});
  // During an edit the new value is read back before it is posted.
  EXPECT_TRUE(set.value("NAME").isNull());
  EXPECT_EQ(set.value("DT"), Variant{Date::fromYmd(2020, 1, 2)});
  set.post();
  EXPECT_TRUE(set.value("NAME").isNull());
  EXPECT_TRUE(set.value("N").isNull());
  EXPECT_EQ(set.value("DT"), Variant{Date::fromYmd(2020, 1, 2)});
  set.edit();
  set.setValue("N", 9);
  // Drops the pending 9, so N reads as Null again, while the posted change of NAME is not touched.
  set.cancel();
  EXPECT_TRUE(set.value("N").isNull());
}

TEST(DefinitionTest, DefiningAgainDiscardsRowsIndexesAndSettings) {
  MemDataSet set = sample();
  set.addIndex({"I", "NAME"});
  set.setIndex("I");
  set.setFilter("[N] = 2");
  // Calling it on a dataset in use starts over: rows, index and filter go together, because they
  // refer to fields that no longer exist.
  set.createDataSet({{"A", FieldType::String, 5}});
  EXPECT_TRUE(set.active());
  EXPECT_EQ(set.fieldCount(), 1);
  EXPECT_EQ(set.recordCount(), 0);
  EXPECT_FALSE(set.filtered());
  EXPECT_EQ(set.indexName(), "");
  // The index is gone and not just deselected.
  EXPECT_THROW(set.setIndex("I"), DataSetError);

  // Without field definitions the dataset is inactive and refuses new rows.
  MemDataSet none;
  EXPECT_FALSE(none.active());
  EXPECT_THROW(none.append(), DataSetError);
}

}  // namespace
