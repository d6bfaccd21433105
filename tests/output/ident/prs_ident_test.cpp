// The pieces of the identification requests: the split into files, the file names, the SM_LIST
// document read back by libxml2 (well-formed, declared and real encoding, element order against
// the table below, fallbacks and omissions), the name order and the workbook of one chunk read
// back by an independent reader.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../../platform/xml/read_back.h"
#include "output/ident/prs_ident.h"
#include "platform/text/encoding.h"
#include "support/xlsx_reader.h"

namespace {

namespace fs = std::filesystem;

// The elements of an SM in their order; "!" marks those every SM has.
const std::vector<std::string> kSmOrder = {
    "ID_PAC!", "FAM!", "IM!",      "OT",     "DR!",     "W!",     "DATA_USL!", "VPOLIS", "SPOLIS",
    "NPOLIS",  "SMO",  "SMO_OGRN", "SMO_OK", "DOCTYPE", "DOCSER", "DOCNUM",    "SNILS"};

// One row of the split table: the call's three arguments and the chunks it must return. A chunk
// reads as the file's number, its first row and its count of rows.
struct SplitCase {
  const char* name;
  int rows, size;
  bool oneWhenEmpty;
  std::vector<IdentChunk> chunks;
};

TEST(SplitIntoChunks, FileKHoldsRowsKTimesNToKPlusOneTimesN) {
  // Each first row is the file's number times the size: 4500 rows by 2000 give file 2 the start 2
  // * 2000 = 4000 and the 500 rows that remain. The oneWhenEmpty flag tells the two empty cases
  // apart: with it, zero rows still give one chunk of no rows, without it no chunk at all.
  const SplitCase cases[] = {
      {"NoRowXml", 0, 2000, true, {{0, 0, 0}}},
      {"NoRowWorkbook", 0, 1000, false, {}},
      {"OneRow", 1, 2000, true, {{0, 0, 1}}},
      {"OneUnder", 1999, 2000, true, {{0, 0, 1999}}},
      {"Exactly", 2000, 2000, true, {{0, 0, 2000}}},  // no empty file after a full one
      {"OneOver", 2001, 2000, true, {{0, 0, 2000}, {1, 2000, 1}}},
      {"TwiceExactly", 4000, 2000, true, {{0, 0, 2000}, {1, 2000, 2000}}},
      {"Several", 4500, 2000, true, {{0, 0, 2000}, {1, 2000, 2000}, {2, 4000, 500}}},
      {"WorkbooksOf2500", 2500, 1000, false, {{0, 0, 1000}, {1, 1000, 1000}, {2, 2000, 500}}},
      {"SizeOne", 3, 1, false, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitIntoChunks(c.rows, c.size, c.oneWhenEmpty), c.chunks);
  }
  // A size of zero would never use up the rows, and a negative row count has no meaning, so both
  // must be refused with an exception and not answered with an empty list.
  EXPECT_THROW(SplitIntoChunks(5, 0, true), std::invalid_argument);
  EXPECT_THROW(SplitIntoChunks(-1, 10, true), std::invalid_argument);
}

TEST(IdentFilePath, TakesOnlyAPlainBaseName) {
  EXPECT_EQ(IdentFilePath("/srv/out", "ident", 2, ".XML"), fs::path("/srv/out/ident_2.XML"));
  // The name must stay one component of the folder given: empty and dot names, both kinds of slash
  // and a control character are refused, whatever the file number or extension.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "a\x01"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(IdentFilePath("/srv/out", bad, 0, ".XML"), std::runtime_error);
  }
}

// A person with just what the XML cannot be built without, above all the two dates. Patronymic,
// policy, insurer and papers stay unset, so that a test sets only the fields it is about. Both
// codes are equal here; a test that must tell them apart changes prsCdPar.
IdentPerson Person(int code, const char* surname) {
  IdentPerson p;
  p.prsCd = code;
  p.prsCdPar = code;
  p.surname = surname;
  p.name = "Иван";
  p.sex = "М";
  p.birthDate = var::Timestamp{var::Date::fromYmd(1970, 1, 2), {}};
  p.serviceDate = var::Date::fromYmd(2024, 3, 4);
  return p;
}

