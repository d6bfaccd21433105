// The demo month with all four sources (visits, treatment courses, completed cases, psychiatric
// courses) calculated by the engine as the calculation dialog calculates it, then reconciled to
// the kopeck and checked for what must be billed once: each kind's sum is the sum of its billable
// rows, each account's total the sum of its rows, no billable row is without a sum, and every
// course, case service, operation and psychiatric segment of the month is billed exactly once
// across the kinds. One demo database per test process, calculated once.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "demo/visits.h"
#include "support/calculated/calculated_month.h"

namespace {

using testsupport::Rows;

std::int64_t Kopecks(const var::Variant& v) {
  return v.isNull() ? 0 : v.asDecimal(2).units;
}

class DemoSourcesMonth : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    month_ =
        std::make_unique<testsupport::CalculatedMonth>(testsupport::MonthOptions{.sources = true});
  }
  static void TearDownTestSuite() { month_.reset(); }

  static Rows Select(const std::string& sql, std::initializer_list<var::Variant> params = {}) {
    return month_->select(sql, params);
  }
  static const std::vector<std::int32_t>& kinds() { return month_->kinds(); }

  // The keys that occur more than once among the month's rows of a condition.
  static Rows Repeated(const std::string& key, const std::string& condition) {
    return Select(fmt::format("SELECT {0}, COUNT(*) FROM REESTR Ree JOIN REEHDITM K ON "
                              "K.REEHDITM_ID = Ree.REEHDITM_ID WHERE K.REEHD_ID = ? AND ({1}) "
                              "GROUP BY {0} HAVING COUNT(*) > 1",
                              key, condition),
                  {demo::visits::kPeriod});
  }

  static std::int64_t Count(const std::string& sql) {
    return Select(sql, {demo::visits::kPeriod})[0][0].asInt();
  }

  static std::unique_ptr<testsupport::CalculatedMonth> month_;
};

std::unique_ptr<testsupport::CalculatedMonth> DemoSourcesMonth::month_;

TEST_F(DemoSourcesMonth, EveryKindReconcilesAndBillsEverySource) {
  ASSERT_EQ(kinds().size(), 3u);
  for (const std::int32_t kind : kinds()) {
    SCOPED_TRACE(fmt::format("kind {}", kind));
    const auto r = Select(
        "SELECT K.REEHDITM_SM, (SELECT SUM(Ree.USL_SM) FROM REESTR Ree WHERE Ree.REEHDITM_ID = "
        "K.REEHDITM_ID AND Ree.PRSSL_CLOSED = 1), (SELECT COUNT(*) FROM REESTR Ree WHERE "
        "Ree.REEHDITM_ID = K.REEHDITM_ID AND Ree.PRSSL_CLOSED = 1 AND (Ree.USL_SM IS NULL OR "
        "Ree.USL_SM = 0)) FROM REEHDITM K WHERE K.REEHDITM_ID = ?",
        {kind});
    EXPECT_EQ(Kopecks(r[0][0]), Kopecks(r[0][1]));
    EXPECT_GT(Kopecks(r[0][0]), 0);
    EXPECT_EQ(r[0][2].asInt(), 0) << "billable rows without a sum";
    std::set<std::int64_t> codes;
    for (const auto& row : Select("SELECT DISTINCT SELR_CD FROM REESTR WHERE REEHDITM_ID = ? AND "
                                  "PRSSL_CLOSED = 1",
                                  {kind}))
      codes.insert(row[0].asInt());
    // Every kind of the month bills every source.
    for (std::int64_t code : {1, 2, 3, 4, 5})
      if (code != 5 || kind == kinds().front()) {
        EXPECT_TRUE(codes.count(code)) << "code " << code;
      }
  }
  const auto accounts = Select(
      "SELECT A.REEACC_ID, A.REEACC_SM, (SELECT SUM(Ree.USL_SM) FROM REESTR Ree WHERE "
      "Ree.REEACC_ID = A.REEACC_ID) FROM REEACCOUNT A JOIN REEHDITM K ON K.REEHDITM_ID = "
      "A.REEHDITM_ID WHERE K.REEHD_ID = ?",
      {demo::visits::kPeriod});
  for (const auto& a : accounts)
    EXPECT_EQ(Kopecks(a[1]), Kopecks(a[2])) << "account " << a[0].text();
}

