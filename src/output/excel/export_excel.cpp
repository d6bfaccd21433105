/*
 * Lays out a prepared registry dataset as one of two worksheets and saves it as a workbook. Each
 * build resolves the dataset columns it needs to indexes, then walks the rows once from first() to
 * eof(), moving the dataset's own cursor. Prices, sums and dates pass through small helpers that
 * leave the cell empty for Null, so missing data does not show as zero. Diagnosis names and doctor
 * texts come from caches that live for one build, so a repeated code or doctor costs no further
 * query. The export functions save only after the whole build has returned.
 */
#include "output/excel/export_excel.h"

#include <fmt/format.h>

#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "common/texts.h"
#include "common/words.h"
#include "data/app_proc.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "model/ref_entities.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/text/encoding.h"

namespace excel {

std::string DateText(const var::Variant& value) {
  if (value.isNull()) return {};
  if (value.isTimestamp()) {
    const var::Timestamp ts = value.asTimestamp();
    // A timestamp at exactly midnight is taken as a plain date, so its time is left out.
    return ts.time.ticks == 0 ? ts.date.text() : ts.text();
  }
  if (value.isDate()) return value.asDate().text();
  return value.text();
}

std::string QuantityText(const var::Variant& sum, const var::Variant& price) {
  if (price.isNull() || sum.isNull()) return {};
  const var::Decimal p = price.asDecimal(2);
  // Units are hundredths here, so this turns away zero and negative prices and keeps the division
  // below from dividing by zero.
  if (p.units < 1) return {};
  const var::Decimal s = sum.asDecimal(2);
  // Both in kopecks: the quotient to two decimals is s * 100 / p, rounded half away from zero.
  const __int128 numerator = static_cast<__int128>(s.units) * 100;
  // Integer division cuts towards zero and the remainder takes the sign of the numerator, so the
  // rounding step moves away from zero by that sign. For 0.05 / 0.40: s = 5, p = 40, numerator
  // 500, q = 12, rest 20; 2 * 20 >= 40 makes q 13, giving "0.13". With a sum of -0.05 the same
  // steps give -12, then -13. The 128-bit type keeps s * 100 from overflowing.
  __int128 q = numerator / p.units;
  const __int128 rest = numerator % p.units;
  if (2 * (rest < 0 ? -rest : rest) >= p.units) q += numerator < 0 ? -1 : 1;
  return var::Decimal{static_cast<std::int64_t>(q), 2}.text();
}

}  // namespace excel

namespace {

using excel::DateText;
using excel::QuantityText;

// The field indexes of the registry dataset that a workbook reads, resolved once.
int Field(ds::DataSet& d, const char* name) {
  const int i = d.fieldIndex(name);
  // A missing column stops the build here by name, instead of a negative index reaching the row
  // loop.
  if (i < 0) throw std::runtime_error(fmt::format("Поле {} не найдено в наборе данных", name));
  return i;
}

// The diagnosis names of a build, each code read once.
class DiagnosisNames {
 public:
  explicit DiagnosisNames(TDtMdObj& dtMdObj) : app_(dtMdObj) {}
  // Codes are keyed by their text, and an empty name is cached like any other. The returned
  // reference points into the map or at the static empty string; later insertions do not
  // invalidate it, because an unordered_map keeps its elements in place when it grows.
  const std::string& of(const var::Variant& code) {
    static const std::string none;
    if (code.isNull()) return none;
    const std::string key = code.text();
    auto it = names_.find(key);
    if (it == names_.end()) it = names_.emplace(key, app_.GetDiagnosisName(code)).first;
    return it->second;
  }

 private:
  TAppProcObj app_;
  std::unordered_map<std::string, std::string> names_;
};

// "%s %s.%s. / %s" of every doctor of the staff table, read in one statement when first asked.
class DoctorTexts {
 public:
  explicit DoctorTexts(TDtMdObj& dtMdObj) : dtMdObj_(dtMdObj) {}
  // "" for a row without a doctor (no look-up then).
  std::string of(const var::Variant& doctorId) {
    if (doctorId.isNull()) return {};
    if (!loaded_) load();
    auto it = texts_.find(doctorId.asInt());
    // A doctor without a row reads as empty fields, as the text of an empty query.
    return it != texts_.end() ? it->second : " .. / ";
  }

