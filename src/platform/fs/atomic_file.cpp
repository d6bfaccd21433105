/*
 * Replaces files by writing a locked temporary file beside the target and renaming it over. A set
 * of files is committed through a journal that lists its members, so that a commit cut short can
 * be finished or undone later. Each new AtomicFile first runs recovery on its folder, which
 * settles journals and removes temporary files that no writer has locked. The flock held on an
 * open descriptor is what tells a living writer from a dead one, so descriptors stay open until
 * the names they protect are settled. The order throughout is data to disk, then journal, then
 * renames, then removal of the journal.
 */
#include "platform/fs/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

namespace files {
namespace {

namespace fs = std::filesystem;

constexpr int kNameAttempts = 16;
// Recovery knows its files by these names and by the journal's head line. After a change here,
// files left behind under the old values are no longer recognised.
constexpr std::string_view kPrefix = ".reestr-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kJournalSuffix = ".commit";
constexpr std::string_view kJournalHead = "reestr-commit 1";

std::string reason(int error) {
  return std::strerror(error);
}

// 64 random bits as hexadecimal text, from the kernel's generator.
std::string randomSuffix() {
  std::uint64_t bits = 0;
  auto* p = reinterpret_cast<unsigned char*>(&bits);
  std::size_t done = 0;
  while (done < sizeof bits) {
    // The call may be interrupted or return fewer bytes than asked, so the loop continues from
    // what it has.
    ssize_t n = ::getrandom(p + done, sizeof bits - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw FileError(fmt::format("Нет случайных чисел для имени файла: {}", reason(errno)));
    done += static_cast<std::size_t>(n);
  }
  // Padded with zeros to 16 digits, the exact length ownName asks for.
  return fmt::format("{:016x}", bits);
}

// A bare name such as M123.DBF has an empty parent, which could not be opened as a folder.
fs::path folderOf(const fs::path& target) {
  fs::path folder = target.parent_path();
  return folder.empty() ? fs::path{"."} : folder;
}

// Flushes a folder's entries (the renames) to disk.
void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename has happened; a folder we cannot open cannot be synced
  ::fsync(fd);
  ::close(fd);
}

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// One of our own names: the prefix, 16 hexadecimal digits, the suffix.
bool ownName(std::string_view name, std::string_view suffix) {
  // A temporary name is 8 + 16 + 4 = 28 characters long, a journal name 8 + 16 + 7 = 31.
  if (name.size() != kPrefix.size() + 16 + suffix.size()) return false;
  if (name.substr(0, kPrefix.size()) != kPrefix || !endsWith(name, suffix)) return false;
  for (char c : name.substr(kPrefix.size(), 16))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Device and inode stay the same when a file is renamed within its file system, so they show
// whether a target is already the new file.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// lstat does not follow a symbolic link, so a link put under the name counts as a different file.
bool idOf(const fs::path& file, FileId& id) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return false;
  id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

// Describes the file that was opened, whatever its name refers to by now.
bool idOf(int fd, FileId& id) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

// A file of ours that no living writer holds, opened and locked so that none can take it now;
// closed on destruction. Not held: a writer holds it, or it is not a regular file we can open.
class Abandoned {
 public:
  explicit Abandoned(const fs::path& file) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a pipe of
    // that name.
    fd_ = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat st {};
    FileId opened, named;
    // The identities are compared after the lock is taken: between open and flock the name may
    // have been removed or given to another file, and the lock would then say nothing about the
    // file now under that name.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd_, LOCK_EX | LOCK_NB) != 0 ||
        !idOf(fd_, opened) || !idOf(file, named) || !(opened == named)) {
      ::close(std::exchange(fd_, -1));
    }
  }
  // A copy would close the same descriptor a second time and give up the lock early.
  Abandoned(const Abandoned&) = delete;
  Abandoned& operator=(const Abandoned&) = delete;
  ~Abandoned() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// File names may hold blanks or line breaks, which would break the journal's lines of
// blank-separated fields. "AB" becomes 4142.
std::string hexText(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
  return out;
}

// Accepts just what hexText writes: an even number of digits, letters in lower case. For "4a" the
// value goes from 4 to 0x4a. On false, `out` may hold a part of the text.
bool fromHex(std::string_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    for (char c : hex.substr(i, 2)) {
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else
        return false;
    }
    out += static_cast<char>(value);
  }
  return true;
}

// One member of a commit as its journal names it.
struct JournalEntry {
  std::string temporary;  // plain names in the journal's folder
  std::string target;
  FileId id;  // the temporary file's, which the target has once it is renamed
};

// Keeps a journal's target inside the journal's own folder. A zero byte is refused because c_str()
// would end the name there.
bool plainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// True only for the head line, at least one valid member and the end line. On false, `entries` may
// already hold some members, so callers must not use it.
bool parseJournal(int fd, std::vector<JournalEntry>& entries) {
  std::string text;
  char buffer[4096];
  for (;;) {
    // Reads at an explicit offset, the length gathered so far, and so does not depend on the
    // descriptor's position.
    ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Stops above 1 MiB, so that an oversized file under a journal's name is not loaded whole.
    if (text.size() > (1u << 20)) return false;
  }
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kJournalHead) return false;
  while (std::getline(in, line)) {
    if (line == "end") return !entries.empty();
    std::istringstream fields(line);
    JournalEntry e;
    std::string hex;
    if (!(fields >> e.temporary >> e.id.device >> e.id.inode >> hex)) return false;
    // The temporary name must have our own form, because recovery renames or deletes whatever the
    // journal names.
    if (!ownName(e.temporary, kTemporarySuffix) || !fromHex(hex, e.target) || !plainName(e.target))
      return false;
    entries.push_back(std::move(e));
  }
  return false;  // no end line: not a journal we wrote whole
}