// One SM as read back: the names keep the document's order for the order check, the map serves the
// lookup of single values.
struct Sm {
  std::vector<std::string> names;
  std::map<std::string, std::string> values;
};

// Parses the document and checks encoding, root and element order on the way, returning the SMs
// for the value checks. It uses EXPECT throughout because gtest's ASSERT macros need a void
// function; an unparsable document therefore returns an empty list, which the caller's size check
// must catch.
std::vector<Sm> ReadSms(const std::string& bytes) {
  auto doc = xmltest::parse(bytes);
  EXPECT_TRUE(doc) << "not well-formed";
  if (!doc) return {};
  EXPECT_EQ(xmltest::declaredEncoding(doc), "windows-1251");
  xmlNode* root = xmltest::rootOf(doc);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "SM_LIST");
  std::vector<Sm> sms;
  for (xmlNode* n = root->children; n; n = n->next) {
    // Text nodes between the elements, such as indentation, are children too in libxml2.
    if (n->type != XML_ELEMENT_NODE) continue;
    EXPECT_STREQ(reinterpret_cast<const char*>(n->name), "SM");
    Sm sm;
    for (xmlNode* c = n->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      const std::string name = reinterpret_cast<const char*>(c->name);
      sm.names.push_back(name);
      sm.values[name] = xmltest::textOf(c);
    }
    // The order of the table, every required element present.
    std::size_t at = 0;
    // Both sequences are walked once, and the place in the table never moves back. With ID_PAC,
    // FAM, IM, DR the walk stands on OT when DR comes, passes over it as optional and matches
    // "DR!". Comparing only the length of the name lets "DR" match an entry that carries the mark.
    for (const std::string& name : sm.names) {
      while (at < kSmOrder.size() && kSmOrder[at].substr(0, name.size()) != name) {
        EXPECT_NE(kSmOrder[at].back(), '!') << kSmOrder[at] << " missing before " << name;
        ++at;
      }
      // A name that belongs earlier in the table is not met again, so the walk runs off the end
      // just as it does for an unknown name.
      EXPECT_LT(at, kSmOrder.size()) << name << " out of order or unknown";
      ++at;
    }
    sms.push_back(sm);
  }
  return sms;
}

