// The services workbook of the largest workbook account (formats 0 and 1) of a calculated month
// of 100,000 visit services, written from its prepared registry dataset by the export (the
// workbook model, the look-ups of a build, the layout, the file written under a temporary name
// and renamed), against a baseline in the same run that writes the same cells with libxlsxwriter
// directly from the same dataset: the same values and texts, the diagnosis names and doctors
// taken from maps read before the clock starts, one format per kind of cell, the file written
// in place. A warm-up pair first, then pairs alternate which goes first; the median of the
// pairs' ratios counts. Then the identification request MakePrsIdentXML of the whole month with
// its time and the peak memory.
//
//   bench_workbooks [PAIRS [SERVICES]]   // 5 pairs, 100000 services
//
// Last line: "workbooks ratio X.XX target 1.30".
#include <fmt/format.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "calc_bench.h"
#include "common/texts.h"
#include "common/words.h"
#include "data/dm_addr.h"
#include "model/ref_entities.h"
#include "output/excel/export_excel.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/text/encoding.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// On Linux ru_maxrss is in kilobytes, so 204800 gives 200 MB. It is the high-water mark of the
// whole process and does not fall when memory is released.
double PeakMemoryMb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Seconds from t0 until now on the steady clock, which changes of the system time do not affect.
double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Reads the whole result into memory in a read transaction of its own, which ends on return. Meant
// for reading outside the measured time.
std::vector<std::vector<var::Variant>> Rows(db::Attachment& attachment, const std::string& sql) {
  std::vector<std::vector<var::Variant>> out;
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement st{tx, sql};
  st.execute(tx);
  while (st.fetch()) out.push_back(st.row());
  return out;
}

// What the baseline knows before it starts: the names of every diagnosis, the doctors' texts
// and the clinic.
struct Lookups {
  // Keyed by DSUN_CD.
  std::unordered_map<std::string, std::string> diagnoses;
  // Keyed by DOCT_ID; the value is the finished cell text, so the baseline formats nothing per
  // row.
  std::unordered_map<std::int64_t, std::string> doctors;
  std::string lpuName, signature;
};

// Runs once, before the timed pairs. The export makes its own look-ups inside its measured time,
// so their cost is part of the ratio.
Lookups ReadLookups(db::Attachment& attachment, TDtMdObj& dtMdObj) {
  Lookups l;
  for (const auto& r : Rows(attachment, "SELECT DSUN_CD, DS_NAME_JOIN FROM DIAGNS"))
    l.diagnoses[r[0].text()] = r[1].stringOr("");
  // The text is the surname, two initials and the doctor's code, for example "Иванов П.С. / 12".
  // Null parts become empty, but the dots and the slash stay.
  for (const auto& r :
       Rows(attachment,
            "SELECT DOCT_ID, DOCT_CD, DOCT_SURNAME, DOCT_NAME, DOCT_PATRONYMIC FROM DOCT"))
    l.doctors[r[0].asInt()] =
        fmt::format("{} {}.{}. / {}", r[2].stringOr(""), text::left(r[3].stringOr(""), 1),
                    text::left(r[4].stringOr(""), 1), r[1].stringOr(""));
  // The id has to be set before Load, and the names are read from the object only after it.
  TLPU lpu{&dtMdObj};
  lpu.SetID(GlbVar->LpuID);
  lpu.Load();
  l.lpuName = lpu.LpuName;
  l.signature =
      fmt::format("От Заказчика _____________________________ {} {} {} {}", lpu.LpuTitleHead,
                  lpu.LpuHeadSurname, lpu.LpuHeadName, lpu.LpuHeadPatronymic);
  return l;
}

// Times the whole export call as a caller sees it. The period comes from the account's parameters,
// the same ones TimeBaseline prints in its first line.
double TimeModule(ds::MemDataSet& data, TDtMdObj& dtMdObj, const fs::path& file,
                  const TReeAccSetParams& p) {
  const auto t0 = Clock::now();
  ExportReeDMSServToExcel(data, dtMdObj, file, p.DtBeg, p.DtEnd);
  return Since(t0);
}

