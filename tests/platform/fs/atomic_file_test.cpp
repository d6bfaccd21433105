// Write-then-rename: the target shows the previous content or the whole new one, the temporary
// file is never an existing file or a link, and nothing is left behind on failure.
#include "platform/fs/atomic_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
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
  std::vector<std::string> randomParts;
  for (int i = 0; i < 20; ++i) {
    open.push_back(std::make_unique<files::AtomicFile>(target));
    names.insert(open.back()->temporary());
    const std::string name = open.back()->temporary().filename().string();
    ASSERT_EQ(name.size(), 28u) << name;  // ".reestr-" + 16 hex digits + ".tmp"
    randomParts.push_back(name.substr(8, 16));
  }
  EXPECT_EQ(names.size(), 20u);
  // Neither the process id nor a counter: nothing that another user could guess. A part made
  // of either would repeat its leading or trailing digits from name to name, or step evenly;
  // 64 random bits share six leading or trailing hex digits between any two of 20 names with a
  // chance of about 2e-5.
  std::set<std::string> heads, tails;
  std::set<std::uint64_t> steps;
  for (std::size_t i = 0; i < randomParts.size(); ++i) {
    heads.insert(randomParts[i].substr(0, 6));
    tails.insert(randomParts[i].substr(10, 6));
    if (i > 0)
      steps.insert(std::stoull(randomParts[i], nullptr, 16) -
                   std::stoull(randomParts[i - 1], nullptr, 16));
  }
  EXPECT_EQ(heads.size(), randomParts.size());
  EXPECT_EQ(tails.size(), randomParts.size());
  EXPECT_GT(steps.size(), 1u);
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

// Root writes into every folder: then the write is tried as an unprivileged user, in a child.
TEST_F(AtomicFileTest, AFolderWithoutWritePermissionKeepsItsFile) {
  const fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  put(locked / "r.xml", "previous");
  const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir_, readOnly | fs::perms::owner_write);
  fs::permissions(locked, readOnly);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    try {
      files::writeFileAtomically(locked / "r.xml", "new");
      ::_exit(11);
    } catch (const files::FileError& e) {
      ::_exit(std::string(e.what()).find(locked.string()) != std::string::npos ? 0 : 12);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10: no unprivileged user, 11: written, 12: the error does not name the folder";
  EXPECT_EQ(read(locked / "r.xml"), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(locked), {}), 1);
}

TEST_F(AtomicFileTest, NoWriteAfterCommit) {
  files::AtomicFile out(dir_ / "once.xml");
  out.commit();
  EXPECT_THROW(out.write("late"), files::FileError);
  EXPECT_THROW(out.commit(), files::FileError);
  EXPECT_EQ(read(dir_ / "once.xml"), "");
}

TEST_F(AtomicFileTest, TheTemporaryNameFitsWhereverTheTargetFits) {
  const long longest = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 40);
  for (const std::size_t length : {std::size_t{240}, static_cast<std::size_t>(longest)}) {
    const std::string name = std::string(length - 4, 'H') + ".XML";
    files::AtomicFile out(dir_ / name);
    EXPECT_EQ(out.temporary().filename().string().size(), 28u);
    out.write("x");
    out.commit();
    EXPECT_EQ(read(dir_ / name), "x") << length;
    fs::remove(dir_ / name);
  }
}

// A pair written through a set: both targets change in one commit and nothing else is left.
TEST_F(AtomicFileTest, ASetReplacesAllItsTargetsAndLeavesNoJournal) {
  put(dir_ / "H1.XML", "old H");
  put(dir_ / "L1.XML", "old L");
  {
    files::AtomicFileSet pair;
    files::AtomicFile& h = pair.add(dir_ / "H1.XML");
    files::AtomicFile& l = pair.add(dir_ / "L1.XML");
    h.write("new H");
    l.write("new L");
    EXPECT_EQ(entries().size(), 4u);  // two targets and two temporary files
    pair.commit();
  }
  EXPECT_EQ(read(dir_ / "H1.XML"), "new H");
  EXPECT_EQ(read(dir_ / "L1.XML"), "new L");
  EXPECT_EQ(entries(), (std::set<std::string>{"H1.XML", "L1.XML"}));
}

TEST_F(AtomicFileTest, ASetThatCannotReplaceOneTargetReplacesNone) {
  put(dir_ / "H1.XML", "old H");
  fs::create_directories(dir_ / "L1.XML" / "inside");
  try {
    files::AtomicFileSet pair;
    pair.add(dir_ / "H1.XML").write("new H");
    pair.add(dir_ / "L1.XML").write("new L");
    pair.commit();
    ADD_FAILURE() << "committed";
  } catch (const files::FileError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Невозможно удалить файл: '" + (dir_ / "L1.XML").string()));
  }
  EXPECT_EQ(read(dir_ / "H1.XML"), "old H");
  EXPECT_EQ(entries(), (std::set<std::string>{"H1.XML", "L1.XML"}));
  files::AtomicFileSet other;
  other.add(dir_ / "a");
  EXPECT_THROW(other.add(dir_ / "a"), files::FileError);
  EXPECT_THROW(other.add(dir_ / "sub" / "b"), files::FileError);
}

