/*
 * Keeps sheets of cells in memory and turns them into .xlsx bytes on request. The setters fill
 * rows and lists of merges, widths and heights; a cell holds an index into one style list shared
 * by the whole workbook. bytes() replays this model into a libxlsxwriter book in a scratch folder,
 * sheet by sheet: values, then widths and heights, then merges. Closing that book writes the file,
 * which is read back before the folder is removed. save() passes the bytes to the atomic writer,
 * so the target is not touched until the whole book has been built.
 */
#include "platform/sheet/workbook.h"

#include <fmt/format.h>
#include <stdlib.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "platform/fs/atomic_file.h"

namespace sheet {
namespace {

// The grid limits of the .xlsx format: 2^20 rows and 2^14 columns. A checked column is at most
// 16383 once counted from zero, so the later casts to the 16-bit lxw_col_t lose nothing.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

void checkCell(int row, int col) {
  if (row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns)
    throw SheetError(fmt::format("Ячейка ({}, {}) вне листа", row, col));
}

// A scratch folder of our own for libxlsxwriter's files, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string;
    // afterwards it holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "sheet-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw SheetError(fmt::format("Невозможно создать временную папку: {}", std::strerror(errno)));
    path_ = pattern;
  }
  ~ScratchFolder() {
    // The error_code overload keeps a failed removal from throwing out of a destructor, which
    // would end the program if another exception were already in flight.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, possibly while the first is still in use.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Frees the book when an exception leaves bytes() early. The result of closing is dropped here, so
// the normal path releases the pointer and closes the book itself to see the error.
struct WorkbookCloser {
  void operator()(lxw_workbook* book) const { workbook_close(book); }
};

void check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR) throw SheetError(fmt::format("{}: {}", what, lxw_strerror(error)));
}

std::uint8_t lxwAlign(HAlign a) {
  switch (a) {
    case HAlign::Left:
      return LXW_ALIGN_LEFT;
    case HAlign::Center:
      return LXW_ALIGN_CENTER;
    case HAlign::Right:
      return LXW_ALIGN_RIGHT;
    case HAlign::General:
      break;
  }
  return LXW_ALIGN_NONE;
}

std::uint8_t lxwVAlign(VAlign a) {
  switch (a) {
    case VAlign::Top:
      return LXW_ALIGN_VERTICAL_TOP;
    case VAlign::Center:
      return LXW_ALIGN_VERTICAL_CENTER;
    case VAlign::Bottom:
      break;
  }
  return LXW_ALIGN_VERTICAL_BOTTOM;
}

// The formats of the file, one per style used, made when first needed.
class Formats {
 public:
  Formats(lxw_workbook* book, const Workbook& model) : book_(book), model_(model) {}
  // Returns the library format for a style index, making it on first use. Index 0 gives null,
  // which libxlsxwriter takes as the default format. The formats belong to the book and are freed
  // when it is closed, so the pointers must not be used after that.
  lxw_format* of(std::uint32_t index) {
    if (index == 0) return nullptr;
    if (index >= made_.size()) made_.resize(index + 1, nullptr);
    if (made_[index] != nullptr) return made_[index];
    const Style& s = model_.style(index);
    lxw_format* f = workbook_add_format(book_);
    if (f == nullptr) throw SheetError("Недостаточно памяти для формата ячеек");
    if (s.bold) format_set_bold(f);
    if (s.wrap) format_set_text_wrap(f);
    // One setter serves both directions: the library tells horizontal from vertical values and
    // stores them apart, so the second call does not undo the first.
    if (s.hAlign != HAlign::General) format_set_align(f, lxwAlign(s.hAlign));
    if (s.vAlign != VAlign::Bottom) format_set_align(f, lxwVAlign(s.vAlign));
    // The borders are a bit set: 9 is 1 + 8 and draws the left and bottom edges.
    if (s.borders & kBorderLeft) format_set_left(f, LXW_BORDER_THIN);
    if (s.borders & kBorderTop) format_set_top(f, LXW_BORDER_THIN);
    if (s.borders & kBorderRight) format_set_right(f, LXW_BORDER_THIN);
    if (s.borders & kBorderBottom) format_set_bottom(f, LXW_BORDER_THIN);
    if (!s.fontName.empty()) format_set_font_name(f, s.fontName.c_str());
    if (s.fontSize > 0) format_set_font_size(f, s.fontSize);
    if (!s.numFormat.empty()) format_set_num_format(f, s.numFormat.c_str());
    made_[index] = f;
    return f;
  }