std::string joinTargets(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "'" : ", '") + n + "'";
  return out;
}

// Settles one journal that no living process holds. Names of temporary files that must stay
// (their commit could not be settled) go into `keep`.
void recoverJournal(const fs::path& folder, const fs::path& journal, int fd,
                    std::vector<std::string>& lines, std::set<std::string>& keep) {
  std::vector<JournalEntry> entries;
  // Nothing goes into `keep` here, so temporary files named by such a journal are left to the last
  // loop of recoverFolder.
  if (!parseJournal(fd, entries)) {
    ::unlink(journal.c_str());
    lines.push_back(fmt::format("Удален неполный журнал записи файлов: '{}'", journal.string()));
    return;
  }
  std::vector<const JournalEntry*> pending, lost;
  std::vector<std::string> renamed;
  // A temporary file still present has yet to be renamed; otherwise the recorded identity shows
  // whether the target is already the new file. If a writer stopped after the first of three
  // renames, one member is renamed and two are pending.
  for (const auto& e : entries) {
    FileId id;
    if (idOf(folder / e.temporary, id))
      pending.push_back(&e);
    else if (idOf(folder / e.target, id) && id == e.id)
      renamed.push_back(e.target);
    else
      lost.push_back(&e);
  }
  std::vector<std::string> targets;
  if (!lost.empty() && renamed.empty()) {
    // Nothing was replaced yet and one new file is missing: the previous files stay together.
    for (const auto* e : pending) {
      ::unlink((folder / e->temporary).c_str());
      targets.push_back(e->target);
    }
    for (const auto* e : lost) targets.push_back(e->target);
    // The removals reach the disk before the journal goes; the other way round, a crash could
    // leave temporary files with no record of them.
    syncFolder(folder);
    ::unlink(journal.c_str());
    syncFolder(folder);
    lines.push_back(
        fmt::format("Отменена прерванная запись файлов в папке '{}' (прежние файлы сохранены): {}",
                    folder.string(), joinTargets(targets)));
    return;
  }
  // Goes forward when all new files are there, or when a target has already been replaced and its
  // previous content is gone.
  for (const auto* e : pending) {
    if (::rename((folder / e->temporary).c_str(), (folder / e->target).c_str()) != 0) {
      const int error = errno;
      // The journal stays as well, so the next recovery of this folder tries again with the files
      // it needs.
      for (const auto& k : entries) keep.insert(k.temporary);
      lines.push_back(
          fmt::format("Не удалось завершить прерванную запись файлов в папке '{}': "
                      "'{}' ({})",
                      folder.string(), e->target, reason(error)));
      return;
    }
    targets.push_back(e->target);
  }
  // The renames must be on disk before the journal is removed, or a crash could leave a
  // half-replaced set with nothing to finish it from.
  syncFolder(folder);
  ::unlink(journal.c_str());
  syncFolder(folder);
  // With no targets the writer had made all its renames and just the journal was left over, which
  // needs no message.
  if (!targets.empty())
    lines.push_back(fmt::format("Завершена прерванная запись файлов в папке '{}': {}",
                                folder.string(), joinTargets(targets)));
  if (!lost.empty()) {
    std::vector<std::string> missing;
    for (const auto* e : lost) missing.push_back(e->target);
    lines.push_back(
        fmt::format("Прерванная запись файлов в папке '{}' завершена не полностью, "
                    "нет новых файлов: {}",
                    folder.string(), joinTargets(missing)));
  }
}

