// The preparation of a month's calculation kinds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../calc_fixture.h"
#include "calc/prepare/prepare_kinds.h"
#include "platform/ui/scripted_front_end.h"

namespace calctest {
namespace {

// Runs PrepareCalcKinds against a database with source data and checks which REEHDITM rows, the
// month's kinds, come out. A test writes visits, completed cases or courses, calls the
// preparation, then reads the kinds back as short strings and compares the returned message. One
// TReeKindsPreparation works on the fixture's dtMdObj, so a run has to leave its write transaction
// closed before the next begins. The scripted front end and the host handler stand in for the user
// interface, which lets a failure be checked through the recorded messages and the busy depth.
class PrepareKindsTest : public CalcDb {
 protected:
  PrepareKindsTest() {
    Sql("INSERT INTO USL (USL_CD, SELR_CD, USLGRP_CD, USLTP_ID, PRGTP_ID) VALUES (?, ?, 3, 1, 1)",
        {kPsychUsl, 4});
  }

  // The month's level-0 kinds as "payment type|begin|end" ("-" for the contract kind).
  std::vector<std::string> Kinds(int period = 202403) {
    // The period filter is REEHD_ID, so kinds of other months stay out. The Null payment type
    // sorts first, which is why expected lists begin with "-".
    std::vector<std::string> kinds;
    for (const auto& row : Select("SELECT TPP_CD, REEHDITM_DT_BEG, REEHDITM_DT_END FROM REEHDITM "
                                  "WHERE REEHD_ID = ? AND REEHDITM_LEV = 0 ORDER BY TPP_CD",
                                  {period}))
      kinds.push_back((row[0].isNull() ? std::string{"-"} : row[0].text()) + "|" + row[1].text() +
                      "|" + row[2].text());
    return kinds;
  }

  std::string Prepare(bool expectOk = true) {
    std::string message;
    // Both the result and the message are under test: the result is checked here, and the message
    // goes back to the caller.
    EXPECT_EQ(preparation.PrepareCalcKinds(1, 202403, message), expectOk);
    return message;
  }

  void Course(int id, int usl, var::Variant tpp, var::Date begin, var::Variant end,
              var::Variant annex = {}) {
    Sql("INSERT INTO PERSCURS (PRSCS_CD, USL_ID, TPP_CD, PRSCS_DT_BEG, PRSCS_DT_END, LPU_ID, "
        "CNTRCTANNX_ID) VALUES (?, ?, ?, ?, ?, 1, ?)",
        {id, usl, tpp, begin, end, annex});
  }

