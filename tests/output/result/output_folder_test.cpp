// A file request finds what would fail its writer before it loads anything: the folder missing,
// not a folder or not writable, a refused file name; and it finishes there what a killed build
// left before it starts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/dtmdobj.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/db/attachment.h"
#include "platform/fs/atomic_file.h"

namespace {

namespace fs = std::filesystem;

// The real early checks; a preparation and a writer that only count their calls.
class CountingRslt : public TDtMdReeRslt {
 public:
  using TDtMdReeRslt::TDtMdReeRslt;
  // Zero after a refused request shows that the refusal came before the load.
  int prepared = 0;
  int written = 0;

  // Supplies one row without touching a database. The row matters: MakeXML refuses an empty
  // dataset and would then never reach the writer.
  bool PrepareReeDataSet(ds::MemDataSet& dataSet, var::Decimal& total) override {
    ++prepared;
    dataSet = ds::MemDataSet{{{"USL_SM", ds::FieldType::Decimal, 2}}};
    dataSet.appendRecord({var::Decimal{1000, 2}});
    total = var::Decimal{1000, 2};
    return true;
  }

 protected:
  // Reports success but creates no file, so anything found in the output folder afterwards was
  // left by the checks around the writer.
  bool WriteXML(const std::string&) override {
    ++written;
    return true;
  }
};

class EarlyChecks : public ::testing::Test {
 protected:
  // The attachment adopts handle 0, so no database is opened. That suffices because the overridden
  // preparation runs no query.
  EarlyChecks() : database_(db::Attachment::adopt(0)), dtMdObj_(database_), rslt_(dtMdObj_) {
    // mkdtemp writes the unique name over the six X characters, so this must be a modifiable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/early-checks-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    // mkdtemp gives access to the owner only. Others need read and execute here, or the child
    // process that changes its user could not reach the folder under test.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    rslt_.AccSetParams.FmtOutID = 0;
    rslt_.AccSetParams.FileName = "m7";
  }
  // Gives the owner write permission back first, because entries cannot be deleted from a
  // directory that lacks it.
  ~EarlyChecks() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
      if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  // Declaration order matters: dtMdObj_ is built on database_ and rslt_ on dtMdObj_, and they are
  // destroyed in reverse.
  db::Attachment database_;
  TDtMdObj dtMdObj_;
  CountingRslt rslt_;
  fs::path dir_;
};

TEST_F(EarlyChecks, WhatWouldFailTheWriterIsRefusedBeforeTheDatasetIsLoaded) {
  std::ofstream(dir_ / "file") << "x";
  fs::create_directory(dir_ / "out");
  struct Case {
    const char* what;
    std::string folder;
    std::string fileName;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing folder", (dir_ / "missing").string(), "m7",
       "Папка для файлов не найдена: '" + (dir_ / "missing").string() + "'"},
      {"a file in the folder's place", (dir_ / "file").string(), "m7",
       "Путь для файлов не является папкой: '" + (dir_ / "file").string() + "'"},
      {"a name with a separator", (dir_ / "out").string(), "a/b",
       "Недопустимое имя файла счета: 'HA/B'"},
      {"no name", (dir_ / "out").string(), "", "Для счета не указано имя файла"},
  };
  // The prefix is joined to the name and the result upper-cased, so "a/b" is reported as 'HA/B'.
  // The empty name is still refused as missing, although the prefix alone would make it non-empty.
  rslt_.AccSetParams.FileNamePref = var::Variant{std::string{"H"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rslt_.AccSetParams.FileName = c.fileName;
    rslt_.prepared = 0;
    EXPECT_FALSE(rslt_.MakeXML(c.folder));
    EXPECT_EQ(rslt_.LastError, c.error);
    EXPECT_EQ(rslt_.prepared, 0) << "refused before the registry dataset";
  }
  // The last case left the name empty. The same object must succeed once its input is valid, so a
  // refusal may leave nothing behind that blocks the next request.
  rslt_.AccSetParams.FileName = "m7";
  EXPECT_TRUE(rslt_.MakeXML((dir_ / "out").string())) << rslt_.LastError;
  EXPECT_EQ(rslt_.written, 1);
  EXPECT_EQ(fs::directory_iterator(dir_ / "out"), fs::directory_iterator{}) << "nothing left";
}

// Root writes into any folder: the check then runs as an unprivileged user in a child process.
TEST_F(EarlyChecks, AFolderThatCannotBeWrittenIsRefusedBeforeTheDatasetIsLoaded) {
  const fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  // Everyone may list and enter the folder but nobody may create in it, so only the write check
  // can refuse it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  // Giving up root cannot be undone within a process, so the change of user is confined to a
  // child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first: after setuid the process no longer has the right to change it.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    // Expectations failing in the child would not reach the parent's test result, so the outcome
    // travels as an exit code. Leaving through _exit also skips the fixture's destructor, which
    // would delete the folder the parent still uses.
    const bool ok = rslt_.MakeXML(locked.string());
    const std::string expected =
        "Невозможно создать файл в папке '" + locked.string() + "': Permission denied";
    ::_exit(ok ? 11 : rslt_.prepared != 0 ? 12 : rslt_.LastError != expected ? 13 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10: no unprivileged user, 11: written, 12: loaded first, 13: another text";
}

TEST_F(EarlyChecks, AnInterruptedCommitInTheFolderIsFinishedFirst) {
  const fs::path out = dir_ / "out";
  fs::create_directory(out);
  {
    files::AtomicFileSet pair;
    pair.add(out / "HM7.XML").write("H");
    pair.add(out / "LM7.XML").write("L");
    // Throwing from the hook stops the commit between the two renames, as a killed process would,
    // with LM7.XML not yet in place.
    pair.afterRename = [](const fs::path&) { throw std::runtime_error("stopped"); };
    EXPECT_THROW(pair.commit(), std::runtime_error);
  }
  ASSERT_FALSE(fs::exists(out / "LM7.XML"));
  // With another name in the request, LM7.XML can only appear by finishing the old commit.
  rslt_.AccSetParams.FileName = "other";
  EXPECT_TRUE(rslt_.MakeXML(out.string())) << rslt_.LastError;
  EXPECT_TRUE(fs::exists(out / "LM7.XML"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  // Exactly the pair remains, so the finished commit also cleared its temporary files.
  EXPECT_EQ(names.size(), 2u);
}

}  // namespace
