// The identification requests of the calculated demo month with all sources, the split sizes
// lowered so that the month fills several files: every person of the month's query appears
// once per policy across all files, file k holds the persons k·N+1 to (k+1)·N of the name
// order, a child billed on a parent is identified by the parent, the region list filters, a
// file that fails is named while the others are written, and a person without a birth date
// fails the request before any file.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../../platform/xml/read_back.h"
#include "common/errors/application.h"
#include "data/dtmdobj.h"
#include "demo/visits.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/dataset/collation.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/sheet/workbook.h"
#include "support/calculated/calculated_month.h"
#include "support/xlsx_reader.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<var::Variant>>;

// Persons per XML file. With 120 persons the files hold 50, 50 and 20.
constexpr int kXmlSize = 50;
// Persons per workbook, different from the XML size so that a mix-up of the two settings changes
// the number of files.
constexpr int kXlsSize = 100;

// A result module whose file `failing` (by its index in the name) fails on purpose.
class IdentRslt : public TDtMdReeRslt {
 public:
  using TDtMdReeRslt::TDtMdReeRslt;
  // Matched as a part of the file name; empty means no failure. The tests end it with a dot, as in
  // "ident_1.", so that it cannot also match "ident_10.XML".
  std::string failing;

 protected:
  // Throws before the base method runs, so the target file is not touched by the failed attempt.
  void SavePrsIdentFile(const fs::path& file, const std::string& bytes) override {
    if (!failing.empty() && file.filename().string().find(failing) != std::string::npos)
      throw std::runtime_error("диск заполнен (тестовый отказ)");
    TDtMdReeRslt::SavePrsIdentFile(file, bytes);
  }
  // The same failure for workbooks, which are saved through a separate method.
  void SavePrsIdentWorkbook(const sheet::Workbook& book, const fs::path& file) override {
    if (!failing.empty() && file.filename().string().find(failing) != std::string::npos)
      throw std::runtime_error("диск заполнен (тестовый отказ)");
    TDtMdReeRslt::SavePrsIdentWorkbook(book, file);
  }
};

// One person element of a file, as child element name to text. An element left out of the file has
// no key: at() throws for a required one, and optional ones need count() first.
struct Sm {
  std::map<std::string, std::string> v;
};

// Turns each element directly under the root into one Sm, in file order. A malformed file records
// a failure and gives an empty list, so the caller continues and its count checks fail too.
std::vector<Sm> ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto doc = xmltest::parse(bytes);
  EXPECT_TRUE(doc) << file << " is not well-formed";
  std::vector<Sm> sms;
  if (!doc) return sms;
  EXPECT_EQ(xmltest::declaredEncoding(doc), "windows-1251");
  for (xmlNode* n = xmltest::rootOf(doc)->children; n; n = n->next) {
    // Skips the text nodes that line breaks and indentation leave between elements.
    if (n->type != XML_ELEMENT_NODE) continue;
    Sm sm;
    for (xmlNode* c = n->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE)
        sm.v[reinterpret_cast<const char*>(c->name)] = xmltest::textOf(c);
    sms.push_back(sm);
  }
  return sms;
}

// Shared by the whole process because the handler is a plain function; the fixture's constructor
// empties it for each test.
std::vector<std::string> Reports;
void Capture(void*, void*, const ReeError* error) {
  Reports.push_back(error->message);
}

class PrsIdent : public testing::Test {
 protected:
  // The month is calculated once for the suite and all tests read the same database, so a test
  // that changes data has to put it back.
  static void SetUpTestSuite() {
    month_ =
        std::make_unique<testsupport::CalculatedMonth>(testsupport::MonthOptions{.sources = true});
    folder_ = month_->folder();
    dtMdObj_ = &month_->dtMdObj();
  }

  static void TearDownTestSuite() {
    // This pointer is borrowed from month_, so it is cleared before its owner goes.
    dtMdObj_ = nullptr;
    month_.reset();
  }

  static Rows Select(const std::string& sql, std::initializer_list<var::Variant> params = {}) {
    return month_->select(sql, params);
  }
  // Runs in a write transaction of its own and commits it, so that the request made afterwards
  // sees the change.
  static void Exec(const std::string& sql, std::initializer_list<var::Variant> params = {}) {
    db::Transaction tx{month_->attachment(), db::Tpb::write()};
    db::Statement{tx, sql}.exec(tx, params);
    tx.commit();
  }

