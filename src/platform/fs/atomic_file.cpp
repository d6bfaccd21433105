#include "platform/fs/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace files {
namespace {

constexpr int kNameAttempts = 16;

std::string reason(int error) {
  return std::strerror(error);
}

// 64 random bits as hexadecimal text, from the kernel's generator.
std::string randomSuffix() {
  std::uint64_t bits = 0;
  auto* p = reinterpret_cast<unsigned char*>(&bits);
  std::size_t done = 0;
  while (done < sizeof bits) {
    ssize_t n = ::getrandom(p + done, sizeof bits - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw FileError(fmt::format("Нет случайных чисел для имени файла: {}", reason(errno)));
    done += static_cast<std::size_t>(n);
  }
  return fmt::format("{:016x}", bits);
}

// Flushes a folder's entries (the rename) to disk.
void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename has happened; a folder we cannot open cannot be synced
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
  if (target_.filename().empty()) {
    throw FileError(
        fmt::format("Невозможно создать файл: '{}' (нет имени файла)", target_.string()));
  }
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path candidate =
        folder / fmt::format(".{}.{}.tmp", target_.filename().string(), randomSuffix());
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = std::move(candidate);
      return;
    }
    if (errno != EEXIST) break;
  }
  throw FileError(
      fmt::format("Невозможно создать файл в папке '{}': {}", folder.string(), reason(errno)));
}

AtomicFile::~AtomicFile() {
  discard();
}

void AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) throw FileError(fmt::format("Файл '{}' уже закрыт", target_.string()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      discard();
      throw FileError(
          fmt::format("Ошибка записи файла: '{}' ({})", target_.string(), reason(error)));
    }
    done += static_cast<std::size_t>(n);
  }
}

void AtomicFile::commit() {
  if (fd_ < 0) throw FileError(fmt::format("Файл '{}' уже закрыт", target_.string()));
  if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0) {
    const int error = errno;
    discard();
    throw FileError(fmt::format("Ошибка записи файла: '{}' ({})", target_.string(), reason(error)));
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    discard();
    // The writers' own text for a target that cannot be replaced.
    throw FileError(fmt::format("Невозможно удалить файл: '{}' !", target_.string()));
  }
  temporary_.clear();
  syncFolder(target_.parent_path().empty() ? "." : target_.parent_path());
}

void AtomicFile::discard() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  AtomicFile file(target);
  file.write(bytes);
  file.commit();
}

}  // namespace files
