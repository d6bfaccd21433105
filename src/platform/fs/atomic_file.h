// Writing files so that their readers see either the previous files or the whole new ones.
//
//   files::AtomicFile out("/srv/out/HM123.XML");   // a new temporary file beside the target
//   out.write(header);
//   out.write(body);
//   out.commit();                                   // synced, then renamed over the target
//
// The temporary file is made in the target's folder under an unpredictable name of a fixed
// length (".reestr-<16 hex>.tmp", so that it fits wherever its target fits), exclusively (never
// an existing file, never through a symbolic link) with the permissions a new file gets, and it
// is locked while its writer lives. commit() flushes it to disk, renames it over the target (a
// link in the target's place is replaced, never followed) and syncs the folder. An AtomicFile
// destroyed before commit(), or a commit() that fails, removes the temporary file and leaves the
// target as it was. Failures throw files::FileError with a text that names the file; a target
// that cannot be replaced (a folder, a folder without write permission) gives
// "Невозможно удалить файл: '%s' !".
//
// Several files that belong together (an XML pair) are committed as one step by an AtomicFileSet:
//
//   files::AtomicFileSet pair;
//   files::AtomicFile& h = pair.add(folder / "HM123.XML");
//   files::AtomicFile& l = pair.add(folder / "LM123.XML");
//   ... h.write(...); l.write(...);
//   pair.commit();
//
// Its commit() syncs every temporary file, then writes a journal naming them and their targets
// (".reestr-<16 hex>.commit", itself written under a temporary name and renamed when whole), then
// renames them one by one, then removes the journal. A process killed between the renames leaves
// the journal; recoverFolder() - run by the next build on that folder, and by every new
// AtomicFile there - finishes such a commit (or, when a temporary file has gone before any rename,
// removes it so that the previous files stay together) and removes the temporary files that no
// living writer holds.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace files {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Appends bytes to the temporary file.
  void write(std::string_view bytes);
  // Makes the written bytes the target's content. Once only; no write after it.
  void commit();

  const std::filesystem::path& target() const { return target_; }
  // The temporary file while it exists (empty after commit or failure).
  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  friend class AtomicFileSet;

  // Flushes the bytes to disk; the file stays open (and locked) for publish().
  void sync();
  // Renames the synced temporary file over the target.
  void publish();
  // Forgets the temporary file without removing it: a journal names it now.
  void keepForRecovery() noexcept;
  void discard() noexcept;
  void close() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool synced_ = false;
};

// Files replaced together: after commit() every target has its new content, and a process
// killed during commit() leaves a journal from which recoverFolder() finishes the step. All
// targets lie in one folder and differ from each other.
class AtomicFileSet {
 public:
  AtomicFileSet() = default;
  AtomicFileSet(const AtomicFileSet&) = delete;
  AtomicFileSet& operator=(const AtomicFileSet&) = delete;
  ~AtomicFileSet();

  // A new member, written through the returned file (which lives as long as the set).
  AtomicFile& add(std::filesystem::path target);
  // Replaces every target. Once only. A failure before the first rename leaves every target as
  // it was; one after it leaves the journal for recoverFolder() and says so.
  void commit();

  // Called after each rename of commit(); a failure thrown from it stops the commit where it
  // stands, as a kill would (tests use it to stop between the renames).
  std::function<void(const std::filesystem::path& target)> afterRename;

 private:
  std::vector<std::unique_ptr<AtomicFile>> files_;
  std::unique_ptr<AtomicFile> journal_;
  bool done_ = false;
};

// The whole file in one call: an AtomicFile written with `bytes` and committed.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Finishes or removes the unfinished commits of `folder` that no living process holds and removes
// the temporary files of killed writers. Returns one line per thing done (for the log); never
// throws (a folder that cannot be read has nothing to recover).
std::vector<std::string> recoverFolder(const std::filesystem::path& folder);

// Where the lines of the recovery that every new AtomicFile runs go (none by default).
void setRecoveryLog(std::function<void(const std::string& line)> log);

}  // namespace files