TEST(BuildPrsIdentXml, WritesTheChunksPersonsInOrderWithTheFallbacks) {
  std::vector<IdentPerson> persons;
  persons.push_back(Person(1, "Аксёнов"));  // outside the chunk
  IdentPerson full = Person(2, "Щукина");
  full.patronymic = "Павловна";
  full.sex = "Ж";
  full.policyType = 3;
  full.policySeries = "0045";
  full.policyNumber = "0012345678";
  full.insurerCode = "72001";
  full.insurerOgrn = "1027200000001";
  full.regionOkato = "71000";
  full.docType = 14;
  full.docSeries = "71 05";
  full.docNumber = "123456";
  full.snils = "123-456-789 01";
  persons.push_back(full);
  // With no policy data the type, series and number are expected as 1, 0000 and 0000, and the
  // insurer's code as 72000, while the OGRN and region that are set come through unchanged. Blank
  // and empty papers must count as absent, not give empty elements.
  IdentPerson none = Person(3, "Ли");  // no policy at all, blank papers, Latin M
  none.sex = "M";
  none.insurerOgrn = "1027200000002";
  none.regionOkato = "71000";
  none.docSeries = "  ";
  none.docNumber = "";
  persons.push_back(none);
  // The number alone is enough to switch the fallbacks off: it is written as it stands, and type,
  // series and insurer are left out instead of being filled in.
  IdentPerson partial = Person(4, "Ян");  // a number without series or type
  partial.policyNumber = "7200";
  persons.push_back(partial);

  // File number 1, from index 1, three persons: codes 2, 3 and 4. The person at index 0 must not
  // appear.
  const std::string bytes = BuildPrsIdentXml(persons, {1, 1, 3});
  // Really Windows-1251: the Cyrillic of the declaration's encoding, byte for byte.
  EXPECT_NE(bytes.find(text::toCp1251("<FAM>Щукина</FAM>")), std::string::npos);
  const auto sms = ReadSms(bytes);
  // Must stop the test on a mismatch, since the loop below indexes the expected lists by the
  // position of the SM.
  ASSERT_EQ(sms.size(), 3u);

  struct Expect {
    const char* element;
    const char* value;  // nullptr: not written
  };
  // One list per SM, in chunk order. The second and third name only the elements in which they
  // differ in an interesting way.
  const std::vector<std::vector<Expect>> expected = {
      {{"ID_PAC", "2"},
       {"FAM", "Щукина"},
       {"IM", "Иван"},
       {"OT", "Павловна"},
       {"DR", "1970-01-02"},
       {"W", "2"},
       {"DATA_USL", "2024-03-04"},
       {"VPOLIS", "3"},
       {"SPOLIS", "0045"},
       {"NPOLIS", "0012345678"},
       {"SMO", "72001"},
       {"SMO_OGRN", "1027200000001"},
       {"SMO_OK", "71000"},
       {"DOCTYPE", "14"},
       {"DOCSER", "71 05"},
       {"DOCNUM", "123456"},
       {"SNILS", "123-456-789 01"}},
      {{"OT", nullptr},
       {"W", "2"},  // only the Cyrillic "М" is a man
       {"VPOLIS", "1"},
       {"SPOLIS", "0000"},
       {"NPOLIS", "0000"},
       {"SMO", "72000"},
       {"SMO_OGRN", "1027200000002"},
       {"SMO_OK", "71000"},
       {"DOCTYPE", nullptr},
       {"DOCSER", nullptr},
       {"DOCNUM", nullptr},
       {"SNILS", nullptr}},
      {{"W", "1"},
       {"VPOLIS", nullptr},
       {"SPOLIS", nullptr},
       {"NPOLIS", "7200"},
       {"SMO", nullptr},
       {"SMO_OGRN", nullptr}},
  };
  for (std::size_t i = 0; i < sms.size(); ++i) {
    for (const auto& e : expected[i]) {
      SCOPED_TRACE(testing::Message() << "SM " << i << " " << e.element);
      auto it = sms[i].values.find(e.element);
      // A missing key means that the element was not written at all; an empty element would still
      // have its key and fail here.
      if (e.value == nullptr) {
        EXPECT_EQ(it, sms[i].values.end());
      } else {
        ASSERT_NE(it, sms[i].values.end());
        EXPECT_EQ(it->second, e.value);
      }
    }
  }
}

TEST(BuildPrsIdentXml, AnEmptyChunkIsAnEmptyList) {
  const auto doc = xmltest::parse(BuildPrsIdentXml({}, {0, 0, 0}));
  ASSERT_TRUE(doc);
  // A root without children and a root holding only white space both count as an empty list.
  EXPECT_EQ(xmltest::rootOf(doc)->children == nullptr ||
                xmltest::child(xmltest::rootOf(doc), "SM") == nullptr,
            true);
}

TEST(BuildPrsIdentXml, AMissingBirthOrServiceDateFailsNamingThePatient) {
  std::vector<IdentPerson> persons{Person(5, "Орлов"), Person(6, "Попов")};
  // Makes the two codes differ, so that the message shows which goes where: 60 after PrsId, 6 as
  // the patient's code.
  persons[1].prsCdPar = 60;
  persons[1].birthDate = {};
  try {
    BuildPrsIdentXml(persons, {0, 0, 2});
    FAIL() << "built";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "PrsId: 60 (Пациент с кодом 6: не указана дата рождения)");
  }
  // Mends the first gap, so that the missing service date of the person at index 0 is the only one
  // left for the next two calls.
  persons[1].birthDate = persons[0].birthDate;
  persons[0].serviceDate = {};
  EXPECT_THROW(BuildPrsIdentXml(persons, {0, 0, 1}), std::runtime_error);
  EXPECT_NO_THROW(BuildPrsIdentXml(persons, {0, 1, 1}));  // the chunk without that person
}

