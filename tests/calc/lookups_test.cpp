// The per-row look-ups: policies, card numbers, privileges and dispensary statuses.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <fmt/format.h>

#include "calc/kind/prs_dsp.h"
#include "calc/kind/prs_lookups.h"
#include "calc_fixture.h"

namespace calctest {
namespace {

class LookupsTest : public CalcDb {
 protected:
  void SetUp() override {
    Policy(11, 1, 1, 101);
    Policy(12, 2, 1, 102);  // insurer closed, taken over by 101
    Policy(13, 3, 1, 104);  // insurer closed without a successor
    Sql("INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_DT_BEG) "
        "VALUES (16, 6, 1, NULL, ?)",
        {D(1, 1, 2020)});
    Policy(17, 7, 3, 103);  // a voluntary insurance policy of another region
    Sql("INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_DT_BEG, PRSINS_DT_END) "
        "VALUES (18, 8, 1, 101, ?, ?)",
        {D(1, 1, 2020), D(31, 12, 2023)});  // ended before the visit
    dtMdObj.WriteTransaction().start();
  }
  void TearDown() override { dtMdObj.WriteTransaction().rollback(); }
};

struct PolicyCase {
  const char* name;
  int prs;
  var::Variant tpp;
  var::Variant parent;
  var::Variant prsCd, rgnCd, rgnTpCd, inscCd, prsInsId;
  bool noActiveInsurerLine;
};

const PolicyCase kPolicies[] = {
    {"OmsPolicy", 1, 1, {}, 1, "47", 1, 101, 11, false},
    // The budget type is looked up as OMS and keeps the region type.
    {"BudgetAskedAsOms", 1, 2, {}, 1, "47", 1, 101, 11, false},
    {"ClosedInsurerTakenOver", 2, 1, {}, 2, "47", 1, 101, 12, false},
    {"ClosedInsurerWithoutSuccessor", 3, 1, {}, 3, {}, {}, {}, {}, true},
    {"ParentsPolicy", 4, 1, 1, 1, "47", 1, 101, 11, false},
    {"NoPolicyNoParent", 5, 1, {}, 5, {}, {}, {}, {}, false},
    {"NoPolicyParentWithoutEither", 5, 1, 9, 5, {}, {}, {}, {}, false},
    {"PolicyWithoutInsurer", 6, 1, {}, 6, {}, {}, {}, 16, false},
    // Region type only for OMS and budget.
    {"VoluntaryInsuranceHasNoRegionType", 7, 3, {}, 7, "78", {}, 103, 17, false},
    {"PolicyEndedBeforeTheVisit", 8, 1, {}, 8, {}, {}, {}, {}, false},
    // Contract services look nothing up.
    {"ContractLooksNothingUp", 1, {}, 4, 1, {}, {}, {}, {}, false},
};

class PolicyTest : public LookupsTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(PolicyTest, FindsThePolicy) {
  const PolicyCase& c = GetParam();
  const TPrsPolicy p = engine.GetPrsPolicy(c.prs, c.tpp, D(15), c.parent, errList);
  EXPECT_EQ(p.PrsCd, c.prsCd);
  EXPECT_EQ(p.RgnCd, c.rgnCd);
  EXPECT_EQ(p.RgnTpCd, c.rgnTpCd);
  EXPECT_EQ(p.InscCd, c.inscCd);
  EXPECT_EQ(p.PrsInsID, c.prsInsId);
  if (c.noActiveInsurerLine) {
    ASSERT_EQ(errList.size(), 1u);
    EXPECT_EQ(errList.text(0),
              fmt::format("Не найдена активная СМО для пациента с кодом: {}", c.prs));
  } else {
    EXPECT_TRUE(errList.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PolicyTest, ::testing::ValuesIn(kPolicies),
                         [](const auto& info) { return std::string(info.param.name); });

// The policy table of a kind of March 2024: read once for the kind's dates, then, for a date
// outside them, the rest. Patients without a policy, with one, with two over the kind's dates,
// with two of one begin, with one that ended before the kind and one that begins after it.
TEST_F(LookupsTest, PolicyTableOverTheKindsDates) {
  const std::string policy =
      "INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_DT_BEG, PRSINS_DT_END) "
      "VALUES (?, ?, 1, ?, ?, ?)";
  Sql(policy, {31, 22, 101, D(1, 1, 2020), D(14)});
  Sql(policy, {32, 22, 103, D(15), {}});
  Sql(policy, {33, 23, 101, D(1), {}});
  Sql(policy, {34, 23, 103, D(1), {}});  // the same begin: the later row counts
  Sql(policy, {35, 24, 101, D(1, 1, 2019), D(31, 12, 2023)});
  Sql(policy, {36, 25, 101, D(1, 1, 2020), {}});
  Sql(policy, {37, 25, 103, D(1, 5), {}});  // begins after the kind
  TPrsLookups lookups{dtMdObj.WriteTransaction(), 1, 2};
  lookups.SetKindDates(D(1), D(31));
  struct Case {
    int prs;
    var::Date date;
    var::Variant prsInsId, inscCd;
  };
  // In this order: the dates outside the kind come after the kind's own, and the kind's again
  // after them.
  const Case cases[] = {
      {20, D(15), {}, {}},            // no policy
      {1, D(15), 11, 101},            // one
      {22, D(14), 31, 101},           // two: the first up to its end
      {22, D(15), 32, 103},           // the second from its begin
      {23, D(10), 34, 103},           // two of one begin
      {24, D(15), {}, {}},            // ended before the kind
      {24, D(1, 6, 2023), 35, 101},   // outside the kind: the rest is read
      {22, D(10, 2, 2024), 31, 101},  // outside, then the kind's dates again
      {22, D(20), 32, 103},          {23, D(29, 2, 2024), {}, {}},  // before both of its policies
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "patient " << c.prs << " at " << c.date.text());
    const TPrsPolicy p = lookups.GetPrsPolicy(c.prs, 1, c.date, {}, errList);
    EXPECT_EQ(p.PrsCd, var::Variant{c.prs});
    EXPECT_EQ(p.PrsInsID, c.prsInsId);
    EXPECT_EQ(p.InscCd, c.inscCd);
  }
  EXPECT_TRUE(errList.empty());
}

TEST_F(LookupsTest, RepeatedLookUpsOfAPatientReportEachTime) {
  // Answers are kept for the patient being loaded, the error line comes with every row.
  engine.GetPrsPolicy(3, 1, D(15), {}, errList);
  engine.GetPrsPolicy(3, 1, D(15), {}, errList);
  engine.GetPrsPolicy(1, 1, D(15), {}, errList);
  engine.GetPrsPolicy(3, 1, D(16), {}, errList);
  EXPECT_EQ(errList.size(), 3u);
}

TEST_F(LookupsTest, CardNumbers) {
  Sql("INSERT INTO PODR (PODR_ID, PODR_NAME, LPU_ID) VALUES (2, 'Без префикса', 1)");
  const std::string card =
      "INSERT INTO PERSCRD (PRS_CD, PODR_ID, PRSCRD_NMB, PRSCRD_SUFF_CD, PRSCRD_NMB_EXT) "
      "VALUES (?, ?, ?, ?, ?)";
  Sql(card, {1, 1, "17", {}, "EXT-1"});
  Sql(card, {2, 1, "5", "А", {}});
  Sql(card, {2, 1, "4", "Б", {}});
  Sql(card, {3, 2, "9", {}, {}});
  struct Case {
    int prs, podr;
    bool ext;
    var::Variant expected;
  };
  const Case cases[] = {
      {1, 1, false, "П.17"},   // prefix "." number
      {2, 1, false, "П.4.Б"},  // the first card by number; "." suffix
      {3, 2, false, "9"},      // no prefix
      {4, 1, false, {}},       // no card
      {1, 1, true, "EXT-1"},   // the external number
      {2, 1, true, {}},        // no external number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "patient " << c.prs << " ext " << c.ext);
    var::Variant number = "stale";
    engine.GetPrsCrdNmb(c.prs, c.podr, number, c.ext);
    EXPECT_EQ(number, c.expected);
  }
}

TEST_F(LookupsTest, PrivilegeThatBeganLastAmongTheValidOnes) {
  const std::string privilege =
      "INSERT INTO PERSPRVLG (PRSPRVLG_ID, PRS_CD, PRVLG_ID, PRSPRVLG_DT_BEG, PRSPRVLG_DT_END) "
      "VALUES (?, 1, 1, ?, ?)";
  Sql(privilege, {1, D(1, 1, 2019), {}});
  Sql(privilege, {2, D(1, 1, 2021), D(31, 12, 2022)});
  Sql(privilege, {3, D(1, 6, 2023), {}});
  Sql(privilege, {4, D(16), {}});  // begins after the date
  struct Case {
    int prs;
    var::Date date;
    var::Variant expected;
  };
  const Case cases[] = {{1, D(15), 3},
                        {1, D(1, 1, 2022), 2},
                        {1, D(31, 12, 2018), {}},
                        {1, D(16), 4},
                        {5, D(15), {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date.text());
    var::Variant id = 77;
    ASSERT_TRUE(engine.GetPersPrvlgId(c.prs, id, c.date)) << engine.LastError();
    EXPECT_EQ(id, c.expected);
  }
}

// Dispensary statuses -------------------------------------------------------------------------

class DispensaryTest : public CalcDb {
 protected:
  void SetUp() override {
    Sql("INSERT INTO DSSMLR (DSUN_CD, DSUN_CD_SMLR) VALUES ('I10', 'I119')");
    Observation(20, D(10, 1), "I10", {}, {});
    Observation(21, D(15), "E119", {}, {});
    Observation(22, D(5, 1), "M171", 999, 1);
    Observation(23, D(5, 1), "M171", 999, 3);
    // Two observations of one diagnosis: the newer (ended) one counts.
    Observation(25, D(1, 1), "I10", {}, {});
    Observation(25, D(1, 2), "I10", 999, 1);
    // An observation opened after the date does not count.
    Observation(26, D(20), "I10", {}, {});
  }

  void Observation(int prs, var::Date opened, const std::string& ds, var::Variant end,
                   var::Variant closing) {
    const int id = ++next_;
    Visit(1000 + id, prs, opened);
    Service(1000 + id, 1000 + id, kVisitUsl);
    Diagnosis(1000 + id, 1000 + id, ds);
    Sql("INSERT INTO PERSDISP (PRSDSP_ID, PRS_CD, VISDS_ID_BEG, VISMD_ID_END, DSPCS_CD) "
        "VALUES (?, ?, ?, ?, ?)",
        {id, prs, 1000 + id, end, closing});
  }

  int next_ = 0;
};

TEST_F(DispensaryTest, StatusOfTheNewestObservation) {
  TPrsDspMap map{dtMdObj.ReadTransaction()};
  struct Case {
    int prs;
    const char* ds;
    int expected;
  };
  const Case cases[] = {
      {20, "I10", 1},    // under observation since an earlier visit
      {20, "I119", 1},   // a similar diagnosis, in the other direction of the pair
      {20, "J069", -1},  // another diagnosis
      {21, "E119", 2},   // taken under observation at this visit
      {22, "M171", 4},   // ended with closing code 1
      {23, "M171", 6},   // ended otherwise
      {24, "I10", -1},   // no observation at all
      {25, "I10", 4},    // the newest of two
      {26, "I10", -1},   // opened after the visit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "patient " << c.prs << " " << c.ds);
    TPrsDsp dsp;
    dsp.PrsCd = c.prs;
    dsp.Status = 99;
    std::string err;
    ASSERT_TRUE(map.GetStatus(dsp, c.ds, err, D(15), D(15))) << err;
    EXPECT_EQ(dsp.Status, c.expected);
  }
}

}  // namespace
}  // namespace calctest