  // Each test works in an empty folder named after itself; leftovers are removed first, since
  // Files() would count them. The lowered sizes and the capturing handler are set here as well.
  PrsIdent() : rslt_(*dtMdObj_) {
    out_ = folder_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(out_);
    fs::create_directories(out_);
    rslt_.IdentXmlPersons = kXmlSize;
    rslt_.IdentXlsPersons = kXlsSize;
    Reports.clear();
    app::Application::instance().setExceptionHandler(&Capture, nullptr);
  }
  // The handler belongs to the application object, which outlives the test, so it is detached
  // here.
  ~PrsIdent() override { app::Application::instance().setExceptionHandler(nullptr, nullptr); }

  // Counts up from index 0 and stops at the first missing file. A gap therefore ends the list:
  // without ident_1 only ident_0 is returned, even if ident_2 exists.
  std::vector<fs::path> Files(const std::string& extension) const {
    std::vector<fs::path> files;
    for (int k = 0; fs::exists(out_ / fmt::format("ident_{}{}", k, extension)); ++k)
      files.push_back(out_ / fmt::format("ident_{}{}", k, extension));
    return files;
  }

  // How often each patient should appear: once per distinct person row of the month, a row
  // being the patient (one of the clinic's persons), the representative, the policy, the
  // insurer and the region.
  static std::map<std::string, int> Expected(const std::string& regionCondition = "") {
    // Several lines of a patient under one policy collapse into one distinct row and count 1;
    // lines under two policies give 2. The condition is pasted into the statement's text, so it
    // has to begin with " AND".
    std::map<std::string, int> expected;
    for (const auto& r : Select(
             "SELECT PRS_CD, COUNT(*) FROM (SELECT DISTINCT R.PRS_CD, R.PRS_CD_PAR, I.PLCYTP_ID, "
             "I.PRSINS_POLICY_SER, I.PRSINS_POLICY_NMB, C.INSC_CDE, C.INSC_OGRN, G.RGN_OKATO "
             "FROM REESTR R JOIN PERSON P ON P.PRS_CD = R.PRS_CD LEFT JOIN PERSINS I ON "
             "I.PRSINS_ID = "
             "R.PRSINS_ID LEFT JOIN INSCOMP C "
             "ON C.INSC_CD = R.INSC_CD LEFT JOIN REGION G ON G.RGN_CD = R.RGN_CD WHERE "
             "R.REEHD_ID = ? AND R.TPP_CD IN (1, 2)" +
                 regionCondition + ") GROUP BY PRS_CD",
             {demo::visits::kPeriod}))
      expected[r[0].text()] = static_cast<int>(r[1].asInt());
    return expected;
  }

  static inline std::unique_ptr<testsupport::CalculatedMonth> month_;
  static inline fs::path folder_;
  static inline TDtMdObj* dtMdObj_ = nullptr;
  IdentRslt rslt_;
  fs::path out_;
};

