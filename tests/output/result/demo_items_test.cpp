// The account items and the registry dataset on the calculated demo month: every account of the
// month gets items that sum to its total to the kopeck, the children's account (format 8) gets
// its children's sums, every output format has an account, the patients have addresses in both
// forms, and the registry dataset of every account (and of all at once) has a correction total
// equal to the accounts' totals, its rows ordered by name.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/dm_addr.h"
#include "data/dtmdobj.h"
#include "demo/visits.h"
#include "output/result/dm_ree_rslt.h"
#include "output/result/failing_transport.h"
#include "platform/dataset/collation.h"
#include "support/calculated/calculated_month.h"

namespace {

using testsupport::Rows;

// One calculated month serves the whole suite, so items written by one test are still in the
// database for the next. Tests that need items therefore fill them themselves and do not rely on
// the order in which the tests run.
class DemoItems : public testing::Test {
 protected:
  static void SetUpTestSuite() { month_ = std::make_unique<testsupport::CalculatedMonth>(); }
  // Frees the month when the suite ends, instead of leaving it to static destruction after main.
  static void TearDownTestSuite() { month_.reset(); }

  static Rows Select(const std::string& sql, std::initializer_list<var::Variant> params = {}) {
    return month_->select(sql, params);
  }
  static TDtMdObj& dtMdObj() { return month_->dtMdObj(); }

  // The month's accounts: id, total, format.
  static Rows Accounts() {
    // Tests read these columns by position: a[0] is the id, a[1] the total, a[2] the format. The
    // ordering by id keeps accounts.front() the same account from call to call.
    return Select(
        "SELECT A.REEACC_ID, A.REEACC_SM, A.REEACC_FMTOUT_ID FROM REEACCOUNT A JOIN REEHDITM K "
        "ON K.REEHDITM_ID = A.REEHDITM_ID WHERE K.REEHD_ID = ? ORDER BY 1",
        {demo::visits::kPeriod});
  }

  // Amounts are compared as whole kopecks, so 12.34 becomes 1234 and no rounding can hide a
  // difference. Null counts as 0 because SUM over no rows gives null.
  static std::int64_t Kopecks(const var::Variant& v) {
    return v.isNull() ? 0 : v.asDecimal(2).units;
  }

