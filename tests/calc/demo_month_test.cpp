// The demo month calculated by the engine as the calculation dialog calculates it (every kind of
// the month, every step: previous accounts, deletion, visits, prices and sums, registry types,
// left-out data, binding, account totals, the kind's sum), then its money reconciled to the
// kopeck: each kind's sum is the sum of its billable rows, each account's total the sum of the
// rows bound to it, and the rows are bound to the accounts whose groups their previous rows
// formed. One demo database per test process, calculated once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "demo/accounts.h"
#include "demo/visits.h"
#include "support/calculated/calculated_month.h"
#include "support/month_dump.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Rows;

std::int64_t Kopecks(const var::Variant& v) {
  return v.isNull() ? 0 : v.asDecimal(2).units;
}

std::string Money(std::int64_t kopecks) {
  return var::Decimal{kopecks, 2}.text();
}

// The values by which a remembered account group binds rows, as one text.
const char* const kGroupColumns =
    "Ree.TPP_CD, Ree.REEACCTP_ID, U.USLGRP_CD, U.USLTP_ID, Ree.RGN_CD, Ree.INSC_CD, "
    "Ree.REETP_CD, U.PRGTP_ID, Ree.CNTRCT_ID, IIF(Ree.PRSSLONC_ID IS NOT NULL, 1, 0)";

std::string GroupKey(const std::vector<var::Variant>& row, std::size_t from) {
  std::string key;
  for (std::size_t i = from; i < row.size(); ++i)
    key += (row[i].isNull() ? std::string{"<null>"} : row[i].text()) + "|";
  return key;
}

class DemoMonth : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    month_ = std::make_unique<testsupport::CalculatedMonth>(
        testsupport::MonthOptions{.calculate = false});
    // What the demo's previous calculation left: the groups of each account, which the
    // calculation remembers before it deletes the rows.
    for (const auto& row :
         Select(fmt::format("SELECT DISTINCT Ree.REEHDITM_ID, Ree.REEACC_ID, {} FROM REESTR Ree "
                            "JOIN USL U ON U.USL_CD = Ree.USL_ID_REE WHERE Ree.REEACC_ID IS NOT "
                            "NULL AND Ree.PRSSL_CLOSED = 1",
                            kGroupColumns)))
      groups_[{row[0].asInt(), row[1].asInt()}].insert(GroupKey(row, 2));

    month_->calculate();
  }

  static void TearDownTestSuite() { month_.reset(); }

  static Rows Select(const std::string& sql, std::initializer_list<var::Variant> params = {}) {
    return month_->select(sql, params);
  }
  static const std::vector<std::int32_t>& kinds() { return month_->kinds(); }

  // Per account of the month: its total and the sum and count of the rows bound to it.
  struct AccountState {
    var::Variant total;
    var::Variant rowSum;
    std::int64_t rows = 0;
    std::int32_t kind = 0;
    var::Variant customer;
  };
  static std::map<std::int64_t, AccountState> Accounts() {
    std::map<std::int64_t, AccountState> accounts;
    for (const auto& r :
         Select("SELECT A.REEACC_ID, A.REEACC_SM, (SELECT SUM(Ree.USL_SM) FROM REESTR Ree WHERE "
                "Ree.REEACC_ID = A.REEACC_ID), (SELECT COUNT(*) FROM REESTR Ree WHERE "
                "Ree.REEACC_ID = A.REEACC_ID), A.REEHDITM_ID, A.CUST_ID FROM REEACCOUNT A JOIN "
                "REEHDITM K ON K.REEHDITM_ID = A.REEHDITM_ID WHERE K.REEHD_ID = ? ORDER BY 1",
                {demo::visits::kPeriod}))
      accounts[r[0].asInt()] = {r[1], r[2], r[3].asInt(), static_cast<std::int32_t>(r[4].asInt()),
                                r[5]};
    return accounts;
  }

  static std::unique_ptr<testsupport::CalculatedMonth> month_;
  static std::map<std::pair<std::int64_t, std::int64_t>, std::set<std::string>> groups_;
};

std::unique_ptr<testsupport::CalculatedMonth> DemoMonth::month_;
std::map<std::pair<std::int64_t, std::int64_t>, std::set<std::string>> DemoMonth::groups_;

