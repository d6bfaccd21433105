// The kind's rows as the registry types and the account binding take them: every column in its
// field, Nulls as empty fields, the services, patients and policies looked up by the set.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "calc/kind/kind_rows.h"
#include "calc/kind/ree_rec.h"
#include "calc/kind/ree_rec_insert.h"
#include "platform/db/transaction.h"
#include "ree_rows.h"

namespace calctest {
namespace {

using Number = KindRow::Number;
using Day = KindRow::Day;

// Checks that a kind's registry rows come into memory complete and unmixed, whether they are read
// from the table or built from a record just inserted. The fixture stores an account, two patients
// and three policies that the rows can point to. Each test inserts rows, opens the write
// transaction, builds a KindRows for the kind and compares its fields or looks up services,
// patients and policies through it. The last test sets rows built at insertion against a read in
// the same transaction.
class KindRowsTest : public ReeRowsDb {
 protected:
  KindRowsTest() {
    Sql("INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID) VALUES (501, ?)", {kOmsKind});
    // Patient 1 has both a birth date and an insurance number and patient 3 has neither. Patient 2
    // is left out on purpose, as the case of a row whose patient is not on file.
    Sql("INSERT INTO PERSON (PRS_CD, PRS_DT_BITH, PRS_SNILS) VALUES (1, ?, '112-233-445 95')",
        {D(5, 6, 1980)});
    Sql("INSERT INTO PERSON (PRS_CD) VALUES (3)");  // no birth date, no insurance number
    Policy(21, 1, 1, 101);                          // neither series nor number
    // Policy 22 has a series only and 23 a number only; with 21, which has neither, they cover the
    // ways to decide noNumber.
    Sql("INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_POLICY_SER, "
        "PRSINS_DT_BEG) VALUES (22, 1, 1, 101, 'АБ', ?)",
        {D(1, 1, 2020)});
    Sql("INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_POLICY_NMB, "
        "PRSINS_DT_BEG) VALUES (23, 1, 1, 101, '5100000000000023', ?)",
        {D(1, 1, 2020)});
  }

