// The kind's rows as the registry types and the account binding take them: every column in its
// field, Nulls as empty fields, the services, patients and policies looked up by the set.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calc/kind/kind_rows.h"
#include "platform/db/transaction.h"
#include "ree_rows.h"

namespace calctest {
namespace {

using Number = KindRow::Number;
using Day = KindRow::Day;

class KindRowsTest : public ReeRowsDb {
 protected:
  KindRowsTest() {
    Sql("INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID) VALUES (501, ?)", {kOmsKind});
    Sql("INSERT INTO PERSON (PRS_CD, PRS_DT_BITH, PRS_SNILS) VALUES (1, ?, '112-233-445 95')",
        {D(5, 6, 1980)});
    Sql("INSERT INTO PERSON (PRS_CD) VALUES (3)");  // no birth date, no insurance number
    Policy(21, 1, 1, 101);                          // neither series nor number
    Sql("INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_POLICY_SER, "
        "PRSINS_DT_BEG) VALUES (22, 1, 1, 101, 'АБ', ?)",
        {D(1, 1, 2020)});
    Sql("INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_POLICY_NMB, "
        "PRSINS_DT_BEG) VALUES (23, 1, 1, 101, '5100000000000023', ?)",
        {D(1, 1, 2020)});
  }

  // The rows of the kind in the order of the fixture's row numbers (the read gives no order).
  std::vector<KindRow> Read(KindRows& rows) {
    std::vector<KindRow> byNo(rows.Rows().size());
    for (const KindRow& row : rows.Rows()) {
      const auto no =
          Select("SELECT REE_CASE_ID FROM REESTR WHERE RDB$DB_KEY = ?", {var::Variant{row.dbKey}});
      EXPECT_EQ(no.size(), 1u);
      if (no.size() == 1) byNo.at(no[0][0].asInt() - 1) = row;
    }
    return byNo;
  }
};

TEST_F(KindRowsTest, EveryColumnIsInItsFieldAndANullIsEmpty) {
  InsertRow({.prs = 1,
             .prsPar = 5,
             .selr = 2,
             .closed = 1,
             .visDt = D(15),
             .dtBeg = D(2),
             .dtEnd = D(30),
             .prscs = 40,
             .prssl = 60,
             .dsun = "I10 ",
             .prsins = 21,
             .tpp = 1,
             .insc = 101,
             .rgn = "47",
             .rgntp = 2,
             .reetp = 3,
             .acc = 501,
             .acctp = 1,
             .cntrct = 8,
             .onc = 9});
  InsertRow({.prs = 2,
             .prsPar = {},
             .usl = {},
             .selr = 3,
             .closed = 0,
             .visDt = {},
             .insc = {},
             .rgn = {},
             .rgntp = 1,
             .acctp = 0});
  InsertRow({.kind = 11});  // another kind's

  db::Transaction& tx = dtMdObj.WriteTransaction();
  tx.start();
  KindRows rows{tx, kOmsKind};
  const std::vector<KindRow> read = Read(rows);
  tx.rollback();
  ASSERT_EQ(read.size(), 2u);

  const KindRow& a = read[0];
  EXPECT_EQ(a.REETP_CD, Number{3});
  EXPECT_EQ(a.SELR_CD, Number{2});
  EXPECT_EQ(a.PRS_CD, Number{1});
  EXPECT_EQ(a.PRS_CD_PAR, Number{5});
  EXPECT_EQ(a.PRSCS_CD, Number{40});
  EXPECT_EQ(a.PRSSL_ID, Number{60});
  EXPECT_EQ(a.USL_ID_REE, Number{kVisitUsl});
  EXPECT_EQ(a.PRSINS_ID, Number{21});
  EXPECT_EQ(a.TPP_CD, Number{1});
  EXPECT_EQ(a.RGNTP_CD, Number{2});
  EXPECT_EQ(a.PRSSL_CLOSED, Number{1});
  EXPECT_EQ(a.INSC_CD, Number{101});
  EXPECT_EQ(a.REEACCTP_ID, Number{1});
  EXPECT_EQ(a.CNTRCT_ID, Number{8});
  EXPECT_EQ(a.REEACC_ID, Number{501});
  EXPECT_EQ(a.VIS_DT, Day{D(15)});
  EXPECT_EQ(a.DT_BEG, Day{D(2)});
  EXPECT_EQ(a.DT_END, Day{D(30)});
  EXPECT_EQ(a.DSUN_CD, std::optional<std::string>{"I10 "});  // as stored
  EXPECT_EQ(a.RGN_CD, std::optional<std::string>{"47"});
  EXPECT_TRUE(a.PRSSLONC);

  const KindRow& b = read[1];
  EXPECT_EQ(b.SELR_CD, Number{3});
  EXPECT_EQ(b.PRSSL_CLOSED, Number{0});
  EXPECT_EQ(b.REEACCTP_ID, Number{0});
  for (const Number* empty : {&b.REETP_CD, &b.PRS_CD_PAR, &b.PRSCS_CD, &b.PRSSL_ID, &b.USL_ID_REE,
                              &b.PRSINS_ID, &b.INSC_CD, &b.CNTRCT_ID, &b.REEACC_ID})
    EXPECT_FALSE(empty->has_value());
  EXPECT_FALSE(b.VIS_DT.has_value());
  EXPECT_FALSE(b.DSUN_CD.has_value());
  EXPECT_FALSE(b.RGN_CD.has_value());
  EXPECT_FALSE(b.PRSSLONC);
}

TEST_F(KindRowsTest, ServicesPatientsAndPoliciesAreThoseOnFile) {
  for (const int prs : {1, 2, 3}) InsertRow({.prs = prs});
  InsertRow({.kind = 11, .prs = 4});
  db::Transaction& tx = dtMdObj.WriteTransaction();
  tx.start();
  KindRows rows{tx, kOmsKind};

  const KindService* usl = rows.Service(kVisitUsl);
  ASSERT_NE(usl, nullptr);
  EXPECT_EQ(usl->USLGRP_CD, Number{3});
  EXPECT_EQ(usl->USLTP_ID, Number{1});
  EXPECT_EQ(usl->PRGTP_ID, Number{1});
  EXPECT_EQ(rows.Service(999), nullptr);
  EXPECT_EQ(rows.Service(std::nullopt), nullptr);

  const KindPerson* prs1 = rows.Person(tx, 1);
  ASSERT_NE(prs1, nullptr);
  EXPECT_EQ(prs1->PRS_DT_BITH, Day{D(5, 6, 1980)});
  EXPECT_TRUE(prs1->snils);
  const KindPerson* prs3 = rows.Person(tx, 3);
  ASSERT_NE(prs3, nullptr);
  EXPECT_FALSE(prs3->PRS_DT_BITH.has_value());
  EXPECT_FALSE(prs3->snils);
  EXPECT_EQ(rows.Person(tx, 2), nullptr);  // a row's patient not on file
  EXPECT_EQ(rows.Person(tx, std::nullopt), nullptr);

  // Policies: the kind's rows name none, so none is on file for the kind; then the rows that do.
  EXPECT_EQ(rows.Policy(tx, 21), nullptr);
  tx.rollback();

  Sql("UPDATE REESTR SET PRSINS_ID = 20 + PRS_CD WHERE REEHDITM_ID = ?", {kOmsKind});
  tx.start();
  KindRows named{tx, kOmsKind};
  const KindPolicy* neither = named.Policy(tx, 21);
  const KindPolicy* series = named.Policy(tx, 22);
  const KindPolicy* number = named.Policy(tx, 23);
  ASSERT_TRUE(neither && series && number);
  EXPECT_TRUE(neither->noNumber);
  EXPECT_FALSE(series->noNumber);
  EXPECT_FALSE(number->noNumber);
  tx.rollback();
}

}  // namespace
}  // namespace calctest
