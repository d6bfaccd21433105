// The account parameters, the account items and the clinic of the result module on a small
// fixture: three accounts of two periods, services counted by every kind of unit, children and
// adults, transport rows and a detail row that no item may count.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/query.h"
#include "model/ref_entities.h"
#include "output/result/dm_ree_rslt.h"
#include "output/result/failing_transport.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/db_error.h"
#include "support/test_database.h"

namespace {

using Rows = std::vector<std::vector<var::Variant>>;

// The fixture commits its rows before the result module is built, and the helpers below read back
// what the module has stored. The amounts are small enough to follow each expected item by hand to
// the rows it comes from.
class ResultFixture : public testing::Test {
 protected:
  ResultFixture() : dtMdObj_(database_.attachment()) {
    // Account 7 belongs to period 202402, accounts 8 and 9 to 202403. Account 9 starts with
    // transport sums 1.11 and 2.22, so a calculation that fails to overwrite them shows up. The
    // five sizes map to five different counting rules: service 100 uses the first two, 101 the
    // second, 102 the third and fourth, 103 the fifth, and 104 has none.
    exec({
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV) VALUES (10, 202402, 1, 1, '01.02.2024', '29.02.2024', 0)",
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV) VALUES (11, 202403, 1, 1, '01.03.2024', '31.03.2024', 0)",
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV) VALUES (12, 202403, 1, NULL, '02.03.2024', '30.03.2024', "
        "0)",
        "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID, ADDRFMT_ID, ADDRTP_ID, "
        "RGN_CD, CNTRCTTP_ID, REEACC_NMB, REEACC_DT, REEACC_FILENAME, REEACC_PLAT_REQ, CUST_ID, "
        "REEACC_CORR_USL_SM_REQ) VALUES (7, 10, 4, 2, 1, '47', 2, 'A-7', '05.03.2024', 'F7', 1, "
        "5, 1)",
        "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID, REEACC_NMB, REEACC_DT, "
        "REEACC_FILENAME) VALUES (8, 12, 1, 'A-8', '01.04.2024', 'F8')",
        "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID, ADDRFMT_ID, ADDRTP_ID, "
        "RGN_CD, REEACC_NMB, REEACC_DT, REEACC_FILENAME, REEACC_FILENAME_PREF, REEACC_PLAT_REQ, "
        "REEACC_PRICE, REEACC_SM_TRANSP_PRS, REEACC_SM_TRANSP_ACC) VALUES (9, 11, 8, 4, 2, '47', "
        "'A-9', '03.04.2024', 'F9', 'H', 0, 150, 1.11, 2.22)",
        "INSERT INTO INSCOMP (INSC_CD, INSC_NAME, INSC_CDE) VALUES (5, 'СК', '47001')",
        "INSERT INTO REGION (RGN_CD, RGN_OKATO) VALUES ('47', '41000')",
        "INSERT INTO SIZEQTTY (SIZE_ID, PROCSZ_ID) VALUES (1, 1)",
        "INSERT INTO SIZEQTTY (SIZE_ID, PROCSZ_ID) VALUES (2, 2)",
        "INSERT INTO SIZEQTTY (SIZE_ID, PROCSZ_ID) VALUES (3, 3)",
        "INSERT INTO SIZEQTTY (SIZE_ID, PROCSZ_ID) VALUES (4, 4)",
        "INSERT INTO SIZEQTTY (SIZE_ID, PROCSZ_ID) VALUES (5, 5)",
        "INSERT INTO USL (USL_CD, USLGRP_CD, USLTP_ID, PRGTP_ID, USL_ACCFI_NAME, SIZE_ID_MAIN, "
        "SIZE_ID_ADD) VALUES (100, 3, 1, 1, 'Прием ''терапевта''', 1, 2)",
        "INSERT INTO USL (USL_CD, USLGRP_CD, USLTP_ID, PRGTP_ID, USL_ACCFI_NAME, SIZE_ID_MAIN) "
        "VALUES (101, 3, 1, NULL, 'Анализ', 2)",
        "INSERT INTO USL (USL_CD, USLGRP_CD, USLTP_ID, PRGTP_ID, USL_ACCFI_NAME, SIZE_ID_MAIN, "
        "SIZE_ID_ADD) VALUES (102, 1, 1, 1, 'Курс', 3, 4)",
        "INSERT INTO USL (USL_CD, USLGRP_CD, USLTP_ID, PRGTP_ID, USL_ACCFI_NAME, SIZE_ID_MAIN) "
        "VALUES (103, 4, 2, 1, 'Выезд', 5)",
        "INSERT INTO USL (USL_CD, USLGRP_CD, USLTP_ID, PRGTP_ID, USL_ACCFI_NAME) "
        "VALUES (104, 3, 1, 1, 'Без единицы')",
        "INSERT INTO PERSON (PRS_CD, PRS_DT_BITH) VALUES (1, '01.05.2010')",
        "INSERT INTO PERSON (PRS_CD, PRS_DT_BITH) VALUES (2, '01.05.1980')",
        "INSERT INTO PERSON (PRS_CD, PRS_DT_BITH) VALUES (3, '15.03.2006')",
    });
    // Rows of account 9: (patient, service, quantity, unit price, course price, sum, closed,
    // begin, visits, course, special occurrences).
    struct Row {
      int prs, usl;
      // Numbers are kept as SQL text so that NULL and fractions such as 1.5 can be pasted into the
      // statement unchanged. The occurrences field carries its own quotes for the same reason.
      const char* qty;
      const char* price;
      const char* coursePrice;
      const char* sum;
      int closed;
      // Used for both DT_BEG and DT_END, so each row covers a single day.
      const char* begin;
      int visits;
      const char* course;
      const char* occurrences;
    };
    // The closed rows add up to 100 + 200 + 60 + 40 + 1000 + 1000 + 150 + 50 + 5 = 2605. The open
    // row is given the conspicuous sum 999, so counting it by mistake changes every total it
    // reaches.
    const Row rows[] = {
        {1, 100, "1", "100", "0", "100", 1, "01.03.2024", 1, "NULL", "NULL"},
        {2, 100, "2", "100", "0", "200", 1, "01.03.2024", 1, "NULL", "NULL"},
        {2, 100, "1", "100", "0", "999", 0, "01.03.2024", 1, "NULL", "NULL"},  // detail row
        {3, 101, "1.5", "40", "0", "60", 1, "01.03.2024", 1, "NULL", "NULL"},  // 17 years old
        {3, 101, "1", "40", "0", "40", 1, "20.03.2024", 1, "NULL", "NULL"},    // 18 by then
        {1, 102, "1", "NULL", "1000", "1000", 1, "01.03.2024", 0, "500", "NULL"},
        {2, 102, "1", "NULL", "1000", "1000", 1, "01.03.2024", 0, "501", "NULL"},
        {2, 103, "1", "50", "70", "150", 1, "01.03.2024", 3, "NULL", "'2'"},
        {1, 103, "1", "50", "30", "50", 1, "01.03.2024", 1, "NULL", "'3'"},
        {1, 104, "1", "5", "0", "5", 1, "01.03.2024", 1, "NULL", "NULL"},
    };
    for (const Row& r : rows)
      exec(
          {fmt::format("INSERT INTO REESTR (REEHD_ID, REEHDITM_ID, REEACC_ID, PRS_CD, "
                       "USL_ID_REE, VISUSL_QTY, USLPR_PRICE, PRSCS_PRICE, USL_SM, PRSSL_CLOSED, "
                       "DT_BEG, DT_END, VISMD_CNT, PRSCS_CD, SPCOCCUR_CD_SET) VALUES (202403, "
                       "11, 9, {}, {}, {}, {}, {}, {}, {}, '{}', '{}', {}, {}, {})",
                       r.prs, r.usl, r.qty, r.price, r.coursePrice, r.sum, r.closed, r.begin,
                       r.begin, r.visits, r.course, r.occurrences)});
    // The only registry row of account 7. Its 33.00 is that account's whole total and adds to
    // account 9's 2605.00 when both are loaded together.
    exec(
        {"INSERT INTO REESTR (REEHD_ID, REEHDITM_ID, REEACC_ID, PRS_CD, USL_ID_REE, USL_SM, "
         "PRSSL_CLOSED, DT_BEG, DT_END) VALUES (202402, 10, 7, 2, 101, 33, 1, '01.02.2024', "
         "'01.02.2024')"});