 private:
  lxw_workbook* book_;
  const Workbook& model_;
  std::vector<lxw_format*> made_;
};

// Adds the sheet and writes its cells, turning positions counted from 1 into the library's
// positions counted from 0. The library refuses a name already used in the book, so duplicate
// names, which setName does not look for, surface here.
void writeSheet(lxw_workbook* book, const Worksheet& model, Formats& formats) {
  lxw_worksheet* ws = workbook_add_worksheet(book, model.name().c_str());
  if (ws == nullptr) throw SheetError(fmt::format("Невозможно добавить лист '{}'", model.name()));
  for (int r = 1; r <= model.lastRow(); ++r) {
    for (int c = 1; c <= model.lastColumn(); ++c) {
      const Cell* cell = model.cell(r, c);
      // Rows may be shorter than the sheet's last column; their missing tail comes back as null.
      if (cell == nullptr) continue;
      lxw_format* f = formats.of(cell->style);
      const auto row = static_cast<lxw_row_t>(r - 1);
      const auto col = static_cast<lxw_col_t>(c - 1);
      switch (cell->kind) {
        case Cell::Kind::Text:
          check(worksheet_write_string(ws, row, col, cell->text.c_str(), f),
                fmt::format("Лист '{}', ячейка ({}, {})", model.name(), r, c).c_str());
          break;
        case Cell::Kind::Number:
          check(worksheet_write_number(ws, row, col, cell->number, f),
                fmt::format("Лист '{}', ячейка ({}, {})", model.name(), r, c).c_str());
          break;
        case Cell::Kind::Empty:
          // An empty cell is written just for its style, such as borders; without one there is
          // nothing to store.
          if (f != nullptr) worksheet_write_blank(ws, row, col, f);
          break;
      }
    }
  }
}

}  // namespace

Worksheet::Worksheet(Workbook& book, std::string name) : book_(&book) {
  setName(std::move(name));
}

void Worksheet::setName(std::string name) {
  const std::string bad = "[]:*?/\\";
  if (name.empty() || name.find_first_of(bad) != std::string::npos)
    throw SheetError(fmt::format("Недопустимое имя листа: '{}'", name));
  // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "Реестр" is 12 bytes but 6
  // characters. The name is stored after both checks, so a refused name leaves the old one in
  // place.
  std::size_t characters = 0;
  for (unsigned char ch : name)
    if ((ch & 0xC0) != 0x80) ++characters;
  if (characters > 31) throw SheetError(fmt::format("Имя листа длиннее 31 символа: '{}'", name));
  name_ = std::move(name);
}

// Makes the cell if needed and so extends the used range: on an empty sheet at(3, 5) gives two
// rows without cells, a third with five, and a last column of 5. The reference holds until its row
// grows again.
Cell& Worksheet::at(int row, int col) {
  checkCell(row, col);
  if (static_cast<int>(rows_.size()) < row) rows_.resize(static_cast<std::size_t>(row));
  auto& cells = rows_[static_cast<std::size_t>(row - 1)];
  if (static_cast<int>(cells.size()) < col) cells.resize(static_cast<std::size_t>(col));
  if (col > lastColumn_) lastColumn_ = col;
  return cells[static_cast<std::size_t>(col - 1)];
}

