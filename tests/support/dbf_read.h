// A DBF file as the independent reader python3-dbfread sees it: every record's non-blank values
// by field name with the reader's own type (text right-trimmed by the reader, numbers, dates).
//
//   dbftest::File f = dbftest::Read("/tmp/M1.DBF");
//   EXPECT_EQ(f.records[0].at("FAM").text, "ИВАНОВ");
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace dbftest {

struct Value {
  std::string kind;  // "str", "int", "float", "date"
  std::string text;
};

struct File {
  std::vector<std::map<std::string, Value>> records;
};

inline File Read(const std::filesystem::path& file) {
  const std::filesystem::path script =
      std::filesystem::path(REESTR_TEST_DATA_DIR) / "support" / "dbf_read.py";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe.release());
  if (status != 0) throw std::runtime_error("dbfread failed on " + file.string());
  File result;
  std::istringstream lines{out};
  std::string line;
  bool counted = false;
  while (std::getline(lines, line)) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
      const std::size_t tab = line.find('\t', at);
      if (tab == std::string::npos) break;
      parts.push_back(line.substr(at, tab - at));
      at = tab + 1;
    }
    parts.push_back(line.substr(at));
    if (parts[0] == "COUNT") {
      result.records.resize(std::stoul(parts[1]));
      counted = true;
    } else if (parts.size() == 5) {
      const std::size_t rec = std::stoul(parts[1]);
      if (result.records.size() <= rec) result.records.resize(rec + 1);
      result.records[rec][parts[2]] = Value{parts[3], parts[4]};
    }
  }
  if (!counted) throw std::runtime_error("dbfread gave no count for " + file.string());
  return result;
}

}  // namespace dbftest
