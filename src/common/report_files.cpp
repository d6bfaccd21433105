/*
 * Resolves a template name to an existing regular file by probing candidate paths in order. The
 * overload without a base folder computes it and hands over to the other, which tries the
 * subfolder and then the base through FindReportFileIn. Both output texts are overwritten on the
 * way: `fileName` holds the last path tried, and `errorText` may keep the message of a failed
 * subfolder attempt after a success in the base, so it has meaning only when the result is false.
 */
#include "common/report_files.h"

#include <fmt/format.h>

#include <system_error>

#include "common/paths.h"

namespace {

// The error_code form turns an unreadable path into "not there" instead of an exception; a
// directory does not match either.
bool fileExists(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

std::string notFound(const std::filesystem::path& file) {
  return fmt::format("Файл отчета: {} не найден", file.string());
}

}  // namespace

bool FindReportFileIn(const std::filesystem::path& folder, const std::string& name,
                      std::filesystem::path& fileName, std::string& errorText) {
  try {
    // Set before the name is checked, so that the message can also name a refused path.
    fileName = folder / name;
    if (IsPlainFileName(name)) {
      if (fileExists(fileName)) return true;
      if (auto cut = name.find('_'); cut != std::string::npos) {
        fileName = folder / (name.substr(0, cut) + ".fr3");
        if (fileExists(fileName)) return true;
      }
    }
    errorText = notFound(fileName);
  } catch (const std::exception& e) {
    errorText = e.what();
  }
  return false;
}

bool FindReportFile(const std::filesystem::path& baseFolder, const std::string& subfolder,
                    const std::string& name, std::filesystem::path& fileName,
                    std::string& errorText) {
  // The subfolder is the clinic's code from the database: joined only when it cannot leave
  // the report folder.
  if (IsPlainFileName(subfolder) &&
      FindReportFileIn(baseFolder / subfolder, name, fileName, errorText))
    return true;
  return FindReportFileIn(baseFolder, name, fileName, errorText);
}

bool FindReportFile(const std::string& subfolder, const std::string& name,
                    std::filesystem::path& fileName, std::string& errorText) {
  std::filesystem::path base;
  try {
    base = ExeDirFile("..\\Report\\");
  } catch (const std::exception& e) {
    errorText = e.what();
    return false;
  }
  return FindReportFile(base, subfolder, name, fileName, errorText);
}