// Unlike at(), this creates nothing and does not throw: a position outside the stored cells gives
// null.
const Cell* Worksheet::cell(int row, int col) const {
  if (row < 1 || col < 1 || row > static_cast<int>(rows_.size())) return nullptr;
  const auto& cells = rows_[static_cast<std::size_t>(row - 1)];
  if (col > static_cast<int>(cells.size())) return nullptr;
  return &cells[static_cast<std::size_t>(col - 1)];
}

const Style& Worksheet::styleOf(const Cell& cell) const {
  return book_->style(cell.style);
}

// An earlier number stays in the cell but is not written, because `kind` decides which value
// counts.
void Worksheet::setText(int row, int col, std::string_view text) {
  Cell& c = at(row, col);
  c.kind = Cell::Kind::Text;
  c.text.assign(text);
}

void Worksheet::setText(int row, int col, std::string_view text, const Style& style) {
  setText(row, col, text);
  at(row, col).style = book_->intern(style);
}

void Worksheet::setNumber(int row, int col, double value) {
  Cell& c = at(row, col);
  c.kind = Cell::Kind::Number;
  c.text.clear();
  c.number = value;
}

void Worksheet::setNumber(int row, int col, const var::Decimal& value) {
  // Through the decimal text, so that the binary number is the one nearest the exact amount.
  setNumber(row, col, std::strtod(value.text().c_str(), nullptr));
}

void Worksheet::setStyle(int row, int col, const Style& style) {
  at(row, col).style = book_->intern(style);
}

// Calls `edit` once per distinct old style, not once per cell: 1000 cells in two styles mean two
// calls. The edit should therefore depend on nothing but the style it is given. Missing cells are
// created, and a rectangle with its corners reversed changes nothing.
void Worksheet::change(int row1, int col1, int row2, int col2,
                       const std::function<void(Style&)>& edit) {
  checkCell(row1, col1);
  checkCell(row2, col2);
  std::map<std::uint32_t, std::uint32_t> changed;  // old style -> new style, once each
  for (int r = row1; r <= row2; ++r) {
    for (int c = col1; c <= col2; ++c) {
      Cell& cell = at(r, c);
      auto it = changed.find(cell.style);
      if (it == changed.end()) {
        // A copy, because intern() may grow the style list and move the styles, which would leave
        // a reference dangling.
        Style s = book_->style(cell.style);
        edit(s);
        it = changed.emplace(cell.style, book_->intern(s)).first;
      }
      cell.style = it->second;
    }
  }
}

void Worksheet::changeUsedRange(const std::function<void(Style&)>& edit) {
  // A sheet without cells would otherwise pass row or column 0 to change() and throw.
  if (rows_.empty() || lastColumn_ == 0) return;
  change(1, 1, lastRow(), lastColumn_, edit);
}

void Worksheet::merge(int row1, int col1, int row2, int col2) {
  checkCell(row1, col1);
  checkCell(row2, col2);
  if (row2 < row1 || col2 < col1 || (row1 == row2 && col1 == col2))
    throw SheetError(
        fmt::format("Недопустимая область объединения ({}, {})-({}, {})", row1, col1, row2, col2));
  // Creates the first cell, so that bytes() can read it without a null check. The rest of the area
  // is not created and does not widen the used range.
  at(row1, col1);
  merges_.push_back({row1, col1, row2, col2});
}

void Worksheet::setColumnWidth(int col, double width) {
  checkCell(1, col);
  // Entries are applied in the order they were added, so the last width for a column wins; heights
  // work alike. Neither extends the used range.
  widths_.emplace_back(col, width);
}

void Worksheet::setRowHeight(int row, double height) {
  checkCell(row, 1);
  heights_.emplace_back(row, height);
}

Workbook::Workbook() {
  // Must stay at index 0: new cells start with that index, and Formats gives it no format of its
  // own.
  styles_.emplace_back();  // the default style
}

Workbook::~Workbook() = default;

