// The XML road of the result module: MakeXML's gate, the block dataset defined and handed to the
// record builder, the check, then the pair written under the account's names; the builder's
// failure and a decline after the check end the road before any file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "data/dtmdobj.h"
#include "output/result/dm_ree_rslt.h"
#include "output/xml/block_rows.h"
#include "output/xml/pair_reader.h"
#include "platform/db/attachment.h"
#include "platform/ui/scripted_front_end.h"

namespace {

namespace fs = std::filesystem;
using blockrows::AddBlock;
using blockrows::Money;

// A result module with two registry rows of 10.00 and a record builder that lays out one case.
class BlockRslt : public TDtMdReeRslt {
 public:
  using TDtMdReeRslt::TDtMdReeRslt;

  // Read when MakeXML reaches BuildRecOMSBlocks, so a test sets it before that call.
  bool builderFails = false;
  // Starts false and turns true only if the builder is called and finds every condition it tests
  // met.
  bool sawItsOwnCounts = false;

  // Fixed rows take the place of a query: each Decimal of 1000 with two decimals is 10.00, and the
  // total of 2000 is their sum, 20.00. Change the rows and the total together.
  bool PrepareReeDataSet(ds::MemDataSet& dataSet, var::Decimal& total) override {
    dataSet = ds::MemDataSet{{{"USL_SM", ds::FieldType::Decimal, 2}}};
    for (int i = 0; i < 2; ++i) dataSet.appendRecord({var::Decimal{1000, 2}});
    total = var::Decimal{2000, 2};
    return true;
  }