    TGlbVar& settings = GetGlbVar(dtMdObj_);
    GlbVar = &settings;
    // The same region code as accounts 7 and 9 and the REGION record, whose OKATO code the
    // parameters are expected to return.
    settings.RGN_CD_MAIN = "47";
    rslt_ = std::make_unique<TDtMdReeRslt>(dtMdObj_);
  }
  ~ResultFixture() override {
    // The module is released while the settings still exist; the global pointer is cleared before
    // they are freed.
    rslt_.reset();
    GlbVar = nullptr;
    FreeGlbVar();
  }

  void exec(std::initializer_list<std::string> statements) {
    db::Transaction tx{database_.attachment(), db::Tpb::write()};
    for (const std::string& sql : statements) db::Statement{tx, sql}.exec(tx);
    tx.commit();
  }
  // Reads in a separate read transaction, so it sees committed data only. Work that the module
  // left uncommitted would not appear in the results.
  Rows select(const std::string& sql) {
    db::Transaction tx{database_.attachment(), db::Tpb::read()};
    db::Statement st{tx, sql};
    st.execute(tx);
    Rows rows;
    while (st.fetch()) rows.push_back(st.row());
    return rows;
  }
  // The items of an account as text, one line each.
  std::vector<std::string> items(int account) {
    std::vector<std::string> out;
    for (const auto& r : select(fmt::format(
             "SELECT REEACCFI_N_REC, REEACCFI_NAME, REEACCFI_QTTY_MAIN, REEACCFI_QTTY_ADD, "
             "REEACCFI_PRICE, REEACCFI_SM, REEACCFI_SM_CHLD, USL_ID FROM REEACCOUNTFITM WHERE "
             "REEACC_ID = {} ORDER BY REEACCFI_N_REC",
             account))) {
      std::string line;
      for (const auto& v : r) line += (line.empty() ? "" : " | ") + v.stringOr("<null>");
      out.push_back(line);
    }
    return out;
  }
  std::string transport(int account) {
    const auto r = select(fmt::format(
        "SELECT REEACC_SM_TRANSP_PRS, REEACC_SM_TRANSP_ACC FROM REEACCOUNT WHERE REEACC_ID = {}",
        account));
    // The account must exist, since the first row is taken without a check. The result holds the
    // two sums, for example "70.00 30.00".
    return r[0][0].stringOr("<null>") + " " + r[0][1].stringOr("<null>");
  }

  testsupport::TestDatabase database_;
  TDtMdObj dtMdObj_;
  std::unique_ptr<TDtMdReeRslt> rslt_;
};

