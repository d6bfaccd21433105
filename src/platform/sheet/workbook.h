// Workbooks built in memory and written as Office Open XML (.xlsx) files with libxlsxwriter.
// A cell keeps a text or a number and a style (bold, font, alignment, wrap, borders, number
// format); styles can be changed cell by cell or over a range after the values are in, as a
// spreadsheet program allows, because the file is only laid out when it is saved.
//
//   sheet::Workbook book;
//   sheet::Worksheet& s = book.addSheet("Реестр");
//   s.setText(1, 1, "№");
//   s.setText(2, 2, "0012345", sheet::kTextFormat);   // a text cell: leading zeros stay
//   s.setNumber(2, 3, var::Decimal{123450, 2});
//   s.change(1, 1, 2, 3, [](sheet::Style& st) { st.borders = sheet::kAllBorders; });
//   book.save("/srv/out/R1.xlsx");
//
// Rows and columns count from 1, as the cells of a worksheet are addressed. save() lays the
// workbook out in a private scratch folder, then writes it under a temporary name beside the
// target and renames it over the target (files::AtomicFile): a failure keeps the previous file
// and leaves no partial one. Failures throw sheet::SheetError (files::FileError for the target
// itself) with a text that names the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant/variant.h"

namespace sheet {

class SheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class HAlign : std::uint8_t { General, Left, Center, Right };
enum class VAlign : std::uint8_t { Bottom, Top, Center };

// Border edges of a cell (a continuous thin line each).
inline constexpr std::uint8_t kBorderLeft = 1, kBorderTop = 2, kBorderRight = 4, kBorderBottom = 8,
                              kAllBorders = 15;

struct Style {
  bool bold = false;
  bool wrap = false;
  HAlign hAlign = HAlign::General;
  VAlign vAlign = VAlign::Bottom;
  std::uint8_t borders = 0;
  std::string fontName;   // empty: the workbook's default
  double fontSize = 0.0;  // 0: the default
  std::string numFormat;  // empty: General; "@" keeps what is typed as text
  bool operator==(const Style&) const = default;
};

// A style with the text number format, for cells such as policy numbers.
inline const Style kTextFormat{false, false, HAlign::General, VAlign::Bottom, 0, {}, 0.0, "@"};

struct Cell {
  enum class Kind : std::uint8_t { Empty, Text, Number } kind = Kind::Empty;
  std::string text;
  double number = 0.0;
  std::uint32_t style = 0;  // index into the workbook's styles; 0 is the default style
};

class Workbook;

class Worksheet {
 public:
  const std::string& name() const { return name_; }
  // Excel's rules: 1 to 31 characters, none of []:*?/\ (SheetError otherwise).
  void setName(std::string name);

  // Values keep the cell's style unless one is given.
  void setText(int row, int col, std::string_view text);
  void setText(int row, int col, std::string_view text, const Style& style);
  void setNumber(int row, int col, double value);
  // An exact amount, written as the nearest binary number (what the file format holds).
  void setNumber(int row, int col, const var::Decimal& value);
  void setStyle(int row, int col, const Style& style);
  // Changes the style of every cell of the rectangle (blank cells included).
  void change(int row1, int col1, int row2, int col2, const std::function<void(Style&)>& edit);
  // The edit on every cell of the used range (A1 to the last row and column with a cell).
  void changeUsedRange(const std::function<void(Style&)>& edit);
  // One merged area; its value is that of its first cell.
  void merge(int row1, int col1, int row2, int col2);
  void setColumnWidth(int col, double width);  // in characters
  void setRowHeight(int row, double height);   // in points

  // Reading back what was put in (null: no cell there).
  const Cell* cell(int row, int col) const;
  const Style& styleOf(const Cell& cell) const;
  int lastRow() const { return static_cast<int>(rows_.size()); }
  int lastColumn() const { return lastColumn_; }

 private:
  friend class Workbook;
  struct Area {
    int row1, col1, row2, col2;
  };
  Worksheet(Workbook& book, std::string name);
  Cell& at(int row, int col);

  Workbook* book_;
  std::string name_;
  std::vector<std::vector<Cell>> rows_;
  int lastColumn_ = 0;
  std::vector<Area> merges_;
  std::vector<std::pair<int, double>> widths_;
  std::vector<std::pair<int, double>> heights_;
};

class Workbook {
 public:
  Workbook();
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // A new sheet at the end (its name checked as setName does).
  Worksheet& addSheet(std::string name);
  int sheetCount() const { return static_cast<int>(sheets_.size()); }
  Worksheet& sheet(int index) { return *sheets_.at(static_cast<std::size_t>(index)); }

  // The index of a style, the same for equal styles.
  std::uint32_t intern(const Style& style);
  const Style& style(std::uint32_t index) const { return styles_.at(index); }

  // Writes the file (see the header); the workbook stays as it is and can be saved again.
  void save(const std::filesystem::path& target) const;
  // The bytes of the .xlsx file as save() would write them.
  std::string bytes() const;

 private:
  std::vector<std::unique_ptr<Worksheet>> sheets_;
  std::vector<Style> styles_;
};

}  // namespace sheet
