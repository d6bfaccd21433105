// SetDBHandle and the settings: the demo clinic's settings arrive in GlbVar, a missing or
// disabled clinic leaves the module without one, and the result is that of the clinic's load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/errors/application.h"
#include "data/glbvar.h"
#include "demo/clinic.h"
#include "demo/demo.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "reestr/prm.h"
#include "shell/factory.h"
#include "support/test_database.h"

namespace {

namespace fs = std::filesystem;

// The context is the address given to CreateReeIntf right after the callback, so each host
// collects its own messages. They are kept as std::string and can be read after the call has
// ended.
struct HandlerLog {
  std::vector<std::string> messages;
  static void on(void* context, void*, const ReeError* error) {
    static_cast<HandlerLog*>(context)->messages.push_back(error->message);
  }
};

// A host working for one clinic.
class Host {
 public:
  // The parameter object works on the bytes of block, so it may go at the end of the constructor
  // while the settings stay in the host. The defaults come first and the clinic id is written over
  // them.
  explicit Host(std::int32_t lpuId) {
    reestr::TReestrPrm prm{block.data()};
    prm.setDefaults();
    prm.setLpuID(lpuId);
    reestr::CreateReeIntf(&intf, nullptr, &HandlerLog::on, &log, nullptr, nullptr, nullptr,
                          "Reestr", "", block.data(), ReeHostVariant{1, {0, 0, 0}, 0});
  }
  // The body runs before the members are destroyed, so block and log still exist while the
  // interface is released.
  ~Host() {
    if (intf != nullptr) intf->Release();
  }
  // A copy would release the same interface a second time, and the callback would still point at
  // the log of the first host.
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  std::array<std::uint8_t, reestr::kPrmSize> block{};
  HandlerLog log;
  IReeIntf* intf = nullptr;
};

class SettingsLoad : public testing::Test {
 protected:
  // The application object is shared by the process, so it is reset on both sides of a test and
  // nothing passes to the next one.
  void SetUp() override { app::Application::instance().reset(); }
  void TearDown() override { app::Application::instance().reset(); }
};

// One demo database for the whole suite.
class DemoSettings : public SettingsLoad {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test runs that go on at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("settings-demo-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    demo::createDemoDatabase(folder_ / "demo.fdb", 1, 42);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // disturb the teardown.
    fs::remove_all(folder_, ignored);
  }
  static fs::path folder_;
};
fs::path DemoSettings::folder_;

TEST_F(DemoSettings, TheOwnClinicsSettingsArriveInGlbVar) {
  // Declared before the host and so destroyed after it: the interface is released while the
  // attachment still exists.
  auto attachment = db::Attachment::open((folder_ / "demo.fdb").string());
  Host host{demo::clinic::kOwnLpuId};
  ASSERT_TRUE(host.intf->SetDBHandle(attachment.handle()));
  // The streamed front() is evaluated only when the expectation fails, and then the list has at
  // least one message.
  EXPECT_TRUE(host.log.messages.empty()) << host.log.messages.front();
  ASSERT_NE(GlbVar, nullptr);
  EXPECT_EQ(GlbVar->LpuID, demo::clinic::kOwnLpuId);
  EXPECT_EQ(GlbVar->LPU_CD, demo::clinic::kOwnLpuCode);
  EXPECT_NE(GlbVar->LPU_NAME, "");
  EXPECT_NE(GlbVar->LPU_NAME_SH, "");
  // Common rows.
  EXPECT_EQ(GlbVar->TPP_CD_OMS, demo::clinic::kTppOms);
  EXPECT_EQ(GlbVar->TPP_CD_BUDGET, demo::clinic::kTppBudget);
  EXPECT_EQ(GlbVar->TPP_CD_DMS, demo::clinic::kTppDms);
  EXPECT_EQ(GlbVar->WEIGHT_BITH_MIN_NORM, 2500);
  EXPECT_EQ(GlbVar->USLTP_ID_STD, 1);
  // The clinic's rows.
  EXPECT_EQ(GlbVar->RGN_CD_MAIN, demo::clinic::kMainRegionCode);
  EXPECT_EQ(GlbVar->GLBV_DAY_BEG, 1);
  EXPECT_FALSE(GlbVar->LPU_OGRN.isNull());
  EXPECT_TRUE(GlbVar->LPU_ADDR_DESCR_HSPLST.isNull());
}

TEST_F(DemoSettings, ADisabledOrMissingClinicLeavesTheModuleWithoutOne) {
  auto attachment = db::Attachment::open((folder_ / "demo.fdb").string());
  // A clinic that cannot be used is no error: SetDBHandle still returns true and tells nothing.
  // Each turn has its own host, released before the next id is tried.
  for (std::int32_t lpuId : {demo::clinic::kDisabledLpuId, 999, -1}) {
    SCOPED_TRACE("clinic " + std::to_string(lpuId));
    Host host{lpuId};
    ASSERT_TRUE(host.intf->SetDBHandle(attachment.handle()));
    EXPECT_TRUE(host.log.messages.empty());
    EXPECT_EQ(GlbVar->LpuID, -1);
    EXPECT_EQ(GlbVar->LPU_CD, "");
    EXPECT_EQ(GlbVar->TPP_CD_OMS, demo::clinic::kTppOms) << "the common rows still count";
    EXPECT_EQ(GlbVar->RGN_CD_MAIN, "") << "no clinic: the disabled clinic's rows are not read";
    EXPECT_EQ(GlbVar->GLBV_DAY_BEG, 1);
  }
}

TEST_F(DemoSettings, ReleasingTheInterfaceFreesTheSettings) {
  {
    // No SetDBHandle here: creating the interface is enough for GlbVar to be set, and the end of
    // the block releases it.
    Host host{demo::clinic::kOwnLpuId};
    EXPECT_NE(GlbVar, nullptr);
  }
  EXPECT_EQ(GlbVar, nullptr);
}

class FixtureSettings : public SettingsLoad {
 protected:
  // Commits before returning, because other transactions see only committed rows. A statement that
  // throws leaves before the commit.
  void run(const std::string& sql) {
    db::Transaction tx{database_.attachment(), db::Tpb::write()};
    db::Statement statement{tx, sql};
    statement.execute(tx);
    tx.commit();
  }
  testsupport::TestDatabase database_;
};

TEST_F(FixtureSettings, TheResultIsThatOfTheClinicsLoad) {
  run("INSERT INTO LPU (LPU_ID, LPU_CD, LPU_NAME, LPU_NAME_SH, LPU_ENABLED) "
      "VALUES (1, '470001', 'Клиника', 'Клиника', 1)");
  // LPU_ID -1 marks a common row; 'x' is a value the load refuses for this setting.
  run("INSERT INTO GLBVAR (GLBV_CD, GLBV_VALUE, LPU_ID) VALUES ('UNLOAD_DLL', 'x', -1)");
  {
    // A failed common load reaches the handler but does not change the result.
    Host host{1};
    EXPECT_TRUE(host.intf->SetDBHandle(database_.attachment().handle()));
    ASSERT_EQ(host.log.messages.size(), 1u);
    EXPECT_NE(host.log.messages[0].find("UNLOAD_DLL"), std::string::npos);
  }
  run("INSERT INTO GLBVAR (GLBV_CD, GLBV_VALUE, LPU_ID) VALUES ('GLBV_DAY_BEG', '20', 1)");
  run("INSERT INTO GLBVAR (GLBV_CD, GLBV_VALUE, LPU_ID) VALUES ('IS_LINK_PERSON', 'да', 1)");
  // The first host went with its block, so this one starts with an empty log.
  Host host{1};
  EXPECT_FALSE(host.intf->SetDBHandle(database_.attachment().handle()));
  // The bad common row is still there and gives message 0; the clinic's bad row gives message 1,
  // and only that one turns the result to false.
  ASSERT_EQ(host.log.messages.size(), 2u);
  EXPECT_NE(host.log.messages[1].find("IS_LINK_PERSON"), std::string::npos);
  EXPECT_EQ(GlbVar->GLBV_DAY_BEG, 20) << "what was read before the bad row stays";

  // With the bad row gone, a second SetDBHandle reloads the clinic's settings from their defaults.
  run("DELETE FROM GLBVAR");
  run("INSERT INTO GLBVAR (GLBV_CD, GLBV_VALUE, LPU_ID) VALUES ('MM_STEP', '30', 1)");
  // The same host is used again, so its two earlier messages must go before the log can be checked
  // for new ones.
  host.log.messages.clear();
  EXPECT_TRUE(host.intf->SetDBHandle(database_.attachment().handle()));
  EXPECT_TRUE(host.log.messages.empty());
  // It was 20 after the previous load and its row is deleted, so 1 shows that the old value is not
  // carried over.
  EXPECT_EQ(GlbVar->GLBV_DAY_BEG, 1);
  EXPECT_EQ(GlbVar->MM_STEP, 30);
}

}  // namespace
