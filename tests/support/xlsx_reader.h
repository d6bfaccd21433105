// Reads an .xlsx file back with an independent reader (python3-openpyxl through /usr/bin/python3)
// and gives its sheets, cells (value, type, number format, font, alignment, borders), merged
// areas, column widths and row heights.
//
//   xlsxread::Book book = xlsxread::Read("/tmp/R1.xlsx");
//   const xlsxread::Sheet& s = book.sheet("Реестр по ДМС");
//   EXPECT_EQ(s.at(20, 8).value, "007");   // the cell H20
//   EXPECT_EQ(s.at(20, 8).type, "s");      // openpyxl's data type: s text, n number
//
// Throws std::runtime_error when the reader fails (a file it cannot open is not a workbook).
#pragma once

#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace xlsxread {

struct CellInfo {
  std::string value;  // text, or the number as Python writes it ("12.5", "7"); "" when empty
  std::string type;   // "s", "n", or "" for an empty cell
  double number = 0;  // for "n"
  std::string numFormat;
  bool bold = false;
  std::string fontName;
  double fontSize = 0;
  std::string hAlign, vAlign;
  bool wrap = false;
  std::string left, right, top, bottom;  // border styles ("thin") or ""
};

struct Sheet {
  std::string name;
  int maxRow = 0, maxColumn = 0;
  std::map<std::pair<int, int>, CellInfo> cells;
  std::vector<std::string> merged;       // "A2:B2"
  std::map<std::string, double> widths;  // by column letter
  std::map<int, double> heights;
  // An empty CellInfo where the file has no cell.
  const CellInfo& at(int row, int col) const {
    static const CellInfo empty;
    auto it = cells.find({row, col});
    return it == cells.end() ? empty : it->second;
  }
  bool isMerged(const std::string& area) const {
    for (const auto& m : merged)
      if (m == area) return true;
    return false;
  }
};

struct Book {
  std::vector<Sheet> sheets;
  const Sheet& sheet(const std::string& name) const {
    for (const auto& s : sheets)
      if (s.name == name) return s;
    throw std::runtime_error("no sheet '" + name + "'");
  }
};

// The width a file stores for a column that shows `characters` characters of the default font
// (whole pixels of 7 per character plus 5 of padding, in 1/256 steps), as Excel and libxlsxwriter
// write it.
inline double storedWidth(double characters) {
  const double pixels = static_cast<double>(static_cast<long>(characters * 7 + 0.5) + 5);
  return static_cast<double>(static_cast<long>(pixels / 7 * 256)) / 256;
}

inline const char* kReaderScript = R"PY(
import json, sys, openpyxl
from openpyxl.utils import get_column_letter
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    cells = []
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            v = c.value
            t = c.data_type if v is not None else ""
            if v is None:
                text = ""
            elif isinstance(v, float) and v.is_integer():
                text = str(int(v))
            else:
                text = str(v)
            b = c.border
            cells.append({"r": c.row, "c": c.column, "v": text, "t": t,
                          "n": float(v) if t == "n" else 0.0,
                          "fmt": c.number_format, "bold": bool(c.font.b),
                          "font": c.font.name or "", "size": float(c.font.sz or 0),
                          "h": c.alignment.horizontal or "", "va": c.alignment.vertical or "",
                          "wrap": bool(c.alignment.wrap_text),
                          "bl": b.left.style or "", "br": b.right.style or "",
                          "bt": b.top.style or "", "bb": b.bottom.style or ""})
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.width}
    heights = {str(k): d.height for k, d in ws.row_dimensions.items() if d.height}
    out.append({"name": ws.title, "maxRow": ws.max_row, "maxCol": ws.max_column,
                "cells": cells, "merged": [str(m) for m in ws.merged_cells.ranges],
                "widths": widths, "heights": heights})
json.dump(out, sys.stdout, ensure_ascii=False)
)PY";

inline Book Read(const std::filesystem::path& file) {
  const auto script = std::filesystem::temp_directory_path() /
                      ("xlsx_reader_" + std::to_string(::getpid()) + ".py");
  {
    std::ofstream out(script);
    out << kReaderScript;
  }
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe{::popen(command.c_str(), "r"), ::pclose};
  if (!pipe) throw std::runtime_error("cannot run the workbook reader");
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
    text.append(buffer, n);
  const int status = ::pclose(pipe.release());
  if (status != 0 || text.empty())
    throw std::runtime_error("the workbook reader failed on " + file.string());
  const auto json = nlohmann::json::parse(text);
  Book book;
  for (const auto& s : json) {
    Sheet sheet;
    sheet.name = s["name"];
    sheet.maxRow = s["maxRow"];
    sheet.maxColumn = s["maxCol"];
    for (const auto& c : s["cells"]) {
      CellInfo info;
      info.value = c["v"];
      info.type = c["t"];
      info.number = c["n"];
      info.numFormat = c["fmt"];
      info.bold = c["bold"];
      info.fontName = c["font"];
      info.fontSize = c["size"];
      info.hAlign = c["h"];
      info.vAlign = c["va"];
      info.wrap = c["wrap"];
      info.left = c["bl"];
      info.right = c["br"];
      info.top = c["bt"];
      info.bottom = c["bb"];
      sheet.cells[{c["r"].get<int>(), c["c"].get<int>()}] = info;
    }
    for (const auto& m : s["merged"]) sheet.merged.push_back(m);
    for (const auto& [k, v] : s["widths"].items()) sheet.widths[k] = v;
    for (const auto& [k, v] : s["heights"].items()) sheet.heights[std::stoi(k)] = v;
    book.sheets.push_back(std::move(sheet));
  }
  return book;
}

}  // namespace xlsxread
