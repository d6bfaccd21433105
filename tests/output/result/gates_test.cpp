// The gates of the file requests as one table of request and account formats: which formats each
// serves, where it refuses (before or after the registry dataset is prepared), the empty-data
// texts, which writer it calls, and that the dataset is closed and the progress window gone
// after every request.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/indic.h"
#include "data/dtmdobj.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/db/attachment.h"

namespace {

// A result module whose registry dataset holds `rows` rows of 10.00 each and whose writers
// record their call; the real preparation and writers are the base class's.
class RecordingRslt : public TDtMdReeRslt {
 public:
  using TDtMdReeRslt::TDtMdReeRslt;

  // Also the count that record() expects to find, so the fake preparation and the writers' check
  // stay in step.
  int rows = 0;
  bool realPrepare = false;
  bool realWriters = false;
  // Counted before the choice between fake and real, so zero means that the gate refused without
  // asking for data.
  int prepared = 0;
  std::string written;  // the writer called, with its arguments

  bool PrepareReeDataSet(ds::MemDataSet& dataSet, var::Decimal& total) override {
    ++prepared;
    if (realPrepare) return TDtMdReeRslt::PrepareReeDataSet(dataSet, total);
    // Assigning a new dataset drops the rows of an earlier request, so a second gate call does not
    // add to them.
    dataSet = ds::MemDataSet{{{"USL_SM", ds::FieldType::Decimal, 2}}};
    for (int i = 0; i < rows; ++i) dataSet.appendRecord({var::Decimal{1000, 2}});
    // Agrees with the rows: 3 rows of 1000 units at scale 2 give 3000, that is 30.00.
    total = var::Decimal{1000 * rows, 2};
    return true;
  }

 protected:
  // The qualified call in the lambda reaches the base writer. An unqualified one would come back
  // to this override and recurse without end.
  bool WriteBlockDBF(const std::string& folder, bool bde) override {
    return record("BlockDBF " + folder + (bde ? " BDE" : " TDbf"),
                  [&] { return TDtMdReeRslt::WriteBlockDBF(folder, bde); });
  }
  bool WritePrvlgDBF(const std::string& folder) override {
    return record("PrvlgDBF " + folder, [&] { return TDtMdReeRslt::WritePrvlgDBF(folder); });
  }
  bool WriteTfomsDBF(const std::string& folder, bool bde) override {
    return record("TfomsDBF " + folder + (bde ? " BDE" : " TDbf"),
                  [&] { return TDtMdReeRslt::WriteTfomsDBF(folder, bde); });
  }
  bool WriteReeExcel(const std::string& file) override {
    return record("ReeExcel " + file, [&] { return TDtMdReeRslt::WriteReeExcel(file); });
  }
  bool WriteUslExcel(const std::string& file) override {
    return record("UslExcel " + file, [&] { return TDtMdReeRslt::WriteUslExcel(file); });
  }
  bool WriteXML(const std::string& folder) override {
    return record("XML " + folder, [&] { return TDtMdReeRslt::WriteXML(folder); });
  }
  // The folder "/out" stands for one: its checks have tests of their own.
  void PrepareOutFolder(const std::string&) override {}

