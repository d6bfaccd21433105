// Report files: a failure leaves the previous file and no stray temporary file; a name in use,
// even by a dangling link, is never replaced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/service.h"

namespace {

// A report whose PDF is given bytes, or a failure while it is made.
class FakeReport : public ui::ReportDocument {
 public:
  FakeReport(std::string title, std::string bytes, bool fails = false)
      : title_(std::move(title)), bytes_(std::move(bytes)), fails_(fails) {}
  std::string title() const override { return title_; }
  int pageCount() const override { return 1; }
  double pageWidthMm(int) const override { return 210; }
  double pageHeightMm(int) const override { return 297; }
  ui::PageImage renderPage(int, double) const override { return {}; }
  std::string pdf() const override {
    if (fails_) throw std::runtime_error("no fonts");
    return bytes_;
  }

 private:
  std::string title_, bytes_;
  bool fails_;
};

std::filesystem::path freshDir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("report-file-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string contentOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string failureOf(const ui::ReportDocument& report, const std::filesystem::path& file) {
  try {
    report.writePdf(file);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return {};
}

TEST(ReportFile, AFailedReportKeepsThePreviousFileWhole) {
  const auto dir = freshDir("keep");
  const auto file = dir / "Итоги.pdf";
  FakeReport("Итоги", "%PDF old").writePdf(file);
  const std::string error = failureOf(FakeReport("Итоги", "", true), file);
  EXPECT_EQ(error, "Не удалось записать отчет в файл " + file.string() + ": no fonts");
  EXPECT_EQ(contentOf(file), "%PDF old");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"Итоги.pdf"}) << "no temporary file is left";
  std::filesystem::remove_all(dir);
}

TEST(ReportFile, ATargetThatCannotBeReplacedLeavesNoTemporaryFile) {
  const auto dir = freshDir("folder");
  const auto file = dir / "taken.pdf";
  std::filesystem::create_directories(file / "inside");
  const std::string error = failureOf(FakeReport("x", "%PDF new"), file);
  EXPECT_EQ(error.rfind("Не удалось записать отчет в файл " + file.string() + ": ", 0), 0u)
      << error;
  EXPECT_EQ(entries(dir), std::vector<std::string>{"taken.pdf"});
  EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
  std::filesystem::remove_all(dir);
}

TEST(ReportFile, ANameTakenByADanglingLinkIsNotReplaced) {
  const auto dir = freshDir("link");
  const auto elsewhere = dir / "elsewhere.pdf";
  std::filesystem::create_symlink(elsewhere, dir / "Итоги.pdf");
  const auto file = ui::writeReportFile(FakeReport("Итоги", "%PDF new"), dir);
  EXPECT_EQ(file, dir / "Итоги (2).pdf");
  EXPECT_EQ(contentOf(file), "%PDF new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "Итоги.pdf"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere)) << "nothing is written through the link";
  std::filesystem::remove_all(dir);
}

}  // namespace