TEST_F(PrsIdent, EveryPersonOfTheMonthAppearsOncePerPolicyAcrossTheFilesInNameOrder) {
  std::string resultText;
  // The region list "-1" sets no limit, which is why the result is compared with Expected()
  // without a condition. The list "1, 2" matches the payment types in that query.
  ASSERT_TRUE(rslt_.MakePrsIdentXML(out_.string(), "ident", demo::visits::kPeriod, "-1", "1, 2",
                                    resultText))
      << rslt_.LastError;
  EXPECT_TRUE(Reports.empty());
  const std::map<std::string, int> expected = Expected();
  int persons = 0;
  for (const auto& e : expected) persons += e.second;
  const auto files = Files(".XML");
  ASSERT_GT(persons, 2 * kXmlSize);  // the month fills several files
  // Division rounded up: 101 persons give (101 + 49) / 50 = 3 files.
  ASSERT_EQ(static_cast<int>(files.size()), (persons + kXmlSize - 1) / kXmlSize);
  EXPECT_EQ(resultText, fmt::format("{} файл(а) ident.XML успешно сформирован(ы) в папке {}",
                                    files.size(), out_.string()));

  std::map<std::string, int> seen;
  std::vector<Sm> all;
  for (std::size_t k = 0; k < files.size(); ++k) {
    const auto sms = ReadFile(files[k]);
    // Each file but the last must be full, and the last takes the rest: of 120 persons, file 2
    // holds 120 - 50 * 2 = 20.
    EXPECT_EQ(static_cast<int>(sms.size()),
              k + 1 < files.size() ? kXmlSize : persons - kXmlSize * static_cast<int>(k))
        << files[k];
    for (const auto& sm : sms) {
      ++seen[sm.v.at("ID_PAC")];
      all.push_back(sm);
    }
  }
  EXPECT_EQ(seen, expected);
  // The comparison of the maps already decides the test; this loop names the patient whose count
  // differs. Patients that should not be there are caught only by the comparison above.
  for (const auto& e : expected) EXPECT_EQ(seen[e.first], e.second) << "patient " << e.first;
  bool twoPolicies = false;
  for (const auto& e : seen) twoPolicies = twoPolicies || e.second == 2;
  EXPECT_TRUE(twoPolicies) << "the demo month has a patient billed under two policies";
  // One name order across the files.
  for (std::size_t i = 1; i < all.size(); ++i) {
    // Used for the failure text only. The order is checked on the surname alone, and equal
    // surnames pass. Since the files were joined in index order, the last person of one is also
    // compared with the first of the next.
    auto name = [](const Sm& sm) { return sm.v.at("FAM") + " " + sm.v.at("IM"); };
    EXPECT_LE(ds::compareText(all[i - 1].v.at("FAM"), all[i].v.at("FAM"), false), 0)
        << name(all[i - 1]) << " before " << name(all[i]);
  }
  // Without a policy: the fallbacks.
  int withoutPolicy = 0;
  for (const auto& sm : all)
    if (sm.v.count("SMO") && sm.v.at("SMO") == "72000") {
      ++withoutPolicy;
      EXPECT_EQ(sm.v.at("VPOLIS"), "1");
      EXPECT_EQ(sm.v.at("NPOLIS"), "0000");
    }
  // Without at least one such person the loop above would have checked nothing.
  EXPECT_GT(withoutPolicy, 0);
}

TEST_F(PrsIdent, AChildBilledOnAParentIsIdentifiedByTheParent) {
  std::string resultText;
  ASSERT_TRUE(rslt_.MakePrsIdentXML(out_.string(), "ident", demo::visits::kPeriod, "-1", "1, 2",
                                    resultText));
  // PERSON is joined through PRS_CD_PAR, so the birth date and SNILS are the parent's while PRS_CD
  // remains the child's.
  const Rows children = Select(
      "SELECT DISTINCT R.PRS_CD, P.PRS_DT_BITH, P.PRS_SNILS FROM REESTR R JOIN PERSON P ON "
      "P.PRS_CD = R.PRS_CD_PAR WHERE R.REEHD_ID = ? AND R.TPP_CD IN (1, 2) AND R.PRS_CD <> "
      "R.PRS_CD_PAR",
      {demo::visits::kPeriod});
  ASSERT_FALSE(children.empty());
  // A multimap, because one patient code can occur in several elements, for instance under two
  // policies.
  std::multimap<std::string, Sm> byCode;
  for (const auto& file : Files(".XML"))
    for (const auto& sm : ReadFile(file)) byCode.emplace(sm.v.at("ID_PAC"), sm);
  for (const auto& c : children) {
    SCOPED_TRACE(c[0].text());
    // One of the child's SM elements (the one billed on the parent) carries the parent's data.
    bool asParent = false;
    auto [from, to] = byCode.equal_range(c[0].text());
    for (auto it = from; it != to; ++it) {
      const Sm& sm = it->second;
      // One matching element is enough, as the child may have other lines billed in its own name.
      // A missing SNILS element and a null in the database both become an empty text and count as
      // equal.
      asParent = asParent || (sm.v.at("DR") == c[1].asDate().isoText() &&
                              (sm.v.count("SNILS") ? sm.v.at("SNILS") : "") == c[2].stringOr(""));
    }
    EXPECT_TRUE(asParent);
  }
}

