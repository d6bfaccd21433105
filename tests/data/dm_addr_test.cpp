// The address texts of patient rows, coded through the classifier procedure and stored as text,
// and what a failing address leaves behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/errors/error_log.h"
#include "data/dm_addr.h"
#include "data/dtmdobj.h"
#include "platform/db/statement.h"
#include "platform/text/encoding.h"
#include "support/test_database.h"

namespace {

namespace fs = std::filesystem;

// --- Splitting an address stored as text --------------------------------------------------------

TEST(SplitAddressParts, CutsAtEachCommaAndKeepsBlanks) {
  // The text holds five pairs of name and abbreviation: region, district, town, settlement,
  // street. Here "Советская" is the ninth piece and "ул" the tenth, so the empty seventh and
  // eighth keep the street in its place.
  const TAddressParts all =
      TDtMdAddr::SplitAddressParts("Ленинградская,обл, Тосненский,р-н,Тосно,г,,,Советская,ул,x,y");
  EXPECT_EQ(all.RgnName, "Ленинградская");
  EXPECT_EQ(all.RgnSocr, "обл");
  EXPECT_EQ(all.DistrName, " Тосненский");  // not trimmed
  EXPECT_EQ(all.TownName, "Тосно");
  EXPECT_EQ(all.NaspnName, "");
  EXPECT_EQ(all.StrtName, "Советская");
  EXPECT_EQ(all.StrtSocr, "ул");  // the text after the tenth comma is dropped

  // The two empty pieces after "г" hold the district's place, so "Колпино" is the fifth piece and
  // becomes the town's name. Parts the text doesn't reach stay empty.
  const TAddressParts few = TDtMdAddr::SplitAddressParts("Санкт-Петербург,г,,,Колпино");
  EXPECT_EQ(few.RgnSocr, "г");
  EXPECT_EQ(few.TownName, "Колпино");
  EXPECT_EQ(few.TownSocr, "");
  EXPECT_EQ(few.StrtName, "");

  const TAddressParts one = TDtMdAddr::SplitAddressParts("Без запятых");
  EXPECT_EQ(one.RgnName, "Без запятых");
  EXPECT_EQ(one.RgnSocr, "");
}

// --- Address texts of patient rows ---------------------------------------------------------------

class AddressText : public testing::Test {
 protected:
  // Town 3 and settlement 4 both hang below district 2, which hangs below region 1, so one short
  // chain serves the town and the settlement cases. The commit matters because text() reads
  // through a separate read transaction.
  AddressText() : dtMdObj_(database_.attachment()), addr_(dtMdObj_) {
    db::Transaction tx{database_.attachment(), db::Tpb::write()};
    for (const char* sql : {
             "INSERT INTO KLADR (ADDR_ID, CODE, ADDR_LEVEL, ADDR_NAME, ADDR_SOCR, ADDR_ID_PAR) "
             "VALUES (1, '4700000000000', 1, 'Ленинградская', 'обл', NULL)",
             "INSERT INTO KLADR (ADDR_ID, CODE, ADDR_LEVEL, ADDR_NAME, ADDR_SOCR, ADDR_ID_PAR) "
             "VALUES (2, '4700400000000', 2, 'Всеволожский', 'р-н', 1)",
             "INSERT INTO KLADR (ADDR_ID, CODE, ADDR_LEVEL, ADDR_NAME, ADDR_SOCR, ADDR_ID_PAR) "
             "VALUES (3, '4700400100000', 3, 'Всеволожск', 'г', 2)",
             "INSERT INTO KLADR (ADDR_ID, CODE, ADDR_LEVEL, ADDR_NAME, ADDR_SOCR, ADDR_ID_PAR) "
             "VALUES (4, '4700400000300', 4, 'Кузьмоловский', '', 2)",
             // A loop in the classifier: the procedure refuses it.
             "INSERT INTO KLADR (ADDR_ID, CODE, ADDR_LEVEL, ADDR_NAME, ADDR_SOCR, ADDR_ID_PAR) "
             "VALUES (8, '1', 3, 'Петля', 'г', 9)",
             "INSERT INTO KLADR (ADDR_ID, CODE, ADDR_LEVEL, ADDR_NAME, ADDR_SOCR, ADDR_ID_PAR) "
             "VALUES (9, '2', 2, 'Петля', 'р-н', 8)",
             "INSERT INTO STRT (STRT_ID, CODE, STRT_NAME, STRT_SOCR, ADDR_ID) "
             "VALUES (1, '47004001000000100', 'Ленина', 'ул', 3)",
             "INSERT INTO STRT (STRT_ID, CODE, STRT_NAME, STRT_SOCR, ADDR_ID) "
             "VALUES (2, '47004000003000200', 'Центральная', '', 4)",
         })
      db::Statement{tx, sql}.exec(tx);
    tx.commit();
  }

