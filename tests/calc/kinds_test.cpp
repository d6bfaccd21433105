// Calculation kinds and their exceptions, and the kind's own statements.
#include <gtest/gtest.h>

#include <string>

#include "calc_fixture.h"

namespace calctest {
namespace {

// Checks how a calculation kind and its exceptions are read from REEHDITM, how an exception writes
// itself back, and how the engine's statements on a kind behave. The loading tests insert rows
// with Sql and read them through the engine, where a failed load returns false and leaves its text
// in LastError. An exception's Insert, Update and Delete need no transaction from the caller and
// leave the shared write transaction inactive. ClearReeTp and UpdReeHdItmSm instead run in that
// same transaction, which the caller must start and commit.
class KindsTest : public CalcDb {
 protected:
  // Collects the messages reported by failed exception statements, so an empty list also shows
  // that nothing went wrong.
  HostHandler host;
};

TEST_F(KindsTest, LoadsTheKindWithItsDescription) {
  TReeHdItmParam kind = LoadKind();
  EXPECT_EQ(kind.ReeHdItmID, kOmsKind);
  EXPECT_EQ(kind.ReeHdID, 202403);
  EXPECT_EQ(kind.LpuID, 1);
  EXPECT_EQ(kind.TppCd, var::Variant{1});
  EXPECT_EQ(kind.DtBeg, D(1));
  EXPECT_EQ(kind.DtEnd, D(31));
  EXPECT_FALSE(kind.EditClosed);
  EXPECT_EQ(kind.Descr, "1, ОМС (01.03.2024 - 31.03.2024)");
  EXPECT_TRUE(kind.Excepts.empty());
}

TEST_F(KindsTest, AContractKindIsDescribedWhateverThePaymentTypes) {
  Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
      "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_EDIT_CLOSED) VALUES (11, 202402, 1, NULL, ?, ?, "
      "0, 1)",
      {D(1, 2), D(29, 2)});
  TReeHdItmParam kind = LoadKind(11);
  // A Null payment type selects the contract wording of the description; the period is still
  // appended to it.
  EXPECT_TRUE(kind.TppCd.isNull());
  EXPECT_TRUE(kind.EditClosed);
  EXPECT_EQ(kind.Descr, "Услуги по договору (01.02.2024 - 29.02.2024)");
}

TEST_F(KindsTest, AMissingKindFails) {
  TReeHdItmParam kind;
  EXPECT_FALSE(engine.LoadReeHdItmParam(999, kind));
  EXPECT_EQ(engine.LastError(), "Вид расчета с Id = 999 не найден");
}

TEST_F(KindsTest, ExceptionsInKeyOrderAndTheirDatesWidenTheKind) {
  const std::string exception =
      "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
      "REEHDITM_DT_END, REEHDITM_LEV, REEHDITM_ID_PAR, RGNTP_ID, USLTP_ID, PRGTP_ID) "
      "VALUES (?, 202403, 1, 1, ?, ?, 1, ?, ?, ?, ?)";
  // Key 22 goes in before key 21, so finding 21 first in Excepts proves ordering by key and not by
  // insertion.
  Sql(exception, {22, D(1, 2), D(31), kOmsKind, 2, {}, {}});
  Sql(exception, {21, D(5), D(10, 4), kOmsKind, {}, 40000, 2});
  TReeHdItmParam kind = LoadKind();
  ASSERT_EQ(kind.Excepts.size(), 2u);
  EXPECT_EQ(kind.Excepts[0]->UslTpID, var::Variant{40000});
  EXPECT_EQ(kind.Excepts[0]->PrgTpID, var::Variant{2});
  EXPECT_TRUE(kind.Excepts[0]->RgnTpID.isNull());
  EXPECT_EQ(kind.Excepts[1]->RgnTpID, var::Variant{2});
  // The kind itself runs 1 to 31 March. Exception 22 pulls the start back to 1 February and
  // exception 21 pushes the end to 10 April, so each bound comes from a different exception.
  EXPECT_EQ(kind.GetDtBegMin(), D(1, 2));
  EXPECT_EQ(kind.GetDtEndMax(), D(10, 4));
}

TEST_F(KindsTest, AnExceptionWithoutDatesFailsTheLoad) {
  // The kind's own row is valid; one exception with Null dates is enough to fail the whole load.
  Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, REEHDITM_LEV, REEHDITM_ID_PAR) "
      "VALUES (21, 202403, 1, ?)",
      {kOmsKind});
  TReeHdItmParam kind;
  EXPECT_FALSE(engine.LoadReeHdItmParam(kOmsKind, kind));
  EXPECT_EQ(engine.LastError(), "Field 3 (REEHDITM_DT_BEG) is Null where a value is required");
}