TEST_F(DemoMonth, EachKindsSumIsTheSumOfItsBillableRows) {
  ASSERT_EQ(kinds().size(), 3u);  // OMS, budget, contracts
  std::int64_t month = 0;
  for (const std::int32_t kind : kinds()) {
    SCOPED_TRACE(fmt::format("kind {}", kind));
    const auto r = Select(
        "SELECT K.REEHDITM_SM, (SELECT SUM(Ree.USL_SM) FROM REESTR Ree WHERE Ree.REEHDITM_ID = "
        "K.REEHDITM_ID AND Ree.PRSSL_CLOSED = 1), (SELECT COUNT(*) FROM REESTR Ree WHERE "
        "Ree.REEHDITM_ID = K.REEHDITM_ID AND Ree.PRSSL_CLOSED = 1), (SELECT COUNT(*) FROM REESTR "
        "Ree WHERE Ree.REEHDITM_ID = K.REEHDITM_ID AND Ree.PRSSL_CLOSED = 1 AND "
        "(Ree.USL_SM IS NULL OR Ree.USL_SM = 0)), (SELECT COUNT(*) FROM REESTR Ree WHERE "
        "Ree.REEHDITM_ID = K.REEHDITM_ID) FROM REEHDITM K WHERE K.REEHDITM_ID = ?",
        {kind});
    ASSERT_EQ(r.size(), 1u);
    ASSERT_FALSE(r[0][0].isNull());
    EXPECT_EQ(Kopecks(r[0][0]), Kopecks(r[0][1]))
        << "REEHDITM_SM " << r[0][0].text() << " against the rows' " << r[0][1].text();
    EXPECT_GT(Kopecks(r[0][0]), 0);
    EXPECT_GT(r[0][2].asInt(), 0);
    // Every service of the demo has a price: no billable row is left without a sum.
    EXPECT_EQ(r[0][3].asInt(), 0) << "billable rows without a sum";
    month += Kopecks(r[0][0]);
    std::cout << fmt::format("kind {}: {} rows, {} billable, sum {}\n", kind, r[0][4].asInt(),
                             r[0][2].asInt(), r[0][0].text());
  }
  std::cout << fmt::format("month {}: sum {}; {} lines in the error list\n", demo::visits::kPeriod,
                           Money(month), month_->errors().size());
}

TEST_F(DemoMonth, EachAccountsTotalIsTheSumOfTheRowsBoundToIt) {
  const auto accounts = Accounts();
  ASSERT_FALSE(accounts.empty());
  std::map<std::int32_t, std::int64_t> accountsOfKind;
  std::set<std::int32_t> kindsWithBoundRows;
  for (const auto& [id, a] : accounts) {
    SCOPED_TRACE(fmt::format("account {}", id));
    EXPECT_EQ(a.total.isNull(), a.rows == 0) << "an account without rows has no total";
    EXPECT_EQ(Kopecks(a.total), Kopecks(a.rowSum))
        << "REEACC_SM " << a.total.text() << " against the rows' " << a.rowSum.text();
    if (a.rows > 0) {
      EXPECT_GT(Kopecks(a.total), 0);
      kindsWithBoundRows.insert(a.kind);
    }
    accountsOfKind[a.kind] += Kopecks(a.total);
    std::cout << fmt::format("account {} (kind {}): {} rows, total {}\n", id, a.kind, a.rows,
                             a.total.isNull() ? std::string{"<null>"} : a.total.text());
  }
  // Each kind has rows on its accounts.
  EXPECT_EQ(kindsWithBoundRows.size(), kinds().size());

  // A row is bound only to an account of its own kind, so a kind's money is what its accounts
  // hold and what its unbound rows hold.
  EXPECT_TRUE(Select("SELECT Ree.REEHDITM_ID, Ree.REEACC_ID FROM REESTR Ree JOIN REEACCOUNT A ON "
                     "A.REEACC_ID = Ree.REEACC_ID WHERE A.REEHDITM_ID IS DISTINCT FROM "
                     "Ree.REEHDITM_ID")
                  .empty());
  for (const std::int32_t kind : kinds()) {
    SCOPED_TRACE(fmt::format("kind {}", kind));
    const auto r = Select(
        "SELECT K.REEHDITM_SM, (SELECT SUM(Ree.USL_SM) FROM REESTR Ree WHERE Ree.REEHDITM_ID = "
        "K.REEHDITM_ID AND Ree.PRSSL_CLOSED = 1 AND Ree.REEACC_ID IS NULL), (SELECT "
        "SUM(Ree.USL_SM) "
        "FROM REESTR Ree WHERE Ree.REEHDITM_ID = K.REEHDITM_ID AND Ree.PRSSL_CLOSED = 0 AND "
        "Ree.REEACC_ID IS NOT NULL) FROM REEHDITM K WHERE K.REEHDITM_ID = ?",
        {kind});
    EXPECT_EQ(Kopecks(r[0][0]), accountsOfKind[kind] + Kopecks(r[0][1]) - Kopecks(r[0][2]));
  }

  // The account of the insurer whose policies passed to another lost its rows to the successor;
  // every other account kept some.
  for (const auto& [id, a] : accounts) {
    SCOPED_TRACE(fmt::format("account {}", id));
    const bool closedInsurer =
        !a.customer.isNull() &&
        !Select("SELECT 1 FROM INSCOMP WHERE INSC_CD = ? AND INSC_DT_END < ?",
                {a.customer, var::Date::fromYmd(demo::visits::kYear, demo::visits::kMonth, 1)})
             .empty();
    EXPECT_EQ(a.rows == 0, closedInsurer);
  }
}

