/*
 * Splits a list of persons into numbered chunks and renders one chunk as an XML document or as a
 * worksheet. The list must be in its final order before it is split, because a chunk holds only
 * positions and both builders read the persons by those positions. The XML builder checks the
 * required dates of each person as it goes and returns the finished bytes, while the workbook
 * builder fills a book owned by the caller. Neither builder saves a file; IdentFilePath gives the
 * name for a chunk index.
 */
#include "output/ident/prs_ident.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "common/paths.h"
#include "output/excel/export_excel.h"
#include "platform/dataset/collation.h"
#include "platform/text/encoding.h"
#include "platform/xml/values.h"
#include "platform/xml/writer.h"

std::vector<IdentChunk> SplitIntoChunks(int rows, int size, bool oneWhenEmpty) {
  // A size of 0 would leave `first` unchanged in the loop below, which would then never end.
  if (size < 1) throw std::invalid_argument("the chunk size must be at least 1");
  if (rows < 0) throw std::invalid_argument("the number of rows must not be negative");
  std::vector<IdentChunk> chunks;
  if (rows == 0) {
    if (oneWhenEmpty) chunks.push_back({0, 0, 0});
    return chunks;
  }
  // 4500 rows at size 2000 give {0, 0, 2000}, {1, 2000, 2000} and {2, 4000, 500}: min() shortens
  // only the last chunk.
  for (int index = 0, first = 0; first < rows; ++index, first += size)
    chunks.push_back({index, first, std::min(size, rows - first)});
  return chunks;
}

std::filesystem::path IdentFilePath(std::string_view folder, std::string_view baseName, int index,
                                    std::string_view extension) {
  // The name is checked before it is joined to the folder, so a separator or ".." in it cannot
  // lead to another folder. Base "ident", index 0 and ".XML" give "ident_0.XML".
  if (!IsPlainFileName(baseName))
    throw std::runtime_error(
        fmt::format("Недопустимое имя файла запроса: '{}' (нужно имя без папок)", baseName));
  return PathFromText(folder) / fmt::format("{}_{}{}", baseName, index, extension);
}

namespace {

int CompareNullFirst(const var::Variant& a, const var::Variant& b) {
  // Null counts as 0 and a value as 1: Null against a value gives -1, the reverse gives 1, and two
  // Nulls give 0, so the next name part decides.
  if (a.isNull() || b.isNull()) return (a.isNull() ? 0 : 1) - (b.isNull() ? 0 : 1);
  return ds::compareText(a.text(), b.text(), false);
}

bool Blank(const var::Variant& v) {
  return v.isNull() || text::trim(v.text()).empty();
}

}  // namespace

void SortByName(std::vector<IdentPerson>& persons) {
  // Persons with equal names keep their incoming order, so the same input list always yields the
  // same chunks. A later name part is compared only when the earlier ones are equal.
  std::stable_sort(persons.begin(), persons.end(), [](const IdentPerson& a, const IdentPerson& b) {
    if (int c = CompareNullFirst(a.surname, b.surname)) return c < 0;
    if (int c = CompareNullFirst(a.name, b.name)) return c < 0;
    return CompareNullFirst(a.patronymic, b.patronymic) < 0;
  });
}

void RequireIdentDates(const IdentPerson& p) {
  auto missing = [&p](const char* what) {
    // A Null prsCdPar is shown as -1 in the message. When both dates are missing, the birth date
    // is the one reported.
    return std::runtime_error(fmt::format("PrsId: {} (Пациент с кодом {}: не указана {})",
                                          p.prsCdPar.isNull() ? -1 : p.prsCdPar.asInt(),
                                          p.prsCd.text(), what));
  };
  if (p.birthDate.isNull()) throw missing("дата рождения");
  if (p.serviceDate.isNull()) throw missing("дата оказания услуги");
}