// A commit stopped between its renames, by a failure in this process and by a real kill of
// another: the new H stands beside the old L until the next writer in the folder (or the
// recovery an output request runs first) finishes the commit and says so.
TEST_F(AtomicFileTest, ACommitStoppedBetweenItsRenamesIsFinishedByTheNextWriter) {
  enum class Stop { Failure, Kill };
  enum class Next { Recovery, NewFile };
  struct Case {
    const char* what;
    Stop stop;
    Next next;
  };
  const std::vector<Case> cases = {
      {"failure, then the recovery", Stop::Failure, Next::Recovery},
      {"kill, then the recovery", Stop::Kill, Next::Recovery},
      {"kill, then another file in the folder", Stop::Kill, Next::NewFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(dir_ / "H1.XML", "old H");
    put(dir_ / "L1.XML", "old L");
    auto write = [this](Stop stop) {
      files::AtomicFileSet pair;
      pair.add(dir_ / "H1.XML").write("new H");
      pair.add(dir_ / "L1.XML").write("new L");
      pair.afterRename = [stop](const fs::path&) {
        if (stop == Stop::Kill) ::kill(::getpid(), SIGKILL);
        throw std::runtime_error("stopped after the first rename");
      };
      pair.commit();
    };
    if (c.stop == Stop::Failure) {
      EXPECT_THROW(write(c.stop), std::runtime_error);
    } else {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        try {
          write(c.stop);
        } catch (...) {
        }
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    // What the stop left: the new H, the old L, its temporary file and the journal.
    EXPECT_EQ(read(dir_ / "H1.XML"), "new H");
    EXPECT_EQ(read(dir_ / "L1.XML"), "old L");
    EXPECT_EQ(entries().size(), 4u);

    std::vector<std::string> lines;
    if (c.next == Next::Recovery) {
      lines = files::recoverFolder(dir_);
    } else {
      std::mutex m;
      files::setRecoveryLog([&](const std::string& line) {
        std::lock_guard lock(m);
        lines.push_back(line);
      });
      files::writeFileAtomically(dir_ / "other.txt", "x");
      files::setRecoveryLog({});
      fs::remove(dir_ / "other.txt");
    }
    EXPECT_EQ(read(dir_ / "H1.XML"), "new H");
    EXPECT_EQ(read(dir_ / "L1.XML"), "new L");
    EXPECT_EQ(entries(), (std::set<std::string>{"H1.XML", "L1.XML"}));
    EXPECT_EQ(lines, std::vector<std::string>{"Завершена прерванная запись файлов в папке '" +
                                              dir_.string() + "': 'L1.XML'"});
    EXPECT_TRUE(files::recoverFolder(dir_).empty()) << "nothing is left to do";
  }
}

// The temporary file of a killed writer goes with the next recovery in its folder; that of a
// living writer stays; a journal that is not whole is removed, and files not of our making stay.
TEST_F(AtomicFileTest, TheRecoveryRemovesWhatKilledWritersLeftAndNothingElse) {
  fs::path killed;
  {
    int link[2];
    ASSERT_EQ(::pipe(link), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(link[0]);
      files::AtomicFile out(dir_ / "r.xml");
      out.write("partial");
      const std::string name = out.temporary().string();
      (void)!::write(link[1], name.data(), name.size());
      ::kill(::getpid(), SIGKILL);
    }
    ::close(link[1]);
    char buffer[4096];
    const ssize_t n = ::read(link[0], buffer, sizeof buffer);
    ::close(link[0]);
    ASSERT_GT(n, 0);
    killed.assign(std::string(buffer, static_cast<std::size_t>(n)));
    ::waitpid(child, nullptr, 0);
  }
  ASSERT_TRUE(fs::exists(killed));
  put(dir_ / ".reestr-0123456789abcdef.commit", "reestr-commit 1\n");
  put(dir_ / ".reestr-notours.tmp", "someone else's");

  const std::vector<std::string> lines = files::recoverFolder(dir_);
  EXPECT_THAT(lines, ::testing::UnorderedElementsAre(
                         "Удален временный файл прерванной записи: '" + killed.string() + "'",
                         "Удален неполный журнал записи файлов: '" +
                             (dir_ / ".reestr-0123456789abcdef.commit").string() + "'"));
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(dir_ / ".reestr-notours.tmp"));
  files::AtomicFile living(dir_ / "r.xml");
  EXPECT_TRUE(files::recoverFolder(dir_).empty());
  EXPECT_TRUE(fs::exists(living.temporary()));
  living.write("whole");
  living.commit();
  EXPECT_EQ(read(dir_ / "r.xml"), "whole");
}

}  // namespace