 private:
  void load() {
    db::Transaction& tx = dtMdObj_.ReadTransaction();
    // The statement runs inside the shared read transaction, which has to be started before the
    // query is executed.
    tx.ensureStarted();
    db::Statement q{tx,
                    "SELECT DOCT_ID, DOCT_CD, DOCT_SURNAME, DOCT_NAME, DOCT_PATRONYMIC FROM DOCT"};
    q.execute(tx);
    while (q.fetch()) {
      // Columns count from 0 in the order of the SELECT: 2 is the surname, 3 and 4 are cut to
      // initials, 1 is the code after the slash. Null fields become "", so the dots and the slash
      // remain, as in the text that of() gives for an unknown doctor.
      const std::string name = q.getTextOr(3, ""), patronymic = q.getTextOr(4, "");
      texts_[q.getInt(0)] = fmt::format("{} {}.{}. / {}", q.getTextOr(2, ""), text::left(name, 1),
                                        text::left(patronymic, 1), q.getTextOr(1, ""));
    }
    // Set only after the last row: if the query throws, the next call reads the table again
    // instead of trusting a partly filled map.
    loaded_ = true;
  }

  TDtMdObj& dtMdObj_;
  bool loaded_ = false;
  std::unordered_map<std::int64_t, std::string> texts_;
};

void Bold(sheet::Worksheet& s, int row, int col, const std::string& text) {
  sheet::Style st;
  st.bold = true;
  s.setText(row, col, text, st);
}

// A text cell that keeps what it holds as text (leading zeros of a policy number).
void TextCell(sheet::Worksheet& s, int row, int col, const var::Variant& value) {
  // The format is set for Null as well, so the whole column is text even where no policy number is
  // known.
  s.setStyle(row, col, sheet::kTextFormat);
  if (!value.isNull()) s.setText(row, col, value.text());
}

// Writes a real number with two decimals, so the sheet can calculate with it; Null leaves the cell
// untouched.
void NumberCell(sheet::Worksheet& s, int row, int col, const var::Variant& value) {
  if (value.isNull()) return;
  s.setNumber(row, col, value.asDecimal(2));
}

void TextIfAny(sheet::Worksheet& s, int row, int col, const std::string& text) {
  if (!text.empty()) s.setText(row, col, text);
}

}  // namespace

