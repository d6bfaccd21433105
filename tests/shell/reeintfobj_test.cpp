// The interface object as a host meets it: the factory, reference counting, the attachment
// handed over and replaced, a construction that fails half-way, and requests that are not
// built yet. Failures must reach the host's handler, once each, and never crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/errors/application.h"
#include "common/form_scale.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/lookup.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/text/encoding.h"
#include "platform/ui/scripted_front_end.h"
#include "reestr/prm.h"
#include "reestr/reestr.h"
#include "shell/factory.h"
#include "shell/reeintfobj.h"
#include "support/test_database.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The host's exception handler: records what reaches it.
struct HandlerLog {
  // The texts are copied into strings, so the record does not depend on how long the reported
  // error lives.
  struct Call {
    std::string className;
    std::string message;
  };
  std::vector<Call> calls;
  // Static, because the factory takes a plain function pointer; the log to write to comes back
  // through context.
  static void on(void* context, void* sender, const ReeError* error) {
    EXPECT_EQ(sender, nullptr);
    static_cast<HandlerLog*>(context)->calls.push_back({error->class_name, error->message});
  }
};

// A host: its parameter block, its handler and the interface it got from the factory.
class Host {
 public:
  // Without the block the factory gets a null pointer, though the member still exists and has its
  // defaults. The converted title and help file are kept in named strings because the factory gets
  // bare pointers, which must stay valid during the call.
  explicit Host(bool withBlock = true) {
    reestr::TReestrPrm{block.data()}.setDefaults();
    const std::string title = text::toCp1251("Реестр услуг");
    const std::string helpFile = text::toCp1251("справка.chm");
    reestr::CreateReeIntf(&intf, nullptr, &HandlerLog::on, &log, nullptr, nullptr, nullptr,
                          title.c_str(), helpFile.c_str(), withBlock ? block.data() : nullptr,
                          ReeHostVariant{1, {0, 0, 0}, 0});
  }
  // Runs before block and log are destroyed, so the interface can still use both while it is being
  // released.
  ~Host() { release(); }
  // The interface was given the addresses of this object's block and log, and a copy would release
  // the same reference twice.
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Valid only while intf is held: after release() it would dereference null.
  reestr::TReeIntfObj& object() { return *static_cast<reestr::TReeIntfObj*>(intf); }
  void release() {
    // The pointer is cleared before Release is called, so a test may release early and the
    // destructor then does nothing.
    if (intf != nullptr) std::exchange(intf, nullptr)->Release();
  }

  std::array<std::uint8_t, reestr::kPrmSize> block{};
  HandlerLog log;
  IReeIntf* intf = nullptr;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { app::Application::instance().reset(); }
  void TearDown() override {
    // The step to fail at is shared by the whole process. Setting it back to 0 keeps a test that
    // stopped early from breaking the constructions of the next one.
    reestr::testing::failConstructionAtStep(0);
    app::Application::instance().reset();
  }
};

// Transactions of the given attachment other than the one the statement runs in.
std::int64_t otherTransactions(db::Attachment& attachment) {
  // The count needs a transaction of its own, which the query leaves out again; 0 therefore means
  // that nobody else has one open on this attachment. The MON$ tables are Firebird's monitoring
  // tables.
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement count{tx,
                      "SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = "
                      "CURRENT_CONNECTION AND MON$TRANSACTION_ID <> CURRENT_TRANSACTION"};
  auto n = count.one(tx)[0].asInt();
  tx.commit();
  return n;
}

// Counts in a fresh transaction, so a row that another transaction has not committed is not seen:
// 0 after a rollback, 1 after a commit.
std::int64_t rowsWithCode(db::Attachment& attachment, const std::string& code) {
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement count{tx, "SELECT COUNT(*) FROM GLBVAR WHERE GLBV_CD = ?"};
  auto n = count.one(tx, {code})[0].asInt();
  tx.commit();
  return n;
}

// Opens both transactions of the module on its current attachment and leaves work in them:
// an uncommitted row in the write one, a read in the read one.
void leaveWorkOpen(TDtMdObj& dtMdObj, const std::string& code) {
  // A failed ASSERT leaves only this helper and not the test that called it. The code is pasted
  // into the SQL text, so it must not contain a quote.
  dtMdObj.WriteTransaction().start();
  ASSERT_TRUE(dtMdObj.ExecSQL("INSERT INTO GLBVAR (GLBV_CD, GLBV_VALUE, LPU_ID) VALUES ('" + code +
                              "', '1', -1)"))
      << dtMdObj.LastError;
  TDtQuery& read = dtMdObj.ReadSQL();
  read.SetSQL("SELECT COUNT(*) FROM GLBVAR");
  read.Open();
  // Opening the query must have started the read transaction; otherwise the callers would test the
  // clean-up of one transaction instead of two.
  ASSERT_TRUE(dtMdObj.ReadTransaction().active());
}

