/*
 * Checks how a report template is found on a real folder tree and how texts with backslashes
 * become paths. The lookup goes through the clinic's subfolder and then the base folder, trying in
 * each the exact name and then its shortened form, and an error names the last file tried. The
 * fixture builds a fresh tree for each of its tests. Tests that depend on the host's folder
 * control REESTR_HOST_DIR through a ScopedEnv, since that variable decides what relative paths
 * resolve against.
 */
#include "common/report_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "../platform/sys/scoped_env.h"
#include "common/paths.h"
#include "platform/sys/sys.h"

namespace {

namespace fs = std::filesystem;

// A report folder of its own per test: base/, base/<clinic>/ and a file outside base.
class ReportFolder : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs from sharing a folder.
    root_ =
        fs::temp_directory_path() / ("reestr-reports-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // A tree left by an interrupted run could hold a template and turn an expected "not found"
    // into a hit.
    fs::remove_all(root_);
    base_ = root_ / "Report";
    fs::create_directories(base_ / "0101");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The lookup tests depend on the file's existence, not on its content. The temporary stream
  // closes at the end of the statement, so the file is complete on return.
  void touch(const fs::path& file) { std::ofstream(file) << "<TfrxReport/>"; }

  fs::path root_, base_;
  fs::path file_;
  std::string error_;
};

TEST_F(ReportFolder, FindsTheNamedFile) {
  touch(base_ / "MsgLog.fr3");
  EXPECT_TRUE(FindReportFileIn(base_, "MsgLog.fr3", file_, error_));
  EXPECT_EQ(file_, base_ / "MsgLog.fr3");
}

TEST_F(ReportFolder, FallsBackToThePartBeforeTheFirstUnderscore) {
  touch(base_ / "Acc.fr3");
  // The cut is at the first underscore and the extension is kept: Acc_Oms_2.fr3 becomes Acc.fr3,
  // not Acc_Oms.fr3.
  EXPECT_TRUE(FindReportFileIn(base_, "Acc_Oms_2.fr3", file_, error_));
  EXPECT_EQ(file_, base_ / "Acc.fr3");
  // The exact name wins over the fall-back.
  touch(base_ / "Acc_Oms_2.fr3");
  EXPECT_TRUE(FindReportFileIn(base_, "Acc_Oms_2.fr3", file_, error_));
  EXPECT_EQ(file_, base_ / "Acc_Oms_2.fr3");
}

TEST_F(ReportFolder, MissingNamesTheLastFileTried) {
  EXPECT_FALSE(FindReportFileIn(base_, "MsgLog.fr3", file_, error_));
  EXPECT_EQ(error_, "Файл отчета: " + (base_ / "MsgLog.fr3").string() + " не найден");
  // Two names are tried here, and the message gives the shortened one, not the one asked for.
  EXPECT_FALSE(FindReportFileIn(base_, "Acc_2.fr3", file_, error_));
  EXPECT_EQ(error_, "Файл отчета: " + (base_ / "Acc.fr3").string() + " не найден");
}

TEST_F(ReportFolder, AFolderOrAPathIsNoTemplate) {
  // A folder that bears a template's name exists too, so checking for existence alone would not
  // do.
  fs::create_directories(base_ / "Dir.fr3");
  EXPECT_FALSE(FindReportFileIn(base_, "Dir.fr3", file_, error_));
  touch(root_ / "Outside.fr3");
  // The target exists, so the failure can come only from refusing a name that holds a path.
  EXPECT_FALSE(FindReportFileIn(base_, "../Outside.fr3", file_, error_));
  EXPECT_FALSE(error_.empty());
}

TEST_F(ReportFolder, ClinicSubfolderFirstThenBase) {
  touch(base_ / "Acc.fr3");
  EXPECT_TRUE(FindReportFile(base_, "0101", "Acc.fr3", file_, error_));
  EXPECT_EQ(file_, base_ / "Acc.fr3");

  touch(base_ / "0101" / "Acc.fr3");
  EXPECT_TRUE(FindReportFile(base_, "0101", "Acc.fr3", file_, error_));
  EXPECT_EQ(file_, base_ / "0101" / "Acc.fr3");

  // In the subfolder the fall-back of the name comes before the base folder's exact name.
  touch(base_ / "Acc_2.fr3");
  EXPECT_TRUE(FindReportFile(base_, "0101", "Acc_2.fr3", file_, error_));
  EXPECT_EQ(file_, base_ / "0101" / "Acc.fr3");
}

TEST_F(ReportFolder, BothMissingNamesTheBaseFolder) {
  // Four files are tried in turn: Reg_1.fr3 and Reg.fr3 in 0101, then the same two in the base
  // folder. The last of them appears in the error.
  EXPECT_FALSE(FindReportFile(base_, "0101", "Reg_1.fr3", file_, error_));
  EXPECT_EQ(error_, "Файл отчета: " + (base_ / "Reg.fr3").string() + " не найден");
}

// The clinic code comes from the database: one that is not a plain name never leaves the
// report folder; only the base folder is tried.
TEST_F(ReportFolder, SubfolderThatIsNoPlainNameCountsAsNotFound) {
  touch(root_ / "Acc.fr3");  // reachable as Report/../Acc.fr3
  fs::create_directories(root_ / "x");
  touch(root_ / "x" / "Acc.fr3");  // reachable as Report/../x/Acc.fr3
  // The base folder has no Acc.fr3 yet, so a subfolder that was followed to one of the two files
  // outside would show up as a success.
  for (const char* sub : {"..", "../x", "..\\x", "/", "", ".", "0101/..", "01\n01"}) {
    SCOPED_TRACE(sub);
    EXPECT_FALSE(FindReportFile(base_, sub, "Acc.fr3", file_, error_));
    EXPECT_EQ(error_, "Файл отчета: " + (base_ / "Acc.fr3").string() + " не найден");
  }
  touch(base_ / "Acc.fr3");
  // A refused subfolder does not end the search; the base folder still supplies the template.
  EXPECT_TRUE(FindReportFile(base_, "../x", "Acc.fr3", file_, error_));
  EXPECT_EQ(file_, base_ / "Acc.fr3");
}

// REESTR_HOST_DIR stands for the host's folder in the template lookup as in the error log.
TEST_F(ReportFolder, TheHostFolderVariableMovesTheReportFolder) {
  // The bin folder is never created, so the ".." has to be resolved in the text of the path, not
  // on disk.
  testenv::ScopedEnv host("REESTR_HOST_DIR", (root_ / "bin").string());
  // Joining an empty name adds a trailing separator, which counts when paths are compared.
  EXPECT_EQ(ExeDirFile("..\\Report\\"), base_ / "");
  touch(base_ / "0101" / "Acc.fr3");
  touch(base_ / "Reg.fr3");
  EXPECT_TRUE(FindReportFile("0101", "Acc_2.fr3", file_, error_)) << error_;
  EXPECT_EQ(file_, base_ / "0101" / "Acc.fr3");
  EXPECT_TRUE(FindReportFile("0101", "Reg.fr3", file_, error_)) << error_;
  EXPECT_EQ(file_, base_ / "Reg.fr3");
  EXPECT_FALSE(FindReportFile("..", "Acc.fr3", file_, error_));
  EXPECT_EQ(error_, "Файл отчета: " + (base_ / "Acc.fr3").string() + " не найден");
}

TEST(FindReportFile, DefaultBaseIsTheReportFolderBesideTheHost) {
  testenv::ScopedEnv host("REESTR_HOST_DIR", std::nullopt);
  fs::path file;
  std::string error;
  EXPECT_FALSE(FindReportFile("0101", "NoSuchTemplate.fr3", file, error));
  // The ".." of the report path leads from the executable's folder to its parent, hence
  // parent_path.
  const fs::path expected =
      sys::hostExecutableDir().parent_path() / "Report" / "NoSuchTemplate.fr3";
  EXPECT_EQ(error, "Файл отчета: " + expected.string() + " не найден");
}

TEST(ExeDirFile, ResolvesAgainstTheHostExecutable) {
  testenv::ScopedEnv host("REESTR_HOST_DIR", std::nullopt);
  const fs::path dir = sys::hostExecutableDir();
  EXPECT_EQ(ExeDirFile("..\\Report\\"), dir.parent_path() / "Report" / "");
  EXPECT_EQ(ExeDirFile("..\\Report\\") / "MsgLog.fr3", dir.parent_path() / "Report" / "MsgLog.fr3");
  EXPECT_EQ(ExeDirFile("..\\..\\Log"), dir.parent_path().parent_path() / "Log");
  EXPECT_EQ(ExeDirFile("../Report/a.fr3"), dir.parent_path() / "Report" / "a.fr3");
  EXPECT_EQ(ExeDirFile("ErrorLog.txt"), dir / "ErrorLog.txt");
  EXPECT_EQ(ExeDirFile(""), dir / "");
}

TEST(PathFromText, BackslashesSeparate) {
  EXPECT_EQ(PathFromText("..\\Report\\0101\\"), fs::path("../Report/0101/"));
  EXPECT_EQ(PathFromText("a/b\\c"), fs::path("a/b/c"));
}

TEST(IsPlainFileName, Table) {
  // Only the exact names "." and ".." are refused for their dots, so "..x" is plain. Blanks and
  // Cyrillic letters pass; separators and control characters do not.
  const std::pair<const char*, bool> cases[] = {
      {"Acc.fr3", true}, {"0101", true},  {"Счет 1.xml", true}, {"..x", true},   {"", false},
      {".", false},      {"..", false},   {"a/b", false},       {"a\\b", false}, {"/", false},
      {"a\nb", false},   {"a\tb", false}, {"\x7F", false},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(IsPlainFileName(name), plain) << name;
}

}  // namespace
