#include "common/errors/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <iostream>
#include <random>
#include <thread>

#include "common/paths.h"
#include "common/system.h"
#include "platform/sys/sys.h"
#include "platform/text/encoding.h"

namespace {

constexpr int kAttempts = 5;
constexpr const char* kLogFolder = "..\\..\\Log";
constexpr const char* kErrorLogName = "ErrorLog.txt";

std::tm localNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

enum class Append { Written, Failed, Refused };

// Appends the bytes in one write, so that lines of several workstations do not interleave. Only
// a regular file is appended to: a symbolic link in the log's place (dangling or not), a FIFO or
// a device or a file with a second name is refused, so that whoever may write to a shared log
// folder cannot make another user's program write to a file of theirs. A refusal is not worth
// another attempt.
Append appendBytes(const std::filesystem::path& file, const std::string& bytes) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0666);
  if (fd < 0) return errno == ELOOP || errno == ENXIO ? Append::Refused : Append::Failed;
  struct stat st {};
  // A second name (a hard link made in the log folder) would be someone else's file as well.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd);
    return Append::Refused;
  }
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  return ok ? Append::Written : Append::Failed;
}

void pause50to99ms() {
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> ms(50, 99);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms(random)));
}

}  // namespace

std::filesystem::path ErrorLogFolder() {
  return ExeDirFile(kLogFolder);
}

std::filesystem::path LocalLogFile() {
  std::filesystem::path folder = GetSpecialFolder(SpecialFolder::LocalAppData);
  if (folder.empty()) return {};
  std::filesystem::path name = sys::hostExecutablePath().filename();
  name.replace_extension(".log");
  return folder / "Ornalt" / name;
}

bool WriteErrorLog(const std::string& text) noexcept {
  // The per-user log stamps its lines itself: it gets the record without the error log's stamp.
  std::string record;
  try {
    std::tm tm = localNow();
    record = fmt::format("{} | {}\r\n", sys::computerName(), text);
    const std::string line =
        fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} | {}", tm.tm_year + 1900, tm.tm_mon + 1,
                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, record);
    std::filesystem::path folder = ErrorLogFolder();
    std::error_code ec;
    // One level only: a missing parent means the log folder is not where it belongs.
    if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directory(folder, ec);
    if (std::filesystem::is_directory(folder, ec)) {
      const std::string bytes = text::toCp1251(line);
      const std::filesystem::path file = folder / kErrorLogName;
      for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const Append result = appendBytes(file, bytes);
        if (result == Append::Written) return true;
        if (result == Append::Refused) break;
        if (attempt < kAttempts) pause50to99ms();
      }
    }
  } catch (...) {
    // falls through to the per-user log
  }
  return WriteLocalLog(record.empty() ? text : record);
}

bool WriteLocalLog(const std::string& text) noexcept {
  try {
    std::filesystem::path file = LocalLogFile();
    if (!file.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(file.parent_path(), ec);
      std::tm tm = localNow();
      std::string line =
          fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}: {}", tm.tm_mday, tm.tm_mon + 1,
                      tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, text);
      if (!line.ends_with("\r\n")) line += "\r\n";
      if (appendBytes(file, text::toCp1251(line)) == Append::Written) return true;
    }
    // The last resort of a record that no log took: the host's error stream.
    std::cerr << "reestr: no log could be written: " << text << (text.ends_with('\n') ? "" : "\n");
  } catch (...) {
  }
  return false;
}
