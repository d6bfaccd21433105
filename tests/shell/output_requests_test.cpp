// The XML file request of the interface object: the account parameters, the refusal of formats
// without XML files, the check dialog whose answer turns the check on, and the boxes: one for
// success with the file, folder and time, one for a failure, none for a decline.
#include "shell/output_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "output/result/dm_ree_rslt.h"
#include "output/xmlcheck/check_dialog_front_end.h"
#include "output/xmlcheck/prm_check_xml.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/ui/scripted_front_end.h"
#include "platform/ui/service.h"
#include "support/test_database.h"

namespace {

// The check dialog answered with an item and Ok, or with Отмена.
class CheckAnswer : public xmlcheck::CheckDialogFrontEnd {
 public:
  CheckAnswer(int item, bool ok) : item_(item), ok_(ok) {}
  void Run(TfrmPrmCheckXML& dialog) override {
    ++runs;
    dialog.FormShow();
    dialog.SelectItem(item_);
    ok_ ? dialog.btnOkClick() : dialog.btnCancelClick();
  }
  int runs = 0;

 private:
  int item_;
  bool ok_;
};

// A result module whose registry dataset has one row and whose writer does what the test says.
class FakeWriter : public TDtMdReeRslt {
 public:
  using TDtMdReeRslt::TDtMdReeRslt;
  enum class Outcome { Writes, Fails, Declines } outcome = Outcome::Writes;
  std::optional<std::string> folder;
  int kind = -1;
  bool checked = false;

  bool PrepareReeDataSet(ds::MemDataSet& dataSet, var::Decimal& total) override {
    dataSet = ds::MemDataSet{{{"USL_SM", ds::FieldType::Decimal, 2}}};
    dataSet.appendRecord({var::Decimal{1000, 2}});
    total = var::Decimal{1000, 2};
    return true;
  }

 protected:
  bool WriteXML(const std::string& out) override {
    folder = out;
    kind = AccSetParams.FmtOutID;
    checked = CheckData;
    if (outcome == Outcome::Fails) throw std::runtime_error("IDCASE = 3, Пустой файл!");
    return outcome == Outcome::Writes;
  }
  void PrepareOutFolder(const std::string&) override {}  // "/srv/out" stands for a folder
};

class MakeXmlRequest : public ::testing::Test {
 protected:
  MakeXmlRequest() {
    GlbVar = &settings_;
    db::Transaction tx{database_.attachment(), db::Tpb::write()};
    for (const char* sql :
         {"INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
          "REEHDITM_DT_END, REEHDITM_LEV) VALUES (11, 202403, 1, 1, '01.03.2024', '31.03.2024', 0)",
          "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID, REEACC_NMB, "
          "REEACC_DT, REEACC_FILENAME, REEACC_FILENAME_PREF) VALUES (7, 11, 0, 'A-7', "
          "'03.04.2024', 'm7', 'H')",
          "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID, REEACC_NMB, "
          "REEACC_DT, REEACC_FILENAME) VALUES (8, 11, 1, 'A-8', '03.04.2024', 'd8')"})
      db::Statement{tx, sql}.exec(tx);
    tx.commit();
    prm_.setDefaults();
    prm_.setOutDir("/srv/out");
  }
  ~MakeXmlRequest() override {
    GlbVar = nullptr;
    ui::reportFolder() = reportFolder_;  // the request points it at the output folder
  }

  // Runs the request for `accounts` with the dialog answered so.
  void Run(const std::string& accounts, int item = 0, bool ok = true) {
    ui::FrontEndScope<xmlcheck::CheckDialogFrontEnd, CheckAnswer> dialog{
        std::make_unique<CheckAnswer>(item, ok)};
    prm_.setReeAccIDList(accounts);
    before_ = script_->messages().size();
    reestr::MakeXMLRequest(rslt_, prm_);
    runs_ = dialog->runs;
  }

