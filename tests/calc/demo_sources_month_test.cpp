// The demo month with all four sources (visits, treatment courses, completed cases, psychiatric
// courses) calculated by the engine as the calculation dialog calculates it, then reconciled to
// the kopeck and checked for what must be billed once: each kind's sum is the sum of its billable
// rows, each account's total the sum of its rows, no billable row is without a sum, and every
// course, case service, operation and psychiatric segment of the month is billed exactly once
// across the kinds. One demo database per test process, calculated once.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "calc/engine/dm_ree_ib.h"
#include "demo/left_out.h"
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
        "(Ree.USL_SM = 0 AND Ree.USLPR_PRICE IS DISTINCT FROM 0))) FROM REEHDITM K WHERE "
        "K.REEHDITM_ID = ?",
        {kind});
    EXPECT_EQ(Kopecks(r[0][0]), Kopecks(r[0][1]));
    EXPECT_GT(Kopecks(r[0][0]), 0);
    // A service that the contract gives for free is billed at 0; any other row has its sum.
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

// The list of left-out data against an independent reading of the month: each kind's source rows
// of its period that none of its registry rows bills. Every such visit service, course and case
// is listed once, under its kind; nothing billed is listed; and the demo's left-out rows are among
// them (the excepted visit, the service no loader takes, the course without a service).
TEST_F(DemoSourcesMonth, TheLeftOutListHoldsExactlyTheUnbilledSourceRows) {
  using Key = std::tuple<std::int32_t, int, std::string>;  // kind, group (1-3), row
  std::map<std::string, std::int32_t> kindOfDescr;
  std::map<std::int32_t, TReeHdItmParam> kindsById;
  for (const std::int32_t id : kinds()) {
    ASSERT_TRUE(month_->engine().LoadReeHdItmParam(id, kindsById[id]))
        << month_->engine().LastError();
    kindOfDescr[kindsById[id].Descr] = id;
  }

  // The list as the error list holds it.
  std::multiset<Key> listed;
  const std::map<std::string, int> groups = {
      {"*** Ошибка 0.1 *** (Список посещений не вошедших в реестр)", 1},
      {"*** Ошибка 0.2 *** (Список курсов лечения не вошедших в реестр)", 2},
      {"*** Ошибка 0.3 *** (Список ЗС не вошедших в реестр)", 3}};
  std::int32_t kind = 0;
  int group = 0;
  auto after = [](const std::string& line, const std::string& mark, const std::string& end) {
    const auto from = line.find(mark);
    if (from == std::string::npos) return std::string{};
    const auto start = from + mark.size();
    return line.substr(start, end.empty() ? std::string::npos : line.find(end, start) - start);
  };
  for (std::size_t i = 0; i < month_->errors().size(); ++i) {
    const std::string& line = month_->errors().text(i);
    const std::string header = after(line, "***** Вид расчета: ", " *****");
    if (!header.empty()) {
      ASSERT_TRUE(kindOfDescr.count(header)) << line;
      kind = kindOfDescr[header];
      group = 0;
      continue;
    }
    if (groups.count(line)) {
      group = groups.at(line);
      continue;
    }
    if (line.rfind("***", 0) == 0) group = 0;  // a block of another step (the warnings)
    if (group == 0 || line.empty()) continue;
    // The lines of a group are numbered; any other line (the policy look-up's of the next kind's
    // loading) ends it.
    if (line.find(" Код: ") == std::string::npos ||
        line.find_first_not_of("0123456789") != line.find(' ')) {
      group = 0;
      continue;
    }
    const std::string prs = after(line, " Код: ", " ");
    if (group == 1)
      listed.insert({kind, 1, prs + " " + after(line, " Дата: ", " Мед перс:")});
    else if (group == 2)
      listed.insert({kind, 2, after(line, " Курс: ", " ")});
    else
      listed.insert({kind, 3, after(line, " ЗС: ", " ")});
  }

  // The month read on its own: the source rows of each kind's period minus what its rows bill.
  std::multiset<Key> unbilled;
  std::set<std::int32_t> unloadedServiceKinds;
  bool exceptedVisit = false;
  for (const auto& [id, k] : kindsById) {
    const std::string period = fmt::format(
        "(((%DT BETWEEN '{0}' AND '{1}') AND (%T.REEACCTP_ID <> 1)) OR ((%T.REEHD_ID = {2}) AND "
        "(%T.REEACCTP_ID = 1))) AND (%L.LPU_ID = {3}) AND (%T.TPP_CD {4})",
        k.DtBeg.text(), k.DtEnd.text(), k.ReeHdID, k.LpuID,
        k.TppCd.isNull() ? std::string{"IS NULL"} : "= " + k.TppCd.text());
    auto filter = [&](const std::string& date, const std::string& table, const std::string& lpu) {
      std::string f = period;
      for (const auto& [from, to] :
           {std::pair{std::string{"%DT"}, date}, std::pair{std::string{"%T"}, table},
            std::pair{std::string{"%L"}, lpu}})
        for (auto pos = f.find(from); pos != std::string::npos; pos = f.find(from, pos))
          f.replace(pos, from.size(), to);
      return f;
    };
    for (const auto& row :
         Select("SELECT DISTINCT VM.PRS_CD, VM.VIS_DT, VM.VISMD_CD, VU.USL_CD FROM VISITMED VM "
                "JOIN VISITUSL VU ON VU.VISMD_CD = VM.VISMD_CD WHERE " +
                    filter("VM.VIS_DT", "VU", "VM") +
                    " AND VU.PRSSL_ID IS NULL AND VU.VISUSL_ID_PAR IS NULL AND NOT EXISTS "
                    "(SELECT 1 FROM REESTR R WHERE R.REEHDITM_ID = ? AND R.VISUSL_ID = "
                    "VU.VISUSL_ID)",
                {id})) {
      unbilled.insert({id, 1, row[0].text() + " " + row[1].asDate().text()});
      if (row[3].asInt() == demo::leftout::kUnloadedServiceId) unloadedServiceKinds.insert(id);
      if (row[3].asInt() == demo::leftout::kExceptedServiceId) exceptedVisit = true;
    }
    for (const auto& row :
         Select("SELECT C.PRSCS_CD FROM PERSCURS C WHERE " + filter("C.PRSCS_DT_END", "C", "C") +
                    " AND NOT EXISTS (SELECT 1 FROM REESTR R WHERE "
                    "R.REEHDITM_ID = ? AND R.PRSCS_CD = C.PRSCS_CD)",
                {id}))
      unbilled.insert({id, 2, row[0].text()});
    for (const auto& row :
         Select("SELECT S.PRSSL_ID FROM PERSSLUCH S WHERE " + filter("S.PRSSL_DT_END", "S", "S") +
                    " AND S.PRSSL_USL_PAY = 1 AND NOT EXISTS (SELECT 1 FROM "
                    "REESTR R WHERE R.REEHDITM_ID = ? AND R.PRSSL_ID = "
                    "S.PRSSL_ID)",
                {id}))
      unbilled.insert({id, 3, row[0].text()});
  }
  EXPECT_EQ(listed, unbilled);
  for (const Key& key : listed)
    if (!unbilled.count(key))
      ADD_FAILURE() << "listed, not unbilled: " << std::get<0>(key) << " " << std::get<1>(key)
                    << " " << std::get<2>(key);
  for (const Key& key : unbilled)
    if (!listed.count(key))
      ADD_FAILURE() << "unbilled, not listed: " << std::get<0>(key) << " " << std::get<1>(key)
                    << " " << std::get<2>(key);
  EXPECT_FALSE(listed.empty());
  EXPECT_TRUE(exceptedVisit) << "the visit the exception does not admit";
  EXPECT_EQ(unloadedServiceKinds.size(), 2u) << "the OMS and the budget visit no loader takes";
  std::size_t courses = 0;
  for (const Key& key : listed) courses += std::get<1>(key) == 2 ? 1 : 0;
  EXPECT_GE(courses, 1u) << "the course without a service";

  // No course or case of the list has a registry row of the month.
  for (const Key& key : listed) {
    if (std::get<1>(key) == 1) continue;
    SCOPED_TRACE(std::get<2>(key));
    const char* column = std::get<1>(key) == 2 ? "PRSCS_CD" : "PRSSL_ID";
    EXPECT_EQ(Count(fmt::format("SELECT COUNT(*) FROM REESTR Ree JOIN REEHDITM K ON "
                                "K.REEHDITM_ID = Ree.REEHDITM_ID WHERE K.REEHD_ID = ? AND "
                                "Ree.{} = {}",
                                column, std::get<2>(key))),
              0);
  }
  std::cout << fmt::format("{} left-out rows listed\n", listed.size());
}

}  // namespace