// --- LoadAccountParams --------------------------------------------------------------------------

TEST_F(ResultFixture, EmptyAccountListFails) {
  // A list of blanks counts as empty just like "", and both fail with a message of their own
  // instead of reaching the number conversion.
  for (const char* list : {"", "   "}) {
    EXPECT_FALSE(rslt_->LoadAccountParams(list, "-1"));
    EXPECT_EQ(rslt_->LastError, "Не определен список счетов");
  }
}

TEST_F(ResultFixture, OneAccountGivesItsOwnFields) {
  ASSERT_TRUE(rslt_->LoadAccountParams("7", "101, 102")) << rslt_->LastError;
  const TReeAccSetParams& p = rslt_->AccSetParams;
  EXPECT_EQ(p.ReeAccID, 7);
  EXPECT_EQ(p.ReeHdIDBeg, 202402);
  EXPECT_EQ(p.ReeHdIDEnd, 202402);
  EXPECT_EQ(p.DtBeg, var::Date::fromYmd(2024, 2, 1));
  EXPECT_EQ(p.DtEnd, var::Date::fromYmd(2024, 2, 29));
  EXPECT_EQ(p.TppCd.asInt(), 1);
  EXPECT_EQ(p.FmtOutID, 4);
  EXPECT_EQ(p.AddrFmtID, 2);
  EXPECT_EQ(p.AddrTpID, 1);
  EXPECT_EQ(p.RgnCd, "47");
  EXPECT_EQ(p.ReeAccNmb, "A-7");
  EXPECT_EQ(p.FileName, "F7");
  // Account 7 was stored without a file name prefix, and the parameter stays null rather than
  // becoming an empty text.
  EXPECT_TRUE(p.FileNamePref.isNull());
  EXPECT_TRUE(p.PlatReq);
  EXPECT_TRUE(p.CorrUslSmReq);
  EXPECT_EQ(p.CntrctTpID.asInt(), 2);
  EXPECT_TRUE(p.CntrctID.isNull());
  // The account stores only the customer number 5; the code 47001 comes from the insurer record
  // with that number.
  EXPECT_EQ(p.PayerCode.text(), "47001");
  EXPECT_TRUE(p.ReeAccPrice.isNull());
  // 3300 units at scale 2 are 33.00, the sum of the account's single closed row.
  EXPECT_EQ(p.UslSmTotal, (var::Decimal{3300, 2}));
  EXPECT_EQ(p.RgnOkato, "41000");
  EXPECT_EQ(p.ReeAccIDList, "7");
  EXPECT_EQ(p.UslIDList, "101, 102");
  // SQLText keeps the text of the statement used for the load, so it can be inspected afterwards.
  EXPECT_NE(rslt_->SQLText.find("RGN_OKATO"), std::string::npos);
}

