// The workbook and identification requests of the interface object: the file name the success
// box names, the two failure channels (a box for the accounts' load, the exception handler for
// the writer), nothing for a failure already told, and the result text of the XML request cut
// to the 255 characters of the parameter block.
#include "shell/sheet_requests.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/text/encoding.h"
#include "platform/ui/scripted_front_end.h"
#include "support/test_database.h"

namespace {

namespace fs = std::filesystem;

class FakeWorkbooks : public TDtMdReeRslt {
 public:
  using TDtMdReeRslt::TDtMdReeRslt;
  enum class Outcome { Writes, Fails, FailsQuietly } outcome = Outcome::Writes;
  std::vector<std::string> written;

  bool PrepareReeDataSet(ds::MemDataSet& dataSet, var::Decimal& total) override {
    dataSet = ds::MemDataSet{{{"USL_SM", ds::FieldType::Decimal, 2}}};
    dataSet.appendRecord({var::Decimal{1000, 2}});
    total = var::Decimal{1000, 2};
    return true;
  }

 protected:
  bool WriteReeExcel(const std::string& file) override { return write("registry " + file); }
  bool WriteUslExcel(const std::string& file) override { return write("services " + file); }

  void PrepareOutFolder(const std::string&) override {}  // "/srv/out" stands for a folder

 private:
  bool write(const std::string& what) {
    if (outcome == Outcome::Fails) throw std::runtime_error("Лист: ошибка записи");
    if (outcome == Outcome::FailsQuietly) return false;
    written.push_back(what);
    return true;
  }
};

class SheetRequests : public ::testing::Test {
 protected:
  SheetRequests() {
    GlbVar = &settings_;
    db::Transaction tx{database_.attachment(), db::Tpb::write()};
    for (const char* sql :
         {"INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
          "REEHDITM_DT_END, REEHDITM_LEV) VALUES (11, 202403, 1, NULL, '01.03.2024', "
          "'31.03.2024', 0)",
          "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID, REEACC_NMB, "
          "REEACC_DT, REEACC_FILENAME) VALUES (8, 11, 1, 'A-8', '03.04.2024', 'd8')",
          "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID, REEACC_NMB, "
          "REEACC_DT, REEACC_FILENAME) VALUES (9, 11, 4, 'A-9', '03.04.2024', 'p9')"})
      db::Statement{tx, sql}.exec(tx);
    tx.commit();
    prm_.setDefaults();
    prm_.setOutDir("/srv/out");
  }
  ~SheetRequests() override { GlbVar = nullptr; }

  std::vector<std::string> Texts() const { return script_->texts(); }

  testsupport::TestDatabase database_;
  TDtMdObj dtMdObj_{database_.attachment()};
  TGlbVar settings_{dtMdObj_};
  FakeWorkbooks rslt_{dtMdObj_};
  std::array<std::uint8_t, reestr::kPrmSize> block_{};
  reestr::TReestrPrm prm_{block_.data()};
  ui::ScriptScope script_;
};

TEST_F(SheetRequests, TheWorkbookIsToldUnderItsRealName) {
  prm_.setReeAccIDList("8");
  for (bool services : {false, true}) {
    SCOPED_TRACE(services);
    EXPECT_TRUE(reestr::MakeExcelRequest(rslt_, prm_, services));
  }
  EXPECT_EQ(rslt_.written,
            (std::vector<std::string>{"registry /srv/out/d8.xlsx", "services /srv/out/d8.xlsx"}));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Файл /srv/out/d8.xlsx успешно сформирован.",
                                               "Файл /srv/out/d8.xlsx успешно сформирован."}));
}

// The accounts' load fails in a box; the writer's failure goes to the exception handler (the
// exception the interface method hands on); a failure without a text was told already.
TEST_F(SheetRequests, EachFailureIsToldOnceThroughItsChannel) {
  struct Case {
    const char* name;
    const char* accounts;
    FakeWorkbooks::Outcome outcome;
    std::vector<std::string> boxes;
    const char* handed;  // nullptr: nothing reaches the handler
  };
  const Case cases[] = {
      {"NoAccounts", "", FakeWorkbooks::Outcome::Writes, {"Не определен список счетов"}, nullptr},
      {"WriterFails", "8", FakeWorkbooks::Outcome::Fails, {}, "Лист: ошибка записи"},
      {"FormatRefused",
       "9",
       FakeWorkbooks::Outcome::Writes,
       {},
       "Для указанного формата файл не формируется."},
      {"AlreadyTold", "8", FakeWorkbooks::Outcome::FailsQuietly, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ScriptScope script;
    rslt_.outcome = c.outcome;
    prm_.setReeAccIDList(c.accounts);
    std::string handed;
    bool result = true;
    try {
      result = reestr::MakeExcelRequest(rslt_, prm_, false);
    } catch (const std::runtime_error& e) {
      handed = e.what();
      result = false;
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(handed, c.handed ? c.handed : "");
    EXPECT_EQ(script->texts(), c.boxes);
  }
  EXPECT_TRUE(rslt_.written.empty());
}

TEST_F(SheetRequests, TheXmlRequestsResultTextIsCutTo255Characters) {
  // An output folder of 240 characters makes the text longer than the field.
  fs::path folder = fs::temp_directory_path() / "sheet_requests";
  fs::remove_all(folder);
  const fs::path base = folder;
  while (folder.string().size() < 240)
    folder /= std::string(std::min<std::size_t>(60, 240 - folder.string().size() - 1), 'x');
  fs::create_directories(folder);
  ASSERT_EQ(folder.string().size(), 240u);
  prm_.setOutDir(folder.string());
  prm_.setFileName("ident");
  prm_.setPeriod(202403);
  prm_.setRgnCdList("-1");
  EXPECT_TRUE(reestr::MakePrsIdentXMLRequest(rslt_, prm_, 1, 2));
  const std::string full = "1 файл(а) ident.XML успешно сформирован(ы) в папке " + folder.string();
  const std::string kept = prm_.ResultText();
  EXPECT_EQ(text::length(kept), 255u);
  EXPECT_GT(text::length(full), 255u);
  EXPECT_EQ(full.substr(0, kept.size()), kept);
  EXPECT_TRUE(fs::exists(folder / "ident_0.XML"));  // no person: one empty list
  fs::remove_all(base);
}

}  // namespace