// Ё has to sort between Е and Ж. Its code lies before А in Unicode and in Windows-1251 alike, so a
// plain comparison of codes would put Ёлкин ahead of Егоров. The two Жуков are told apart by
// patronymic: Иванович (4) before Петрович (1).
TEST(SortByName, OrdersBySurnameNameAndPatronymicKeepingTies) {
  std::vector<IdentPerson> persons{Person(1, "Жуков"), Person(2, "Ёлкин"), Person(3, "Егоров"),
                                   Person(4, "Жуков"), Person(5, "Аксенов")};
  persons[4].surname = {};  // no name at all comes first
  persons[0].patronymic = "Петрович";
  persons[3].patronymic = "Иванович";
  SortByName(persons);
  std::vector<std::int64_t> codes;
  for (const auto& p : persons) codes.push_back(p.prsCd.asInt());
  EXPECT_EQ(codes, (std::vector<std::int64_t>{5, 3, 2, 4, 1}));
}

TEST(BuildPrsIdentWorkbook, WritesTheChunkOnTheSheetZaprosWithTextPolicies) {
  std::vector<IdentXlsPerson> persons;
  for (int i = 0; i < 5; ++i)
    persons.push_back({fmt::format("Фамилия{}", i), "Имя",
                       i == 3 ? var::Variant{} : var::Variant{"Отчество"},
                       var::Timestamp{var::Date::fromYmd(1980, 1, 1 + i), {}}, "123-456-789 01", 3,
                       "0045", fmt::format("00{}", i)});
  sheet::Workbook book;
  int steps = 0;
  // The chunk starts at index 2 and takes three persons, i = 2, 3 and 4, which land on sheet rows
  // 3, 4 and 5 under the headings of row 2. The callback must run once per person written.
  BuildPrsIdentWorkbook(book, persons, {1, 2, 3}, var::Date::fromYmd(2024, 4, 1),
                        [&steps] { ++steps; });
  EXPECT_EQ(steps, 3);
  const fs::path file = fs::temp_directory_path() / "prs_ident_chunk.xlsx";
  book.save(file);
  const auto s = xlsxread::Read(file).sheet("Запрос");
  fs::remove(file);
  EXPECT_EQ(s.at(1, 1).type, "");
  EXPECT_EQ(s.at(2, 1).value, "Идентификатор записи");
  EXPECT_EQ(s.at(2, 10).value, "Дата, на которую выдать состояние");
  EXPECT_TRUE(s.at(2, 10).bold);
  EXPECT_EQ(s.at(3, 1).value, "1");  // numbered within the workbook
  EXPECT_EQ(s.at(3, 2).value, "Фамилия2");
  EXPECT_EQ(s.at(4, 4).type, "");  // no patronymic, still a bordered cell
  EXPECT_EQ(s.at(4, 4).left, "thin");
  EXPECT_EQ(s.at(5, 1).value, "3");
  // The last person has i = 4, hence 1 + 4 = the 5th of January.
  EXPECT_EQ(s.at(5, 5).value, "05.01.1980");
  EXPECT_EQ(s.at(5, 7).value, "3");
  // Series and number must be stored as strings in text format; as numbers, 0045 and 004 would
  // lose their leading zeros.
  EXPECT_EQ(s.at(5, 8).value, "0045");
  EXPECT_EQ(s.at(5, 8).type, "s");
  EXPECT_EQ(s.at(5, 9).value, "004");
  EXPECT_EQ(s.at(5, 9).numFormat, "@");
  EXPECT_EQ(s.at(5, 10).value, "01.04.2024");
  EXPECT_EQ(s.at(5, 10).fontName, "Times New Roman");
  // Nothing may follow the last person: two rows above the data plus three persons.
  EXPECT_EQ(s.maxRow, 5);
}

}  // namespace