 private:
  // Notes the call before checking anything, so the written text is there even when the check
  // throws or the real writer fails. With realWriters off it reports success and creates no file.
  bool record(const std::string& call, const std::function<bool()>& base) {
    written = call;
    // What the writer's own dataset sees: the prepared rows are there while it runs.
    if (clDSReestr.recordCount() != rows) throw std::runtime_error("dataset not handed over");
    return realWriters ? base() : true;
  }
};

// One value for each Make method; Gates::run maps them.
enum class GateKind { DBF, DBF2, Excel, Excel2, XML };

// Request and account settings first, then the expected outcome. The table fills the fields by
// position, so a reordering here must be repeated in each row. The name becomes part of the test
// name and has to be unique, with letters, digits or underscores only.
struct GateCase {
  const char* name;
  GateKind gate;
  int format;
  bool useBDE;
  int rows;
  bool prepares;        // the registry dataset was prepared before the answer
  const char* written;  // the writer called ("" none)
  const char* error;    // LastError ("" for success)
};

// Refusal cases keep a nonzero row count, so that the format and not missing data is what stops
// them. Format 2 shows both stages: with BDE it reaches PrvlgDBF, without it the dataset is
// prepared and only then refused. The texts differ slightly between gates, down to the final "!",
// and are compared exactly.
const GateCase kGates[] = {
    // The federal block-layout DBF.
    {"DbfFormat0", GateKind::DBF, 0, false, 2, true, "BlockDBF /out TDbf", ""},
    {"DbfFormat4Bde", GateKind::DBF, 4, true, 2, true, "BlockDBF /out BDE", ""},
    {"DbfFormat5", GateKind::DBF, 5, false, 2, true, "BlockDBF /out TDbf", ""},
    {"DbfFormat8", GateKind::DBF, 8, false, 2, true, "BlockDBF /out TDbf", ""},
    {"DbfPrivilegedBde", GateKind::DBF, 2, true, 2, true, "PrvlgDBF /out", ""},
    {"DbfFormat1RefusedBeforeLoading", GateKind::DBF, 1, false, 2, false, "",
     "Для выбранного формата Файл не формируется."},
    {"DbfFormat3RefusedBeforeLoading", GateKind::DBF, 3, true, 2, false, "",
     "Для выбранного формата Файл не формируется."},
    {"DbfPrivilegedWithoutBdeRefusedAfterLoading", GateKind::DBF, 2, false, 2, true, "",
     "Для выбранного формата Файл не формируется."},
    {"DbfEmpty", GateKind::DBF, 0, false, 0, true, "", "Нет данных для подготовки файла."},

    // The territorial-fund DBF.
    {"Dbf2Format0", GateKind::DBF2, 0, false, 1, true, "TfomsDBF /out TDbf", ""},
    {"Dbf2Format4Bde", GateKind::DBF2, 4, true, 1, true, "TfomsDBF /out BDE", ""},
    {"Dbf2Format5Refused", GateKind::DBF2, 5, false, 1, false, "",
     "Для указанного формата Файл не формируется."},
    {"Dbf2Format2Refused", GateKind::DBF2, 2, true, 1, false, "",
     "Для указанного формата Файл не формируется."},
    {"Dbf2Empty", GateKind::DBF2, 4, false, 0, true, "", "Нет данных для подготовки файла."},

    // The two workbooks.
    {"ExcelFormat0", GateKind::Excel, 0, false, 1, true, "ReeExcel /out/ACC_1.xlsx", ""},
    {"ExcelFormat1", GateKind::Excel, 1, false, 1, true, "ReeExcel /out/ACC_1.xlsx", ""},
    {"ExcelFormat4Refused", GateKind::Excel, 4, false, 1, false, "",
     "Для указанного формата файл не формируется."},
    {"ExcelEmpty", GateKind::Excel, 1, false, 0, true, "", "Нет данных для подготовки файла."},
    {"Excel2Format1", GateKind::Excel2, 1, false, 1, true, "UslExcel /out/ACC_1.xlsx", ""},
    {"Excel2Format4Refused", GateKind::Excel2, 4, false, 1, false, "",
     "Для указанного формата Файл не формируется!"},
    {"Excel2Empty", GateKind::Excel2, 0, false, 0, true, "", "Нет данных для подготовки файла!"},

    // The XML pair: the interface lets only its formats through, the gate refuses none.
    {"XmlFormat0", GateKind::XML, 0, false, 3, true, "XML /out", ""},
    {"XmlFormat1NotRefused", GateKind::XML, 1, false, 3, true, "XML /out", ""},
    {"XmlEmpty", GateKind::XML, 8, false, 0, true, "", "Нет данных для подготовки файла."},
};

class Gates : public testing::TestWithParam<GateCase> {
 protected:
  // The attachment adopts a zero handle, so there is no database behind it. The faked preparation
  // makes that enough for the gates.
  Gates() : database_(db::Attachment::adopt(0)), dtMdObj_(database_), rslt_(dtMdObj_) {}