std::function<void(const std::string&)>& recoveryLog() {
  static std::function<void(const std::string&)> log;
  return log;
}

// Guards the callback returned by recoveryLog(), both when it is replaced and while it runs.
std::mutex& recoveryLogMutex() {
  static std::mutex m;
  return m;
}

// The folder is settled before the mutex is taken. The callback runs with the mutex held, so it
// must not call setRecoveryLog itself.
void recoverQuietly(const fs::path& folder) {
  const std::vector<std::string> lines = recoverFolder(folder);
  if (lines.empty()) return;
  std::lock_guard lock(recoveryLogMutex());
  if (!recoveryLog()) return;
  for (const auto& line : lines) recoveryLog()(line);
}

}  // namespace

// Lists the folder first and changes it afterwards. Journals come before temporary files, because
// they decide which of those must stay.
std::vector<std::string> recoverFolder(const fs::path& folder) {
  std::vector<std::string> lines;
  std::vector<fs::path> journals, temporaries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (ownName(name, kJournalSuffix))
      journals.push_back(it->path());
    else if (ownName(name, kTemporarySuffix))
      temporaries.push_back(it->path());
  }
  std::set<std::string> keep;
  for (const auto& journal : journals) {
    Abandoned held(journal);
    if (!held.held()) {
      // A living commit (or a journal we cannot settle): its files stay.
      std::vector<JournalEntry> entries;
      // Read without the lock, just for the names to keep. A commit publishes its journal whole,
      // so one in progress can be parsed here.
      int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        if (parseJournal(fd, entries))
          for (const auto& e : entries) keep.insert(e.temporary);
        ::close(fd);
      }
      continue;
    }
    try {
      recoverJournal(folder, journal, held.fd(), lines, keep);
    } catch (const std::exception& e) {
      lines.push_back(fmt::format("Не удалось завершить прерванную запись файлов в папке '{}': {}",
                                  folder.string(), e.what()));
    }
  }
  for (const auto& temporary : temporaries) {
    if (keep.count(temporary.filename().string())) continue;
    // A writer that is not part of a journal is protected by its lock alone: its file cannot be
    // held here and is passed over.
    Abandoned held(temporary);
    if (!held.held()) continue;
    if (::unlink(temporary.c_str()) == 0)
      lines.push_back(
          fmt::format("Удален временный файл прерванной записи: '{}'", temporary.string()));
  }
  return lines;
}

