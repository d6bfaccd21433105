// The registry row: which rows belong to a kind, and how a row is stored.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "calc/kind/ree_rec.h"
#include "calc/kind/ree_rec_insert.h"
#include "calc_fixture.h"
#include "platform/text/encoding.h"

namespace calctest {
namespace {

// ReeRecInPeriod -------------------------------------------------------------------------------

struct Filters {
  // An empty brace in a table row leaves a filter Null. `{{}, 5, {}, ...}` therefore looks at the
  // service type alone, while `{2, 5, ...}` needs both region type and service type to agree.
  var::Variant rgnTp, uslTp, prgTp;
  var::Date beg, end;
};

// The table fills this struct by position, so a new or moved member shifts the meaning of every
// row below it.
struct PeriodCase {
  // Becomes the suffix of the generated test's name, so it must be unique within the table and
  // hold only letters and digits.
  const char* name;
  std::vector<Filters> excepts;  // the kind's exceptions, in order
  int selrCd;
  // A Variant because a row may have no visit date. CourseJudgedByPeriodEnd leaves it Null and
  // still gets an answer, since code 2 is judged by the period end.
  var::Variant visDt;  // the row's visit date
  var::Date dtEnd;     // the row's period end
  var::Variant rgnTp, uslTp, prgTp;
  int reeHdId = 202403;
  int reeAccTp = 0;
  // A row that stops short of this last member would silently expect false, so each row writes the
  // header and account type even when they equal the defaults above.
  bool expected;
};

// The kind: March 2024, header 202403.
const PeriodCase kPeriodCases[] = {
    // Without exceptions the loaders' own selection decides.
    {"NoExceptionsAdmitsAnyDate", {}, 1, D(15, 1), D(31), {}, {}, {}, 202403, 0, true},

    // No exception matches: the kind's dates.
    {"KindDatesInside",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     1,
     D(15),
     D(31),
     1,
     1,
     1,
     202403,
     0,
     true},
    {"KindDatesFirstDay",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     1,
     D(1),
     D(31),
     1,
     1,
     1,
     202403,
     0,
     true},
    {"KindDatesLastDay",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     1,
     D(31),
     D(31),
     1,
     1,
     1,
     202403,
     0,
     true},
    {"KindDatesBefore",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     1,
     D(29, 2),
     D(31),
     1,
     1,
     1,
     202403,
     0,
     false},
    // A corrective row of this very header belongs whatever its date; a primary one does not.
    {"CorrectiveOfThisHeader",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     1,
     D(10, 1),
     D(31),
     1,
     1,
     1,
     202403,
     1,
     true},
    {"CorrectiveOfAnotherHeader",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     1,
     D(10, 1),
     D(31),
     1,
     1,
     1,
     202402,
     1,
     false},
    {"PrimaryOutsideIsRefused",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     1,
     D(10, 1),
     D(31),
     1,
     1,
     1,
     202403,
     0,
     false},

    // A matching exception decides by its own dates, also against the kind's.
    {"ExceptionAdmitsEarlierDate",
     {{2, {}, {}, D(1, 2), D(31)}},
     1,
     D(10, 2),
     D(31),
     2,
     1,
     1,
     202403,
     0,
     true},
    {"ExceptionRefusesKindDate",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     1,
     D(15),
     D(31),
     2,
     1,
     1,
     202403,
     0,
     false},
    {"ExceptionRefusesCorrective",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     1,
     D(15),
     D(31),
     2,
     1,
     1,
     202403,
     1,
     false},
    // The first match ends the walk: region type 2 before region type 2 with service type 5.
    {"FirstMatchDecides",
     {{2, {}, {}, D(1, 2), D(29, 2)}, {2, 5, {}, D(1), D(31)}},
     1,
     D(15),
     D(31),
     2,
     5,
     1,
     202403,
     0,
     false},
    {"SecondMatchesWhenFirstDoesNot",
     {{2, 4, {}, D(1, 2), D(29, 2)}, {2, 5, {}, D(1, 2), D(31)}},
     1,
     D(15, 2),
     D(31),
     2,
     5,
     1,
     202403,
     0,
     true},

    // Filters: Null admits any value; a set filter never admits a Null value.
    {"NullFiltersMatchEverything",
     {{{}, {}, {}, D(1, 2), D(29, 2)}},
     1,
     D(15),
     D(31),
     {},
     {},
     {},
     202403,
     0,
     false},
    {"SetFilterRefusesNullValue",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     1,
     D(15),
     D(31),
     {},
     1,
     1,
     202403,
     0,
     true},
    {"ProgramTypeFilter",
     {{{}, {}, 2, D(1, 2), D(29, 2)}},
     1,
     D(15),
     D(31),
     1,
     1,
     2,
     202403,
     0,
     false},
    {"ServiceTypeFilterOtherValue",
     {{{}, 5, {}, D(1, 2), D(29, 2)}},
     1,
     D(15),
     D(31),
     1,
     4,
     1,
     202403,
     0,
     true},

    // The row's date: the visit for visits and codes outside 2..5, the period end otherwise.
    {"CourseJudgedByPeriodEnd",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     2,
     {},
     D(31),
     1,
     1,
     1,
     202403,
     0,
     true},
    {"CaseEndOutside",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     3,
     D(15),
     D(5, 4),
     1,
     1,
     1,
     202403,
     0,
     false},
    {"PsychiatricEndInside",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     4,
     D(5, 4),
     D(20),
     1,
     1,
     1,
     202403,
     0,
     true},
    {"CodeSixJudgedByVisit",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     6,
     D(5, 4),
     D(20),
     1,
     1,
     1,
     202403,
     0,
     false},
    {"CodeZeroJudgedByVisit",
     {{2, {}, {}, D(1, 2), D(29, 2)}},
     0,
     D(20),
     D(5, 4),
     1,
     1,
     1,
     202403,
     0,
     true},
};

// Needs no database: the decision depends only on the row and the kind passed in, so the fixture
// does not build on CalcDb.
class ReeRecInPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

// Builds the kind and the row from one table entry and compares a single decision. In
// ExceptionRefusesKindDate the row has region type 2 and a visit on 15 March. The exception for
// type 2 matches and ends on 29 February, so the answer is false although the kind itself runs
// from 1 to 31 March.
TEST_P(ReeRecInPeriodTest, Decides) {
  const PeriodCase& c = GetParam();
  TReeHdItmParam kind;
  // The corrective cases compare the row's header with this one. With account type 1 and a visit
  // on 10 January, header 202403 is admitted and 202402 is refused.
  kind.ReeHdID = 202403;
  kind.DtBeg = D(1);
  kind.DtEnd = D(31);
  // Table order must survive into Excepts. In FirstMatchDecides both exceptions fit the row, and
  // only the second covers 15 March, so swapping them would turn the expected false into true.
  for (const Filters& f : c.excepts) {
    auto exc = std::make_unique<TReeHdItmExcept>();
    exc->RgnTpID = f.rgnTp;
    exc->UslTpID = f.uslTp;
    exc->PrgTpID = f.prgTp;
    exc->DtBeg = f.beg;
    exc->DtEnd = f.end;
    // The kind owns its exceptions through unique_ptr, hence the move; `exc` is empty afterwards.
    kind.Excepts.push_back(std::move(exc));
  }
  TReeRec rec;
  rec.SELR_CD = static_cast<std::int16_t>(c.selrCd);
  rec.VIS_DT = c.visDt;
  rec.DT_END = c.dtEnd;
  rec.RGNTP_CD = c.rgnTp;
  rec.USLTP_ID = c.uslTp;
  rec.PRGTP_ID = c.prgTp;
  rec.REEHD_ID = c.reeHdId;
  rec.REEACCTP_ID = static_cast<std::int16_t>(c.reeAccTp);
  EXPECT_EQ(ReeRecInPeriod(rec, kind), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReeRecInPeriodTest, ::testing::ValuesIn(kPeriodCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Code 1 is judged by the visit date, and a fresh record holds Null there. With an exception to
// weigh there is no date to compare, and the call must throw rather than quietly answer false.
TEST(ReeRecInPeriod, VisitRowWithoutDateIsAnErrorOnceExceptionsExist) {
  TReeHdItmParam kind;
  kind.Excepts.push_back(std::make_unique<TReeHdItmExcept>());
  TReeRec rec;
  rec.SELR_CD = 1;
  EXPECT_THROW(ReeRecInPeriod(rec, kind), std::runtime_error);
}

// Each field set here differs from its default, so a reset that skipped one would show. PRS_CD_PAR
// is not touched beforehand and only confirms the default of -1.
TEST(ClearReeRec, RestoresDefaultsButKeepsTheCaseNumber) {
  TReeRec rec;
  rec.REE_CASE_ID = 17;
  rec.PRS_CD = 5;
  rec.SELR_CD = 1;
  rec.REE_PAY_CF = var::Decimal{50, 2};
  rec.DSUN_CD = "I10";
  rec.DT_BEG = D(1, 1, 2000);
  ClearReeRec(rec);
  EXPECT_EQ(rec.REE_CASE_ID, 17);
  EXPECT_EQ(rec.PRS_CD, -1);
  EXPECT_EQ(rec.PRS_CD_PAR, -1);
  EXPECT_EQ(rec.SELR_CD, -1);
  // The payment coefficient goes back to one, not zero, unlike the quantity below. The extra
  // parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(rec.REE_PAY_CF, (var::Decimal{1, 0}));
  EXPECT_EQ(rec.REE_UET_CF, 1.0);
  EXPECT_EQ(rec.REE_UET_QTTY, (var::Decimal{0, 0}));
  EXPECT_TRUE(rec.DSUN_CD.isNull());
  EXPECT_EQ(rec.DT_BEG, var::Date::today());
}

// The stored row -------------------------------------------------------------------------------

class InsertReeRecTest : public CalcDb {
 protected:
  // Each test works inside one open write transaction. Stored() reads through the same one, so it
  // sees the inserted row without a commit.
  void SetUp() override { dtMdObj.WriteTransaction().start(); }
  // Runs after a failed ASSERT as well, so a row left by one test cannot break the single-row
  // check in Stored() for the next.
  void TearDown() override { dtMdObj.WriteTransaction().rollback(); }

  // A row with every kind of value set.
  static TReeRec FullRow() {
    TReeRec r;
    r.REEHD_ID = 202403;
    r.REEHDITM_ID = kOmsKind;
    // This number recurs in the expected message of SpecialCasesTooLong and in the visit created
    // by the last test, so change them together.
    r.PRS_CD = 70001;
    r.PRS_CD_PAR = 70002;
    r.USL_ID = kVisitUsl;
    r.USL_ID_REE = 40000;  // an id above 32767
    r.DSUN_CD = "I10";
    r.DSCH_CD = 2;
    r.VIS_DT = D(15);
    r.SPCOCCUR_CD_SET = "1,5";
    r.VISUSL_QTY = 6.0;
    r.DT_BEG = D(1);
    r.DT_END = D(31);
    r.TPP_CD = 1;
    r.INSC_CD = 101;
    r.RGN_CD = "47";
    r.RGNTP_CD = 1;
    r.REE_CASE_ID = 3;
    r.PRSSL_CLOSED = 1;
    r.SELR_CD = 1;
    r.REEACCTP_ID = 1;
    r.REE_SL_UUID = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    r.REE_USL_UUID = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
    r.REE_REHAB = true;
    // Decimals are given as digits and scale: {50, 2} is 0.50, {225, 2} is 2.25 and {123456, 5} is
    // 1.23456.
    r.REE_PAY_CF = var::Decimal{50, 2};
    r.REE_UET_CF = 1.0;
    r.REE_UET_QTTY = var::Decimal{225, 2};
    r.CFDFTR_VAL = var::Decimal{123456, 5};
    r.PRSCRD_NMB_EXT = "П.17";
    return r;
  }

  // The stored row's columns as texts (UUIDs through UUID_TO_CHAR).
  std::vector<var::Variant> Stored() {
    // Tests address the result by position: 8, 10 and 11 are the rounded coefficients and 17 is
    // the card number. Append new columns at the end of the SELECT, or every index after the
    // insertion point shifts.
    db::Transaction& tx = dtMdObj.WriteTransaction();
    db::Statement st{
        tx,
        "SELECT REEHD_ID, PRS_CD, PRS_CD_PAR, USL_ID_REE, DSUN_CD, VIS_DT, DT_BEG, DT_END, "
        "REE_PAY_CF, REE_UET_CF, REE_UET_QTTY, CFDFTR_VAL, PRSCS_PRICE, USLPR_PRICE, "
        "UUID_TO_CHAR(REE_SL_UUID), UUID_TO_CHAR(REE_USL_UUID), REE_REHAB, PRSCRD_NMB_EXT, "
        "SPCOCCUR_CD_SET, REE_CASE_ID, REEACCTP_ID, VISUSL_QTY, REETP_CD, USL_SM, REEACC_ID "
        "FROM REESTR"};
    st.execute(tx);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(st.fetch());
    // Taken before the second fetch, which moves the cursor past this row.
    auto row = st.row();
    EXPECT_FALSE(st.fetch()) << "one row expected";
    return row;
  }
};

TEST_F(InsertReeRecTest, StoresEveryKindOfValueInItsFormat) {
  ASSERT_TRUE(engine.InsertReeRec(FullRow())) << engine.LastError();
  const auto row = Stored();
  EXPECT_EQ(row[0].asInt(), 202403);
  EXPECT_EQ(row[1].asInt(), 70001);
  EXPECT_EQ(row[2].asInt(), 70002);
  // Held in a signed 16-bit value, 40000 would come back as -25536.
  EXPECT_EQ(row[3].asInt(), 40000);
  EXPECT_EQ(row[4].text(), "I10");
  EXPECT_EQ(row[5].asDate(), D(15));
  EXPECT_EQ(row[6].asDate(), D(1));
  EXPECT_EQ(row[7].asDate(), D(31));
  // Compared as text so that the number of stored decimals is checked too; a numeric comparison
  // would accept 0.5.
  EXPECT_EQ(row[8].text(), "0.50");
  EXPECT_EQ(row[9].text(), "1.00");
  EXPECT_EQ(row[10].text(), "2.25");
  EXPECT_EQ(row[11].text(), "1.23456");
  EXPECT_EQ(row[12].text(), "0.00");  // the price step fills it
  EXPECT_TRUE(row[13].isNull());      // ... and this one
  EXPECT_EQ(row[14].text(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(row[15].text(), "7C9E6679-7425-40DE-944B-E07FC1F90AE7");
  EXPECT_EQ(row[16].asInt(), 1);
  EXPECT_EQ(row[17].text(), "П.17");
  EXPECT_EQ(row[18].text(), "1,5");
  EXPECT_EQ(row[19].asInt(), 3);
  EXPECT_EQ(row[20].asInt(), 1);
  EXPECT_EQ(row[21].text(), "6.00");
  // Left for the later steps.
  EXPECT_TRUE(row[22].isNull());
  EXPECT_TRUE(row[23].isNull());
  EXPECT_TRUE(row[24].isNull());
}

// Inserts a record with only the kind set, which shows what each default turns into in the table.
// An unset patient code is stored as -1, not Null, and the unset rehabilitation flag as 0.
TEST_F(InsertReeRecTest, NullValuesAreStoredAsNullAndPeriodDatesNeverAre) {
  TReeRec rec;
  rec.REEHDITM_ID = kOmsKind;
  ASSERT_TRUE(engine.InsertReeRec(rec)) << engine.LastError();
  const auto row = Stored();
  // In the order of Stored(): the registry service id, the main diagnosis, the visit date, both
  // UUIDs, the card number and the special case codes.
  for (int i : {3, 4, 5, 14, 15, 17, 18}) EXPECT_TRUE(row[i].isNull()) << "column " << i;
  EXPECT_EQ(row[6].asDate(), var::Date::today());
  EXPECT_EQ(row[7].asDate(), var::Date::today());
  EXPECT_EQ(row[1].asInt(), -1);
  EXPECT_EQ(row[16].asInt(), 0);
}

struct CoefficientCase {
  const char* name;
  // Kept as text and parsed into Decimal, so the digits reach the insert exactly as written here.
  const char *payCf, *uetQtty, *cfdftr;  // as the rows hand them over, more digits than stored
  const char* payText;
  const char* uetText;
  const char* cfdftrText;
};

// "0.00" and "0.00000" round half away from zero on the decimal value.
const CoefficientCase kCoefficients[] = {
    {"Exact", "1.0", "0.0", "0.0", "1.00", "0.00", "0.00000"},
    {"HalfUp", "0.125", "0.005", "0.000005", "0.13", "0.01", "0.00001"},
    {"BinaryNoise", "2.675", "1.005", "1.234565", "2.68", "1.01", "1.23457"},
    {"Below", "0.124", "0.004", "0.0000049", "0.12", "0.00", "0.00000"},
};

// InsertReeRecTest already brings in the gtest base class, so only the parameter interface is
// added; TestWithParam would bring in a second copy of it.
class InsertCoefficientTest : public InsertReeRecTest,
                              public ::testing::WithParamInterface<CoefficientCase> {};

TEST_P(InsertCoefficientTest, RoundsLikeTheFormat) {
  const CoefficientCase& c = GetParam();
  TReeRec rec = FullRow();
  rec.REE_PAY_CF = var::Decimal::parse(c.payCf);
  rec.REE_UET_QTTY = var::Decimal::parse(c.uetQtty);
  rec.CFDFTR_VAL = var::Decimal::parse(c.cfdftr);
  ASSERT_TRUE(engine.InsertReeRec(rec)) << engine.LastError();
  const auto row = Stored();
  EXPECT_EQ(row[8].text(), c.payText);
  EXPECT_EQ(row[10].text(), c.uetText);
  EXPECT_EQ(row[11].text(), c.cfdftrText);
}

INSTANTIATE_TEST_SUITE_P(Table, InsertCoefficientTest, ::testing::ValuesIn(kCoefficients),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InsertReeRecTest, CardNumberIsCutToFortyCharactersAndKeepsApostrophes) {
  TReeRec rec = FullRow();
  // 45 characters, Cyrillic (two bytes each) with an apostrophe among them.
  std::string card = "Карта'О";
  while (text::length(card) < 45) card += "Ж";
  // The seven opening characters are followed by 38 times Ж. The cut must leave 33 of those;
  // cutting at 40 bytes instead would stop in the middle of the fourteenth.
  rec.PRSCRD_NMB_EXT = card;
  ASSERT_TRUE(engine.InsertReeRec(rec)) << engine.LastError();
  const auto row = Stored();
  EXPECT_EQ(text::length(row[17].text()), 40u);
  EXPECT_EQ(row[17].text(), text::left(card, 40));
  EXPECT_TRUE(row[17].text().starts_with("Карта'О"));
}

struct LengthCase {
  const char* name;
  // Lengths in characters for the three code sets. Each refused case exceeds just one limit, so
  // the message shows which check fired.
  std::size_t spcOccur, sop, osl;
  std::optional<std::string> error;  // a fragment of the message; none: stored
};

const LengthCase kLengths[] = {
    {"AtTheLimits", 24, 128, 128, std::nullopt},
    {"SpecialCasesTooLong", 25, 10, 10,
     "Набор кодов особых случаев: ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ для пациента: 70001 превышает 24 "
     "символов!"},
    {"AccompanyingTooLong", 5, 129, 10, "Набор кодов сопутствующих заболеваний: "},
    {"ComplicatingTooLong", 5, 10, 129, "Набор кодов осложняющих заболеваний: "},
};

class InsertLengthTest : public InsertReeRecTest,
                         public ::testing::WithParamInterface<LengthCase> {};

TEST_P(InsertLengthTest, CountsCharacters) {
  const LengthCase& c = GetParam();
  // Each Ж takes two bytes in UTF-8. At the limits the sets are 48, 256 and 256 bytes long, so a
  // check that counted bytes would refuse the AtTheLimits row.
  auto repeat = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "Ж";
    return s;
  };
  TReeRec rec = FullRow();
  rec.SPCOCCUR_CD_SET = repeat(c.spcOccur);
  rec.DSUN_CD_SET_SOP = repeat(c.sop);
  rec.DSUN_CD_SET_OSL = repeat(c.osl);
  const bool ok = engine.InsertReeRec(rec);
  if (!c.error) {
    EXPECT_TRUE(ok) << engine.LastError();
    return;
  }
  // An overlong set is reported by the return value and LastError(), not by an exception.
  EXPECT_FALSE(ok);
  EXPECT_NE(engine.LastError().find(*c.error), std::string::npos) << engine.LastError();
  // Refused before any statement: the message alone.
  EXPECT_EQ(engine.LastError().find("INSERT"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, InsertLengthTest, ::testing::ValuesIn(kLengths),
                         [](const auto& info) { return std::string(info.param.name); });

// The malformed UUID passes the length checks and fails only when the database converts it, so the
// error must carry the full statement with its values written in.
TEST_F(InsertReeRecTest, DatabaseFailureNamesTheStatementWithItsValues) {
  TReeRec rec = FullRow();
  rec.REE_SL_UUID = "not-a-uuid";
  rec.PRSCRD_NMB_EXT = "О'Брайен";
  EXPECT_FALSE(engine.InsertReeRec(rec));
  const std::string& error = engine.LastError();
  EXPECT_NE(error.find(" INSERT INTO REESTR (REEHD_ID, REEHDITM_ID, PRS_CD"), std::string::npos)
      << error;
  EXPECT_NE(error.find("CHAR_TO_UUID('not-a-uuid')"), std::string::npos) << error;
  // The apostrophe appears doubled, as an SQL literal needs, so the logged statement can be read
  // as valid SQL text.
  EXPECT_NE(error.find("'О''Брайен'"), std::string::npos) << error;
  EXPECT_NE(error.find("'15.03.2024'"), std::string::npos) << error;
  EXPECT_NE(error.find(", 0.0, "), std::string::npos) << error;
  // The payment coefficient, the UET coefficient and the UET quantity stand side by side in the
  // statement, already in their two-decimal format.
  EXPECT_NE(error.find(", 0.50, 1.00, 2.25, "), std::string::npos) << error;
  EXPECT_NE(error.find(", 1.23456, "), std::string::npos) << error;
  // The message ends with the statement: everything from the first INSERT onwards must equal
  // LastSQL(), with nothing added after it.
  EXPECT_EQ(engine.LastSQL(), error.substr(error.find("INSERT")));
}

// The insert also writes to VISITUSL, so the visit and its service have to exist first.
TEST_F(InsertReeRecTest, InsertMarksTheVisitServiceWithTheKind) {
  Visit(1, 70001, D(15));
  Service(1, 1, kVisitUsl);
  TReeRec rec = FullRow();
  // FullRow() does not set this link. Its value must match the service created above and the id in
  // the query below.
  rec.VISUSL_ID = 1;
  ASSERT_TRUE(engine.InsertReeRec(rec)) << engine.LastError();
  // The mark is read in the same transaction as the insert, before TearDown rolls both back.
  db::Transaction& tx = dtMdObj.WriteTransaction();
  db::Statement mark{tx, "SELECT REEHDITM_ID FROM VISITUSL WHERE VISUSL_ID = 1"};
  EXPECT_EQ(mark.one(tx)[0].asInt(), kOmsKind);
}

}  // namespace
}  // namespace calctest
