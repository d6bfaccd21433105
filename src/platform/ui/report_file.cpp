#include <fmt/format.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/fs/atomic_file.h"
#include "platform/ui/service.h"

namespace ui {

namespace {

// The title as a file name: no separators, no characters that other systems refuse in names,
// no control characters, at most about 100 bytes cut on a character boundary.
std::string fileStem(const std::string& title) {
  std::string stem;
  for (char c : title) {
    const auto b = static_cast<unsigned char>(c);
    const bool refused =
        b < 0x20 || b == 0x7F || std::string_view{"/\\:*?\"<>|"}.find(c) != std::string_view::npos;
    stem += refused ? '_' : c;
  }
  constexpr std::size_t kMaxBytes = 100;
  if (stem.size() > kMaxBytes) {
    std::size_t cut = kMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
  while (!stem.empty() && (stem.front() == ' ' || stem.front() == '.')) stem.erase(0, 1);
  return stem.empty() ? std::string{"Отчет"} : stem;
}

}  // namespace

std::filesystem::path& reportFolder() {
  static std::filesystem::path folder;
  return folder;
}

void ReportDocument::writePdf(const std::filesystem::path& file) const {
  try {
    files::writeFileAtomically(file, pdf());
  } catch (const std::exception& e) {
    throw std::runtime_error(
        fmt::format("Не удалось записать отчет в файл {}: {}", file.string(), e.what()));
  }
}

std::filesystem::path writeReportFile(const ReportDocument& report,
                                      const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    throw std::runtime_error(
        fmt::format("Не удалось создать папку отчетов {}: {}", folder.string(), ec.message()));
  }
  const std::string stem = fileStem(report.title());
  std::filesystem::path file = folder / (stem + ".pdf");
  // A dangling link counts as taken: the name is in use even though nothing is behind it.
  const auto taken = [&ec](const std::filesystem::path& p) {
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
  };
  for (int n = 2; taken(file); ++n) file = folder / fmt::format("{} ({}).pdf", stem, n);
  report.writePdf(file);
  return file;
}

std::filesystem::path FrontEnd::showReport(const ReportDocument& report) {
  return writeReportFile(report, effectiveReportFolder());
}

std::filesystem::path effectiveReportFolder() {
  if (!reportFolder().empty()) return reportFolder();
  return std::filesystem::temp_directory_path() / "reestr-reports";
}

}  // namespace ui
