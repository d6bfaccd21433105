// Writing a file so that its readers see either the previous file or the whole new one.
//
//   files::AtomicFile out("/srv/out/HM123.XML");   // a new temporary file beside the target
//   out.write(header);
//   out.write(body);
//   out.commit();                                   // synced, then renamed over the target
//
// The temporary file is made in the target's folder under an unpredictable name, exclusively
// (never an existing file, never through a symbolic link) with the permissions a new file gets.
// commit() flushes it to disk, renames it over the target (a link in the target's place is
// replaced, never followed) and syncs the folder. An AtomicFile destroyed before commit(), or a
// commit() that fails, removes the temporary file and leaves the target as it was.
// Failures throw files::FileError with a text that names the file; a target that cannot be
// replaced (a folder, a folder without write permission) gives "Невозможно удалить файл: '%s' !".
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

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
  void discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
};

// The whole file in one call: an AtomicFile written with `bytes` and committed.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace files
