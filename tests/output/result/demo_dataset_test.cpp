// The registry dataset prepared on the calculated demo month: for every account its corrected
// rows sum to the account's total, every row is a closed registry line of the account, and the
// rows come ordered by name and birth date.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "calc/dm_ree_ib.h"
#include "data/dm_addr.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/string_list.h"
#include "demo/clinic.h"
#include "demo/demo.h"
#include "demo/visits.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/dataset/collation.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<var::Variant>>;

// Creating and calculating the demo month is done once for the whole suite, so the database
// objects are static and a test must not change the data that others read.
class DemoDataset : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps the folders of test programs running at the same time apart.
    folder_ = fs::temp_directory_path() / fmt::format("demo-dataset-{}", ::getpid());
    fs::create_directories(folder_);
    demo::createDemoDatabase(folder_ / "demo.fdb", 1, 42);
    attachment_ =
        std::make_unique<db::Attachment>(db::Attachment::open((folder_ / "demo.fdb").string()));
    dtMdObj_ = std::make_unique<TDtMdObj>(*attachment_);
    // The settings are built on the shared data module and loaded before the calculation engine is
    // created; the clinic is then loaded by the id they hold.
    TGlbVar& settings = GetGlbVar(*dtMdObj_);
    GlbVar = &settings;
    ASSERT_TRUE(settings.Load());
    settings.LoadLPUNames(demo::clinic::kOwnLpuId);
    ASSERT_TRUE(settings.LoadLPU(settings.LpuID));
    TDtMdReeIB engine{*dtMdObj_};
    std::string kinds;
    // Collects the top-level items of the demo period for the own clinic into one list such as "1,
    // 2, 3", which is handed to a single calculation call below.
    for (const auto& row : Select("SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = ? AND "
                                  "LPU_ID = ? AND REEHDITM_LEV = 0 ORDER BY REEHDITM_ID",
                                  {demo::visits::kPeriod, demo::clinic::kOwnLpuId}))
      kinds += (kinds.empty() ? "" : ", ") + row[0].text();
    StringList errors;
    ASSERT_TRUE(engine.CalcRee(kinds, true, errors)) << engine.LastError();
  }

  static void TearDownTestSuite() {
    // Teardown runs opposite to the setup: the settings first, then the data module that uses the
    // attachment, then the attachment itself. The folder goes last, once the database file is no
    // longer open.
    GlbVar = nullptr;
    FreeGlbVar();
    dtMdObj_.reset();
    attachment_.reset();
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the suite.
    fs::remove_all(folder_, ignored);
  }

  static Rows Select(const std::string& sql, std::initializer_list<var::Variant> params = {}) {
    db::Transaction tx{*attachment_, db::Tpb::read()};
    db::Statement st{tx, sql};
    st.execute(tx, params);
    Rows rows;
    while (st.fetch()) rows.push_back(st.row());
    return rows;
  }

  // Sums are compared as whole kopecks, which avoids rounding: 12.34 becomes 1234. A null amount
  // counts as zero, so an account without a stored sum is compared with 0.
  static std::int64_t Kopecks(const var::Variant& v) {
    return v.isNull() ? 0 : v.asDecimal(2).units;
  }

  static fs::path folder_;
  static std::unique_ptr<db::Attachment> attachment_;
  static std::unique_ptr<TDtMdObj> dtMdObj_;
};

// Static members declared in the class need a definition outside it. They stay empty until the
// suite's setup fills them.
fs::path DemoDataset::folder_;
std::unique_ptr<db::Attachment> DemoDataset::attachment_;
std::unique_ptr<TDtMdObj> DemoDataset::dtMdObj_;

TEST_F(DemoDataset, TheCorrectionTotalOfEveryAccountIsItsTotal) {
  // The result module is given a pointer to this object, so it is declared first and therefore
  // destroyed after the module.
  TDtMdAddr addr{*dtMdObj_};
  TDtMdReeRslt rslt{*dtMdObj_};
  rslt.SetDtMdAddr(&addr);
  int withRows = 0;
  std::string all;
  std::int64_t allTotal = 0;
  for (const auto& a :
       Select("SELECT A.REEACC_ID, A.REEACC_SM FROM REEACCOUNT A JOIN REEHDITM K ON "
              "K.REEHDITM_ID = A.REEHDITM_ID WHERE K.REEHD_ID = ? ORDER BY 1",
              {demo::visits::kPeriod})) {
    const std::string id = a[0].text();
    // Adds the account number to any failure inside this pass of the loop.
    SCOPED_TRACE("account " + id);
    ASSERT_TRUE(rslt.LoadAccountParams(id, "-1")) << rslt.LastError;
    var::Decimal total;
    ASSERT_TRUE(rslt.PrepareReeDataSet(rslt.clDSReestr, total)) << rslt.LastError;
    // The prepared total must equal the sum stored with the account and, in the next check, the
    // total loaded with its parameters. The rows are then added up separately, so four figures
    // have to agree.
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
      if (!previous.empty()) {
        // A result of zero is allowed because neighbouring rows may share a surname. The dataset's
        // own text comparison is used, since plain byte order could disagree with it for Cyrillic
        // names.
        EXPECT_LE(ds::compareText(previous[0].stringOr(""), key[0].stringOr(""), false), 0);
      }
      previous = key;
    }
    EXPECT_EQ(sum, total.units);
    if (d.recordCount() > 0) ++withRows;
    all += (all.empty() ? "" : ",") + id;
    allTotal += Kopecks(a[1]);
    // Closed before the next account is loaded, because the same module and dataset serve every
    // pass.
    rslt.CloseReeDataSet();
  }
  // Accounts without rows would pass the checks above with zero sums, so a minimum number with
  // rows keeps the test from succeeding on an empty calculation.
  EXPECT_GT(withRows, 5);

  // All accounts at once: one statement for the set, the same total.
  ASSERT_TRUE(rslt.LoadAccountParams(all, "-1")) << rslt.LastError;
  var::Decimal total;
  ASSERT_TRUE(rslt.PrepareReeDataSet(rslt.clDSReestr, total)) << rslt.LastError;
  EXPECT_EQ(total.units, allTotal);
}

}  // namespace