Worksheet& Workbook::addSheet(std::string name) {
  // The constructor is private, so make_unique cannot reach it. It throws on a bad name before
  // anything is added, and the pointer keeps the returned reference valid as more sheets are
  // added.
  sheets_.push_back(std::unique_ptr<Worksheet>(new Worksheet(*this, std::move(name))));
  return *sheets_.back();
}

// Styles are not removed or reordered, so an index given out stays good. The search goes from the
// newest back, which finds a style just added at the first comparison.
std::uint32_t Workbook::intern(const Style& style) {
  for (std::size_t i = styles_.size(); i-- > 0;)
    if (styles_[i] == style) return static_cast<std::uint32_t>(i);
  styles_.push_back(style);
  return static_cast<std::uint32_t>(styles_.size() - 1);
}

std::string Workbook::bytes() const {
  if (sheets_.empty()) throw SheetError("В книге нет ни одного листа");
  // Declared before the book, so that on an exception the book is closed first and the folder
  // removed after it.
  ScratchFolder scratch;
  const std::filesystem::path file = scratch.path() / "book.xlsx";
  std::string tmpdir = scratch.path().string();
  // Zeroed options leave constant-memory mode off, so cells remain writable in any order; the
  // merges below return to rows already written.
  lxw_workbook_options options{};
  options.tmpdir = tmpdir.data();
  {
    std::unique_ptr<lxw_workbook, WorkbookCloser> book{workbook_new_opt(file.c_str(), &options)};
    if (!book) throw SheetError("Недостаточно памяти для книги");
    Formats formats{book.get(), *this};
    for (const auto& model : sheets_) {
      writeSheet(book.get(), *model, formats);
      lxw_worksheet* ws = workbook_get_worksheet_by_name(book.get(), model->name().c_str());
      for (const auto& [col, width] : model->widths_)
        worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1),
                             width, nullptr);
      for (const auto& [row, height] : model->heights_)
        worksheet_set_row(ws, static_cast<lxw_row_t>(row - 1), height, nullptr);
      for (const auto& m : model->merges_) {
        const Cell* first = model->cell(m.row1, m.col1);
        check(worksheet_merge_range(
                  ws, static_cast<lxw_row_t>(m.row1 - 1), static_cast<lxw_col_t>(m.col1 - 1),
                  static_cast<lxw_row_t>(m.row2 - 1), static_cast<lxw_col_t>(m.col2 - 1),
                  first->kind == Cell::Kind::Text ? first->text.c_str() : "",
                  formats.of(first->style)),
              fmt::format("Лист '{}': объединение ячеек", model->name()).c_str());
        // worksheet_merge_range takes just a string, so a number is written over the first cell
        // afterwards, with the same format.
        if (first->kind == Cell::Kind::Number)
          worksheet_write_number(ws, static_cast<lxw_row_t>(m.row1 - 1),
                                 static_cast<lxw_col_t>(m.col1 - 1), first->number,
                                 formats.of(first->style));
      }
    }
    // The file is written at this point. release() comes first because workbook_close frees the
    // book even on failure, and the deleter must not close it again.
    lxw_error closed = workbook_close(book.release());
    if (closed != LXW_NO_ERROR)
      throw SheetError(fmt::format("Ошибка при записи книги: {}", lxw_strerror(closed)));
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that could not be opened leaves the stream failed and the string empty; this makes it
  // an error instead of an empty result.
  if (!in.good() && !in.eof()) throw SheetError("Ошибка при чтении временной книги");
  return bytes;
}

void Workbook::save(const std::filesystem::path& target) const {
  std::string content;
  try {
    content = bytes();
  } catch (const SheetError& e) {
    // Adds the target's name to errors from building the book. Errors of the target itself arise
    // outside this try and pass through unchanged.
    throw SheetError(fmt::format("Ошибка при записи файла: {} ({})", target.string(), e.what()));
  }
  files::writeFileAtomically(target, content);
}

}  // namespace sheet