  static constexpr int kPsychUsl = 1006;
  ui::ScriptScope script;
  HostHandler host;
  TReeKindsPreparation preparation{dtMdObj};
};

TEST_F(PrepareKindsTest, RunningTwiceCreatesNothingTheSecondTime) {
  Visit(1, 1, D(10));
  Service(1, 1, kVisitUsl, 2);  // budget: a new kind
  Service(2, 1, kVisitUsl, 1);  // OMS: the fixture's kind exists
  Sql("UPDATE VISITUSL SET CNTRCTANNX_ID = 5 WHERE VISUSL_ID = 2");  // and a contract kind
  const std::vector<std::string> expected{"-|01.03.2024|31.03.2024", "1|01.03.2024|31.03.2024",
                                          "2|01.03.2024|31.03.2024"};
  // The count takes in kinds that already existed: the OMS kind comes from the fixture, yet the
  // message says 3. A second run therefore reports the same number although it inserts nothing.
  EXPECT_EQ(Prepare(), "Для расчетного периода: 2024.03 сформировано видов расчета: 3");
  EXPECT_EQ(Kinds(), expected);
  const auto ids = Select("SELECT REEHDITM_ID FROM REEHDITM ORDER BY 1");
  EXPECT_EQ(Prepare(), "Для расчетного периода: 2024.03 сформировано видов расчета: 3");
  // Equal ids show that the rows were kept, not deleted and inserted again with the same dates.
  EXPECT_EQ(Select("SELECT REEHDITM_ID FROM REEHDITM ORDER BY 1"), ids);
  EXPECT_TRUE(script->messages().empty());
  EXPECT_FALSE(dtMdObj.WriteTransaction().active());
}

TEST_F(PrepareKindsTest, AClosedKindIsFoundButNotCounted) {
  // The end is moved to the 30th so that any rewrite of the row to the full month, which ends on
  // the 31st, would show in the final comparison.
  Sql("UPDATE REEHDITM SET REEHDITM_CLOSED = 1, REEHDITM_DT_END = ? WHERE REEHDITM_ID = ?",
      {D(30), kOmsKind});
  Visit(1, 1, D(10));
  Service(1, 1, kVisitUsl, 1);
  EXPECT_EQ(Prepare(),
            "Для расчетного периода: 2024.03 нет исходных данных или нет открытых видов расчета.");
  EXPECT_EQ(Kinds(), std::vector<std::string>{"1|01.03.2024|30.03.2024"});  // left as it was
}

TEST_F(PrepareKindsTest, WhatCountsAsSourceDataOfAPaymentType) {
  struct Case {
    const char* name;
    std::function<void()> data;
    bool makesKind;
  };
  const std::vector<Case> cases{
      {"a visit of another month", [&] { Visit(1, 1, D(10, 4)), Service(1, 1, kVisitUsl, 2); },
       false},
      {"a corrective visit of the month",
       [&] {
         Visit(1, 1, D(10));
         Service(1, 1, kVisitUsl, 2);
         Sql("UPDATE VISITUSL SET REEACCTP_ID = 1");
       },
       false},
      {"a visit billed earlier under the header as corrective",
       [&] {
         // The visit is from January, so its own date cannot qualify it; what ties it to March is
         // REEHD_ID 202403 on the service.
         Visit(1, 1, D(10, 1));
         Service(1, 1, kVisitUsl, 2);
         Sql("UPDATE VISITUSL SET REEACCTP_ID = 1, REEHD_ID = 202403");
       },
       true},
      {"a completed case ending in the month",
       [&] {
         Sql("INSERT INTO PERSSLUCH (PRSSL_ID, USL_CD, TPP_CD, PRSSL_DT_BEG, PRSSL_DT_END, "
             "LPU_ID) VALUES (1, ?, 2, ?, ?, 1)",
             {kVisitUsl, D(1, 2), D(3)});
       },
       true},
      {"a course of code 2 ending in the month", [&] { Course(1, kCourseUsl, 2, D(1), D(5)); },
       true},
      {"a course of code 1 ending in the month", [&] { Course(1, kVisitUsl, 2, D(1), D(5)); },
       false},
      {"a course whose operation is billed under code 2",
       [&] {
         // The course alone would make no kind, as the case before this one shows. The operation's
         // service, kCourseUsl, is what brings it in.
         Course(1, kVisitUsl, 2, D(1), D(5));
         Sql("INSERT INTO PERSCURSOPER (PRSCSOP_ID, PRSCS_ID, USL_ID) VALUES (1, 1, ?)",
             {kCourseUsl});
       },
       true},
      {"an open course of code 4 begun before the month",
       [&] { Course(1, kPsychUsl, 2, D(1, 1), {}); }, true},
      {"a course of code 4 ending on the month's first day",
       [&] { Course(1, kPsychUsl, 2, D(1, 1), D(1)); }, false},
      {"a course of code 4 begun after the month", [&] { Course(1, kPsychUsl, 2, D(1, 4), {}); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without source rows and without a kind of payment type 2. That lets the
    // cases reuse id 1, and a kind made by an earlier case cannot pass for the result of this one.
    Sql("DELETE FROM PERSCURSOPER");
    Sql("DELETE FROM PERSCURS");
    Sql("DELETE FROM PERSSLUCH");
    Sql("DELETE FROM VISITUSL");
    Sql("DELETE FROM VISITMED");
    Sql("DELETE FROM REEHDITM WHERE TPP_CD = 2");
    c.data();
    // Success is expected even for the cases that make no kind: having nothing to prepare is not
    // an error.
    Prepare();
    EXPECT_EQ(Select("SELECT 1 FROM REEHDITM WHERE TPP_CD = 2").size(), c.makesKind ? 1u : 0u);
  }
}

TEST_F(PrepareKindsTest, ContractServicesMakeOneKindWithoutPaymentType) {
  Sql("INSERT INTO PERSSLUCH (PRSSL_ID, USL_CD, TPP_CD, PRSSL_DT_END, LPU_ID, CNTRCTANNX_ID) "
      "VALUES (1, ?, 3, ?, 1, 7)",
      {kVisitUsl, D(20)});
  Course(1, kCourseUsl, 3, D(1), D(5), 7);
  Prepare();
  // The second run has to find the kind whose TPP_CD is Null. In SQL a comparison with "= NULL"
  // matches no row, so a lookup written that way would add a second contract kind here.
  Prepare();
  EXPECT_EQ(Select("SELECT 1 FROM REEHDITM WHERE TPP_CD IS NULL").size(), 1u);
}

TEST_F(PrepareKindsTest, AFailureRollsBackEveryKindOfTheRun) {
  Visit(1, 1, D(10, 2));
  Service(1, 1, kVisitUsl, 2);
  // The data belongs to payment type 2, while the date that cannot be built belongs to type 3. One
  // bad type therefore fails the whole run, and no kind of February may remain.
  Sql("UPDATE TYPEPAY SET TPP_DAY_BEG = 30 WHERE TPP_CD = 3");  // no 30 February
  // A non-empty start value proves that a failed run clears the message instead of leaving it
  // untouched.
  std::string message = "before";
  EXPECT_FALSE(preparation.PrepareCalcKinds(1, 202402, message));
  EXPECT_EQ(message, "");
  ASSERT_EQ(script->messages().size(), 1u);
  EXPECT_EQ(script->messages()[0].message.kind, ui::MessageKind::Error);
  EXPECT_TRUE(Kinds(202402).empty());
  EXPECT_FALSE(dtMdObj.WriteTransaction().active());
  EXPECT_EQ(script->busyDepth(), 0);
}

TEST_F(PrepareKindsTest, TheReportingPeriodOfThePaymentTypeGivesTheKindsDates) {
  Sql("UPDATE TYPEPAY SET TPP_DAY_BEG = 25, MONTHTP_ID = 1 WHERE TPP_CD = 2");
  // With the period starting on the 25th, the March kind runs from 25.02 to 24.03. The visit of
  // 26.02 belongs to it although its calendar month is February.
  Visit(1, 1, D(26, 2));
  Service(1, 1, kVisitUsl, 2);
  Prepare();
  EXPECT_EQ(Select("SELECT REEHDITM_DT_BEG, REEHDITM_DT_END FROM REEHDITM WHERE TPP_CD = 2"),
            (std::vector<std::vector<var::Variant>>{{D(25, 2), D(24)}}));
}

TEST(CalcKindsCountMessage, ShowsThePeriodAsYearPointMonth) {
  EXPECT_EQ(CalcKindsCountMessage(202403, 2),
            "Для расчетного периода: 2024.03 сформировано видов расчета: 2");
  // A count of 0 switches to another sentence and prints no number.
  EXPECT_EQ(CalcKindsCountMessage(199912, 0),
            "Для расчетного периода: 1999.12 нет исходных данных или нет открытых видов расчета.");
}

}  // namespace
}  // namespace calctest