TEST_F(ResultFixture, SeveralAccountsGiveThePeriodRangeAndTheLatestAccountOfTheLastPeriod) {
  // The uneven spaces are deliberate: ids are trimmed before they are converted.
  ASSERT_TRUE(rslt_->LoadAccountParams("7, 8,9", "-1")) << rslt_->LastError;
  const TReeAccSetParams& p = rslt_->AccSetParams;
  // With several accounts no single id applies, so -1 stands in its place. An unknown single
  // account gives 0 instead, as the next test shows.
  EXPECT_EQ(p.ReeAccID, -1);
  EXPECT_EQ(p.ReeHdIDBeg, 202402);
  EXPECT_EQ(p.ReeHdIDEnd, 202403);
  EXPECT_EQ(p.DtBeg, var::Date::fromYmd(2024, 2, 1));
  // The end date comes from account 9's item. Account 8 belongs to the same period but ends on
  // 30.03, so the latest date has to win.
  EXPECT_EQ(p.DtEnd, var::Date::fromYmd(2024, 3, 31));
  EXPECT_EQ(p.ReeAccNmb, "A-9");  // 03.04 is later than account 8's 01.04
  EXPECT_EQ(p.FmtOutID, 8);
  EXPECT_EQ(p.FileNamePref.text(), "H");
  // Account 7 has a payer but account 9 does not. The null shows that the header fields come from
  // the chosen account alone and are not filled in from the others.
  EXPECT_TRUE(p.PayerCode.isNull());
  EXPECT_EQ(p.ReeAccPrice.asDecimal(2), (var::Decimal{15000, 2}));
  // 2605.00 of account 9 plus 33.00 of account 7 give 2638.00; account 8 has no rows and adds
  // nothing. The open row of 999 would make it 3637.00.
  EXPECT_EQ(p.UslSmTotal, (var::Decimal{263800, 2}));  // closed rows only
}

TEST_F(ResultFixture, AnIdThatIsNoIntegerFailsAndAnUnknownOneLoadsZeros) {
  EXPECT_FALSE(rslt_->LoadAccountParams("7,x", "-1"));
  EXPECT_EQ(rslt_->LastError, "'x' is not a valid integer value");
  // A trailing comma yields an empty last id, which is rejected like any other text that is no
  // number. It is not silently dropped.
  EXPECT_FALSE(rslt_->LoadAccountParams("7,", "-1"));
  EXPECT_EQ(rslt_->LastError, "'' is not a valid integer value");

  // An id that is a valid number but matches no account is no error: the load succeeds and leaves
  // zeros and empty texts, so success alone does not prove that the account exists.
  ASSERT_TRUE(rslt_->LoadAccountParams("99", "-1")) << rslt_->LastError;
  EXPECT_EQ(rslt_->AccSetParams.FmtOutID, 0);
  EXPECT_EQ(rslt_->AccSetParams.ReeAccID, 0);
  EXPECT_EQ(rslt_->AccSetParams.FileName, "");
  EXPECT_EQ(rslt_->AccSetParams.UslSmTotal, (var::Decimal{0, 2}));
}