TEST_F(DemoSourcesMonth, EachSourceRowIsBilledOnce) {
  // A course of code 2 or 5: one header per course row (its operations aside).
  EXPECT_TRUE(Repeated("Ree.PRSCS_CD",
                       "Ree.SELR_CD IN (2, 5) AND Ree.PRSSL_CLOSED = 1 AND "
                       "Ree.PRSCSOP_ID IS NULL AND Ree.VIS_DT IS NULL")
                  .empty());
  // An operation, however many kinds select its course.
  EXPECT_TRUE(Repeated("Ree.PRSCS_CD, Ree.REE_USL_UUID",
                       "Ree.PRSSL_CLOSED = 1 AND Ree.VIS_DT IS NOT NULL AND Ree.PRSCS_CD IS NOT "
                       "NULL")
                  .empty());
  // A visit service of a completed case, and the case's header.
  EXPECT_TRUE(Repeated("Ree.REE_USL_UUID", "Ree.SELR_CD = 3 AND Ree.PRSSL_CLOSED = 0").empty());
  EXPECT_TRUE(Repeated("Ree.PRSSL_ID", "Ree.SELR_CD = 3 AND Ree.PRSSL_CLOSED = 1").empty());
  // A psychiatric segment.
  EXPECT_TRUE(Repeated("Ree.PRSCS_CD, Ree.DT_BEG",
                       "Ree.SELR_CD = 4 AND Ree.PRSSL_CLOSED = 1 AND "
                       "Ree.VIS_DT IS NULL")
                  .empty());

  // Nothing left out: every case paid as a case has its header, every course of code 2 ending in
  // the month with a service of its own its header, every visit service of a case for the
  // registry its detail row.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PERSSLUCH S WHERE S.PRSSL_USL_PAY = 1 AND NOT EXISTS "
                  "(SELECT 1 FROM REESTR Ree JOIN REEHDITM K ON K.REEHDITM_ID = Ree.REEHDITM_ID "
                  "WHERE K.REEHD_ID = ? AND Ree.PRSSL_ID = S.PRSSL_ID AND Ree.PRSSL_CLOSED = 1)"),
            0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM VISITUSL V WHERE V.PRSSL_ID IS NOT NULL AND "
                  "V.VISUSL_IN_REE = 1 AND NOT EXISTS (SELECT 1 FROM REESTR Ree JOIN REEHDITM K "
                  "ON K.REEHDITM_ID = Ree.REEHDITM_ID WHERE K.REEHD_ID = ? AND Ree.SELR_CD = 3 "
                  "AND Ree.PRSSL_CLOSED = 0 AND Ree.REE_USL_UUID = V.VISUSL_UUID)"),
            0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PERSCURS C JOIN USL U ON U.USL_CD = C.USL_ID WHERE "
                  "U.SELR_CD = 2 AND C.PRSCS_ID_PAR IS NULL AND C.PRSCS_DT_END >= '01.03.2024' "
                  "AND U.USLGRP_CD <> 13 AND NOT EXISTS (SELECT 1 FROM REESTR Ree JOIN REEHDITM K "
                  "ON K.REEHDITM_ID = Ree.REEHDITM_ID WHERE K.REEHD_ID = ? AND Ree.PRSCS_CD = "
                  "C.PRSCS_CD AND Ree.PRSSL_CLOSED = 1)"),
            0);
  std::cout << fmt::format("{} lines in the error list\n", month_->errors().size());
  for (const auto& r : Select("SELECT Ree.SELR_CD, COUNT(*), SUM(Ree.USL_SM) FROM REESTR Ree JOIN "
                              "REEHDITM K ON K.REEHDITM_ID = Ree.REEHDITM_ID WHERE K.REEHD_ID = ? "
                              "AND Ree.PRSSL_CLOSED = 1 GROUP BY 1",
                              {demo::visits::kPeriod}))
    std::cout << fmt::format("code {}: {} billable rows, sum {}\n", r[0].text(), r[1].text(),
                             r[2].text());
}

}  // namespace