TEST_F(ShellTest, CreateAndReleaseWithoutDatabase) {
  Host host;
  ASSERT_NE(host.intf, nullptr);
  EXPECT_TRUE(host.object().constructed());
  EXPECT_FALSE(host.object().attached());
  EXPECT_EQ(host.object().HelpContext(), 0);
  EXPECT_EQ(host.object().HostData().vt, 1);  // the host's Null stays Null
  EXPECT_EQ(app::Application::instance().title(), "Реестр услуг");
  EXPECT_EQ(app::Application::instance().helpFile(), "справка.chm");
  // The lookups are reached through a global that creation sets and release clears, as the check
  // after the release shows.
  EXPECT_NE(DtMdLookup, nullptr);

  host.intf->SetHelpContext(4711);
  EXPECT_EQ(host.object().HelpContext(), 4711);

  host.release();
  EXPECT_EQ(DtMdLookup, nullptr);
  EXPECT_EQ(app::Application::instance().window(), nullptr);
  EXPECT_TRUE(host.log.calls.empty());
}

// Calls the factory itself because Host passes a Null variant in every case.
TEST_F(ShellTest, HostVariantOtherThanNullIsKept) {
  HandlerLog log;
  std::array<std::uint8_t, reestr::kPrmSize> block{};
  IReeIntf* intf = nullptr;
  const ReeHostVariant variant{3, {0, 0, 0}, 42};  // an integer
  reestr::CreateReeIntf(&intf, nullptr, &HandlerLog::on, &log, nullptr, nullptr, nullptr, "", "",
                        block.data(), variant);
  ASSERT_NE(intf, nullptr);
  auto& object = *static_cast<reestr::TReeIntfObj*>(intf);
  EXPECT_EQ(object.HostData().vt, 3);
  EXPECT_EQ(object.HostData().value, 42u);
  // The factory's reference was the only one, so the count falls to 0 and object must not be used
  // after this.
  EXPECT_EQ(intf->Release(), 0u);
}

TEST_F(ShellTest, ScaleRatioComesFromTheBlock) {
  std::array<std::uint8_t, reestr::kPrmSize> block{};
  reestr::TReestrPrm prm{block.data()};
  prm.setDefaults();
  // The ratio is put into the block before the factory call, because the globals are checked right
  // after it.
  prm.setScaleM(125);
  prm.setScaleD(100);
  HandlerLog log;
  IReeIntf* intf = nullptr;
  reestr::CreateReeIntf(&intf, nullptr, &HandlerLog::on, &log, nullptr, nullptr, nullptr, "", "",
                        block.data(), ReeHostVariant{1, {0, 0, 0}, 0});
  EXPECT_EQ(FormScaleM, 125);
  EXPECT_EQ(FormScaleD, 100);
  intf->Release();
  // The scale is global and the fixture does not restore it, so later tests would otherwise run
  // with 125 to 100.
  FormScaleM = FormScaleD = 100;
}