TEST_F(KindsTest, ExceptionIsInsertedUpdatedAndDeletedInItsOwnTransaction) {
  TReeHdItmExcept exc{dtMdObj};
  exc.ReeHdItmIDPar = kOmsKind;
  exc.DtBeg = D(1, 2);
  exc.DtEnd = D(31);
  exc.RgnTpID = 2;
  ASSERT_TRUE(exc.Insert(1));
  EXPECT_EQ(exc.ReeHdItmID, -1);  // the new id is not kept
  // The row is looked up by its parent because Insert leaves the object without the new key.
  auto rows = Select(
      "SELECT REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, REEHDITM_DT_END, "
      "REEHDITM_LEV, RGNTP_ID, USLTP_ID, PRGTP_ID FROM REEHDITM WHERE REEHDITM_ID_PAR = ?",
      {kOmsKind});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], var::Variant{202403});  // from the kind
  EXPECT_EQ(rows[0][3], var::Variant{1});       // from the kind
  EXPECT_EQ(rows[0][4].asDate(), D(1, 2));
  EXPECT_EQ(rows[0][6], var::Variant{1});
  EXPECT_EQ(rows[0][7], var::Variant{2});
  EXPECT_TRUE(rows[0][8].isNull());
  EXPECT_TRUE(rows[0][9].isNull());

  // Update and Delete need the row's key, so it is copied from the table by hand.
  exc.ReeHdItmID = static_cast<std::int32_t>(rows[0][0].asInt());
  // An emptied field has to reach the table as Null, replacing the 2 stored by Insert.
  exc.RgnTpID = var::Variant{};
  exc.UslTpID = 5;
  exc.DtEnd = D(15);
  ASSERT_TRUE(exc.Update());
  rows = Select("SELECT RGNTP_ID, USLTP_ID, REEHDITM_DT_END FROM REEHDITM WHERE REEHDITM_ID = ?",
                {exc.ReeHdItmID});
  EXPECT_TRUE(rows[0][0].isNull());
  EXPECT_EQ(rows[0][1], var::Variant{5});
  EXPECT_EQ(rows[0][2].asDate(), D(15));

  ASSERT_TRUE(exc.Delete());
  EXPECT_TRUE(Select("SELECT 1 FROM REEHDITM WHERE REEHDITM_ID_PAR = ?", {kOmsKind}).empty());
  EXPECT_TRUE(host.messages.empty());
  // A transaction left active here would mean one of the three statements did not finish its own.
  EXPECT_FALSE(dtMdObj.WriteTransaction().active());
}

TEST_F(KindsTest, AFailedExceptionStatementIsReportedAndKeepsTheObject) {
  TReeHdItmExcept exc{dtMdObj};
  exc.ReeHdItmID = 5;
  // Text where the column takes a number makes the statement fail.
  exc.RgnTpID = "not a number";
  EXPECT_FALSE(exc.Update());
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(exc.RgnTpID, var::Variant{"not a number"});
  EXPECT_FALSE(dtMdObj.WriteTransaction().active());
}

TEST_F(KindsTest, KindStatementsRunInTheCallersTransaction) {
  Sql("INSERT INTO REESTR (REEHDITM_ID, DT_BEG, DT_END, PRSSL_CLOSED, USL_SM, REETP_CD) "
      "VALUES (?, ?, ?, 1, 10.25, 3)",
      {kOmsKind, D(1), D(31)});
  Sql("INSERT INTO REESTR (REEHDITM_ID, DT_BEG, DT_END, PRSSL_CLOSED, USL_SM, REETP_CD) "
      "VALUES (?, ?, ?, 0, 99, 3)",
      {kOmsKind, D(1), D(31)});  // a detail row does not count
  dtMdObj.WriteTransaction().start();
  ASSERT_TRUE(engine.ClearReeTp(kOmsKind)) << engine.LastError();
  EXPECT_EQ(
      engine.LastSQL(),
      "UPDATE REESTR SET REETP_CD = NULL WHERE (REEHDITM_ID = 10) AND (REETP_CD IS NOT NULL)");
  // Only the row with PRSSL_CLOSED = 1 is summed, giving 10.25 and not 109.25.
  ASSERT_TRUE(engine.UpdReeHdItmSm(kOmsKind)) << engine.LastError();
  EXPECT_EQ(engine.LastSQL(), "UPDATE REEHDITM SET REEHDITM_SM = 10.25 WHERE (REEHDITM_ID = 10)");
  dtMdObj.WriteTransaction().commit();
  EXPECT_EQ(Select("SELECT REEHDITM_SM FROM REEHDITM WHERE REEHDITM_ID = 10")[0][0].text(),
            "10.25");
  // Clearing, unlike summing, touches closed and detail rows alike, hence 2.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM REESTR WHERE REETP_CD IS NULL")[0][0].asInt(), 2);

  // A kind without rows sums to 0; without a started transaction the statements fail.
  EXPECT_FALSE(engine.UpdReeHdItmSm(11));
  // The commit above ended the transaction, and the statement does not start one itself.
  EXPECT_EQ(engine.LastError(), "The transaction is not active");
}

}  // namespace
}  // namespace calctest