  // Writes one patient with the given registration columns and returns his id.
  int patient(const std::string& columns, const std::string& values) {
    // Static, so the ids go on rising from test to test within one run and no two calls return the
    // same one.
    static int id = 0;
    ++id;
    db::Transaction tx{database_.attachment(), db::Tpb::write()};
    // Both arguments are pasted into the statement, so text values must bring their own SQL
    // quotes. When both are empty, just PRS_CD is written and the address columns are left out, as
    // in the NothingStored case.
    db::Statement{tx, "INSERT INTO PERSON (PRS_CD" + (columns.empty() ? "" : ", " + columns) +
                          ") VALUES (" + std::to_string(id) +
                          (values.empty() ? "" : ", " + values) + ")"}
        .exec(tx);
    tx.commit();
    return id;
  }

  // A narrower `columns` list leaves fields out of the opened row, which is how a test provokes a
  // missing column.
  std::string text(int prs, bool withRegion, const char* columns = "*") {
    TDtMdQry qry{dtMdObj_};
    TDtQuery& q = qry.QryRd1();
    q.SetSQL(std::string{"SELECT "} + columns +
             " FROM PERSON WHERE PRS_CD = " + std::to_string(prs));
    q.Open();
    // The marker shows whether the call wrote to `out`: an empty result then means that it was set
    // to empty, not left alone.
    std::string out = "(unchanged)";
    addr_.GetAddressText(q, "_REG", out, withRegion);
    return out;
  }