TEST_F(ResultFixture, IdConditionJoinsTheTrimmedIds) {
  // The condition is built from the stored list alone, so the test sets it directly without
  // loading an account.
  rslt_->AccSetParams.ReeAccIDList = "12, 15";
  int count = 0;
  std::string condition;
  rslt_->MakeIdCondition("ReeAcc.REEACC_ID", count, condition);
  EXPECT_EQ(condition, "(ReeAcc.REEACC_ID = 12) OR (ReeAcc.REEACC_ID = 15)");
  EXPECT_EQ(count, 2);
}

// --- FillAccountItems ---------------------------------------------------------------------------

const std::vector<std::string> kItemsOfFormat8 = {
    // main unit patients (price 0), additional unit the quantity; the children's part
    "1 | Прием 'терапевта' | 2.000 | 3.000 | 0.00 | 300.00 | 100.00 | 100",
    // quantity at the unit price; the 18-year-old's row is no child's
    "2 | Анализ | 2.500 | 0.000 | 40.00 | 100.00 | 60.00 | 101",
    // courses at the course price, cases as the additional unit
    "3 | Курс | 2.000 | 0.000 | 1000.00 | 2000.00 | 1000.00 | 102",
    // visits at the unit price, one group per course price
    "4 | Выезд | 1.000 | 0.000 | 50.00 | 50.00 | 50.00 | 103",
    "5 | Выезд | 3.000 | 0.000 | 50.00 | 150.00 | 50.00 | 103",
    // a service without a unit counts nothing
    "6 | Без единицы | 0.000 | 0.000 | 0.00 | 5.00 | 5.00 | 104",
};

TEST_F(ResultFixture, ItemsCountEachGroupByItsUnitsAndSumToTheAccountsRows) {
  ASSERT_TRUE(rslt_->LoadAccountParams("9", "-1"));
  ASSERT_TRUE(rslt_->FillAccountItems()) << rslt_->LastError;
  // In the first item, services of patients 1 and 2 make 2 patients and 1 + 2 = 3 units, with
  // 100.00 from the child. In the second, 1.5 + 1 = 2.5 at 40 give 100.00, of which 60.00 is a
  // child's: the patient born on 15.03.2006 is 17 on 01.03.2024 but 18 on 20.03.2024. Service 103
  // splits in two because its rows have the course prices 30 and 70.
  EXPECT_EQ(items(9), kItemsOfFormat8);
  // The stored 1.11 and 2.22 are replaced. The two amounts match the course prices of the service
  // 103 rows marked '2' and '3'.
  EXPECT_EQ(transport(9), "70.00 30.00");
  // The items together must give exactly the sum of the account's closed rows, so no row is lost
  // or counted twice by the grouping.
  EXPECT_EQ(select("SELECT SUM(REEACCFI_SM) FROM REEACCOUNTFITM WHERE REEACC_ID = 9")[0][0].text(),
            "2605.00");
  // The shared write transaction has to be finished on success, or the next request would be
  // refused as already active.
  EXPECT_FALSE(dtMdObj_.WriteTransaction().active());

  // Again with another format: the same items, rebuilt, without children's sums.
  rslt_->AccSetParams.FmtOutID = 4;
  ASSERT_TRUE(rslt_->FillAccountItems()) << rslt_->LastError;
  const auto again = items(9);
  ASSERT_EQ(again.size(), kItemsOfFormat8.size());
  EXPECT_EQ(again[0], "1 | Прием 'терапевта' | 2.000 | 3.000 | 0.00 | 300.00 | 0.00 | 100");
}