TEST_F(DemoMonth, RowsAreBoundToTheAccountsOfTheGroupsTheyMatch) {
  std::map<std::int64_t, std::set<std::string>> groupsOfKind;
  for (const auto& [key, keys] : groups_) groupsOfKind[key.first].insert(keys.begin(), keys.end());
  ASSERT_FALSE(groups_.empty()) << "the demo has no previous calculation bound to accounts";

  std::int64_t bound = 0, unbound = 0;
  for (const auto& row : Select(
           fmt::format("SELECT Ree.REEHDITM_ID, Ree.REEACC_ID, Ree.VISUSL_ID, {} FROM REESTR Ree "
                       "JOIN USL U ON "
                       "U.USL_CD = Ree.USL_ID_REE WHERE Ree.REEHD_ID = ? AND Ree.PRSSL_CLOSED = 1",
                       kGroupColumns),
           {demo::visits::kPeriod})) {
    const std::string key = GroupKey(row, 3);
    SCOPED_TRACE(fmt::format("service {}: {}", row[2].text(), key));
    if (row[1].isNull()) {
      // Nothing left behind: an unbound row matches no group of its kind.
      EXPECT_EQ(groupsOfKind[row[0].asInt()].count(key), 0u);
      ++unbound;
    } else {
      // Nothing taken wrongly: a bound row matches a group of its account.
      const auto account = std::make_pair(row[0].asInt(), row[1].asInt());
      EXPECT_EQ(groups_[account].count(key), 1u);
      ++bound;
    }
  }
  EXPECT_GT(bound, 0);
  EXPECT_GT(unbound, 0);  // rows of groups that no account has yet
  std::cout << fmt::format("{} billable rows bound to accounts, {} not bound\n", bound, unbound);
}

// What each type's criterion asks of a row (Ree a REESTR row, U its billed service), in the
// order of their priorities; the switched-off ones are left out.
struct TypeCase {
  std::int16_t type;
  const char* criterion;
};
const TypeCase kTypeCases[] = {
    {demo::accounts::kTypeEmergency, "U.USLGRP_CD = 4 AND Ree.PRS_CD = Ree.PRS_CD_PAR"},
    {demo::accounts::kTypePrivilege,
     "EXISTS (SELECT 1 FROM PERSPRVLG P JOIN PERSON Prs ON Prs.PRS_CD = P.PRS_CD WHERE P.PRS_CD "
     "= Ree.PRS_CD AND P.PRVLG_ID = 1 AND P.PRSPRVLG_DT_BEG <= Ree.VIS_DT AND "
     "(P.PRSPRVLG_DT_END IS NULL OR P.PRSPRVLG_DT_END >= Ree.VIS_DT) AND Prs.PRS_SNILS IS NOT "
     "NULL)"},
    {demo::accounts::kTypePrevention,
     "EXISTS (SELECT 1 FROM REETPPRM Prm WHERE Prm.REETP_CD = 3 AND Prm.USL_ID = Ree.USL_ID_REE)"},
    {demo::accounts::kTypePensioner,
     "EXISTS (SELECT 1 FROM PERSSOCST S WHERE S.PRS_CD = Ree.PRS_CD AND S.SCST_ID = 4 AND "
     "S.PRSSCST_DT_BEG <= Ree.VIS_DT AND (S.PRSSCST_DT_END IS NULL OR S.PRSSCST_DT_END >= "
     "Ree.VIS_DT))"},
    {demo::accounts::kTypeChildren,
     "EXISTS (SELECT 1 FROM PERSON Prs JOIN PERSINS PI ON PI.PRSINS_ID = Ree.PRSINS_ID WHERE "
     "Prs.PRS_CD = Ree.PRS_CD AND Prs.PRS_DT_BITH <= Ree.VIS_DT AND DATEADD(18 YEAR TO "
     "Prs.PRS_DT_BITH) > Ree.VIS_DT)"},
};

