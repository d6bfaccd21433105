// The text of a PDF file as pdftotext (poppler-utils) reads it, one string per page, for tests
// that check what a report printed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

// The pages' texts in reading order (pdftotext -layout); throws when the file cannot be read.
inline std::vector<std::string> pdfPages(const std::filesystem::path& file) {
  if (!std::filesystem::is_regular_file(file))
    throw std::runtime_error("no PDF file " + file.string());
  std::string command = "pdftotext -layout -enc UTF-8 '";
  for (char c : file.string()) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
  command += "' - 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run pdftotext");
  std::string text;
  char buffer[8192];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
    text.append(buffer, n);
  const int status = pclose(pipe.release());
  if (status != 0) throw std::runtime_error("pdftotext failed on " + file.string() + ": " + text);
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(text.substr(start, ff - start));
  if (start < text.size() && text.find_first_not_of(" \n", start) != std::string::npos)
    pages.push_back(text.substr(start));
  return pages;
}

}  // namespace test