TEST_F(PrsIdent, TheRegionListKeepsItsRegionsAndTheRowsWithoutOne) {
  std::string resultText;
  ASSERT_TRUE(rslt_.MakePrsIdentXML(out_.string(), "ident", demo::visits::kPeriod, "47, NULL",
                                    "1, 2", resultText));
  std::map<std::string, int> seen;
  for (const auto& file : Files(".XML"))
    for (const auto& sm : ReadFile(file)) ++seen[sm.v.at("ID_PAC")];
  // The word NULL in the list stands for lines without a region, which an equality test in SQL
  // would not find.
  const auto expected = Expected(" AND (R.RGN_CD = '47' OR R.RGN_CD IS NULL)");
  EXPECT_EQ(seen, expected);
  // Guards the test itself: if all lines met the condition, a request that ignored the list would
  // pass too.
  EXPECT_NE(expected, Expected());  // the list left other rows out
}

TEST_F(PrsIdent, AFailedFileIsNamedOnceAndTheOthersAreStillWritten) {
  {
    // An earlier file under the same name, to show that a failed write leaves the previous content
    // in place.
    std::ofstream old(out_ / "ident_1.XML");
    old << "previous";
  }
  rslt_.failing = "ident_1.";
  std::string resultText;
  EXPECT_FALSE(rslt_.MakePrsIdentXML(out_.string(), "ident", demo::visits::kPeriod, "-1", "1, 2",
                                     resultText));
  ASSERT_EQ(Reports.size(), 1u);  // one report, through the exception handler
  EXPECT_EQ(Reports[0], rslt_.LastError);
  EXPECT_NE(rslt_.LastError.find((out_ / "ident_1.XML").string()), std::string::npos)
      << rslt_.LastError;
  // The message must give the failed file's range of persons: for file 1 with 50 per file that is
  // 51-100.
  EXPECT_NE(rslt_.LastError.find(fmt::format("{}-{}", kXmlSize + 1, 2 * kXmlSize)),
            std::string::npos)
      << rslt_.LastError;
  EXPECT_TRUE(fs::exists(out_ / "ident_0.XML"));
  EXPECT_TRUE(fs::exists(out_ / "ident_2.XML"));  // later files are still tried
  std::ifstream in(out_ / "ident_1.XML");
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "previous");
  // File 2 holds the same persons as in a run without the failure.
  const auto withFailure = ReadFile(out_ / "ident_2.XML");
  // The second run writes into the same folder and replaces ident_2.XML, so the first version had
  // to be read before it.
  rslt_.failing.clear();
  ASSERT_TRUE(rslt_.MakePrsIdentXML(out_.string(), "ident", demo::visits::kPeriod, "-1", "1, 2",
                                    resultText));
  const auto withoutFailure = ReadFile(out_ / "ident_2.XML");
  // The loop below indexes both lists by one counter, so unequal sizes must stop the test here.
  ASSERT_EQ(withFailure.size(), withoutFailure.size());
  for (std::size_t i = 0; i < withFailure.size(); ++i)
    EXPECT_EQ(withFailure[i].v, withoutFailure[i].v);
}