// Writes the same sheet by hand. The dataset is shared with the export and only its cursor moves;
// the look-ups arrive ready.
double TimeBaseline(ds::MemDataSet& d, const Lookups& l, const fs::path& file,
                    const TReeAccSetParams& p) {
  const auto t0 = Clock::now();
  lxw_workbook* book = workbook_new(file.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(book, "Реестр по ДМС");
  // A new format in libxlsxwriter starts with the library's default font, so each one below goes
  // through here.
  auto font = [](lxw_format* f) {
    format_set_font_name(f, "Times New Roman");
    format_set_font_size(f, 10);
  };
  lxw_format* plain = workbook_add_format(book);
  font(plain);
  lxw_format* bold = workbook_add_format(book);
  font(bold);
  format_set_bold(bold);
  lxw_format* head = workbook_add_format(book);
  font(head);
  format_set_bold(head);
  format_set_align(head, LXW_ALIGN_CENTER);
  format_set_align(head, LXW_ALIGN_VERTICAL_TOP);
  format_set_text_wrap(head);
  format_set_border(head, LXW_BORDER_THIN);
  lxw_format* cell = workbook_add_format(book);
  font(cell);
  format_set_align(cell, LXW_ALIGN_VERTICAL_TOP);
  format_set_text_wrap(cell);
  format_set_border(cell, LXW_BORDER_THIN);
  // Like cell, but with the text number format "@". It is used for the policy number, whose digits
  // are to stay text in the spreadsheet.
  lxw_format* textCell = workbook_add_format(book);
  font(textCell);
  format_set_align(textCell, LXW_ALIGN_VERTICAL_TOP);
  format_set_text_wrap(textCell);
  format_set_border(textCell, LXW_BORDER_THIN);
  format_set_num_format(textCell, "@");

  // An earlier pass leaves the cursor behind the last row, and CUST_NAME below is read from the
  // current one, so it must be moved back first.
  d.first();
  worksheet_write_string(
      ws, 0, 0,
      fmt::format("Реестр оказанных медицинских услуг с {} по {}", p.DtBeg.text(), p.DtEnd.text())
          .c_str(),
      bold);
  worksheet_write_string(
      ws, 1, 0, fmt::format("Лечебно-профилактическое учреждение: {}", l.lpuName).c_str(), plain);
  worksheet_write_string(
      ws, 2, 0, fmt::format("Страховщик: {}", d.value("CUST_NAME").stringOr("")).c_str(), plain);
  // The order fixes the column numbers: the calls in the row loop and the widths further down use
  // the same positions 0 to 16.
  const char* const headings[] = {"№ п/п",        "Полис",
                                  "ФИО",          "ТИП УСЛУГИ",
                                  "Код услуги",   "Наименование услуги",
                                  "Кол-во услуг", "Цена",
                                  "Стоимость",    "Дата оказания услуги",
                                  "Отделение",    "ФИО врача / код врача",
                                  "МКБ-10",       "Диагноз (текст)",
                                  "№ зуба",       "Исполнитель, адрес (для сетевых ЛПУ)",
                                  "Дата рождения"};
  for (int c = 0; c < 17; ++c)
    worksheet_write_string(ws, 4, static_cast<lxw_col_t>(c), headings[c], head);
  // Field positions are looked up once, not for each row.
  const int policy = d.fieldIndex("PRSINS_POLICY_NMB"), surname = d.fieldIndex("PRS_SURNAME"),
            name = d.fieldIndex("PRS_NAME"), patronymic = d.fieldIndex("PRS_PATRONYMIC"),
            nom = d.fieldIndex("USL_CD_NOM"), uslName = d.fieldIndex("USL_NAME"),
            price = d.fieldIndex("C_USL_PRICE"), sum = d.fieldIndex("USL_SM"),
            visDt = d.fieldIndex("VIS_DT"), doctor = d.fieldIndex("DOCT_ID"),
            cDsun = d.fieldIndex("C_DSUN_CD"), dsun = d.fieldIndex("DSUN_CD"),
            birth = d.fieldIndex("PRS_DT_BITH");
  var::Decimal total{0, 2};
  // Rows count from 0 here, so the headings in row 4 are the sheet's fifth line and the data
  // starts on the sixth. The two lambdas below hold row by reference and so write to whichever row
  // the loop has reached.
  lxw_row_t row = 5;
  // An empty text is written as a blank cell with its format, so the border of the table has no
  // holes.
  auto text = [&](lxw_col_t col, const std::string& t, lxw_format* f) {
    if (t.empty())
      worksheet_write_blank(ws, row, col, f);
    else
      worksheet_write_string(ws, row, col, t.c_str(), f);
  };
  // Null gives a blank cell and not a zero. Other values are rounded to two decimals and reach the
  // double through their text.
  auto number = [&](lxw_col_t col, const var::Variant& v) {
    if (v.isNull())
      worksheet_write_blank(ws, row, col, cell);
    else
      worksheet_write_number(ws, row, col, std::strtod(v.asDecimal(2).text().c_str(), nullptr),
                             cell);
  };
  int n = 1;
  // The dataset, the sheet row and the printed number advance together, so n is always row - 4.
  for (d.first(); !d.eof(); d.next(), ++row, ++n) {
    worksheet_write_number(ws, row, 0, n, cell);
    text(1, d.value(policy).stringOr(""), textCell);
    text(2,
         fmt::format("{} {} {}", d.value(surname).stringOr(""), d.value(name).stringOr(""),
                     d.value(patronymic).stringOr("")),
         cell);
    text(3, "АМБ", cell);
    text(4, d.value(nom).stringOr(""), cell);
    text(5, d.value(uslName).stringOr(""), cell);
    // The quantity is not read from a field but worked out from the sum and the price. The helper
    // belongs to the export, so both files get the same text.
    text(6, excel::QuantityText(d.value(sum), d.value(price)), cell);
    number(7, d.value(price));
    const var::Variant rowSum = d.value(sum);
    number(8, rowSum);
    // Rows without a sum are left out of the total, which is an exact decimal until it is turned
    // into words.
    if (!rowSum.isNull()) total = total + rowSum.asDecimal(2);
    text(9, excel::DateText(d.value(visDt)), cell);
    text(10, "", cell);
    const var::Variant doc = d.value(doctor);
    std::string doctorText;
    // Two cases differ: without a doctor the cell is blank, while an id that is not in the map
    // gives the bare dots and slash that ReadLookups would build from empty names.
    if (!doc.isNull()) {
      auto it = l.doctors.find(doc.asInt());
      doctorText = it == l.doctors.end() ? " .. / " : it->second;
    }
    text(11, doctorText, cell);
    // The code shown comes from C_DSUN_CD, but the name in the next column is looked up by
    // DSUN_CD. They are separate fields and must not be merged.
    text(12, d.value(cDsun).stringOr(""), cell);
    const var::Variant code = d.value(dsun);
    std::string diagnosis;
    // A null code and a code without an entry both leave the name cell blank.
    if (!code.isNull()) {
      auto it = l.diagnoses.find(code.text());
      if (it != l.diagnoses.end()) diagnosis = it->second;
    }
    text(13, diagnosis, cell);
    text(14, "", cell);
    text(15, "", cell);
    text(16, excel::DateText(d.value(birth)), cell);
  }
  // The height applies to the heading row alone, which holds wrapped texts. The null format leaves
  // the cells' own formats in force.
  worksheet_set_row(ws, 4, 66, nullptr);
  const double widths[] = {8.43, 14.14, 19.14, 16.29, 9.57,  20.71, 5.86,  5.14, 5.14,
                           9.57, 12.71, 15.29, 4.29,  17.00, 6.57,  10.57, 9.43};
  for (int c = 0; c < 17; ++c)
    worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c],
                         nullptr);
  // After the loop row is the first free line. With 10 data rows it is 15, so the sum in words
  // goes to 16, the stamp mark to 18 and the signature to 20, counted from 0.
  worksheet_write_string(ws, row + 1, 0,
                         fmt::format("Сумма прописью: {}", SumToWordsRu(total.toDouble())).c_str(),
                         plain);
  worksheet_write_string(ws, row + 3, 0, "М.П.", plain);
  worksheet_write_string(ws, row + 5, 0, l.signature.c_str(), plain);
  // libxlsxwriter assembles and writes the file only here, so the call has to be inside the
  // measured time. A failure throws, because a time without a file would be worthless.
  if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("baseline: workbook_close");
  return Since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::stoi(argv[1]) : 5;
  const int services = argc > 2 ? std::stoi(argv[2]) : 100000;
  // The process id in the name keeps the files of simultaneous runs apart. The folder is removed
  // both on success and in the handler below.
  const fs::path root = fs::temp_directory_path() / fmt::format("bench_workbooks_{}", ::getpid());
  fs::create_directories(root);
  try {
    const calcbench::DemoMonth month{services, REESTR_SCHEMA_DIR, "workbooks"};
    auto attachment = db::Attachment::open(month.file().string());
    TDtMdObj dtMdObj{attachment};
    const calcbench::ClinicSettings settings{dtMdObj};
    // Must come before the query, which looks for the accounts and registry rows of the calculated
    // period.
    calcbench::CalculateMonth(attachment, dtMdObj);
    // Only accounts with format 0 or 1 count, measured by their rows with PRSSL_CLOSED = 1. The
    // inner joins drop accounts that have no such row, so an empty result means there is nothing
    // to export.
    const auto largest = Rows(
        attachment,
        fmt::format("SELECT FIRST 1 A.REEACC_ID, COUNT(*) FROM REEACCOUNT A JOIN REEHDITM K ON "
                    "K.REEHDITM_ID = A.REEHDITM_ID JOIN REESTR R ON R.REEACC_ID = A.REEACC_ID "
                    "AND R.PRSSL_CLOSED = 1 WHERE K.REEHD_ID = {} AND A.REEACC_FMTOUT_ID IN (0, "
                    "1) GROUP BY 1 ORDER BY 2 DESC",
                    demo::visits::kPeriod));
    if (largest.empty()) throw std::runtime_error("the month has no account with workbooks");
    TDtMdAddr addr{dtMdObj};
    TDtMdReeRslt rslt{dtMdObj};
    // rslt holds a pointer to addr, so addr is declared before it and destroyed after it.
    rslt.SetDtMdAddr(&addr);
    if (!rslt.LoadAccountParams(largest[0][0].text(), "-1"))
      throw std::runtime_error(rslt.LastError);
    ds::MemDataSet data;
    var::Decimal total{0, 2};
    // The start of the preparation. Its time is printed on its own and does not enter the ratios,
    // since both sides read the finished dataset.
    const auto prepared = Clock::now();
    if (!rslt.PrepareReeDataSet(data, total)) throw std::runtime_error(rslt.LastError);
    std::cout << fmt::format("account {}: {} registry rows, dataset prepared in {:.2f} s\n",
                             largest[0][0].text(), data.recordCount(), Since(prepared));
    const Lookups lookups = ReadLookups(attachment, dtMdObj);

    const fs::path moduleFile = root / "module.xlsx", baselineFile = root / "baseline.xlsx";
    // The warm-up pair: its times are dropped, so that first-use costs do not fall on the first
    // counted pair.
    TimeModule(data, dtMdObj, moduleFile, rslt.AccSetParams);
    TimeBaseline(data, lookups, baselineFile, rslt.AccSetParams);
    std::vector<double> ratios;
    for (int p = 0; p < pairs; ++p) {
      double module = 0, baseline = 0;
      // Even pairs start with the export and odd ones with the baseline, so neither side profits
      // each time from what the other left in the caches.
      if (p % 2 == 0) {
        module = TimeModule(data, dtMdObj, moduleFile, rslt.AccSetParams);
        baseline = TimeBaseline(data, lookups, baselineFile, rslt.AccSetParams);
      } else {
        baseline = TimeBaseline(data, lookups, baselineFile, rslt.AccSetParams);
        module = TimeModule(data, dtMdObj, moduleFile, rslt.AccSetParams);
      }
      ratios.push_back(module / baseline);
      std::cout << fmt::format("pair {}: export {:.3f} s, baseline {:.3f} s, ratio {:.2f}\n", p + 1,
                               module, baseline, module / baseline);
    }
    // Every pair overwrites the two files, so these are the sizes of the last one. A large
    // difference would hint that the contents are no longer alike.
    std::cout << fmt::format("files: export {:.2f} MB, baseline {:.2f} MB\n",
                             static_cast<double>(fs::file_size(moduleFile)) / 1e6,
                             static_cast<double>(fs::file_size(baselineFile)) / 1e6);

    // The identification request of the whole month, read by the month.
    const double before = PeakMemoryMb();
    std::string resultText;
    const auto t0 = Clock::now();
    // The fourth argument is the one LoadAccountParams got as well; the fifth joins the two codes
    // from GlbVar into one comma-separated list.
    if (!rslt.MakePrsIdentXML(root.string(), "ident", demo::visits::kPeriod, "-1",
                              fmt::format("{}, {}", GlbVar->TPP_CD_OMS, GlbVar->TPP_CD_BUDGET),
                              resultText))
      throw std::runtime_error("MakePrsIdentXML: " + rslt.LastError);
    // The peak never falls, so the request's own need shows only as far as it exceeds what the
    // exports had already reached. Equal figures mean it stayed below that.
    std::cout << fmt::format(
        "MakePrsIdentXML of the month: {:.2f} s, peak memory {:.0f} MB "
        "(before it {:.0f} MB); {}\n",
        Since(t0), PeakMemoryMb(), before, resultText);

    // Sorting comes last, since the order of the pairs no longer matters. Five pairs give index 2,
    // the middle one; an even number takes the upper of the two middle ratios, so four pairs give
    // the third smallest.
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    fs::remove_all(root);
    std::cout << fmt::format("workbooks ratio {:.2f} target 1.30", median) << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "bench_workbooks: " << e.what() << std::endl;
    fs::remove_all(root);
    return 1;
  }
}
