// The demo clinic's oncology records read through the oncology entities: every record loads,
// the drugs and prices come out as the reference data makes them, and every form of the
// oncology blocks has data to be written from.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <fmt/format.h>

#include "data/dtmdobj.h"
#include "demo/demo.h"
#include "demo/visits.h"
#include "model/pers_sl_onc.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

namespace fs = std::filesystem;

// The database is built once and shared by the tests of the suite, which only read it, so their
// order does not matter. GoogleTest makes a new fixture object for each test, so what they share
// has to be static.
class DemoOncology : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / fmt::format("demo-oncology-{}", ::getpid());
    fs::create_directories(folder_);
    demo::createDemoDatabase(folder_ / "demo.fdb", 1, 42);
    attachment_ =
        std::make_unique<db::Attachment>(db::Attachment::open((folder_ / "demo.fdb").string()));
    dtMdObj_ = std::make_unique<TDtMdObj>(*attachment_);
  }
  // Runs in the reverse order of the setup: the data object was built on the attachment and goes
  // first, and the attachment is released before its database file is deleted. The error_code
  // overload keeps a failed removal from throwing.
  static void TearDownTestSuite() {
    dtMdObj_.reset();
    attachment_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Runs the query in a read transaction of its own and returns the first column of its row, or -1
  // without a row, a value no real count can have.
  static std::int64_t Count(const std::string& sql) {
    db::Transaction tx{*attachment_, db::Tpb::read()};
    db::Statement st{tx, sql};
    auto row = st.optional(tx);
    std::int64_t n = row ? (*row)[0].asInt() : -1;
    tx.commit();
    return n;
  }

  static inline fs::path folder_;
  static inline std::unique_ptr<db::Attachment> attachment_;
  static inline std::unique_ptr<TDtMdObj> dtMdObj_;
};

TEST_F(DemoOncology, EveryRecordLoadsAndEveryFormHasData) {
  const std::int64_t records = Count("SELECT COUNT(*) FROM PERSSLONC");
  ASSERT_GT(records, 7);
  TPrsSlOnc onc{dtMdObj_.get()};
  std::set<std::int64_t> reasons, serviceKinds;
  int suspicions = 0, metastases = 0, distant = 0, doses = 0, drugs = 0;
  int unpriced = 0, priced = 0, reduced = 0, nauseaPrevention = 0;
  for (int id = 1; id <= records; ++id) {
    // Load leaves the fields alone when the id has no row, so without Init a missing record would
    // pass with the values of the one before it.
    onc.Init();
    onc.SetID(id);
    ASSERT_TRUE(onc.Load()) << id << ": " << onc.ErrorMsg();
    // Load answers true for an id without a row too, and after Init the parent then stays -1. This
    // check therefore proves that the ids run from 1 without a gap.
    ASSERT_NE(onc.ParentID(), -1) << id;
    if (onc.Susp) ++suspicions;
    if (!onc.OncRsnID.isNull()) reasons.insert(onc.OncRsnID.asInt());
    if (!onc.OncMtsID.isNull()) ++metastases;
    if (onc.MtssRmt) ++distant;
    if (!onc.Dose.isNull()) ++doses;
    for (int i = 0; i < onc.UslLst->Count(); ++i) {
      const TPrsSlOncUsl& usl = *onc.UslLst->Item(i);
      serviceKinds.insert(usl.UslTpID);
      if (usl.Pptr) ++nauseaPrevention;
      for (int j = 0; j < usl.MedLst->Count(); ++j) {
        const TPrsSlOncUslMed& med = *usl.MedLst->Item(j);
        ++drugs;
        for (int k = 0; k < med.InjLst->Count(); ++k) {
          const TPrsSlOncUslMedInj& inj = *med.InjLst->Item(k);
          (inj.Price.units == 0 ? unpriced : priced) += 1;
          if (inj.Red) ++reduced;
        }
      }
    }
  }
  // The sets are compared whole, so an unexpected value fails just as a missing one does. Reason 0
  // counts as a value; only Null was skipped.
  EXPECT_EQ(reasons, (std::set<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(serviceKinds, (std::set<std::int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_GT(suspicions, 0);
  EXPECT_GT(metastases, 0);
  EXPECT_GT(distant, 0);
  EXPECT_GT(doses, 0);
  EXPECT_GT(nauseaPrevention, 0);
  EXPECT_GT(unpriced, 0);
  EXPECT_GT(priced, 0);
  EXPECT_GT(reduced, 0);
  // The drugs loaded are those whose pair has an extended code, and some have none.
  const std::int64_t visible = Count(
      "SELECT COUNT(*) FROM PERSSLONCUSLMED D INNER JOIN MEDTHRSCH S ON S.MDTHRSCH_ID = "
      "D.MDTHRSCH_ID INNER JOIN MEDPREPSCH P ON P.MDPREP_ID = D.MDPREP_ID AND P.MDTHRSCH_CD = "
      "S.MDTHRSCH_CD WHERE P.MDPREPSCH_CD_EXT IS NOT NULL");
  EXPECT_EQ(drugs, visible);
  // At least one drug has to be hidden, or the equality above would hold even if the load filtered
  // nothing.
  EXPECT_LT(visible, Count("SELECT COUNT(*) FROM PERSSLONCUSLMED"));
}

// The generator is read with GEN_ID and a step of 0, which returns its current value without
// advancing it, so the check itself uses up no key.
TEST_F(DemoOncology, NoRecordReachesTheCalculationOfTheMonth) {
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PERSSLONC WHERE VISUSL_ID IS NOT NULL OR PRSSL_ID IS NOT "
                  "NULL OR PRSCS_ID IS NOT NULL"),
            0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM REESTR WHERE PRSSLONC_ID IS NOT NULL"), 0);
  // The module's own inserts draw keys after the demo's.
  EXPECT_EQ(Count("SELECT GEN_ID(GEN_PRSSLONCUSLMDINJ_ID, 0) FROM RDB$DATABASE"),
            Count("SELECT MAX(PRSSLONCUSLMDINJ_ID) FROM PERSSLONCUSLMEDINJ"));
}

}  // namespace