TEST_F(ShellTest, ReferenceCountAndQueryInterface) {
  Host host;
  IReeIntf* intf = host.intf;
  const std::array<unsigned char, 16> zero{};
  // The identifier of COM's IUnknown, 00000000-0000-0000-C000-000000000046, as bytes. The zero
  // identifier is accepted in the same way.
  const std::array<unsigned char, 16> iunknown{0,    0, 0, 0, 0, 0, 0, 0,
                                               0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  const std::array<unsigned char, 16> other{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

  void* got = nullptr;
  EXPECT_EQ(intf->QueryInterface(zero.data(), &got), 0);
  EXPECT_EQ(got, intf);
  EXPECT_EQ(intf->QueryInterface(iunknown.data(), &got), 0);
  EXPECT_EQ(got, intf);
  // Set to a real pointer first, so that the null afterwards proves a failed query clears it.
  got = intf;
  // COM's E_NOINTERFACE, and E_POINTER for the missing result pointer below. The casts are needed
  // because the constants do not fit a signed 32-bit literal.
  EXPECT_EQ(intf->QueryInterface(other.data(), &got), static_cast<int32_t>(0x80004002u));
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(intf->QueryInterface(zero.data(), nullptr), static_cast<int32_t>(0x80004003u));

  // One reference from the factory, two from the successful queries, one more here.
  EXPECT_EQ(intf->AddRef(), 4u);
  EXPECT_EQ(intf->Release(), 3u);
  EXPECT_EQ(intf->Release(), 2u);
  // One reference is left on purpose for Host's destructor to give back.
  EXPECT_EQ(intf->Release(), 1u);
  EXPECT_TRUE(host.log.calls.empty());
}

TEST_F(ShellTest, DatabaseRequestBeforeSetDBHandleFailsCleanly) {
  Host host;
  EXPECT_FALSE(host.intf->CalcRee());
  // MakeXML returns nothing, so the handler is the one place where its failure can be seen.
  host.intf->MakeXML();
  ASSERT_EQ(host.log.calls.size(), 2u);
  for (const auto& call : host.log.calls) EXPECT_THAT(call.message, HasSubstr("SetDBHandle"));
  EXPECT_THAT(host.log.calls[0].message, StartsWith("CalcRee: "));
  EXPECT_THAT(host.log.calls[1].message, StartsWith("MakeXML: "));
}

TEST_F(ShellTest, SetDBHandleRefusesAnEmptyHandle) {
  Host host;
  // Handle 0 stands for no attachment. It is refused with one report, and the object stays
  // unattached.
  EXPECT_FALSE(host.intf->SetDBHandle(0));
  ASSERT_EQ(host.log.calls.size(), 1u);
  EXPECT_THAT(host.log.calls[0].message, HasSubstr("SetDBHandle"));
  EXPECT_FALSE(host.object().attached());
}

// ---------------------------------------------------------------------------------------------
// A construction that fails: the handler hears it once, the host still gets an object whose
// every method fails cleanly, and releasing it frees what was built.

class ConstructionFailure : public ShellTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConstructionFailure, ReachesTheHandlerOnceAndStillGivesAnObject) {
  // Must be set before Host is built, because Host's constructor calls the factory.
  reestr::testing::failConstructionAtStep(GetParam());
  testsupport::TestDatabase database;
  Host host;
  ASSERT_NE(host.intf, nullptr);
  ASSERT_EQ(host.log.calls.size(), 1u);
  EXPECT_THAT(host.log.calls[0].message, HasSubstr("шаге " + std::to_string(GetParam())));
  EXPECT_FALSE(host.object().constructed());

  // The database is real and open, so this refusal comes from the unfinished object and not from a
  // bad handle.
  EXPECT_FALSE(host.intf->SetDBHandle(database.attachment().handle()));
  host.intf->SetHelpContext(3);
  EXPECT_FALSE(host.intf->SubstPrices());
  host.intf->MakeDBF();
  // One report from the construction and one from each of the four calls above.
  ASSERT_EQ(host.log.calls.size(), 5u);
  // Starts at 1 because the first report is the construction's own and names the step instead.
  for (std::size_t i = 1; i < host.log.calls.size(); ++i) {
    EXPECT_THAT(host.log.calls[i].message, HasSubstr("не создан полностью"));
  }
  host.release();
  EXPECT_EQ(host.log.calls.size(), 5u) << "the release reports nothing";
  // The refused SetDBHandle must not have started anything on the host's database.
  EXPECT_EQ(otherTransactions(database.attachment()), 0);
}

// The end of Range is excluded, so these are steps 1 to 11. If construction gets another step, the
// end has to move with it.
INSTANTIATE_TEST_SUITE_P(AtEachStep, ConstructionFailure, ::testing::Range(1, 12),
                         [](const auto& info) { return "Step" + std::to_string(info.param); });

TEST_F(ShellTest, WithoutHostHandlerTheModulesOwnShowsAndLogsTheFailure) {
  // The module's own handler shows an error box and writes the error log "../../Log" from the
  // host's folder, which REESTR_HOST_DIR moves into the test's own folder.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("reestr-shell-handler-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // "../../Log" counted from bin/host comes out in dir itself, so the log lands in the test's
  // folder.
  std::filesystem::create_directories(dir / "bin" / "host");
  ::setenv("REESTR_HOST_DIR", (dir / "bin" / "host").c_str(), 1);
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  ::unsetenv("REESTR_MAIL_CONFIG");
  ui::ScriptScope script;
  reestr::testing::failConstructionAtStep(4);
  std::array<std::uint8_t, reestr::kPrmSize> block{};
  IReeIntf* intf = nullptr;
  // Both the handler and its context are null, which makes the module fall back on its own
  // handler.
  reestr::CreateReeIntf(&intf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "", "",
                        block.data(), ReeHostVariant{1, {0, 0, 0}, 0});
  ASSERT_NE(intf, nullptr);
  EXPECT_FALSE(intf->CalcRee());
  intf->Release();

  // One box for the failed construction and one for CalcRee on the unfinished object.
  ASSERT_EQ(script->messages().size(), 2u);
  EXPECT_EQ(script->messages()[0].message.kind, ui::MessageKind::Error);
  EXPECT_THAT(script->messages()[0].message.text, HasSubstr("шаге 4"));
  EXPECT_THAT(script->messages()[1].message.text, HasSubstr("CalcRee"));
  std::ifstream log(dir / "Log" / "ErrorLog.txt", std::ios::binary);
  std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // The box shows UTF-8 but the log file is written in Windows-1251, so the expected text is
  // converted before the search.
  EXPECT_THAT(logged, HasSubstr(text::toCp1251("шаге 4")));
  ::unsetenv("REESTR_HOST_DIR");
  ::unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(dir);
}

TEST_F(ShellTest, MissingParameterBlockFailsTheConstruction) {
  // Host passes null instead of its block; the host still gets an object, but one that is not
  // constructed.
  Host host{false};
  ASSERT_NE(host.intf, nullptr);
  ASSERT_EQ(host.log.calls.size(), 1u);
  EXPECT_THAT(host.log.calls[0].message, HasSubstr("TReestrPrm"));
  EXPECT_FALSE(host.object().constructed());
}

// ---------------------------------------------------------------------------------------------
// The host's attachment: adopted, replaced and let go, with nothing of the module left on it.

TEST_F(ShellTest, SecondSetDBHandleLeavesTheFirstAttachmentClean) {
  testsupport::TestDatabase first;
  testsupport::TestDatabase second;
  Host host;
  ASSERT_TRUE(host.intf->SetDBHandle(first.attachment().handle()));
  EXPECT_EQ(host.object().DBHandle(), first.attachment().handle());
  // Leaves a read and a write transaction open on the first attachment, so the switch has
  // something to end.
  leaveWorkOpen(*host.object().DtMdObj(), "SHELL_FIRST");

  // The handle is replaced directly, with no release in between: SetDBHandle itself must end the
  // work on the old attachment.
  ASSERT_TRUE(host.intf->SetDBHandle(second.attachment().handle()));
  EXPECT_TRUE(host.log.calls.empty());
  EXPECT_EQ(host.object().DBHandle(), second.attachment().handle());

  // The first attachment: no transaction of the module, the uncommitted row rolled back, and
  // the host can go on with it and detach it.
  EXPECT_EQ(otherTransactions(first.attachment()), 0);
  EXPECT_EQ(rowsWithCode(first.attachment(), "SHELL_FIRST"), 0);
  // Firebird refuses to detach while transactions are open, so a close without an exception
  // confirms the count above.
  EXPECT_NO_THROW(first.attachment().close());

  // The module works on the second one.
  TDtMdObj& dtMdObj = *host.object().DtMdObj();
  dtMdObj.WriteTransaction().start();
  ASSERT_TRUE(
      dtMdObj.ExecSQL("INSERT INTO GLBVAR (GLBV_CD, GLBV_VALUE) VALUES ('SHELL_SECOND', '2')"))
      << dtMdObj.LastError;
  // Without the commit the row would be invisible to rowsWithCode, which looks from another
  // transaction.
  dtMdObj.WriteTransaction().commit();
  EXPECT_EQ(rowsWithCode(second.attachment(), "SHELL_SECOND"), 1);
}

TEST_F(ShellTest, ReleaseEndsTheTransactionsWithoutCommittingWrites) {
  testsupport::TestDatabase database;
  Host host;
  ASSERT_TRUE(host.intf->SetDBHandle(database.attachment().handle()));
  // Two transactions are open at the release, one of them with a row that nobody committed.
  leaveWorkOpen(*host.object().DtMdObj(), "SHELL_UNCOMMITTED");
  host.release();
  EXPECT_TRUE(host.log.calls.empty());
  EXPECT_EQ(otherTransactions(database.attachment()), 0);
  // The row is gone: the release rolls unfinished writes back and does not commit them on the
  // host's behalf.
  EXPECT_EQ(rowsWithCode(database.attachment(), "SHELL_UNCOMMITTED"), 0);
  EXPECT_NO_THROW(database.attachment().close());
}

// Two hosts in one process: the second gets an object that refuses everything through its own
// handler, and the first keeps its handler, settings and lookups.
TEST_F(ShellTest, ASecondLiveInterfaceIsRefusedThroughItsOwnHandler) {
  testsupport::TestDatabase first;
  testsupport::TestDatabase second;
  Host a;
  ASSERT_TRUE(a.intf->SetDBHandle(first.attachment().handle()));
  // Kept to show later that creating and using the second interface did not put other objects into
  // these globals.
  TGlbVar* settingsOfA = GlbVar;
  TDtMdLookup* lookupOfA = DtMdLookup;

  Host b;
  ASSERT_NE(b.intf, nullptr);
  EXPECT_TRUE(b.object().refused());
  ASSERT_EQ(b.log.calls.size(), 1u);
  EXPECT_THAT(b.log.calls[0].message,
              StartsWith("CREATEREEINTF: в процессе уже есть действующий интерфейс"));
  EXPECT_FALSE(b.intf->SetDBHandle(second.attachment().handle()));
  EXPECT_FALSE(b.intf->CalcRee());
  b.intf->MakeXML();
  b.intf->SetHelpContext(7);
  // The refusal at creation and the four calls above, each reported to B's handler.
  ASSERT_EQ(b.log.calls.size(), 5u);
  EXPECT_THAT(b.log.calls[1].message, StartsWith("SetDBHandle: в процессе уже есть"));
  EXPECT_THAT(b.log.calls[4].message, StartsWith("SetHelpContext: в процессе уже есть"));
  EXPECT_EQ(otherTransactions(second.attachment()), 0);  // B never touched its database

  // Nothing of A crossed: its settings, lookups and handler are still its own.
  EXPECT_TRUE(a.log.calls.empty());
  EXPECT_EQ(GlbVar, settingsOfA);
  EXPECT_EQ(DtMdLookup, lookupOfA);
  EXPECT_EQ(a.object().HelpContext(), 0);
  // A's block is changed after creation and the next request sees it: the object works on the
  // host's memory, which must therefore outlive it.
  reestr::TReestrPrm{a.block.data()}.setCalcKinds("-1");  // names no kind: a failure of A's
  EXPECT_FALSE(a.intf->SubstReeType());                   // that must reach A, not B
  EXPECT_EQ(a.log.calls.size(), 1u);
  EXPECT_EQ(b.log.calls.size(), 5u);
}

TEST_F(ShellTest, EitherOrderOfReleaseLeavesNoCrashAndNoCrossing) {
  for (const bool releaseLiveFirst : {true, false}) {
    SCOPED_TRACE(releaseLiveFirst ? "live one first" : "refused one first");
    testsupport::TestDatabase database;
    // Held by pointers so that the test, and not the order of declaration, decides which one is
    // released first.
    auto a = std::make_unique<Host>();
    auto b = std::make_unique<Host>();
    ASSERT_TRUE(b->object().refused());
    ASSERT_TRUE(a->intf->SetDBHandle(database.attachment().handle()));

    if (releaseLiveFirst) {
      a.reset();
      // The live interface takes the global with it even though the refused one still exists.
      EXPECT_EQ(GlbVar, nullptr);
      // The refused object stays refused and reaches only its own handler.
      EXPECT_FALSE(b->intf->SetDBHandle(database.attachment().handle()));
      // The refusal at creation and this call. Being refused is settled at creation and does not
      // change when the process becomes free.
      EXPECT_EQ(b->log.calls.size(), 2u);
      EXPECT_EQ(GlbVar, nullptr);
      b.reset();
    } else {
      b.reset();
      // Releasing the refused object must not clear globals that belong to the live one.
      EXPECT_NE(GlbVar, nullptr);
      EXPECT_NE(DtMdLookup, nullptr);
      // Handing over the handle already in use succeeds as well, and nothing is reported.
      EXPECT_TRUE(a->intf->SetDBHandle(database.attachment().handle()));
      EXPECT_TRUE(a->log.calls.empty());
      a.reset();
    }
    EXPECT_EQ(GlbVar, nullptr);
    EXPECT_EQ(DtMdLookup, nullptr);

    // With none live, the next host gets a working interface again.
    Host c;
    EXPECT_FALSE(c.object().refused());
    EXPECT_TRUE(c.object().constructed());
    EXPECT_TRUE(c.intf->SetDBHandle(database.attachment().handle()));
    EXPECT_TRUE(c.log.calls.empty());
  }
}

TEST_F(ShellTest, AFailedConstructionStillHoldsTheProcess) {
  reestr::testing::failConstructionAtStep(5);
  Host a;
  // Switched off again so that B and C cannot fail at the step themselves: B's refusal then comes
  // from A alone.
  reestr::testing::failConstructionAtStep(0);
  ASSERT_FALSE(a.object().constructed());
  Host b;
  EXPECT_TRUE(b.object().refused());
  a.release();
  // B is still alive here, so a refused object does not hold the process; releasing A was enough.
  Host c;
  EXPECT_TRUE(c.object().constructed());
}

TEST_F(ShellTest, FillAccountItemsRebuildsTheItemsOfTheBlocksAccount) {
  ui::ScriptScope script;
  testsupport::TestDatabase database;
  {
    // The block ends this transaction before the module is given the same attachment.
    db::Transaction tx{database.attachment(), db::Tpb::write()};
    for (const char* sql :
         {"INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_LEV) VALUES "
          "(1, 202403, 1, 1, 0)",
          "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID) VALUES (5, 1, 0)",
          "INSERT INTO SIZEQTTY (SIZE_ID, PROCSZ_ID) VALUES (2, 2)",
          "INSERT INTO USL (USL_CD, USL_ACCFI_NAME, SIZE_ID_MAIN) VALUES (100, 'Прием', 2)",
          "INSERT INTO REESTR (REEACC_ID, PRS_CD, USL_ID_REE, VISUSL_QTY, USLPR_PRICE, USL_SM, "
          "PRSSL_CLOSED, DT_BEG, DT_END) VALUES (5, 1, 100, 2, 150, 300, 1, '01.03.2024', "
          "'01.03.2024')"})
      db::Statement{tx, sql}.exec(tx);
    tx.commit();
  }
  Host host;
  reestr::TReestrPrm prm{host.block.data()};
  // The account is named after the interface was created, because requests read the block when
  // they run.
  prm.setReeAccID(5);
  prm.setReeAccIDList("5");
  prm.setFmtOutID(0);
  ASSERT_TRUE(host.intf->SetDBHandle(database.attachment().handle()));
  EXPECT_TRUE(host.intf->FillAccountItems());
  EXPECT_TRUE(host.log.calls.empty());
  {
    // The inner block ends this read before otherTransactions counts on the same attachment
    // further down.
    db::Transaction tx{database.attachment(), db::Tpb::read()};
    db::Statement st{tx,
                     "SELECT REEACCFI_N_REC, REEACCFI_NAME, REEACCFI_QTTY_MAIN, REEACCFI_PRICE, "
                     "REEACCFI_SM FROM REEACCOUNTFITM WHERE REEACC_ID = 5"};
    st.execute(tx);
    ASSERT_TRUE(st.fetch());
    const auto row = st.row();
    EXPECT_EQ(row[1].text(), "Прием");
    // The service line has quantity 2, price 150 and sum 300; the quantity comes back with three
    // decimals, the amounts with two.
    EXPECT_EQ(row[2].text(), "2.000");
    EXPECT_EQ(row[3].text(), "150.00");
    EXPECT_EQ(row[4].text(), "300.00");
    // One service line gives exactly one item.
    EXPECT_FALSE(st.fetch());
  }

  // A list the module cannot read reaches the handler with the reason.
  prm.setReeAccIDList("5,x");
  EXPECT_FALSE(host.intf->FillAccountItems());
  ASSERT_EQ(host.log.calls.size(), 1u);
  // The reason arrives as it is, without the name of the request in front, unlike a call made
  // before SetDBHandle.
  EXPECT_EQ(host.log.calls[0].message, "'x' is not a valid integer value");
  // The failed request, like the successful one before it, leaves no transaction open on the
  // host's attachment.
  EXPECT_EQ(otherTransactions(database.attachment()), 0);
  // With a host handler given, neither request shows a box of its own.
  EXPECT_TRUE(script->messages().empty());
}

}  // namespace