TEST_F(ResultFixture, AFailedTransportSumFailsTheRequestAndKeepsThePreviousItems) {
  ASSERT_TRUE(rslt_->LoadAccountParams("9", "-1"));
  ASSERT_TRUE(rslt_->FillAccountItems()) << rslt_->LastError;
  // The row goes from 40 to 400 after the items were stored. If the failing run committed
  // anything, the items would no longer match the expected list.
  exec(
      {"UPDATE REESTR SET USL_SM = 400 WHERE REEACC_ID = 9 AND USL_ID_REE = 101 AND "
       "PRSSL_CLOSED = 1 AND DT_BEG = '20.03.2024'"});

  FailingTransport failing{dtMdObj_};
  // The subclass object has loaded nothing itself, so it takes over the parameters of the module
  // that did.
  failing.AccSetParams = rslt_->AccSetParams;
  EXPECT_FALSE(failing.FillAccountItems());
  EXPECT_EQ(failing.LastError, "Сумма транспорта не получена");
  EXPECT_EQ(items(9), kItemsOfFormat8);  // not 0.00 stored, not the changed row
  // The transport sums of the first run survive too, so the items and the account row are kept or
  // replaced together.
  EXPECT_EQ(transport(9), "70.00 30.00");
  EXPECT_FALSE(dtMdObj_.WriteTransaction().active());
}

TEST_F(ResultFixture, ALockedAccountFailsTheRequestAndKeepsThePreviousItems) {
  ASSERT_TRUE(rslt_->LoadAccountParams("9", "-1"));
  ASSERT_TRUE(rslt_->FillAccountItems()) << rslt_->LastError;

  // Another workstation edits the account and has not committed yet.
  db::Attachment other = database_.attach();
  db::Transaction otherTx{other, db::Tpb::write()};
  // The row stays locked until otherTx ends. Filling the items also stores the transport sums in
  // this account row, which is where the two transactions collide.
  db::Statement{otherTx, "UPDATE REEACCOUNT SET REEACC_NMB = 'B-9' WHERE REEACC_ID = 9"}.exec(
      otherTx);
  // This changes a registry row, not the locked account row, so it commits. A rebuilt sixth item
  // would show 7.00 instead of 5.00.
  exec({"UPDATE REESTR SET USL_SM = 7 WHERE REEACC_ID = 9 AND USL_ID_REE = 104"});

  EXPECT_FALSE(rslt_->FillAccountItems());
  EXPECT_NE(rslt_->LastError.find("lock"), std::string::npos) << rslt_->LastError;
  // The foreign change is dropped before the checks, which then see only what the module itself
  // did.
  otherTx.rollback();
  EXPECT_EQ(items(9), kItemsOfFormat8);
  EXPECT_FALSE(dtMdObj_.WriteTransaction().active());
}

TEST_F(ResultFixture, AWriteTransactionOfSomeoneElseIsLeftAlone) {
  ASSERT_TRUE(rslt_->LoadAccountParams("9", "-1"));
  // Stands for another part of the program that is in the middle of its own write. The module
  // shares this transaction object, so it must refuse instead of joining in and committing work
  // that is not its own.
  dtMdObj_.WriteTransaction().start();
  EXPECT_FALSE(rslt_->FillAccountItems());
  EXPECT_EQ(rslt_->LastError, "The write transaction is already active");
  // The refused request must neither commit nor roll back here; ending the transaction is left to
  // whoever started it.
  EXPECT_TRUE(dtMdObj_.WriteTransaction().active());
  dtMdObj_.WriteTransaction().rollback();
  EXPECT_TRUE(items(9).empty());
}

// --- The clinic ---------------------------------------------------------------------------------

TEST_F(ResultFixture, AMissingClinicNeverShowsThePreviousOnesName) {
  exec(
      {"INSERT INTO LPU (LPU_ID, LPU_NAME, LPU_HEAD_SURNAME) VALUES (1, 'Поликлиника', "
       "'Иванова')"});
  ASSERT_TRUE(rslt_->LoadLPU(1)) << rslt_->LastError;
  EXPECT_EQ(rslt_->LPU->LpuName, "Поликлиника");
  // The load of an id without a record reports success and leaves an empty clinic with id -1. The
  // name and surname must be reset as well, or reports would go on printing the clinic loaded
  // before.
  ASSERT_TRUE(rslt_->LoadLPU(-1)) << rslt_->LastError;
  EXPECT_EQ(rslt_->LPU->ID(), -1);
  EXPECT_EQ(rslt_->LPU->LpuName, "");
  EXPECT_EQ(rslt_->LPU->LpuHeadSurname, "");
}

}  // namespace