// An empty function turns the reports off; recovery itself still runs.
void setRecoveryLog(std::function<void(const std::string& line)> log) {
  std::lock_guard lock(recoveryLogMutex());
  recoveryLog() = std::move(log);
}

// The temporary file is made in the target's folder because rename cannot move a file to another
// file system.
AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
  if (target_.filename().empty()) {
    throw FileError(
        fmt::format("Невозможно создать файл: '{}' (нет имени файла)", target_.string()));
  }
  const fs::path folder = folderOf(target_);
  recoverQuietly(folder);
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    fs::path candidate = folder / fmt::format("{}{}{}", kPrefix, randomSuffix(), kTemporarySuffix);
    // O_EXCL makes the open fail on a name already in use instead of opening someone else's file.
    // The process's umask narrows the mode 0666.
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      error = errno;
      // Only a name in use is worth another try; a missing folder or a lack of rights would fail
      // the same way again.
      if (error != EEXIST) break;
      continue;
    }
    // Locked from now on, so that no recovery takes it for a killed writer's; a recovery that
    // took it between the open and the lock has removed it, and another name is tried.
    FileId opened, named;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && idOf(fd_, opened) && idOf(candidate, named) &&
        opened == named) {
      temporary_ = std::move(candidate);
      return;
    }
    ::close(std::exchange(fd_, -1));
    // Gives the final message a reason if all 16 attempts end this way.
    error = EEXIST;
  }
  throw FileError(
      fmt::format("Невозможно создать файл в папке '{}': {}", folder.string(), reason(error)));
}

AtomicFile::~AtomicFile() {
  discard();
}

// write may take part of the bytes, so the loop goes on from `done`. A failure discards the
// temporary file, and a later write then throws because the descriptor is gone.
void AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0 || synced_) throw FileError(fmt::format("Файл '{}' уже закрыт", target_.string()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as an input/output error.
      const int error = n < 0 ? errno : EIO;
      discard();
      throw FileError(
          fmt::format("Ошибка записи файла: '{}' ({})", target_.string(), reason(error)));
    }
    done += static_cast<std::size_t>(n);
  }
}

// Puts the content on disk before any rename; otherwise a power loss could leave the target's name
// on incomplete data. Afterwards write refuses further bytes.
void AtomicFile::sync() {
  if (fd_ < 0 || synced_) throw FileError(fmt::format("Файл '{}' уже закрыт", target_.string()));
  if (::fsync(fd_) != 0) {
    const int error = errno;
    discard();
    throw FileError(fmt::format("Ошибка записи файла: '{}' ({})", target_.string(), reason(error)));
  }
  synced_ = true;
}

void AtomicFile::publish() {
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    discard();
    // The writers' own text for a target that cannot be replaced.
    throw FileError(fmt::format("Невозможно удалить файл: '{}' !", target_.string()));
  }
  // The name now belongs to the target, so discard() has nothing left to remove. The descriptor
  // and its lock stay, which AtomicFileSet needs for its journal.
  temporary_.clear();
}

void AtomicFile::commit() {
  sync();
  publish();
  close();
  syncFolder(folderOf(target_));
}

// Releases the lock and forgets the name without deleting the file, so that a later recovery can
// take it.
void AtomicFile::keepForRecovery() noexcept {
  close();
  temporary_.clear();
}

// Closing also drops the flock. The exchange with -1 makes a repeated call do nothing.
void AtomicFile::close() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

