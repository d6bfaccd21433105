/*
 * Exercises two layers of the in-memory data set: the conversion of one value to its field's type,
 * and the row store with its cursor built on top. The conversion half is driven by a table, where
 * each entry gives a field, an input and either the expected value or a fragment of the refusal.
 * The row half builds a fresh three-field set in nearly every test, fills it through appendRecord
 * or append and setValue, and reads it back through the cursor. Writes need an edit or insert
 * state, moving on posts a pending edit, and reads need an open set. Refusals are expected as
 * DataSetError.
 */
#include "platform/dataset/memory_dataset.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using ds::DataSetError;
using ds::FieldDef;
using ds::FieldType;
using ds::MemDataSet;
using var::Date;
using var::Decimal;
using var::Variant;

// ---------------------------------------------------------------------------------------------
// Conversion of a value to its field's type.

struct ConvertCase {
  // Becomes part of the registered test name, so it may hold only letters, digits and underscores
  // and must be unique in the table.
  const char* name;
  FieldDef def;
  Variant input;
  // Left as a default Variant in refusal cases, where the test returns before looking at it.
  Variant expected;               // compared by type and value
  // Null means that the conversion must succeed; this pointer alone decides which branch of the
  // test runs.
  const char* refused = nullptr;  // a fragment of the refusal instead
};

// A Decimal is written as unscaled digits and a scale, so Decimal{-250, 2} is -2.50 and becomes
// the integer -3, away from zero. In the same way -1.25 in a field of scale 1 becomes -1.3,
// written as Decimal{-13, 1}. The third member of a FieldDef is the scale for a Decimal field but
// the length in characters for a String field.
const ConvertCase kConvert[] = {
    // Integers: converted and range-checked by width.
    {"IntegerFromText", {"N", FieldType::Integer}, "42", std::int64_t{42}},
    {"IntegerFromDoubleRoundsHalfAway", {"N", FieldType::Integer}, 2.5, std::int64_t{3}},
    {"IntegerFromDecimal", {"N", FieldType::Integer}, Decimal{-250, 2}, std::int64_t{-3}},
    {"SmallIntUpperBound", {"N", FieldType::SmallInt}, 32767, std::int64_t{32767}},
    {"SmallIntOverflow", {"N", FieldType::SmallInt}, 32768, {}, "вне диапазона поля 'N'"},
    {"IntegerUpperBound",
     {"N", FieldType::Integer},
     std::int64_t{2147483647},
     std::int64_t{2147483647}},
    {"IntegerOverflow", {"N", FieldType::Integer}, std::int64_t{2147483648}, {}, "вне диапазона"},
    {"LargeIntKeepsWide",
     {"N", FieldType::LargeInt},
     std::int64_t{5000000000},
     std::int64_t{5000000000}},
    {"IntegerFromWord", {"N", FieldType::Integer}, "abc", {}, "недопустимо для поля 'N'"},

    // Fixed point keeps the field's scale, rounding half away from zero.
    {"DecimalFromText", {"SUM", FieldType::Decimal, 2}, "12.345", Decimal{1235, 2}},
    {"DecimalFromInteger", {"SUM", FieldType::Decimal, 2}, 7, Decimal{700, 2}},
    {"DecimalNegativeHalf", {"SUM", FieldType::Decimal, 1}, Decimal{-125, 2}, Decimal{-13, 1}},
    {"FloatFromDecimal", {"F", FieldType::Float}, Decimal{125, 2}, 1.25},

    // Texts are cut by characters, not bytes.
    {"StringCutsCyrillicByCharacters", {"S", FieldType::String, 4}, "Иванова", "Иван"},
    {"StringFitsExactly", {"S", FieldType::String, 4}, "Ёлка", "Ёлка"},
    {"StringWithoutLimit", {"S", FieldType::String}, "Иванов-Петров", "Иванов-Петров"},
    {"StringFromDate", {"S", FieldType::String, 10}, Date::fromYmd(2020, 12, 31), "31.12.2020"},
    {"StringKeepsEmptyText", {"S", FieldType::String, 10}, "", ""},

    // Dates.
    {"DateFromText", {"D", FieldType::Date}, "31.12.2020", Date::fromYmd(2020, 12, 31)},
    {"DateFromTimestamp",
     {"D", FieldType::Date},
     var::Timestamp{Date::fromYmd(2021, 1, 2), var::Time::fromHms(10, 30, 0)},
     Date::fromYmd(2021, 1, 2)},
    {"TimestampFromDate",
     {"T", FieldType::Timestamp},
     Date::fromYmd(2021, 1, 2),
     var::Timestamp{Date::fromYmd(2021, 1, 2), var::Time{}}},
    {"DateThatDoesNotExist", {"D", FieldType::Date}, "32.13.2020", {}, "поля 'D' типа Date"},

    {"BooleanFromNumber", {"B", FieldType::Boolean}, 1, true},

    // Null and the empty text.
    {"NullStaysNull", {"N", FieldType::Integer}, Variant{}, Variant{}},
    {"EmptyTextIntoNumberIsNull", {"N", FieldType::Integer}, "", Variant{}},
    {"EmptyTextIntoDateIsNull", {"D", FieldType::Date}, "", Variant{}},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ConvertCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ConvertCase& c, std::ostream* os) {
  *os << c.name;
}

class ConvertTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTest, ConvertsOrRefuses) {
  const ConvertCase& c = GetParam();
  if (c.refused) {
    try {
      ds::convertToField(c.def, c.input);
      // FAIL records the failure and returns instead of throwing a DataSetError, so the handler
      // below cannot mistake it for a refusal.
      FAIL() << "expected a refusal";
    } catch (const DataSetError& e) {
      // A fragment is enough, so the wording around it may change while the field name or the
      // reason stays pinned.
      EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
    }
    // A refusal has no result to compare, so the value checks below must not run.
    return;
  }
  Variant got = ds::convertToField(c.def, c.input);
  // The index of the active alternative is checked apart from the value, so an integer result
  // where a Decimal is expected fails on its type.
  EXPECT_EQ(got.storage().index(), c.expected.storage().index()) << got.text();
  EXPECT_EQ(got, c.expected) << got.text();
  if (c.expected.isDecimal()) {  // the field's scale, not the input's
    // 12.35 can be held as 1235 with scale 2 or as 12350 with scale 3; only the first fits a field
    // of size 2.
    EXPECT_EQ(std::get<Decimal>(got.storage()).scale, c.def.size);
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, ConvertTest, testing::ValuesIn(kConvert),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Rows and the cursor.

MemDataSet people() {
  // The order matters: appendRecord takes its values by position, and the lookup test expects
  // PRS_NAME at index 1.
  return MemDataSet{{{"PRS_CD", FieldType::Integer},
                     {"PRS_NAME", FieldType::String, 20},
                     {"PRS_DT_BITH", FieldType::Date}}};
}

// Walks the cursor from the first row to the end and leaves it there, so a caller that needs a
// current row afterwards has to position it again.
std::vector<std::string> names(ds::DataSet& set) {
  std::vector<std::string> out;
  for (set.first(); !set.eof(); set.next()) out.push_back(set.value("PRS_NAME").text());
  return out;
}

TEST(MemDataSetTest, EmptyDataSetIsAtBothEnds) {
  MemDataSet set = people();
  set.first();
  EXPECT_TRUE(set.bof());
  EXPECT_TRUE(set.eof());
  EXPECT_TRUE(set.isEmpty());
  // Record numbers start at 0, which leaves -1 to mean that there is no current row.
  EXPECT_EQ(set.recNo(), -1);
  EXPECT_TRUE(set.value("PRS_CD").isNull());
  set.next();  // quiet at the end
  EXPECT_TRUE(set.eof());
}

TEST(MemDataSetTest, RowsComeBackInAppendOrderAndTyped) {
  MemDataSet set = people();
  set.appendRecord({1, "Иванов", "01.02.1980"});
  // A list shorter than the field list is accepted; values fill the fields from the left and the
  // rest stay Null.
  set.appendRecord({"2", "Петров"});  // the birth date stays Null
  EXPECT_EQ(set.recordCount(), 2);
  EXPECT_EQ(set.recNo(), 1);  // the appended row is the current one

  set.first();
  EXPECT_FALSE(set.isEmpty());
  EXPECT_TRUE(set.bof());
  EXPECT_EQ(set.value("PRS_CD").asInt(), 1);
  EXPECT_TRUE(set.value("PRS_DT_BITH").isDate());
  EXPECT_EQ(set.value("PRS_DT_BITH").asDate(), Date::fromYmd(1980, 2, 1));
  set.next();
  EXPECT_FALSE(set.bof());
  EXPECT_TRUE(set.value("PRS_CD").isInt());  // "2" was stored as an integer
  EXPECT_TRUE(set.value("PRS_DT_BITH").isNull());
  set.next();
  EXPECT_TRUE(set.eof());
  EXPECT_TRUE(set.value("PRS_NAME").isNull());  // no current row past the end
  // The cursor stands past the end here, so this also shows that first() brings it back for a
  // second pass.
  EXPECT_EQ(names(set), (std::vector<std::string>{"Иванов", "Петров"}));
}

TEST(MemDataSetTest, FieldLookupIgnoresCaseAndNamesTheMissingField) {
  MemDataSet set = people();
  EXPECT_EQ(set.fieldIndex("prs_name"), 1);
  EXPECT_EQ(set.fieldName(1), "PRS_NAME");
  EXPECT_TRUE(set.hasField("Prs_Cd"));
  EXPECT_FALSE(set.hasField("PRS_SURNAME"));
  EXPECT_EQ(set.fieldIndex("PRS_SURNAME"), -1);
  try {
    (void)set.value("PRS_SURNAME");
    FAIL();
  } catch (const DataSetError& e) {
    // The whole message is compared, and it repeats the name as the caller spelled it.
    EXPECT_STREQ(e.what(), "Поле 'PRS_SURNAME' не найдено");
  }
  EXPECT_THROW(set.setValue(7, 1), DataSetError);
}

TEST(MemDataSetTest, DefinitionsRefuseEmptyAndDuplicateNames) {
  // Lookup ignores case, so "A" and "a" would name the same field and count as duplicates.
  EXPECT_THROW(MemDataSet({{"A", FieldType::Integer}, {"a", FieldType::String}}), DataSetError);
  EXPECT_THROW(MemDataSet({{"", FieldType::Integer}}), DataSetError);
}

TEST(MemDataSetTest, EditPostAndCancel) {
  MemDataSet set = people();
  set.appendRecord({1, "Иванов"});
  set.appendRecord({2, "Петров"});
  set.first();

  set.edit();
  set.setValue("PRS_NAME", "Сидоров");
  EXPECT_EQ(set.value("PRS_NAME").text(), "Сидоров");  // the row being edited is what one reads
  // Cancel restores the row as it was before edit() and keeps it current, so the next read gives
  // the old name.
  set.cancel();
  EXPECT_EQ(set.value("PRS_NAME").text(), "Иванов");

  set.edit();
  set.setValue("PRS_NAME", "Сидоров");
  set.next();  // moving posts the pending change
  EXPECT_EQ(set.state(), MemDataSet::State::Browse);
  EXPECT_EQ(names(set), (std::vector<std::string>{"Сидоров", "Петров"}));
  // An edit replaces the row in place: two rows before, two after.
  EXPECT_EQ(set.recordCount(), 2);
}

TEST(MemDataSetTest, ChangesNeedEditOrInsertState) {
  MemDataSet set = people();
  EXPECT_THROW(set.setValue("PRS_CD", 1), DataSetError);  // browse state
  // edit() needs a row to work on, and the set is still empty at this point.
  EXPECT_THROW(set.edit(), DataSetError);                 // no current row
  set.appendRecord({1, "Иванов"});
  set.first();
  // Having a current row is not enough; without edit() or append() the write is refused and the
  // stored 1 stays.
  EXPECT_THROW(set.setValue("PRS_CD", 1), DataSetError);
  EXPECT_EQ(set.value("PRS_CD").asInt(), 1);
}

TEST(MemDataSetTest, FailedAppendRecordLeavesNoPartialRow) {
  MemDataSet set = people();
  // The third value is the bad one, so two good values have already been given when the conversion
  // fails; neither may survive as a row.
  EXPECT_THROW(set.appendRecord({1, "Иванов", "не дата"}), DataSetError);
  EXPECT_EQ(set.state(), MemDataSet::State::Browse);
  EXPECT_EQ(set.recordCount(), 0);
  // Four values for three fields; the date is valid this time, so the count is what gets refused.
  EXPECT_THROW(set.appendRecord({1, "a", "01.01.2000", 4}), DataSetError);  // too many values
  EXPECT_EQ(set.recordCount(), 0);
}

TEST(MemDataSetTest, CloseKeepsRowsAndDropsAPendingInsert) {
  MemDataSet set = people();
  set.appendRecord({1, "Иванов"});
  // Starts an insert that is never posted, so close() has something to drop: the row with code 2
  // must not appear after reopening.
  set.append();
  set.setValue("PRS_CD", 2);
  set.close();
  EXPECT_FALSE(set.active());
  // isEmpty() can still be asked on a closed set, while reading, moving and appending throw.
  EXPECT_FALSE(set.isEmpty());
  EXPECT_THROW((void)set.value("PRS_CD"), DataSetError);
  EXPECT_THROW(set.first(), DataSetError);
  EXPECT_THROW(set.append(), DataSetError);

  set.open();
  EXPECT_EQ(set.recordCount(), 1);
  // Reopening gives a current row without a call to first().
  EXPECT_EQ(set.value("PRS_CD").asInt(), 1);
}

TEST(MemDataSetTest, EmptyDataSetRemovesEveryRow) {
  MemDataSet set = people();
  set.appendRecord({1, "Иванов"});
  set.appendRecord({2, "Петров"});
  set.emptyDataSet();
  EXPECT_EQ(set.recordCount(), 0);
  EXPECT_TRUE(set.eof());
  EXPECT_TRUE(names(set).empty());
  // Only the rows are gone; the field definitions remain, so the set can be filled again at once.
  set.appendRecord({3, "Сидоров"});
  EXPECT_EQ(names(set), (std::vector<std::string>{"Сидоров"}));
}

}  // namespace