TEST_F(PrsIdent, BaseNamesThatAreNotPlainAreRefusedBeforeAnyFile) {
  // A step to the parent folder, a subfolder and an empty name: a base name may not choose another
  // folder.
  for (const char* name : {"../ident", "a/b", ""}) {
    SCOPED_TRACE(name);
    std::string resultText;
    EXPECT_FALSE(rslt_.MakePrsIdentXML(out_.string(), name, demo::visits::kPeriod, "-1", "1, 2",
                                       resultText));
    EXPECT_FALSE(rslt_.MakePrsIdentXls(out_.string(), name, demo::visits::kPeriod,
                                       var::Date::fromYmd(2024, 4, 1)));
    EXPECT_NE(rslt_.LastError.find("Недопустимое имя файла"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(PrsIdent, TheWorkbooksHoldEveryPersonOfTheQuery) {
  ASSERT_TRUE(rslt_.MakePrsIdentXls(out_.string(), "ident", demo::visits::kPeriod,
                                    var::Date::fromYmd(2024, 4, 1)))
      << rslt_.LastError;
  // Unlike Expected(), this takes all payment types and leaves the patient code out of the
  // distinct columns, so two patients with the same name, birth date, SNILS and policy count as
  // one row.
  const Rows query = Select(
      "SELECT COUNT(*) FROM (SELECT DISTINCT H.PRS_SURNAME, H.PRS_NAME, H.PRS_PATRONYMIC, "
      "P.PRS_DT_BITH, P.PRS_SNILS, I.PLCYTP_ID, I.PRSINS_POLICY_SER, I.PRSINS_POLICY_NMB "
      "FROM REESTR R JOIN PERSON P ON P.PRS_CD = R.PRS_CD LEFT JOIN GET_PERSHIST(R.PRS_CD, "
      "CURRENT_DATE) H ON H.PRS_ID_OUT = R.PRS_CD LEFT JOIN PERSINS I ON I.PRSINS_ID = "
      "R.PRSINS_ID WHERE R.REEHD_ID = ?)",
      {demo::visits::kPeriod});
  const int persons = static_cast<int>(query[0][0].asInt());
  const auto files = Files(".xlsx");
  ASSERT_EQ(static_cast<int>(files.size()), (persons + kXlsSize - 1) / kXlsSize);
  int rows = 0;
  std::string lastPolicy;
  for (const auto& file : files) {
    const auto s = xlsxread::Read(file).sheet("Запрос");
    EXPECT_EQ(s.at(2, 1).value, "Идентификатор записи");
    // Data starts in row 3, below the headings, and the record number starts again at 1 in each
    // workbook: row 3 holds 1, row 4 holds 2.
    for (int r = 3; r <= s.maxRow; ++r, ++rows) {
      EXPECT_EQ(s.at(r, 1).value, std::to_string(r - 2));
      EXPECT_EQ(s.at(r, 10).value, "01.04.2024");
      // "@" is the spreadsheet's text format, which keeps a policy number as typed, leading zeros
      // included.
      EXPECT_EQ(s.at(r, 9).numFormat, "@");
      // Only string cells are remembered, so the check after the loop proves that at least one
      // policy was stored as text.
      if (s.at(r, 9).type == "s") lastPolicy = s.at(r, 9).value;
    }
  }
  EXPECT_EQ(rows, persons);
  EXPECT_FALSE(lastPolicy.empty());
}

TEST_F(PrsIdent, AFailedWorkbookIsNamedAndTheOthersAreStillWritten) {
  rslt_.failing = "ident_0.";
  EXPECT_FALSE(rslt_.MakePrsIdentXls(out_.string(), "ident", demo::visits::kPeriod,
                                     var::Date::fromYmd(2024, 4, 1)));
  EXPECT_NE(rslt_.LastError.find("Ошибка при записи файла: " + (out_ / "ident_0.xlsx").string()),
            std::string::npos)
      << rslt_.LastError;
  EXPECT_TRUE(Reports.empty());  // the interface method shows it
  EXPECT_FALSE(fs::exists(out_ / "ident_0.xlsx"));
  // Needs a month of more than 100 persons, as otherwise there would be no second workbook.
  EXPECT_TRUE(fs::exists(out_ / "ident_1.xlsx"));
}

// Runs last in the suite's order of declaration: it changes the database and restores it.
TEST_F(PrsIdent, APersonWithoutABirthDateFailsTheRequestNamingThePatient) {
  // Takes a patient billed in their own name, because a child billed on a parent is identified by
  // the parent's birth date. The date is selected too, so that it can be restored.
  const Rows one = Select(
      "SELECT FIRST 1 R.PRS_CD, P.PRS_DT_BITH FROM REESTR R JOIN PERSON P ON P.PRS_CD = R.PRS_CD "
      "WHERE R.REEHD_ID = ? AND R.TPP_CD = 1 AND R.PRS_CD = R.PRS_CD_PAR ORDER BY R.PRS_CD",
      {demo::visits::kPeriod});
  ASSERT_FALSE(one.empty());
  Exec("UPDATE PERSON SET PRS_DT_BITH = NULL WHERE PRS_CD = ?", {one[0][0]});
  std::string resultText;
  const bool ok = rslt_.MakePrsIdentXML(out_.string(), "ident", demo::visits::kPeriod, "-1", "1, 2",
                                        resultText);
  // Restored before the result is checked, as the other tests share this database.
  Exec("UPDATE PERSON SET PRS_DT_BITH = ? WHERE PRS_CD = ?", {one[0][1], one[0][0]});
  EXPECT_FALSE(ok);
  EXPECT_NE(rslt_.LastError.find(
                fmt::format("Пациент с кодом {}: не указана дата рождения", one[0][0].text())),
            std::string::npos)
      << rslt_.LastError;
  EXPECT_EQ(Reports.size(), 1u);
  // Unlike a failed write, which costs one file, missing data stops the request as a whole, so not
  // even the files of other persons appear.
  EXPECT_TRUE(fs::is_empty(out_));
}

}  // namespace