// Fills fixed positions: the account header in rows 1 to 16, the headings in row 18, the column
// numbers in row 19 and the data from row 20. Columns without a source in the dataset stay empty
// but keep their number. Rows appear in the dataset's current order, so any sorting must be done
// before the call.
void BuildReeDMSWorkbook(sheet::Workbook& book, ds::DataSet& d, TDtMdObj& dtMdObj,
                         var::Date firstDay, var::Date lastDay) {
  DiagnosisNames diagnoses{dtMdObj};
  sheet::Worksheet& s = book.addSheet("Реестр по ДМС");

  Bold(s, 1, 1, "Версия формата реестра");
  s.setNumber(1, 2, 7.0);
  struct Label {
    int row;
    const char* text;
  };
  const Label merged[] = {{2, "Реестр оказанных услуг"},
                          {3, "По договору"},
                          {4, "Дополнительному соглашению"},
                          {5, "Акт выполненных работ"},
                          {6, "Счет на оплату"},
                          {7, "Счет-фактура"},
                          {9, "ЛПУ"},
                          {10, "Страховая компания"},
                          {12, "Банковские реквизиты ЛПУ"},
                          {13, "Суммы реестра"}};
  for (const Label& l : merged) {
    Bold(s, l.row, 1, l.text);
    // The label spans columns 1 and 2; the text is written to the left cell of the merged pair.
    s.merge(l.row, 1, l.row, 2);
  }
  Bold(s, 2, 5, "Период реестра");
  s.setText(2, 6, firstDay.text());
  s.setText(2, 7, lastDay.text());
  Bold(s, 2, 8, "Условия оплаты");
  s.setText(2, 9, "Факт");
  Bold(s, 14, 2, "Сумма без НДС");
  Bold(s, 15, 2, "НДС");
  Bold(s, 16, 2, "Сумма с НДС");

  const Label headings[] = {{1, "№"},
                            {2, "Имя"},
                            {3, "Отчество"},
                            {4, "Фамилия"},
                            {5, "Пол"},
                            {6, "Дата рождения"},
                            {8, "Номер страхового полиса"},
                            {12, "Код диагноза"},
                            {13, "Диагноз"},
                            {18, "Наименование услуги"},
                            {20, "Код услуги ЛПУ"},
                            {24, "Дата начала оказания услуги"},
                            {32, "Количество"},
                            {33, "Цена"},
                            {40, "Сумма"}};
  // Label is reused with its `row` member holding a column number; the row is fixed at 18.
  for (const Label& h : headings) s.setText(18, h.row, h.text);
  sheet::Style centred;
  centred.hAlign = sheet::HAlign::Center;
  for (int col = 1; col <= 43; ++col) {
    s.setNumber(19, col, static_cast<double>(col));
    s.setStyle(19, col, centred);
  }
  // Changes only the borders, so the centring just given to row 19 is kept. It covers all 43
  // columns, including those without a heading.
  s.change(18, 1, 19, 43, [](sheet::Style& st) { st.borders = sheet::kAllBorders; });

  // Names are looked up once, before the loop, so that each row reads its values by index.
  const int name = Field(d, "PRS_NAME"), patronymic = Field(d, "PRS_PATRONYMIC"),
            surname = Field(d, "PRS_SURNAME"), sex = Field(d, "PRS_SEX"),
            birth = Field(d, "PRS_DT_BITH"), policy = Field(d, "PRSINS_POLICY_NMB"),
            dsun = Field(d, "DSUN_CD"), uslName = Field(d, "USL_NAME"),
            uslCdExt = Field(d, "USL_CD_EXT"), group = Field(d, "USLGRP_CD"),
            dtBeg = Field(d, "DT_BEG"), visDt = Field(d, "VIS_DT"), price = Field(d, "C_USL_PRICE"),
            sum = Field(d, "USL_SM");
  int row = 20, number = 1;
  for (d.first(); !d.eof(); d.next(), ++row, ++number) {
    s.setNumber(row, 1, static_cast<double>(number));
    TextIfAny(s, row, 2, d.value(name).stringOr(""));
    TextIfAny(s, row, 3, d.value(patronymic).stringOr(""));
    TextIfAny(s, row, 4, d.value(surname).stringOr(""));
    s.setText(row, 5, d.value(sex).stringOr("") == "М" ? "Male" : "Famale");
    TextIfAny(s, row, 6, DateText(d.value(birth)));
    TextCell(s, row, 8, d.value(policy));
    // The name look-up needs the code as stored; only the text shown in column 12 goes through
    // FormatPolicySeries.
    const var::Variant code = d.value(dsun);
    TextIfAny(s, row, 12, FormatPolicySeries(code.stringOr("")));
    TextIfAny(s, row, 13, diagnoses.of(code));
    TextIfAny(s, row, 18, d.value(uslName).stringOr(""));
    TextIfAny(s, row, 20, d.value(uslCdExt).stringOr(""));
    // The service group decides which date counts as the start: groups 1 and 2 take DT_BEG, groups
    // 3 and 4 take VIS_DT. A Null group reads as 0 and, like any other number, leaves the cell
    // empty.
    const std::int64_t g = d.value(group).intOr(0);
    if (g == 1 || g == 2)
      TextIfAny(s, row, 24, DateText(d.value(dtBeg)));
    else if (g == 3 || g == 4)
      TextIfAny(s, row, 24, DateText(d.value(visDt)));
    // The quantity is derived from sum and price and is written as text, while the price and the
    // sum beside it are numbers.
    TextIfAny(s, row, 32, QuantityText(d.value(sum), d.value(price)));
    NumberCell(s, row, 33, d.value(price));
    NumberCell(s, row, 40, d.value(sum));
  }

  const double widths[] = {12, 15.43, 26, 16.29, 34.29};
  for (int col = 1; col <= 5; ++col) s.setColumnWidth(col, widths[col - 1]);
  // Runs last because it reaches only cells already in use; it changes the size alone, so bold
  // labels stay bold.
  s.changeUsedRange([](sheet::Style& st) { st.fontSize = 9; });
}