 protected:
  bool BuildRecOMSBlocks(ds::MemDataSet& ree, ds::MemDataSet& blocks,
                         const TReeAccSetParams& params) override {
    // This state has to be captured inside the call: the timer runs and DtMdXML exists while the
    // builder works, yet after a successful MakeXML the timer is off and the pointer is null
    // again. The row count and the active 189-column dataset also show that both datasets were
    // prepared before the builder was called.
    sawItsOwnCounts = Timer.Enabled && Timer.OnTimer == &TDtMdReeRslt::TimerTimerRslt &&
                      DtMdXML != nullptr && ree.recordCount() == 2 && blocks.active() &&
                      blocks.fieldCount() == 189 && params.FileName == "m7";
    // Fails before the first AddBlock, so no row is added, and leaves the text that MakeXML must
    // pass on unchanged.
    if (builderFails) {
      LastError = "Proc: TRecOMS.Read (PrsId = 5, нет полиса)";
      return false;
    }
    const var::Timestamp day{var::Date::fromYmd(2024, 3, 4), {}};
    // The rows are tied by their keys: IDCASE 1 stands in both Z and S, and SL_ID "S" in both S
    // and U. A changed key has to be changed in each row that carries it.
    AddBlock(blocks, 'Z',
             {{"IDCASE", 1},
              {"CODE_MO", "860001"},
              {"NSCHET", "7"},
              {"YEAR", 2024},
              {"MONTH", 3},
              {"DSCHET", var::Date::fromYmd(2024, 3, 31)},
              {"FAM", "Сидоров"},
              {"W", 1},
              {"DR", var::Date::fromYmd(1970, 1, 1)},
              {"VPOLIS", 3},
              {"NPOLIS", "1"},
              {"NOVOR", "0"},
              {"USL_OK", 3},
              {"DATE_1", day},
              {"DATE_2", day}});
    // SUM_M is 2000 kopecks, 20.00, the same as the total of the two registry rows.
    AddBlock(blocks, 'S',
             {{"IDCASE", 1},
              {"SL_ID", "S"},
              {"DATE_1", day},
              {"DATE_2", day},
              {"DS1", "I10"},
              {"SUM_M", Money(2000)}});
    AddBlock(blocks, 'U',
             {{"SL_ID", "S"}, {"DATE_IN", day}, {"DATE_OUT", day}, {"SUMV", Money(2000)}});
    return true;
  }
};

// GoogleTest builds a new fixture for each test, so flags and parameters changed in one test don't
// reach the next.
class WriteXml : public ::testing::Test {
 protected:
  WriteXml() : database_(db::Attachment::adopt(0)), dtMdObj_(database_), rslt_(dtMdObj_) {
    // The test's own name is part of the path, so tests run side by side don't share a directory.
    dir_ = fs::temp_directory_path() /
           ("write_xml_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what a run that ended before its destructor may have left; otherwise Empty() could
    // see old files. A path that doesn't exist is no error here.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    rslt_.AccSetParams.FmtOutID = 0;
    // With the prefix "H" this gives HM7.XML, and LM7.XML for the persons' file: the name comes
    // out in upper case.
    rslt_.AccSetParams.FileName = "m7";
    rslt_.AccSetParams.FileNamePref = "H";
    rslt_.AccSetParams.ReeAccDt = var::Date::fromYmd(2024, 3, 31);
  }
  ~WriteXml() override { fs::remove_all(dir_); }

  bool Empty() const { return fs::is_empty(dir_); }

  // The order of these members matters: dtMdObj_ is built from database_ and rslt_ from dtMdObj_,
  // and they are destroyed in reverse.
  db::Attachment database_;
  TDtMdObj dtMdObj_;
  BlockRslt rslt_;
  fs::path dir_;
};

TEST_F(WriteXml, MakeXmlWritesThePairUnderTheAccountsNames) {
  // An assertion, not an expectation: without the pair there is nothing to read below.
  ASSERT_TRUE(rslt_.MakeXML(dir_.string())) << rslt_.LastError;
  EXPECT_TRUE(rslt_.sawItsOwnCounts);
  const pairtest::Elem h = pairtest::ReadFile(dir_ / "HM7.XML");
  const pairtest::Elem l = pairtest::ReadFile(dir_ / "LM7.XML");
  EXPECT_EQ(h.one("ZGLV")->at("FILENAME"), "HM7");
  EXPECT_EQ(h.one("SCHET")->at("SUMMAV"), "20.00");  // the corrected rows' total
  EXPECT_EQ(l.one("ZGLV")->at("DATA"), "2024-03-31");
  EXPECT_EQ(l.one("PERS")->at("FAM"), "Сидоров");
  EXPECT_EQ(rslt_.DtMdXML, nullptr);
  EXPECT_FALSE(rslt_.Timer.Enabled);
  EXPECT_FALSE(rslt_.clDSDBF_FOMS.active());
}

TEST_F(WriteXml, TheBuildersFailureEndsTheRoadWithItsText) {
  rslt_.builderFails = true;
  EXPECT_FALSE(rslt_.MakeXML(dir_.string()));
  EXPECT_EQ(rslt_.LastError, "Proc: TRecOMS.Read (PrsId = 5, нет полиса)");
  EXPECT_TRUE(Empty());
  EXPECT_EQ(rslt_.DtMdXML, nullptr);
}

// The one case lacks fields the exchange format requires (the policy's SMO among them).
TEST_F(WriteXml, DecliningAfterTheCheckWritesNothingAndIsNoError) {
  rslt_.SetCheckData(true);
  ui::ScriptScope script;
  // The answer is queued before MakeXML, which asks the question while it runs.
  script->answer(ui::Answer::Cancel, "Выполнить подготовку файла?");
  EXPECT_FALSE(rslt_.MakeXML(dir_.string()));
  // A decline returns false just as a failure does; the empty LastError is what tells them apart.
  EXPECT_EQ(rslt_.LastError, "");
  EXPECT_TRUE(Empty());
  script->verifyDone();
}

TEST_F(WriteXml, AnAccountWithoutAFileNameWritesNothing) {
  rslt_.AccSetParams.FileName = "";
  EXPECT_FALSE(rslt_.MakeXML(dir_.string()));
  EXPECT_EQ(rslt_.LastError, "Для счета не указано имя файла");
  EXPECT_FALSE(rslt_.sawItsOwnCounts);
  EXPECT_TRUE(Empty());
}

}  // namespace