  static std::unique_ptr<testsupport::CalculatedMonth> month_;
};

std::unique_ptr<testsupport::CalculatedMonth> DemoItems::month_;

TEST_F(DemoItems, EveryOutputFormatHasAnAccountOfTheMonth) {
  std::set<std::int64_t> formats;
  for (const auto& a : Accounts()) formats.insert(a[2].asInt());
  // Set equality fails both for a missing format and for an unexpected one.
  EXPECT_EQ(formats, (std::set<std::int64_t>{0, 1, 2, 4, 5, 8}));
}

TEST_F(DemoItems, ItemsOfEveryAccountSumToItsTotalToTheKopeck) {
  TDtMdReeRslt rslt{dtMdObj()};
  int withRows = 0;
  for (const auto& a : Accounts()) {
    const std::string id = a[0].text();
    SCOPED_TRACE("account " + id);
    ASSERT_TRUE(rslt.LoadAccountParams(id, "-1")) << rslt.LastError;
    ASSERT_TRUE(rslt.FillAccountItems()) << rslt.LastError;
    const auto sums = Select(
        "SELECT SUM(REEACCFI_SM), SUM(REEACCFI_SM_CHLD), COUNT(*), MIN(REEACCFI_N_REC), "
        "MAX(REEACCFI_N_REC) FROM REEACCOUNTFITM WHERE REEACC_ID = ?",
        {a[0]});
    // An account without items reads as 0 here, so it passes only if its own total is 0 too.
    EXPECT_EQ(Kopecks(sums[0][0]), Kopecks(a[1]));
    EXPECT_EQ(Kopecks(rslt.AccSetParams.UslSmTotal), Kopecks(a[1]));
    // Without rows MIN and MAX are null, so the numbering is checked only when there is something
    // to number.
    if (sums[0][2].asInt() > 0) {
      ++withRows;
      EXPECT_EQ(sums[0][3].asInt(), 1);
      EXPECT_EQ(sums[0][4].asInt(), sums[0][2].asInt());  // numbered 1..n
    }
    // Only the children's account carries children's sums, never more than its items.
    if (a[2].asInt() == 8) {
      EXPECT_GT(Kopecks(sums[0][1]), 0);
      EXPECT_LE(Kopecks(sums[0][1]), Kopecks(sums[0][0]));
    } else {
      EXPECT_EQ(Kopecks(sums[0][1]), 0);
    }
    const auto transport = Select(
        "SELECT REEACC_SM_TRANSP_PRS, REEACC_SM_TRANSP_ACC FROM REEACCOUNT WHERE REEACC_ID = ?",
        {a[0]});
    EXPECT_EQ(transport[0][0].text(), "0.00");  // the demo bills no transport
    EXPECT_EQ(transport[0][1].text(), "0.00");
  }
  // Guards against a month of empty accounts, for which the sums above would agree at zero.
  EXPECT_GT(withRows, 5);
}

TEST_F(DemoItems, AFailureLeavesTheAccountsPreviousItems) {
  const auto accounts = Accounts();
  ASSERT_FALSE(accounts.empty());
  const std::string id = accounts.front()[0].text();
  // Ordering by record number lets two snapshots be compared row by row.
  auto snapshot = [&] {
    return Select(
        "SELECT REEACCFI_N_REC, REEACCFI_NAME, REEACCFI_QTTY_MAIN, REEACCFI_SM, USL_ID FROM "
        "REEACCOUNTFITM WHERE REEACC_ID = ? ORDER BY 1",
        {accounts.front()[0]});
  };
  // A successful fill comes first, so that there are items for the failed one to leave alone.
  TDtMdReeRslt rslt{dtMdObj()};
  ASSERT_TRUE(rslt.LoadAccountParams(id, "-1")) << rslt.LastError;
  ASSERT_TRUE(rslt.FillAccountItems()) << rslt.LastError;
  const Rows before = snapshot();
  ASSERT_FALSE(before.empty());

  // Its GetTransportSum throws for code "3". FillAccountItems has to catch that, return false and
  // put the exception's text into LastError.
  FailingTransport failing{dtMdObj()};
  ASSERT_TRUE(failing.LoadAccountParams(id, "-1"));
  failing.AccSetParams.FmtOutID = 8;  // would change the children's sums
  EXPECT_FALSE(failing.FillAccountItems());
  EXPECT_EQ(failing.LastError, "Сумма транспорта не получена");
  const Rows after = snapshot();
  // Must stop the test on a mismatch, since the loop indexes both snapshots with the bounds of
  // one.
  ASSERT_EQ(after.size(), before.size());
  // Nulls are compared as "<null>", so a null that turned into an empty string also counts as a
  // change.
  for (std::size_t i = 0; i < after.size(); ++i)
    for (std::size_t j = 0; j < after[i].size(); ++j)
      EXPECT_EQ(after[i][j].stringOr("<null>"), before[i][j].stringOr("<null>"));
}

TEST_F(DemoItems, PatientsHaveAddressesInBothForms) {
  TDtMdAddr addr{dtMdObj()};
  TDtMdQry qry{dtMdObj()};
  TDtQuery& q = qry.QryRd1();
  q.SetSQL("SELECT * FROM PERSON ORDER BY PRS_CD");
  int coded = 0, plain = 0, residence = 0;
  for (q.Open(); !q.eof(); q.next()) {
    std::string text;
    addr.GetAddressText(q, "_REG", text, true);
    // The registration address is required of every patient, whether ADDR_ID_REG is set (coded) or
    // null (plain).
    ASSERT_FALSE(text.empty()) << q.value("PRS_CD").text();
    (q.value("ADDR_ID_REG").isNull() ? plain : coded) += 1;
    // A residence address may be missing; the test asks only that at least one patient has it.
    addr.GetAddressText(q, "_PLC", text, false);
    if (!text.empty()) ++residence;
  }
  q.close();
  EXPECT_GT(coded, 0);
  EXPECT_GT(plain, 0);
  EXPECT_GT(residence, 0);
}

TEST_F(DemoItems, TheCorrectionTotalOfEveryAccountIsItsTotal) {
  TDtMdAddr addr{dtMdObj()};
  TDtMdReeRslt rslt{dtMdObj()};
  // The module gets a pointer to addr, which is declared first and so is destroyed after rslt.
  rslt.SetDtMdAddr(&addr);
  int withRows = 0;
  std::string all;
  std::int64_t allTotal = 0;
  for (const auto& a :
       Select("SELECT A.REEACC_ID, A.REEACC_SM FROM REEACCOUNT A JOIN REEHDITM K ON "
              "K.REEHDITM_ID = A.REEHDITM_ID WHERE K.REEHD_ID = ? ORDER BY 1",
              {demo::visits::kPeriod})) {
    const std::string id = a[0].text();
    SCOPED_TRACE("account " + id);
    ASSERT_TRUE(rslt.LoadAccountParams(id, "-1")) << rslt.LastError;
    var::Decimal total;
    ASSERT_TRUE(rslt.PrepareReeDataSet(rslt.clDSReestr, total)) << rslt.LastError;
    // The total returned by the preparation must match the stored account total, the loaded
    // parameters and, after the loop, the sum of the rows.
    EXPECT_EQ(total.units, Kopecks(a[1]));
    EXPECT_EQ(total.units, rslt.AccSetParams.UslSmTotal.units);
    ds::MemDataSet& d = rslt.clDSReestr;
    std::int64_t sum = 0;
    std::vector<var::Variant> previous;
    for (d.first(); !d.eof(); d.next()) {
      sum += Kopecks(d.value("USL_SM"));
      EXPECT_EQ(d.value("REEACC_ID").text(), id);
      EXPECT_EQ(d.value("FMTOUT_ID").asInt(), rslt.AccSetParams.FmtOutID);
      EXPECT_FALSE(d.value("PRS_SURNAME").isNull());  // every demo patient has a name record
      EXPECT_FALSE(d.value("C_FIO").isNull());
      std::vector<var::Variant> key{d.value("PRS_SURNAME"), d.value("PRS_NAME"),
                                    d.value("PRS_PATRONYMIC")};
      // The first row has no predecessor. Equal surnames pass, so a patient may have several rows.
      if (!previous.empty()) {
        EXPECT_LE(ds::compareText(previous[0].stringOr(""), key[0].stringOr(""), false), 0);
      }
      previous = key;
    }
    EXPECT_EQ(sum, total.units);
    if (d.recordCount() > 0) ++withRows;
    // Builds the id list for the combined load: "7" after the first account, "7,9" after the
    // second.
    all += (all.empty() ? "" : ",") + id;
    allTotal += Kopecks(a[1]);
    // The same module and dataset serve each account in turn, so the dataset is closed before the
    // next load.
    rslt.CloseReeDataSet();
  }
  EXPECT_GT(withRows, 5);

  // All accounts at once: one statement for the set, the same total.
  ASSERT_TRUE(rslt.LoadAccountParams(all, "-1")) << rslt.LastError;
  var::Decimal total;
  ASSERT_TRUE(rslt.PrepareReeDataSet(rslt.clDSReestr, total)) << rslt.LastError;
  EXPECT_EQ(total.units, allTotal);
}

}  // namespace
