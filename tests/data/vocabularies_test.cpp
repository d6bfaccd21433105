// The fixed vocabularies and the in-memory lookup tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/lookup.h"
#include "data/vocabularies.h"

namespace {

// Compares fixed code lists with the exact content and order they must have, then checks look-ups
// by code. String lists with a TObjVar on each line and in-memory tables are both flattened into
// entries, so count, code and name are compared in the same way. A code that is not found gives -1
// as an index or an empty text as a name. The tests only read the shared ReeFmt and ReeAccTp; the
// one that edits a list builds its own TReeFmt.
struct Entry {
  int code;
  std::string name;
};

// A line without its object is reported but still gets an entry, with -999 as a code no list
// expects, so later lines keep their positions. EXPECT is used because gtest's ASSERT macros need
// a void function.
std::vector<Entry> entriesOf(const StringList& list) {
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto* holder = list.objectAs<TObjVar>(i);
    EXPECT_NE(holder, nullptr) << "line " << i << " carries no TObjVar";
    entries.push_back({holder ? static_cast<int>(holder->Value.asInt()) : -999, list.text(i)});
  }
  return entries;
}

// The size check comes before the indexing and leaves this helper on a mismatch; the calling test
// still goes on.
void expectEntries(const StringList& list, const std::vector<Entry>& expected) {
  auto actual = entriesOf(list);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    EXPECT_EQ(actual[i].code, expected[i].code);
    EXPECT_EQ(actual[i].name, expected[i].name);
  }
}

TEST(ReeFmt, ListsTheOutputFormatsInChooserOrder) {
  expectEntries(ReeFmt.Lst, {{0, "Д.1 ОМС"},
                             {8, "Д.2 ОМС высокие технологии"},
                             {4, "Д.3 ОМС диспансеризация и медосмотры"},
                             {5, "Д.4 ОМС ЗНО"},
                             {1, "ДМС"},
                             {2, "ОМС льготное зубопротезирование"}});
}

// Codes and positions differ except for 0, so returning the code itself would fail: 8 stands at 1
// and 2 at 5. Reordering the list changes these numbers.
TEST(ReeFmt, GetIndexGivesThePositionOfTheCode) {
  const struct {
    int code;
    int index;
  } cases[] = {{0, 0},
               {8, 1},
               {4, 2},
               {5, 3},
               {1, 4},
               {2, 5},
               // Codes without a format.
               {3, -1},
               {-1, -1},
               {6, -1},
               {9, -1}};
  for (const auto& c : cases) EXPECT_EQ(ReeFmt.GetIndex(c.code), c.index) << "code " << c.code;
}

// The first line has an object without a value and the second has no object. Both are skipped yet
// still counted, so code 8 is found at 2, and the -1 for code 0 shows that a missing value is not
// read as zero.
TEST(ReeFmt, GetIndexSkipsLinesWithoutACode) {
  TReeFmt formats;
  formats.Lst.clear();
  formats.Lst.add("пусто", std::make_unique<TObjVar>());
  formats.Lst.add("без значения");
  formats.Lst.add("Д.2 ОМС высокие технологии", std::make_unique<TObjVar>(var::Variant{8}));
  EXPECT_EQ(formats.GetIndex(8), 2);
  EXPECT_EQ(formats.GetIndex(0), -1);
}

TEST(ReeAccTp, NamesTheAccountTypes) {
  expectEntries(ReeAccTp.Lst,
                {{0, "Первичный"}, {1, "Корректирующий"}, {2, "Дополнительный"}, {3, "Резервный"}});
  EXPECT_EQ(ReeAccTp.NameByCode(2), "Дополнительный");
  EXPECT_EQ(ReeAccTp.NameByCode(0), "Первичный");
  EXPECT_EQ(ReeAccTp.NameByCode(7), "");
  EXPECT_EQ(ReeAccTp.NameByCode(-1), "");
}

// Takes the table by non-const reference because the walk moves its cursor, which is left at the
// end. Starting with first() makes the result independent of the row that was current.
std::vector<Entry> rowsOf(ds::MemDataSet& table) {
  std::vector<Entry> rows;
  for (table.first(); !table.eof(); table.next())
    rows.push_back({static_cast<int>(table.value(0).asInt()), table.value(1).text()});
  return rows;
}

TEST(DtMdLookup, HoldsTheProgramRegionAndServiceTypes) {
  TDtMdLookup lookup;
  const std::vector<std::pair<ds::MemDataSet*, std::vector<Entry>>> tables = {
      {&lookup.clDSProgramTp,
       {{1, "Медицинская помощь оказана в рамках базовой программы ОМС"},
        {2, "Медицинская помощь оказана сверх базовой программы ОМС"}}},
      {&lookup.clDSRgnTp, {{1, "Территориальный ФОМС"}, {2, "Межтерриториальные расчеты"}}},
      {&lookup.clDSUslTp,
       {{1, "Стандартный"},
        {2, "Высокотехнологичный"},
        {3, "Дорогостоящий"},
        {4, "Диспансеризация"},
        {5, "\"Сотрудничество\""}}},
  };
  for (const auto& [table, expected] : tables) {
    SCOPED_TRACE(table->fieldName(0));
    // Has to precede rowsOf, which moves the current row away.
    EXPECT_EQ(table->recNo(), 0) << "the first row is current";
    auto actual = rowsOf(*table);
    // Ends the whole test on a mismatch, so the tables after this one are not checked.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(actual[i].code, expected[i].code);
      EXPECT_EQ(actual[i].name, expected[i].name);
    }
  }
}

// Null, 0 and codes past the end all give an empty name rather than an error. Decimal{100, 2} is
// 1.00 and must match the integer code 1.
TEST(DtMdLookup, NamesByCodeWithNullAndUnknownCodesEmpty) {
  TDtMdLookup lookup;
  EXPECT_EQ(lookup.GetServiceTypeName(var::Variant{}), "");
  EXPECT_EQ(lookup.GetProgramTypeName(var::Variant{}), "");
  EXPECT_EQ(lookup.GetServiceTypeName(5), "\"Сотрудничество\"");
  EXPECT_EQ(lookup.GetServiceTypeName(std::int64_t{2}), "Высокотехнологичный");
  EXPECT_EQ(lookup.GetServiceTypeName(6), "");
  EXPECT_EQ(lookup.GetServiceTypeName(0), "");
  EXPECT_EQ(lookup.GetProgramTypeName(2), "Медицинская помощь оказана сверх базовой программы ОМС");
  EXPECT_EQ(lookup.GetProgramTypeName(3), "");
  // A code read from a NUMERIC column compares by value.
  EXPECT_EQ(lookup.GetProgramTypeName(var::Decimal{100, 2}),
            "Медицинская помощь оказана в рамках базовой программы ОМС");
  // The last search in this table was for code 0, which it does not hold, so the first row must be
  // current again after a failed search too.
  EXPECT_EQ(lookup.clDSUslTp.recNo(), 0) << "a look-up leaves the table on its first row";
}

}  // namespace