  // The rows of the kind in the order of the fixture's row numbers (the read gives no order).
  std::vector<KindRow> Read(KindRows& rows) {
    // Rows are placed by REE_CASE_ID, which counts from 1: number 2 goes to index 1. at() throws
    // on a number beyond the rows read, so a wrong row cannot write outside the vector.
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
  // Values such as 40, 60, 101 and 501 differ from each other, so columns read into each other's
  // fields would show up below.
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
  // Fits the same query except for its kind; the size check of 2 fails if the read does not filter
  // by it.
  InsertRow({.kind = 11});  // another kind's

  db::Transaction& tx = dtMdObj.WriteTransaction();
  tx.start();
  KindRows rows{tx, kOmsKind};
  const std::vector<KindRow> read = Read(rows);
  // The rows were copied by Read(), so they can be compared after the transaction has gone.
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
  // Only the presence of the id is kept: 9 gives true here, and the Null of the second row gives
  // false.
  EXPECT_TRUE(a.PRSSLONC);

  const KindRow& b = read[1];
  EXPECT_EQ(b.SELR_CD, Number{3});
  // A stored 0 has to stay a value. Here and in REEACCTP_ID it must not turn into an empty field,
  // as a Null does.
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
  // Patients 1 to 3 occur in the kind's rows, while patient 4 belongs to kind 11 only.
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
  // An id that is not on file and an empty id give the same answer, a null pointer, so callers can
  // pass a row's field without testing it first.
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

  // Gives patients 1, 2 and 3 the policies 21, 22 and 23, one for each way of filling in series
  // and number.
  Sql("UPDATE REESTR SET PRSINS_ID = 20 + PRS_CD WHERE REEHDITM_ID = ?", {kOmsKind});
  tx.start();
  // A new KindRows is built, since the first one was made from rows that named no policies.
  KindRows named{tx, kOmsKind};
  const KindPolicy* neither = named.Policy(tx, 21);
  const KindPolicy* series = named.Policy(tx, 22);
  const KindPolicy* number = named.Policy(tx, 23);
  // Stops before the pointers are used if one of the policies was not found.
  ASSERT_TRUE(neither && series && number);
  // Either part is enough to count as a number; the flag is set only when series and number are
  // both absent.
  EXPECT_TRUE(neither->noNumber);
  EXPECT_FALSE(series->noNumber);
  EXPECT_FALSE(number->noNumber);
  tx.rollback();
}

// The rows the loaders write are taken as written instead of read back: each must be the row a
// read of the kind gives, with the key the insert returned.
TEST_F(KindRowsTest, ARowAsWrittenIsTheRowTheReadGives) {
  // Three shapes of record: nearly everything filled in, almost everything Null, and a visit. The
  // loop gives them the common header, kind and period; the full one then narrows its dates to the
  // 2nd and the 30th.
  std::vector<TReeRec> recs(3);
  for (TReeRec& r : recs) {
    r.REEHD_ID = 202403;
    r.REEHDITM_ID = kOmsKind;
    r.DT_BEG = D(1);
    r.DT_END = D(31);
  }
  TReeRec& full = recs[0];
  full.PRS_CD = 1;
  full.PRS_CD_PAR = 5;
  full.SELR_CD = 2;
  full.PRSSL_CLOSED = 1;
  full.VIS_DT = D(15);
  full.DT_BEG = D(2);
  full.DT_END = D(30);
  full.PRSCS_CD = 40;
  full.PRSSL_ID = 60;
  full.USL_ID = full.USL_ID_REE = kVisitUsl;
  full.DSUN_CD = std::string{"I10 "};
  full.PRSINS_ID = 21;
  full.TPP_CD = 1;
  full.INSC_CD = 101;
  full.RGN_CD = std::string{"47"};
  full.RGNTP_CD = 2;
  full.REEACCTP_ID = 1;
  full.CNTRCT_ID = 8;
  full.PRSSLONC_ID = 9;
  TReeRec& empty = recs[1];  // every column that may be Null is
  empty.SELR_CD = 3;
  TReeRec& visit = recs[2];  // a visit row as the visit loader writes it
  visit.PRS_CD = visit.PRS_CD_PAR = 3;
  visit.SELR_CD = 1;
  visit.PRSSL_CLOSED = 1;
  visit.VIS_DT = D(20);
  visit.USL_ID = visit.USL_ID_REE = kVisitUsl;
  visit.DSUN_CD = std::string{"J06.9"};
  visit.TPP_CD = 1;
  visit.RGNTP_CD = 1;
  visit.RGN_CD = std::string{"78"};

  db::Transaction& tx = dtMdObj.WriteTransaction();
  tx.start();
  TReeRecInsert insert{tx};
  std::vector<KindRow> written;
  // Run() writes the record and returns the new row's key, from which KindRowOf builds the row
  // without reading the table.
  for (const TReeRec& r : recs) written.push_back(KindRowOf(r, insert.Run(tx, r)));
  // The read has to use the same transaction before the rollback, because the new rows are not
  // committed and no other transaction would see them.
  KindRows read{tx, kOmsKind};
  tx.rollback();

  // Compares every field named here, the key included. A field added to KindRow must be added here
  // too, or a difference in it goes unnoticed.
  const auto fields = [](const KindRow& r) {
    return std::tie(r.dbKey, r.REETP_CD, r.SELR_CD, r.PRS_CD, r.PRS_CD_PAR, r.PRSCS_CD, r.PRSSL_ID,
                    r.USL_ID_REE, r.PRSINS_ID, r.TPP_CD, r.RGNTP_CD, r.PRSSL_CLOSED, r.INSC_CD,
                    r.REEACCTP_ID, r.CNTRCT_ID, r.REEACC_ID, r.VIS_DT, r.DT_BEG, r.DT_END,
                    r.DSUN_CD, r.RGN_CD, r.PRSSLONC);
  };
  // The read gives no order, so the rows are paired by key and not by position.
  std::map<std::string, const KindRow*> byKey;
  for (const KindRow& r : read.Rows()) byKey[r.dbKey] = &r;
  // Equal sizes also prove that the keys are distinct, as a repeated key would leave fewer entries
  // in the map.
  ASSERT_EQ(byKey.size(), recs.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(i);
    const auto found = byKey.find(written[i].dbKey);
    ASSERT_NE(found, byKey.end());
    // This fails as soon as the insert changes a value on its way to the table and KindRowOf does
    // not make the same change.
    EXPECT_TRUE(fields(written[i]) == fields(*found->second));
  }
  EXPECT_EQ(written[1].PRS_CD, Number{-1});  // the insert writes an unset patient as -1
  // The trailing blank of the code is kept in the row built from the record, just as it is in a
  // row that was read.
  EXPECT_EQ(written[0].DSUN_CD, std::optional<std::string>{"I10 "});
}

}  // namespace
}  // namespace calctest
