/*
 * Gives each test object its own database file by copying a template that is built at most once
 * per schema hash. The constructor asks templatePath, which calls buildTemplate until one call
 * succeeds and then reuses the remembered path. A mutex orders the threads of one process, and a
 * file lock orders the processes. The hash in the file name decides whether an existing template
 * still fits.
 */
#include "support/test_database.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/db/script.h"

namespace testsupport {
namespace fs = std::filesystem;

namespace {

const db::Credentials kSysdba{"SYSDBA", "", ""};

// The temporary directory serves when the build folder cannot be created; a failure there too
// throws.
fs::path workFolder() {
  std::error_code ec;
  fs::path dir = fs::path(REESTR_BINARY_DIR) / "test-databases";
  fs::create_directories(dir, ec);
  if (!ec) return dir;
  dir = fs::temp_directory_path() / "reestr-test-databases";
  fs::create_directories(dir);
  return dir;
}

// FNV-1a over the names and contents of the schema files in name order: a changed schema file
// gets a template of its own.
std::string schemaHash() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(REESTR_SCHEMA_DIR))
    if (entry.is_regular_file() && entry.path().extension() == ".sql")
      files.push_back(entry.path());
  // Directory iteration has no fixed order, so without sorting the same files could give different
  // hashes.
  std::sort(files.begin(), files.end());
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const std::string& bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    // It also parts a name from its contents: "ab" with "c" and "a" with "bc" feed different
    // bytes.
    h = (h ^ 0xFF) * 1099511628211ull;  // separates one file from the next
  };
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    mix(file.filename().string());
    mix(text.str());
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// Holds an exclusive flock on a file for its lifetime.
class FileLock {
 public:
  explicit FileLock(const fs::path& path) : fd_(::open(path.c_str(), O_CREAT | O_RDWR, 0666)) {
    // The call blocks until the other holder lets go.
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
      throw std::system_error(errno, std::generic_category(), "lock " + path.string());
  }
  ~FileLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

fs::path buildTemplate() {
  const fs::path dir = workFolder();
  const fs::path target = dir / ("template-" + schemaHash() + ".fdb");
  // This check needs no lock because a template gets its final name only when complete.
  if (fs::exists(target)) return target;
  FileLock lock(dir / "template.lock");
  if (fs::exists(target)) return target;  // another process built it while we waited
  // Templates of earlier schema versions are of no further use.
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The prefix also matches ".tmp" files left by interrupted builds, but not "template.lock",
    // which is held here.
    if (name.rfind("template-", 0) == 0 && entry.path() != target) fs::remove(entry.path());
  }
  const fs::path temporary = dir / ("template-building-" + std::to_string(::getpid()) + ".tmp");
  fs::remove(temporary);
  try {
    db::Attachment attachment = db::Attachment::create(temporary.string(), kSysdba);
    db::applySchema(attachment, REESTR_SCHEMA_DIR);
    attachment.close();
  } catch (...) {
    fs::remove(temporary);
    throw;
  }
  // Both names lie in one folder, so the rename shows other processes the whole file or none.
  fs::rename(temporary, target);
  return target;
}

}  // namespace

fs::path TestDatabase::templatePath() {
  static std::mutex mutex;
  static fs::path built;
  std::lock_guard guard(mutex);
  // If the build throws, the path stays empty and the next call tries again.
  if (built.empty()) built = buildTemplate();
  return built;
}

TestDatabase::TestDatabase() : attachment_(db::Attachment::adopt(0)) {
  static std::atomic<int> counter{0};
  const fs::path source = templatePath();
  // The process id separates parallel processes and the counter separates objects within one, as
  // in "db-4242-1.fdb" and "db-4242-2.fdb". A leftover with the same name is overwritten.
  path_ = source.parent_path() /
          ("db-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".fdb");
  fs::copy_file(source, path_, fs::copy_options::overwrite_existing);
  try {
    attachment_ = db::Attachment::open(path_.string(), kSysdba);
  } catch (...) {
    // The destructor does not run after a throwing constructor, so the copy is removed here.
    fs::remove(path_);
    throw;
  }
}

TestDatabase::~TestDatabase() {
  try {
    attachment_.close();
  } catch (...) {
    // A test that left a transaction open: the file is removed all the same.
    attachment_ = db::Attachment::adopt(0);
  }
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove(path_, ec);
}

db::Attachment TestDatabase::attach() const {
  return db::Attachment::open(path_.string(), kSysdba);
}

}  // namespace testsupport