// Loads the clinic before adding the sheet, so a failed load throws with the book unchanged.
// Headings are in row 5 and data starts in row 6; the closing lines are placed relative to the
// last data row.
void BuildReeDMSServWorkbook(sheet::Workbook& book, ds::DataSet& d, TDtMdObj& dtMdObj,
                             var::Date firstDay, var::Date lastDay) {
  TLPU lpu{&dtMdObj};
  // The ID selects the record that Load() reads, so it must be set first.
  lpu.SetID(GetGlbVar(dtMdObj).LpuID);
  if (!lpu.Load()) throw std::runtime_error(lpu.ErrorMsg());
  DiagnosisNames diagnoses{dtMdObj};
  DoctorTexts doctors{dtMdObj};
  d.first();
  // The insurer is taken from the first row and stands for the whole sheet, which presumes that
  // all rows share it. An empty dataset gives an empty name.
  const std::string insurer = d.eof() ? std::string{} : d.value("CUST_NAME").stringOr("");

  sheet::Worksheet& s = book.addSheet("Реестр по ДМС");
  Bold(s, 1, 1,
       fmt::format("Реестр оказанных медицинских услуг с {} по {}", firstDay.text(),
                   lastDay.text()));
  s.setText(2, 1, fmt::format("Лечебно-профилактическое учреждение: {}", lpu.LpuName));
  s.setText(3, 1, fmt::format("Страховщик: {}", insurer));

  const char* const headings[] = {"№ п/п",        "Полис",
                                  "ФИО",          "ТИП УСЛУГИ",
                                  "Код услуги",   "Наименование услуги",
                                  "Кол-во услуг", "Цена",
                                  "Стоимость",    "Дата оказания услуги",
                                  "Отделение",    "ФИО врача / код врача",
                                  "МКБ-10",       "Диагноз (текст)",
                                  "№ зуба",       "Исполнитель, адрес (для сетевых ЛПУ)",
                                  "Дата рождения"};
  sheet::Style head;
  head.bold = true;
  head.vAlign = sheet::VAlign::Top;
  head.hAlign = sheet::HAlign::Center;
  head.wrap = true;
  head.borders = sheet::kAllBorders;
  for (int col = 1; col <= 17; ++col) s.setText(5, col, headings[col - 1], head);

  sheet::Style cell;
  cell.vAlign = sheet::VAlign::Top;
  cell.wrap = true;
  cell.borders = sheet::kAllBorders;
  // Copied after the common settings are complete, so the policy column differs from the others
  // only in its text format.
  sheet::Style textCell = cell;
  textCell.numFormat = "@";

  const int policy = Field(d, "PRSINS_POLICY_NMB"), surname = Field(d, "PRS_SURNAME"),
            name = Field(d, "PRS_NAME"), patronymic = Field(d, "PRS_PATRONYMIC"),
            nom = Field(d, "USL_CD_NOM"), uslName = Field(d, "USL_NAME"),
            price = Field(d, "C_USL_PRICE"), sum = Field(d, "USL_SM"), visDt = Field(d, "VIS_DT"),
            doctor = Field(d, "DOCT_ID"), cDsun = Field(d, "C_DSUN_CD"), dsun = Field(d, "DSUN_CD"),
            birth = Field(d, "PRS_DT_BITH");
  var::Decimal total{0, 2};
  int row = 6, number = 1;
  for (d.first(); !d.eof(); d.next(), ++row, ++number) {
    // All 17 cells get their style before any value is written, so cells that stay empty still
    // have borders. Columns 11, 15 and 16 receive no value in this loop.
    for (int col = 1; col <= 17; ++col) s.setStyle(row, col, col == 2 ? textCell : cell);
    s.setNumber(row, 1, static_cast<double>(number));
    const var::Variant policyNumber = d.value(policy);
    if (!policyNumber.isNull()) s.setText(row, 2, policyNumber.text());
    s.setText(row, 3,
              fmt::format("{} {} {}", d.value(surname).stringOr(""), d.value(name).stringOr(""),
                          d.value(patronymic).stringOr("")));
    s.setText(row, 4, "АМБ");
    TextIfAny(s, row, 5, d.value(nom).stringOr(""));
    TextIfAny(s, row, 6, d.value(uslName).stringOr(""));
    TextIfAny(s, row, 7, QuantityText(d.value(sum), d.value(price)));
    NumberCell(s, row, 8, d.value(price));
    const var::Variant rowSum = d.value(sum);
    NumberCell(s, row, 9, rowSum);
    // Added up as exact decimals, so no binary rounding error builds up over many rows. A Null sum
    // is skipped: 150.50, Null and 49.50 give 200.00.
    if (!rowSum.isNull()) total = total + rowSum.asDecimal(2);
    TextIfAny(s, row, 10, DateText(d.value(visDt)));
    TextIfAny(s, row, 12, doctors.of(d.value(doctor)));
    // Columns 13 and 14 read different fields: the code shown comes from C_DSUN_CD, the name is
    // looked up by DSUN_CD.
    TextIfAny(s, row, 13, d.value(cDsun).stringOr(""));
    TextIfAny(s, row, 14, diagnoses.of(d.value(dsun)));
    TextIfAny(s, row, 17, DateText(d.value(birth)));
  }

  s.setRowHeight(5, 66);
  const double widths[] = {8.43, 14.14, 19.14, 16.29, 9.57,  20.71, 5.86,  5.14, 5.14,
                           9.57, 12.71, 15.29, 4.29,  17.00, 6.57,  10.57, 9.43};
  for (int col = 1; col <= 17; ++col) s.setColumnWidth(col, widths[col - 1]);
  // After the loop `row` is one past the last data row. With three rows (6 to 8) it is 9, so the
  // words go to row 10, the stamp mark to 12 and the signature to 14; with none they start at row
  // 7.
  s.setText(row + 1, 1, fmt::format("Сумма прописью: {}", SumToWordsRu(total.toDouble())));
  s.setText(row + 3, 1, "М.П.");
  s.setText(row + 5, 1,
            fmt::format("От Заказчика _____________________________ {} {}", lpu.LpuTitleHead,
                        fmt::format("{} {} {}", lpu.LpuHeadSurname, lpu.LpuHeadName,
                                    lpu.LpuHeadPatronymic)));
  // Sets font name and size only, after all text is in place, so borders, wrapping and the bold
  // title are kept.
  s.changeUsedRange([](sheet::Style& st) {
    st.fontName = "Times New Roman";
    st.fontSize = 10;
  });
}

void ExportReeDMSToExcel(ds::DataSet& reeDataSet, TDtMdObj& dtMdObj,
                         const std::filesystem::path& file, var::Date firstDay, var::Date lastDay) {
  sheet::Workbook book;
  BuildReeDMSWorkbook(book, reeDataSet, dtMdObj, firstDay, lastDay);
  book.save(file);
}

void ExportReeDMSServToExcel(ds::DataSet& reeDataSet, TDtMdObj& dtMdObj,
                             const std::filesystem::path& file, var::Date firstDay,
                             var::Date lastDay) {
  sheet::Workbook book;
  BuildReeDMSServWorkbook(book, reeDataSet, dtMdObj, firstDay, lastDay);
  book.save(file);
}