std::string BuildPrsIdentXml(const std::vector<IdentPerson>& persons, const IdentChunk& chunk) {
  std::string bytes;
  xml::Writer out{bytes};
  out.startDocument();
  out.startElement("SM_LIST");
  // Leaves the element out for Null only; an empty text that is not Null still produces an
  // element.
  auto optional = [&out](const char* name, const var::Variant& value) {
    if (!value.isNull()) out.element(name, value.text());
  };
  for (int i = chunk.first; i < chunk.first + chunk.count; ++i) {
    // at() throws std::out_of_range when the chunk reaches past the list, for example one computed
    // from a different list.
    const IdentPerson& p = persons.at(static_cast<std::size_t>(i));
    // Checked before SM is opened, since both dates are written unconditionally below. One
    // incomplete person fails the whole chunk: the exception discards the bytes built so far.
    RequireIdentDates(p);
    out.startElement("SM");
    out.element("ID_PAC", p.prsCd.text());
    out.element("FAM", p.surname.text());
    out.element("IM", p.name.text());
    optional("OT", p.patronymic);
    out.element("DR", xml::formatDate(p.birthDate));
    // Only an exact "М" gives 1; any other value, Null included, gives 2.
    out.element("W", p.sex.stringOr("") == "М" ? "1" : "2");
    out.element("DATA_USL", xml::formatDate(p.serviceDate));
    // The fixed values are used only when type, series and number are all Null, and then
    // insurerCode is not written even if it is set. If just the number is known, NPOLIS is
    // written, SMO follows when insurerCode is present, and VPOLIS and SPOLIS are left out.
    if (p.policyType.isNull() && p.policySeries.isNull() && p.policyNumber.isNull()) {
      out.element("VPOLIS", "1");
      out.element("SPOLIS", "0000");
      out.element("NPOLIS", "0000");
      out.element("SMO", "72000");
    } else {
      optional("VPOLIS", p.policyType);
      optional("SPOLIS", p.policySeries);
      optional("NPOLIS", p.policyNumber);
      optional("SMO", p.insurerCode);
    }
    optional("SMO_OGRN", p.insurerOgrn);
    optional("SMO_OK", p.regionOkato);
    optional("DOCTYPE", p.docType);
    // Series and number made only of spaces are left out as well; a value that is written keeps
    // its own spaces.
    if (!Blank(p.docSeries)) out.element("DOCSER", p.docSeries.text());
    if (!Blank(p.docNumber)) out.element("DOCNUM", p.docNumber.text());
    optional("SNILS", p.snils);
    out.endElement();
  }
  // The root element SM_LIST is still open here and is left to endDocument, so the bytes are
  // complete only after this call.
  out.endDocument();
  return bytes;
}

void BuildPrsIdentWorkbook(sheet::Workbook& book, const std::vector<IdentXlsPerson>& persons,
                           const IdentChunk& chunk, var::Date identDate,
                           const std::function<void()>& step) {
  sheet::Worksheet& s = book.addSheet("Запрос");
  const char* const headings[] = {"Идентификатор записи",
                                  "Фамилия",
                                  "Имя",
                                  "Отчество",
                                  "Дата рождения",
                                  "СНИЛС",
                                  "Вид полиса",
                                  "Серия полиса",
                                  "Номер полиса",
                                  "Дата, на которую выдать состояние"};
  sheet::Style head;
  head.bold = true;
  head.vAlign = sheet::VAlign::Top;
  head.hAlign = sheet::HAlign::Center;
  head.wrap = true;
  head.borders = sheet::kAllBorders;
  for (int col = 1; col <= 10; ++col) s.setText(2, col, headings[col - 1], head);

  sheet::Style cell;
  cell.vAlign = sheet::VAlign::Top;
  cell.wrap = true;
  cell.borders = sheet::kAllBorders;
  sheet::Style textCell = cell;
  textCell.numFormat = "@";
  const std::string date = identDate.text();
  auto put = [&s](int row, int col, const var::Variant& v) {
    if (!v.isNull()) s.setText(row, col, v.text());
  };
  // `i` counts within the chunk, so row and record number start afresh in each workbook. For chunk
  // {1, 1000, 200} the first pass reads person 1000 and writes record number 1 in row 3.
  for (int i = 0; i < chunk.count; ++i) {
    const IdentXlsPerson& p = persons.at(static_cast<std::size_t>(chunk.first + i));
    const int row = 3 + i;
    for (int col = 1; col <= 10; ++col)
      s.setStyle(row, col, col == 8 || col == 9 ? textCell : cell);
    s.setNumber(row, 1, static_cast<double>(i + 1));
    put(row, 2, p.surname);
    put(row, 3, p.name);
    put(row, 4, p.patronymic);
    const std::string birth = excel::DateText(p.birthDate);
    if (!birth.empty()) s.setText(row, 5, birth);
    put(row, 6, p.snils);
    // A numeric policy type becomes a number cell; a text type is kept as text, and Null leaves
    // the cell empty.
    if (p.policyType.isNumeric())
      s.setNumber(row, 7, p.policyType.asDouble());
    else
      put(row, 7, p.policyType);
    put(row, 8, p.policySeries);
    put(row, 9, p.policyNumber);
    s.setText(row, 10, date);
    // Calling an empty std::function would throw, so the callback is tested first.
    if (step) step();
  }
  s.changeUsedRange([](sheet::Style& st) {
    st.fontName = "Times New Roman";
    st.fontSize = 10;
  });
}