TEST_F(DemoMonth, RegistryTypesFollowTheirCriteriaInPriorityOrder) {
  const std::string rows =
      "SELECT COUNT(*) FROM REESTR Ree JOIN USL U ON U.USL_CD = Ree.USL_ID_REE WHERE "
      "Ree.REEHD_ID = ? AND ";
  auto count = [&](const std::string& condition) {
    return Select(rows + condition, {demo::visits::kPeriod})[0][0].asInt();
  };
  // Only OMS rows with a region type are typed, and no row by a type that is switched off.
  EXPECT_EQ(count("Ree.REETP_CD IS NOT NULL AND (Ree.TPP_CD IS DISTINCT FROM 1 OR "
                  "Ree.RGNTP_CD IS NULL)"),
            0);
  EXPECT_EQ(count(fmt::format("Ree.REETP_CD IN ({}, {})", demo::accounts::kTypeDental,
                              demo::accounts::kTypeOncology)),
            0);

  const std::string oms = "Ree.TPP_CD = 1 AND Ree.RGNTP_CD IN (1, 2) AND ";
  std::string earlier = "(1 = 0)";
  for (const TypeCase& t : kTypeCases) {
    SCOPED_TRACE(fmt::format("type {}", t.type));
    const std::string typed = fmt::format("Ree.REETP_CD = {}", t.type);
    const std::int64_t n = count(oms + typed);
    EXPECT_GT(n, 0) << "no demo row meets the type's criterion";
    EXPECT_EQ(count(oms + typed + " AND NOT (" + t.criterion + ")"), 0)
        << "typed without meeting it";
    EXPECT_EQ(count(oms + typed + " AND (" + earlier + ")"), 0) << "an earlier type also matched";
    EXPECT_EQ(count(oms + "Ree.REETP_CD IS NULL AND (" + t.criterion + ")"), 0)
        << "met it but left without a type";
    earlier += std::string{" OR ("} + t.criterion + ")";
    std::cout << fmt::format("type {}: {} rows\n", t.type, n);
  }
  // Some OMS rows meet no criterion at all.
  EXPECT_GT(count(oms + "Ree.REETP_CD IS NULL"), 0);
}

TEST_F(DemoMonth, RecalculatingTheMonthKeepsItsBindingsAndSums) {
  const auto before = Accounts();
  const auto kindSums =
      Select("SELECT REEHDITM_ID, REEHDITM_SM FROM REEHDITM WHERE REEHD_ID = ? ORDER BY 1",
             {demo::visits::kPeriod});
  month_->calculate();
  const auto after = Accounts();
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [id, a] : before) {
    SCOPED_TRACE(fmt::format("account {}", id));
    const AccountState& b = after.at(id);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.total.isNull(), b.total.isNull());
    EXPECT_EQ(Kopecks(a.total), Kopecks(b.total));
  }
  const auto kindSumsAfter =
      Select("SELECT REEHDITM_ID, REEHDITM_SM FROM REEHDITM WHERE REEHD_ID = ? ORDER BY 1",
             {demo::visits::kPeriod});
  ASSERT_EQ(kindSums.size(), kindSumsAfter.size());
  for (std::size_t i = 0; i < kindSums.size(); ++i)
    EXPECT_EQ(Kopecks(kindSums[i][1]), Kopecks(kindSumsAfter[i][1])) << kindSums[i][0].text();
}

// Every stored value of the month (rows with all their columns, the kinds' sums, the accounts'
// totals) as the engine wrote it when this file was made: a change of the engine that changes
// any of them must say why and write the file again (tests/tools/month_dump 1 FILE).
TEST_F(DemoMonth, EveryStoredValueIsTheOneOfTheCheckedInMonth) {
  std::ifstream in{fs::path{REESTR_TEST_DATA_DIR} / "calc" / "data" / "demo_month.txt"};
  ASSERT_TRUE(in) << "the checked-in month is missing";
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);) expected.push_back(line);
  const std::vector<std::string> actual =
      testsupport::MonthDump(month_->attachment(), demo::visits::kPeriod);
  std::size_t shown = 0;
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()) && shown < 10; ++i) {
    const std::string e = i < expected.size() ? expected[i] : "<none>";
    const std::string a = i < actual.size() ? actual[i] : "<none>";
    if (e == a) continue;
    ADD_FAILURE() << "line " << i + 1 << "\n  expected " << e << "\n  actual   " << a;
    ++shown;
  }
  EXPECT_EQ(expected.size(), actual.size());
}

}  // namespace
