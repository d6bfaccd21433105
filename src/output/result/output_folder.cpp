#include "output/result/output_folder.h"

#include <fmt/format.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/errors/error_log.h"
#include "common/paths.h"
#include "platform/fs/atomic_file.h"

namespace {

// Every new file of the module finishes what a killed writer left in its folder; what it did goes
// to the error log, where whoever looks after the workstations reads it.
const bool kRecoveryLogged = [] {
  files::setRecoveryLog([](const std::string& line) { WriteErrorLog(line); });
  return true;
}();

}  // namespace

void PrepareOutputFolder(const std::string& folder) {
  (void)kRecoveryLogged;
  const std::filesystem::path path = PathFromText(folder.empty() ? std::string{"."} : folder);
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status))
    throw std::runtime_error(fmt::format("Папка для файлов не найдена: '{}'", folder));
  if (!std::filesystem::is_directory(status))
    throw std::runtime_error(fmt::format("Путь для файлов не является папкой: '{}'", folder));
  // The log names the folder whole: it is read on another day, from another folder.
  for (const std::string& line : files::recoverFolder(std::filesystem::absolute(path, ec)))
    WriteErrorLog(line);
  try {
    // The writers' first step, tried now: a temporary file made in the folder and removed.
    files::AtomicFile probe{path / "probe"};
  } catch (const files::FileError& e) {
    throw std::runtime_error(e.what());
  }
}