  // The order counts: dtMdObj_ is built from the database's attachment and addr_ from dtMdObj_.
  // Destruction runs the other way, so neither outlives what it was built from.
  testsupport::TestDatabase database_;
  TDtMdObj dtMdObj_;
  TDtMdAddr addr_;
};

// `columns` and `values` go to patient() as they are and must match one to one. `name` becomes
// part of the test's name, so it has to be unique and free of blanks.
struct AddressCase {
  const char* name;
  const char* columns;
  const char* values;
  bool withRegion;
  const char* text;
};

// The expected texts are exact, blanks and commas included. Region and district put the name
// before the abbreviation ("Всеволожский р-н."), the lower levels put it after ("г. Всеволожск").
// A coded part with an empty abbreviation is the bare name, while a region stored as text keeps
// the dot: "Тверь" gives "Тверь .,". Id 77 has no classifier row, so just the flat remains, behind
// its comma.
const AddressCase kAddresses[] = {
    // Coded addresses.
    {"CodedFull", "ADDR_ID_REG, STRT_ID_REG, PRS_HS_NMB_REG, PRS_HS_LIT_REG, PRS_KV_REG",
     "3, 1, 5, 'А', '12'", true,
     "Ленинградская обл., Всеволожский р-н., г. Всеволожск, ул. Ленина, д.5А, кв.12"},
    {"CodedWithoutRegion", "ADDR_ID_REG, STRT_ID_REG, PRS_HS_NMB_REG", "3, 1, 5", false,
     "Всеволожский р-н., г. Всеволожск, ул. Ленина, д.5"},
    {"SettlementWithoutAbbreviation", "ADDR_ID_REG, STRT_ID_REG, PRS_HS_NMB_REG", "4, 2, 7", false,
     "Всеволожский р-н., Кузьмоловский, Центральная, д.7"},
    {"BuildingAndStructure",
     "ADDR_ID_REG, STRT_ID_REG, PRS_HS_NMB_REG, PRS_CRPS_NMB_REG, PRS_STRN_LIT_REG",
     "3, 1, 5, 2, 'Б'", false,
     "Всеволожский р-н., г. Всеволожск, ул. Ленина, д.5, корп.2, строен.Б"},
    {"IdWithoutRow", "ADDR_ID_REG, PRS_KV_REG", "77, '3'", true, ", кв.3"},

    // Addresses stored as text.
    {"TextFewerParts", "PRS_ADDR_REG, PRS_HS_NMB_REG",
     "'Ленинградская,обл,Тосненский,р-н,Тосно,г', 4", true,
     "Ленинградская обл., Тосненский р-н., г. Тосно,  д.4"},
    {"StreetWithoutHouse", "PRS_ADDR_REG", "'Санкт-Петербург,г,,,,,,,Невский,пр-кт'", true,
     "Санкт-Петербург г., пр-кт. Невский"},
    {"HouseWithoutStreet", "PRS_ADDR_REG, PRS_HS_NMB_REG",
     "'Ленинградская,обл,Гатчинский,р-н,,,Вырица,пгт', 3", false,
     "Гатчинский р-н., пгт. Вырица,  д.3"},
    {"NoCommasWithRegion", "PRS_ADDR_REG", "'Тверь'", true, "Тверь .,"},
    {"NoCommasWithoutRegion", "PRS_ADDR_REG", "'Тверь'", false, ""},
    {"FlatNotTrimmed", "PRS_ADDR_REG, PRS_KV_REG", "',,,,Тосно,г', ' 5 '", false,
     "г. Тосно, , кв. 5"},
    {"NothingStored", "", "", true, ""},
};

class AddressCases : public AddressText, public testing::WithParamInterface<AddressCase> {};

TEST_P(AddressCases, Text) {
  const AddressCase& c = GetParam();
  const int prs = patient(c.columns, c.values);
  EXPECT_EQ(text(prs, c.withRegion), c.text);
}

// The generator puts the case's name in place of its index, so a failure reads
// Rows/AddressCases.Text/CodedFull.
INSTANTIATE_TEST_SUITE_P(Rows, AddressCases, testing::ValuesIn(kAddresses),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(AddressText, UnpackGivesCodesOfEveryLevelAndTheStreetsPlaceWithoutAnAddress) {
  // The address id is Null, so the place comes from street 1, whose ADDR_ID is 3; the parents then
  // lead from 3 to 2 to 1. No level 4 row lies on that path, hence the empty NaspnCd.
  const TKladrAddress a = addr_.UnpackKladr(var::Variant{}, var::Variant{1});
  EXPECT_EQ(a.RgnCd, "4700000000000");
  EXPECT_EQ(a.DistrCd, "4700400000000");
  EXPECT_EQ(a.TownCd, "4700400100000");
  EXPECT_EQ(a.NaspnCd, "");
  EXPECT_EQ(a.StrtCd, "47004001000000100");
  EXPECT_EQ(a.Parts.TownName, "Всеволожск");
  EXPECT_EQ(a.Parts.StrtSocr, "ул");
}

// A failing address is empty, as its callers rely on, but leaves its reason in the per-user log.
class FailingAddress : public AddressText {
 protected:
  // The process id keeps test processes running side by side apart, and clearing the folder first
  // means that a line found later was written by this test.
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("addr-log-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv below, which may invalidate the pointer that getenv returned.
    saved_ = old ? std::optional<std::string>{old} : std::nullopt;
    ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process. A variable that was unset has to be unset
    // again, since an empty value is a different state.
    if (saved_)
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(home_);
  }
  std::string log() {
    // A log that doesn't exist reads as empty text, so the searches below fail with a plain
    // mismatch.
    std::ifstream in{LocalLogFile(), std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, {}};
  }
  fs::path home_;
  std::optional<std::string> saved_;
};

TEST_F(FailingAddress, BrokenClassifierGivesAnEmptyTextAndALogLine) {
  // Place 8 has parent 9 and place 9 has parent 8. The house number is valid, yet no partial text
  // with it may come out.
  const int prs = patient("ADDR_ID_REG, PRS_HS_NMB_REG", "8, 1");
  EXPECT_EQ(text(prs, true), "");
  EXPECT_NE(log().find("ADDR_KLADR_BROKEN"), std::string::npos) << log();
}

TEST_F(FailingAddress, MissingColumnGivesAnEmptyTextAndALogLine) {
  const int prs = patient("PRS_ADDR_REG", "'Тверь,обл'");
  // The address itself is readable; the SELECT just leaves out fields such as PRS_HS_NMB_REG.
  EXPECT_EQ(text(prs, true, "PRS_CD, ADDR_ID_REG, PRS_ADDR_REG"), "");
  // The log is written in Windows-1251.
  EXPECT_NE(log().find(text::toCp1251("Адрес (_REG) не получен")), std::string::npos);
}

}  // namespace