  bool run(GateKind gate) {
    switch (gate) {
      case GateKind::DBF:
        return rslt_.MakeDBF("/out");
      case GateKind::DBF2:
        return rslt_.MakeDBF2("/out");
      case GateKind::Excel:
        return rslt_.MakeExcel("/out");
      case GateKind::Excel2:
        return rslt_.MakeExcel2("/out");
      case GateKind::XML:
        return rslt_.MakeXML("/out");
    }
    // Reached only by a value outside the enum, as each enumerator returns above.
    return false;
  }

  // The order of these three matters: each is constructed from the one before it and destroyed
  // ahead of it.
  db::Attachment database_;
  TDtMdObj dtMdObj_;
  RecordingRslt rslt_;
};

TEST_P(Gates, RequestAgainstTheAccountsFormat) {
  const GateCase& c = GetParam();
  rslt_.AccSetParams.FmtOutID = c.format;
  rslt_.AccSetParams.FileName = "ACC_1";
  rslt_.SetUseBDE(c.useBDE);
  rslt_.rows = c.rows;
  // A leftover text shows that a successful request clears LastError, since success expects an
  // empty string.
  rslt_.LastError = "(previous)";

  const bool ok = run(c.gate);

  // Success and an error text exclude each other: the gate returns true exactly when the case
  // names no error.
  EXPECT_EQ(ok, std::string{c.error}.empty());
  EXPECT_EQ(rslt_.LastError, c.error);
  // Separates a refusal before loading (0) from one after it (1), and catches a second preparation
  // in one request.
  EXPECT_EQ(rslt_.prepared, c.prepares ? 1 : 0);
  EXPECT_EQ(rslt_.written, c.written);
  EXPECT_FALSE(rslt_.clDSReestr.active());  // closed whatever happened
  // Both the global window pointer and the module's own must be reset, also after a refusal.
  EXPECT_EQ(frmIndic, nullptr);
  EXPECT_EQ(rslt_.Indic, nullptr);
}

// Names each instance after its row, such as DbfFormat0, so a failure points at the case.
INSTANTIATE_TEST_SUITE_P(Formats, Gates, testing::ValuesIn(kGates),
                         [](const auto& info) { return std::string{info.param.name}; });

// A separate suite, because googletest does not let TEST_F and TEST_P share one. Its tests have no
// parameter and must not call GetParam.
class GateRoads : public Gates {};

TEST_F(GateRoads, OnlyTheXmlGateTakesTheCorrectedTotal) {
  rslt_.rows = 3;  // 30.00 after the correction
  // 12.34 differs from the 30.00 of the rows, so it shows whether a gate replaced the total.
  rslt_.AccSetParams.UslSmTotal = var::Decimal{1234, 2};
  rslt_.AccSetParams.FmtOutID = 0;
  rslt_.AccSetParams.FileName = "ACC_1";
  // The DBF request goes first, because the XML one overwrites the total that this step expects
  // unchanged.
  ASSERT_TRUE(rslt_.MakeDBF("/out")) << rslt_.LastError;
  EXPECT_EQ(rslt_.AccSetParams.UslSmTotal, (var::Decimal{1234, 2}));
  ASSERT_TRUE(rslt_.MakeXML("/out")) << rslt_.LastError;
  EXPECT_EQ(rslt_.AccSetParams.UslSmTotal, (var::Decimal{3000, 2}));
}

TEST_F(GateRoads, AWorkbookNeedsAPlainFileName) {
  // One row and format 1, which both workbook gates serve, get the requests past the other
  // refusals to the file name check.
  rslt_.rows = 1;
  rslt_.AccSetParams.FmtOutID = 1;
  rslt_.AccSetParams.FileName = "";
  EXPECT_FALSE(rslt_.MakeExcel("/out"));
  EXPECT_EQ(rslt_.LastError, "Для счета не указано имя файла");
  // A name with a folder part is refused, and the message quotes it.
  rslt_.AccSetParams.FileName = "../ACC_1";
  EXPECT_FALSE(rslt_.MakeExcel2("/out"));
  EXPECT_EQ(rslt_.LastError, "Недопустимое имя файла счета: '../ACC_1'");
  EXPECT_EQ(rslt_.written, "");
}

TEST_F(GateRoads, AFailedPreparationWritesNothing) {
  rslt_.realPrepare = true;  // the real load, on no database
  // The DBF gate serves format 4, so the failure comes from the load and not from the format.
  rslt_.AccSetParams.FmtOutID = 4;
  rslt_.AccSetParams.ReeAccIDList = "7";
  rslt_.AccSetParams.UslIDList = "-1";
  EXPECT_FALSE(rslt_.MakeDBF("/out"));
  // The error of the load ends up in LastError, and the request answers false instead of letting
  // an exception out.
  EXPECT_EQ(rslt_.LastError, "The database is not attached");
  EXPECT_EQ(rslt_.written, "");
}

TEST_F(GateRoads, TheRealDbfWritersRefuseAnAccountWithoutAFileName) {
  rslt_.realWriters = true;
  rslt_.rows = 1;
  rslt_.AccSetParams.FileName.clear();
  // The two formats lead to different writers: 0 without BDE to the block layout, 2 with BDE to
  // the privileged one.
  for (int format : {0, 2}) {
    rslt_.AccSetParams.FmtOutID = format;
    rslt_.SetUseBDE(format == 2);
    EXPECT_FALSE(rslt_.MakeDBF("/out"));
    EXPECT_EQ(rslt_.LastError, "Для счета не указано имя файла") << format;
  }
  // Format 0 is one that MakeDBF2 serves. BDE is still on from the last turn of the loop.
  rslt_.AccSetParams.FmtOutID = 0;
  EXPECT_FALSE(rslt_.MakeDBF2("/out"));
  EXPECT_EQ(rslt_.LastError, "Для счета не указано имя файла");
}

TEST(IsXMLFormat, FormatsZeroFourFiveEight) {
  db::Attachment database = db::Attachment::adopt(0);
  TDtMdObj dtMdObj{database};
  TDtMdReeRslt rslt{dtMdObj};
  std::string xml;
  // Each accepted format adds its digit, so one comparison shows both the accepted and the
  // rejected ones. Format 1 is absent here although MakeXML itself does not refuse it.
  for (int format : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
    rslt.AccSetParams.FmtOutID = format;
    if (rslt.IsXMLFormat()) xml += std::to_string(format);
  }
  EXPECT_EQ(xml, "0458");
}

TEST(ProgressTimer, HandlersFollowTheXmlModuleOrTheRowCounts) {
  // Fixed counts stand in for a running XML export, which makes the expected positions exact.
  struct Counts : TXMLProgress {
    int TotalCount() const override { return 40; }
    int ProcessedCount() const override { return 9; }
  } counts;
  db::Attachment database = db::Attachment::adopt(0);
  TDtMdObj dtMdObj{database};
  TDtMdReeRslt rslt{dtMdObj};
  TfrmIndic indic;
  rslt.Indic = &indic;

  // The timer starts switched off. Tick() runs the handler directly, so the test need not wait out
  // the interval.
  EXPECT_FALSE(rslt.Timer.Enabled);
  EXPECT_EQ(rslt.Timer.Interval, 1000);
  rslt.Tick();  // disabled: nothing moves
  EXPECT_EQ(indic.Position(), 0);

  rslt.Timer.Enabled = true;
  rslt.Tick();  // the designed handler without an XML module: nothing to show
  EXPECT_EQ(indic.Position(), 0);
  rslt.DtMdXML = &counts;
  rslt.Tick();
  EXPECT_EQ(indic.Max(), 40);
  EXPECT_EQ(indic.Position(), 10);  // set to 9, stepped once

  // Switches to the handler that uses the row counts. The XML counts are still attached but no
  // longer matter: the maximum becomes 7, not 40, and the position is 3 plus one step.
  rslt.Timer.OnTimer = &TDtMdReeRslt::TimerTimerRslt;
  rslt.RowTotal = 7;
  rslt.RowCount = 3;
  rslt.Tick();
  EXPECT_EQ(indic.Max(), 7);
  EXPECT_EQ(indic.Position(), 4);
}

}  // namespace