  const std::filesystem::path reportFolder_ = ui::reportFolder();
  testsupport::TestDatabase database_;
  TDtMdObj dtMdObj_{database_.attachment()};
  TGlbVar settings_{dtMdObj_};
  FakeWriter rslt_{dtMdObj_};
  std::array<std::uint8_t, reestr::kPrmSize> block_{};
  reestr::TReestrPrm prm_{block_.data()};
  ui::ScriptScope script_;
  CheckAnswer* dialog_ = nullptr;
  int runs_ = 0;
  std::size_t before_ = 0;

  // The boxes of the last run: their kinds and texts.
  std::vector<ui::MessageKind> Kinds() const {
    std::vector<ui::MessageKind> kinds;
    for (std::size_t i = before_; i < script_->messages().size(); ++i)
      kinds.push_back(script_->messages()[i].message.kind);
    return kinds;
  }
  std::vector<std::string> Texts() const {
    const auto all = script_->texts();
    return {all.begin() + static_cast<std::ptrdiff_t>(before_), all.end()};
  }
};

TEST_F(MakeXmlRequest, ThePairIsToldWithTheFileTheFolderAndTheTime) {
  Run("7");
  EXPECT_EQ(runs_, 1);
  EXPECT_EQ(rslt_.folder, "/srv/out");
  EXPECT_TRUE(rslt_.checked);
  EXPECT_EQ(rslt_.kind, 0);
  EXPECT_EQ(Kinds(), std::vector<ui::MessageKind>{ui::MessageKind::Information});
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_THAT(Texts()[0], ::testing::MatchesRegex("Файлы XML для файла m7 успешно сформированы в "
                                                  "папке /srv/out\rВремя подготовки: "
                                                  "[0-9][0-9]:[0-5][0-9]:[0-5][0-9]"));
}

// The dialog's kind is the kind the files are written as; Отмена writes them unchecked.
TEST_F(MakeXmlRequest, TheDialogChoosesTheKindAndWhetherToCheck) {
  struct Case {
    int item;
    bool ok;
    int kind;
    bool checked;
  };
  for (const Case c : {Case{3, true, 5, true}, Case{1, true, 8, true}, Case{2, false, 0, false}}) {
    SCOPED_TRACE(c.item);
    Run("7", c.item, c.ok);
    EXPECT_EQ(rslt_.kind, c.kind);
    EXPECT_EQ(rslt_.checked, c.checked);
    EXPECT_EQ(Kinds(), std::vector<ui::MessageKind>{ui::MessageKind::Information});
  }
}

TEST_F(MakeXmlRequest, AFormatWithoutXmlFilesIsRefusedBeforeTheDialog) {
  Run("8");
  EXPECT_EQ(runs_, 0);
  EXPECT_FALSE(rslt_.folder);
  EXPECT_EQ(Kinds(), std::vector<ui::MessageKind>{ui::MessageKind::Information});
  EXPECT_EQ(Texts(), std::vector<std::string>{"Файл XML для выбранного формата не формируется."});
}

// One box per failure, with the reason; a decline after the check is no failure and shows none.
TEST_F(MakeXmlRequest, FailuresAreToldOnceAndADeclineNotAtAll) {
  struct Case {
    const char* accounts;
    FakeWriter::Outcome outcome;
    std::optional<std::string> box;
  };
  const Case cases[] = {
      {"", FakeWriter::Outcome::Writes, "Не определен список счетов"},
      {"7", FakeWriter::Outcome::Fails, "IDCASE = 3, Пустой файл!"},
      {"7", FakeWriter::Outcome::Declines, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accounts);
    rslt_.outcome = c.outcome;
    Run(c.accounts);
    if (!c.box) {
      EXPECT_TRUE(Texts().empty()) << Texts()[0];
      continue;
    }
    EXPECT_EQ(Kinds(), std::vector<ui::MessageKind>{ui::MessageKind::Error});
    EXPECT_EQ(Texts(), std::vector<std::string>{*c.box});
  }
}

}  // namespace
