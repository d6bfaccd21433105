// Write-then-rename: the target shows the previous content or the whole new one, the temporary
// file is never an existing file or a link, and nothing is left behind on failure.
#include "platform/fs/atomic_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/atomic-file-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path dir_;
};

TEST_F(AtomicFileTest, CommitReplacesTheTargetWithEverythingWritten) {
  const fs::path target = dir_ / "HM123.XML";
  put(target, "previous");
  {
    files::AtomicFile out(target);
    EXPECT_EQ(out.temporary().parent_path(), dir_);
    out.write("first,");
    out.write(std::string(100000, 'x'));
    EXPECT_EQ(read(target), "previous");  // nothing shows before the commit
    out.commit();
    EXPECT_TRUE(out.temporary().empty());
  }
  EXPECT_EQ(read(target), "first," + std::string(100000, 'x'));
  EXPECT_EQ(entries(), std::set<std::string>{"HM123.XML"});
}

TEST_F(AtomicFileTest, UncommittedFileIsRemovedAndTheTargetKept) {
  const fs::path target = dir_ / "a.dbf";
  put(target, "previous");
  fs::path temporary;
  {
    files::AtomicFile out(target);
    temporary = out.temporary();
    out.write("partial");
    EXPECT_TRUE(fs::exists(temporary));
  }
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(read(target), "previous");
  EXPECT_EQ(entries(), std::set<std::string>{"a.dbf"});
}

TEST_F(AtomicFileTest, TemporaryNamesAreUnpredictableAndNew) {
  const fs::path target = dir_ / "same.xml";
  std::set<fs::path> names;
  std::vector<std::unique_ptr<files::AtomicFile>> open;
  for (int i = 0; i < 20; ++i) {
    open.push_back(std::make_unique<files::AtomicFile>(target));
    names.insert(open.back()->temporary());
    // Neither the process id nor a counter: nothing that another user could guess.
    EXPECT_THAT(open.back()->temporary().filename().string(),
                ::testing::Not(HasSubstr(std::to_string(::getpid()))));
  }
  EXPECT_EQ(names.size(), 20u);
}

TEST_F(AtomicFileTest, ALinkInTheTargetsPlaceIsReplacedNotFollowed) {
  const fs::path elsewhere = dir_ / "victim.txt";
  put(elsewhere, "not yours");
  const fs::path target = dir_ / "out.xml";
  fs::create_symlink(elsewhere, target);
  files::writeFileAtomically(target, "new");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(read(elsewhere), "not yours");
}

TEST_F(AtomicFileTest, TemporaryFileHasTheModeOfANewFile) {
  const mode_t mask = ::umask(022);
  files::writeFileAtomically(dir_ / "m.xml", "x");
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "m.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(AtomicFileTest, FailuresNameTheFileAndLeaveNothing) {
  struct Case {
    const char* what;
    fs::path target;
    const char* message;
  };
  fs::create_directories(dir_ / "folder.xml" / "inside");  // a folder cannot be replaced
  const std::vector<Case> cases = {
      {"folder in the target's place", dir_ / "folder.xml", "Невозможно удалить файл: '"},
      {"missing folder", dir_ / "missing" / "a.xml", "Невозможно создать файл в папке '"},
      {"no file name", dir_ / "", "Невозможно создать файл: '"},
  };
  for (const auto& c : cases) {
    try {
      files::writeFileAtomically(c.target, "bytes");
      ADD_FAILURE() << c.what << ": written";
    } catch (const files::FileError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.what;
    }
  }
  EXPECT_EQ(entries(), std::set<std::string>{"folder.xml"});
}

TEST_F(AtomicFileTest, AFolderWithoutWritePermissionKeepsItsFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  const fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  put(locked / "r.xml", "previous");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(files::writeFileAtomically(locked / "r.xml", "new"), files::FileError);
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(read(locked / "r.xml"), "previous");
}

TEST_F(AtomicFileTest, NoWriteAfterCommit) {
  files::AtomicFile out(dir_ / "once.xml");
  out.commit();
  EXPECT_THROW(out.write("late"), files::FileError);
  EXPECT_THROW(out.commit(), files::FileError);
  EXPECT_EQ(read(dir_ / "once.xml"), "");
}

}  // namespace