void AtomicFile::discard() noexcept {
  close();
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

AtomicFileSet::~AtomicFileSet() {
  // An unfinished commit whose journal is on disk is left to the recovery; the files stay for it.
  if (journal_ && !done_)
    for (auto& f : files_) f->keepForRecovery();
}

AtomicFile& AtomicFileSet::add(fs::path target) {
  if (journal_ || done_) throw FileError(fmt::format("Файл '{}' уже закрыт", target.string()));
  for (const auto& f : files_) {
    // The journal holds plain names and sits in one folder, so its members must share it. After
    // normalising, out/./a and out/b count as the same folder.
    if (folderOf(f->target()).lexically_normal() != folderOf(target).lexically_normal())
      throw FileError(fmt::format("Файлы '{}' и '{}' записываются в разные папки",
                                  f->target().string(), target.string()));
    if (f->target().filename() == target.filename())
      throw FileError(fmt::format("Файл '{}' записывается дважды", target.string()));
  }
  // The set keeps pointers, so the returned reference stays valid while more files are added.
  files_.push_back(std::make_unique<AtomicFile>(std::move(target)));
  return *files_.back();
}

void AtomicFileSet::commit() {
  if (journal_ || done_ || files_.empty()) throw FileError("Набор файлов уже записан или пуст");
  // A target that cannot be replaced is found before any is, so that the set stays whole.
  for (const auto& f : files_)
    if (fs::is_directory(f->target()))
      throw FileError(fmt::format("Невозможно удалить файл: '{}' !", f->target().string()));
  // All contents are on disk before the journal names them, since recovery finishes the renames
  // without checking what the files hold.
  for (auto& f : files_) f->sync();

  const fs::path folder = folderOf(files_.front()->target());
  std::string text{kJournalHead};
  text += '\n';
  for (const auto& f : files_) {
    FileId id;
    if (!idOf(f->temporary(), id))
      throw FileError(
          fmt::format("Ошибка записи файла: '{}' ({})", f->target().string(), reason(errno)));
    text += fmt::format("{} {} {} {}\n", f->temporary().filename().string(), id.device, id.inode,
                        hexText(f->target().filename().string()));
  }
  text += "end\n";
  // The journal is written through a temporary file too, so its final name appears with the whole
  // text behind it.
  auto journal = std::make_unique<AtomicFile>(
      folder / fmt::format("{}{}{}", kPrefix, randomSuffix(), kJournalSuffix));
  journal->write(text);
  journal->sync();
  journal->publish();  // stays open and locked: a recovery leaves a living commit alone
  // From here until done_ is set, the destructor leaves the files to recovery instead of deleting
  // them.
  journal_ = std::move(journal);
  // The journal's name must reach the disk before the first rename, or a crash could leave
  // replaced files without a journal.
  syncFolder(folder);

  for (std::size_t i = 0; i < files_.size(); ++i) {
    AtomicFile& f = *files_[i];
    if (::rename(f.temporary().c_str(), f.target().c_str()) != 0) {
      const int error = errno;
      if (i == 0) {
        // Nothing replaced yet: the previous files stay together.
        ::unlink(journal_->target().c_str());
        journal_.reset();
        for (auto& other : files_) other->discard();
        throw FileError(fmt::format("Невозможно удалить файл: '{}' !", f.target().string()));
      }
      // Earlier targets are already replaced, so the set cannot go back. With journal_ set and
      // done_ false, the destructor releases the locks and the next recovery can finish the rest.
      throw FileError(fmt::format(
          "Запись файлов прервана на файле '{}' ({}); она будет завершена при следующей записи в "
          "папку '{}'",
          f.target().string(), reason(error), folder.string()));
    }
    // As in publish(), the old name is forgotten so that it is not unlinked later.
    f.temporary_.clear();
    if (afterRename) afterRename(f.target());
  }
  syncFolder(folder);
  ::unlink(journal_->target().c_str());
  syncFolder(folder);
  done_ = true;
  // The locks are held until the journal is gone, so no recovery in between takes this commit for
  // an abandoned one.
  for (auto& f : files_) f->close();
  journal_.reset();
}

// If anything throws before the rename, the destructor removes the temporary file and the target
// keeps its old content.
void writeFileAtomically(const fs::path& target, std::string_view bytes) {
  AtomicFile file(target);
  file.write(bytes);
  file.commit();
}

}  // namespace files
