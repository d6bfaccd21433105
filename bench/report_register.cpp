// The printed register of the largest account of a calculated demo month, from the prepared
// registry dataset to the PDF: the report engine with the module's value event (a register
// template of a title, column headers printed again on every sheet, one framed row per registry
// line with a variable the value event looks up, the total and the page numbers) against a
// baseline that paints the same texts and lines with QPainter on a QPdfWriter straight from the
// same dataset. Both PDFs are read back with pdftotext and must be equal. Pairs alternate which
// goes first; the median of five pairs' ratios counts. Besides the ratio: the statements the
// value event ran per print and the peak memory.
//
//   bench_report_register [SERVICES [SCHEMA_DIR]]     // 100000 visit services by default
//
// Last line: "report_register ratio X.XX target 1.50".
#include <fmt/format.h>

#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "calc_bench.h"
#include "data/dm_addr.h"
#include "data/glbvar.h"
#include "output/reports/ree_reports.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/report/datasets.h"
#include "platform/report/painting.h"
#include "platform/report/report.h"
#include "support/pdf_text.h"

namespace {

// Odd, so that the median is the ratio of one actual pair.
constexpr int kRuns = 5;
using calcbench::Clock;
using calcbench::Seconds;

// One template unit, 1/96 inch, in millimetres. The layout constants below are in millimetres:
// TemplateXml divides by kUnit for the engine, and Baseline uses them directly, so a changed size
// reaches both sides.
constexpr double kUnit = 25.4 / 96;
constexpr double kPaperW = 297, kPaperH = 210, kMargin = 10;
constexpr double kTitleH = 10, kHeadH = 6, kRowH = 5, kFootH = 6, kPageFootH = 6;
constexpr double kGapX = 2 * kUnit, kGapY = 1 * kUnit, kLine = 1 * kUnit;

// One column of the register, read by both TemplateXml and Baseline. A numeric column is aligned
// to the right and formatted with two decimals in its rows; its heading stays on the left.
struct Column {
  const char* title;
  const char* text;  // the memo's text
  double width;      // mm
  bool numeric;
};
// Baseline does not evaluate the bracketed expressions. It builds the same texts in its cells
// array, in this order, so a column that is added, moved or changed here has to be changed there
// too.
const Column kColumns[] = {
    {"№", "[Line#]", 12, false},
    {"Фамилия, имя", "[frxDBDSRee.\"PRS_SURNAME\"] [frxDBDSRee.\"PRS_NAME\"]", 45, false},
    {"Код услуги", "[frxDBDSRee.\"USL_CD_NOM\"]", 25, false},
    {"Услуга", "[frxDBDSRee.\"USL_NAME\"]", 55, false},
    {"Дата", "[frxDBDSRee.\"DT_BEG\"]", 22, false},
    {"Полис", "[PersInsPolicy]", 90, false},
    {"Кол-во", "[frxDBDSRee.\"USL_QTY\"]", 18, true},
    {"Сумма", "[frxDBDSRee.\"USL_SM\"]", 27, true},
};

// The memo expressions contain double quotes and angle brackets, which cannot stand as they are in
// a quoted XML attribute. Working byte by byte is fine for the Cyrillic texts, because no byte of
// a multi-byte UTF-8 character equals one of these three ASCII characters.
std::string Attr(const std::string& s) {
  std::string out;
  for (char c : s)
    out += c == '"'   ? std::string("&quot;")
           : c == '<' ? std::string("&lt;")
           : c == '>' ? std::string("&gt;")
                      : std::string(1, c);
  return out;
}

// Takes millimetres and writes template units: a 12 mm column becomes 12 / 0.264583, about 45.35.
// Left is counted from the band's edge, so the page margin is not in it. Font.Height -12
// corresponds to the 9 points that Baseline sets, 12 * 72 / 96.
std::string MemoXml(double left, double width, double height, const std::string& text, bool bold,
                    bool right, bool numeric, bool frame) {
  return fmt::format(
      "<TfrxMemoView Name=\"M\" Left=\"{}\" Top=\"0\" Width=\"{}\" Height=\"{}\" "
      "Font.Name=\"Arial\" Font.Height=\"-12\"{}{}{}{} Text=\"{}\"/>",
      left / kUnit, width / kUnit, height / kUnit, bold ? " Font.Style=\"1\"" : "",
      right ? " HAlign=\"haRight\"" : "", frame ? " Frame.Typ=\"15\"" : "",
      numeric ? " DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2n\"" : "",
      Attr(text));
}

// Builds the register template from kColumns and the band heights, so that it cannot drift from
// the sizes Baseline uses.
std::string TemplateXml() {
  std::string head, row;
  double x = 0;
  // x is the left edge of the next column. After the loop it holds the width of the whole table,
  // which the title, total and page number memos then take.
  for (const Column& c : kColumns) {
    head += MemoXml(x, c.width, kHeadH, c.title, true, false, false, true);
    row += MemoXml(x, c.width, kRowH, c.text, false, c.numeric, c.numeric, true);
    x += c.width;
  }
  // The arguments fill the placeholders by position, so a new attribute needs its value at the
  // same place in the list. Paper size and margins go in as millimetres, band heights as template
  // units.
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"Page1\" "
      "PaperWidth=\"{}\" PaperHeight=\"{}\" LeftMargin=\"{}\" RightMargin=\"{}\" "
      "TopMargin=\"{}\" BottomMargin=\"{}\">"
      "<TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"{}\">{}</TfrxReportTitle>"
      "<TfrxHeader Name=\"H\" Top=\"1\" Height=\"{}\" ReprintOnNewPage=\"True\" "
      "Visible=\"[IsShowColBand]\">{}</TfrxHeader>"
      "<TfrxMasterData Name=\"MasterData1\" Top=\"2\" Height=\"{}\" "
      "DataSet=\"frxDBDSRee\">{}</TfrxMasterData>"
      "<TfrxFooter Name=\"F\" Top=\"3\" Height=\"{}\">{}</TfrxFooter>"
      "<TfrxPageFooter Name=\"PF\" Top=\"4\" Height=\"{}\">{}</TfrxPageFooter>"
      "</TfrxReportPage></TfrxReport>",
      kPaperW, kPaperH, kMargin, kMargin, kMargin, kMargin, kTitleH / kUnit,
      MemoXml(0, x, kTitleH, "[RepTitle] № [ReeAccNmb]", true, false, false, false), kHeadH / kUnit,
      head, kRowH / kUnit, row, kFootH / kUnit,
      MemoXml(0, x, kFootH, "Итого: [SUM(<frxDBDSRee.\"USL_SM\">,MasterData1)]", true, true, true,
              false),
      kPageFootH / kUnit,
      MemoXml(0, x, kPageFootH, "Страница [Page#] из [TotalPages#]", false, true, false, false));
}

// The engine: the template read, the report laid out through the value event, the PDF written.
double Engine(TReeReports& reports, TDtMdReeRslt& rslt, const std::filesystem::path& templ,
              const std::filesystem::path& file) {
  // The clock covers reading the template, the layout and writing the PDF; the dataset was
  // prepared before.
  const auto start = Clock::now();
  report::Report r;
  r.loadFromFile(templ);
  report::DbDataSet data{rslt.clDSReestr};
  // The name must be the one the template uses in its DataSet attribute and in the field
  // expressions.
  r.addDataset("frxDBDSRee", data);
  // The lambda holds reports by reference and forwards the names the report asks for, such as
  // PersInsPolicy, to the module's own handler. Its look-ups are therefore part of the engine's
  // time.
  r.setValueEvent([&](const std::string& name, var::Variant& value) {
    reports.frxReportGetValue(name, value);
  });
  const auto doc = r.prepare();
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the clock is read.
  std::ofstream(file, std::ios::binary) << doc->pdf();
  return Seconds(Clock::now() - start);
}

// "%2.2n": two decimals, thousands grouped.
report::NumberFormat Grouped() {
  // The number of decimals is not set here and comes from the default of NumberFormat, so a change
  // of that default would show up in the baseline's sums.
  report::NumberFormat f;
  f.numeric = true;
  f.groups = true;
  return f;
}

// A timestamp at exactly midnight is printed as a date alone, so a DT_BEG without a time of day
// gets no 00:00:00. A timestamp with another time keeps its full text. Numbers are grouped only
// for numeric columns.
std::string Text(const var::Variant& v, bool numeric) {
  if (v.isTimestamp() && v.asTimestamp().time.text() == "00:00:00") return v.asDate().text();
  if (numeric && v.isNumeric()) return report::formatNumber(v, Grouped());
  return v.text();
}

// The baseline: the same texts and frames placed and painted by hand from the dataset.
double Baseline(ds::MemDataSet& rows, const std::map<std::int64_t, std::string>& insurers,
                const std::string& title, const std::filesystem::path& file) {
  const auto start = Clock::now();
  const double dpm = report::kPdfResolution / 25.4;
  report::FontSpec spec;
  spec.pointSize = 9;
  const QFont plain = report::toQFont(spec);
  spec.bold = true;
  const QFont bold = report::toQFont(spec);
  // The indexes are found once here, so that the row loop does not search by field name.
  const int fieldSurname = rows.fieldIndex("PRS_SURNAME"), fieldName = rows.fieldIndex("PRS_NAME"),
            fieldCode = rows.fieldIndex("USL_CD_NOM"), fieldUsl = rows.fieldIndex("USL_NAME"),
            fieldBeg = rows.fieldIndex("DT_BEG"), fieldIns = rows.fieldIndex("INSC_CD"),
            fieldSer = rows.fieldIndex("PRSINS_POLICY_SER"),
            fieldNmb = rows.fieldIndex("PRSINS_POLICY_NMB"), fieldQty = rows.fieldIndex("USL_QTY"),
            fieldSm = rows.fieldIndex("USL_SM");
  // Pages of rows: the title and the header on the first, the header again on every other.
  const double limit = kPaperH - kMargin - kPageFootH;
  // With these sizes the limit is 210 - 10 - 6 = 194 mm; rows start at 26 mm on the first page and
  // at 16 mm on the others.
  const double firstTop = kMargin + kTitleH + kHeadH, nextTop = kMargin + kHeadH;
  // 168 mm / 5 gives 33 rows on the first page, and 178 mm / 5 gives 35 on each later one. The
  // 1e-6 keeps a row that fits exactly from being lost to rounding; the row loop uses the same
  // tolerance.
  const int firstRows = static_cast<int>((limit - firstTop + 1e-6) / kRowH);
  const int nextRows = static_cast<int>((limit - nextTop + 1e-6) / kRowH);
  const int count = rows.recordCount();
  // The page count is needed before drawing, because each sheet prints it. The division rounds up:
  // 100 rows give 1 + (67 + 34) / 35 = 3 pages. No rows still give one page.
  int pages = count <= firstRows ? 1 : 1 + (count - firstRows + nextRows - 1) / nextRows;
  // For 100 rows this is 100 - 33 - 35 = 32. When the rows after the first page fill the last one,
  // it is the full 35 and not 0.
  const int lastRows = count <= firstRows ? count : count - firstRows - (pages - 2) * nextRows;
  // Tells whether the total needs a sheet of its own. With 68 rows the second page is full and 16
  // + 35 * 5 + 6 = 197 is over 194, so a third page is added. This must agree with the check after
  // the row loop, or the printed page count would be wrong.
  const bool footerMoves =
      (pages == 1 ? firstTop : nextTop) + lastRows * kRowH + kFootH > limit + 1e-6;
  if (footerMoves) ++pages;

  QPdfWriter writer(QString::fromStdString(file.string()));
  writer.setResolution(report::kPdfResolution);
  writer.setPageSize(
      QPageSize(QSizeF(kPaperW, kPaperH), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&writer);
  // Frame lines of the current page, in dots. They are collected while the texts are drawn and
  // painted together in endPage, which saves switching the pen for each cell.
  std::vector<QLineF> lines;
  auto text = [&](double x, double y, double w, double h, const std::string& s, int flags) {
    if (s.empty()) return;
    painter.drawText(
        QRectF((x + kGapX) * dpm, (y + kGapY) * dpm, (w - 2 * kGapX) * dpm, (h - 2 * kGapY) * dpm),
        flags | Qt::TextWordWrap, QString::fromStdString(s));
  };
  // Adds all four sides, so an edge shared by two neighbouring cells is in the list twice.
  auto frame = [&](double x, double y, double w, double h) {
    lines.emplace_back(x * dpm, y * dpm, (x + w) * dpm, y * dpm);
    lines.emplace_back(x * dpm, (y + h) * dpm, (x + w) * dpm, (y + h) * dpm);
    lines.emplace_back(x * dpm, y * dpm, x * dpm, (y + h) * dpm);
    lines.emplace_back((x + w) * dpm, y * dpm, (x + w) * dpm, (y + h) * dpm);
  };
  // Completes a sheet: the page number, then the collected frames. It has to run before newPage,
  // since both belong to the sheet being left. The list is cleared for the next page and the pen
  // is set back to plain black for texts, but the font stays plain, so the callers choose their
  // own font afterwards.
  auto endPage = [&](int page) {
    painter.setFont(plain);
    double width = 0;
    for (const Column& c : kColumns) width += c.width;
    text(kMargin, kPaperH - kMargin - kPageFootH, width, kPageFootH,
         fmt::format("Страница {} из {}", page, pages), Qt::AlignRight | Qt::AlignTop);
    QPen pen(Qt::black);
    pen.setWidthF(std::max(kLine * dpm, 1.0));
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    for (const QLineF& l : lines) painter.drawLine(l);
    lines.clear();
    painter.setPen(Qt::black);
  };
  auto header = [&](double y) {
    painter.setFont(bold);
    double x = kMargin;
    for (const Column& c : kColumns) {
      text(x, y, c.width, kHeadH, c.title, Qt::AlignLeft | Qt::AlignTop);
      frame(x, y, c.width, kHeadH);
      x += c.width;
    }
  };
  // Scale 2, so units counts hundredths. The sum stays exact because it never passes through a
  // floating-point number.
  var::Decimal sum{0, 2};
  painter.setPen(Qt::black);
  painter.setFont(bold);
  double width = 0;
  for (const Column& c : kColumns) width += c.width;
  text(kMargin, kMargin, width, kTitleH, title, Qt::AlignLeft | Qt::AlignTop);
  header(kMargin + kTitleH);
  double y = firstTop;
  int page = 1, line = 0;
  for (rows.first(); !rows.eof(); rows.next()) {
    // The same arithmetic as in the page count above: the 34th row would start at 26 + 33 * 5 =
    // 191 and end at 196, over 194, so it opens page 2.
    if (y + kRowH > limit + 1e-6) {
      // endPage gets the number of the sheet being finished, and page moves on afterwards.
      endPage(page++);
      writer.newPage();
      header(kMargin);
      y = nextTop;
    }
    // Runs on over the pages, as Line# does in the template.
    ++line;
    const var::Variant ins = rows.value(fieldIns);
    // A null code and a code that is not in the map both end as end(), and the policy text then
    // closes with an empty insurer name after the comma.
    const auto insurer = ins.isNull() ? insurers.end() : insurers.find(ins.asInt());
    // One text per entry of kColumns, in the same order. The loop below runs over the size of
    // kColumns and indexes this array with it, so the two must have equal length.
    const std::string cells[] = {
        std::to_string(line),
        rows.value(fieldSurname).text() + " " + rows.value(fieldName).text(),
        rows.value(fieldCode).text(),
        rows.value(fieldUsl).text(),
        Text(rows.value(fieldBeg), false),
        fmt::format("{} №{}, {}", rows.value(fieldSer).text(), rows.value(fieldNmb).text(),
                    insurer != insurers.end() ? insurer->second : ""),
        Text(rows.value(fieldQty), true),
        Text(rows.value(fieldSm), true)};
    // Set for each row, because a page break leaves the bold font of the column headers.
    painter.setFont(plain);
    double x = kMargin;
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
      text(x, y, kColumns[i].width, kRowH, cells[i],
           (kColumns[i].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
      frame(x, y, kColumns[i].width, kRowH);
      x += kColumns[i].width;
    }
    const var::Variant sm = rows.value(fieldSm);
    // A row without a sum is printed but adds nothing to the total. The others are brought to
    // scale 2 first, so their units can be added directly: 1250.50 adds 125050.
    if (!sm.isNull()) {
      const var::Decimal d = sm.asDecimal(2);
      sum.units += d.units;
    }
    y += kRowH;
  }
  if (y + kFootH > limit + 1e-6) {
    // The total alone on a sheet: the column headers are printed again only while rows run.
    endPage(page++);
    writer.newPage();
    y = kMargin;
  }
  painter.setFont(bold);
  text(kMargin, y, width, kFootH,
       "Итого: " + report::formatNumber(var::Variant{sum}, Grouped()),
       Qt::AlignRight | Qt::AlignTop);
  // The last sheet has no page break after it, so its number and frames are drawn here.
  endPage(page);
  return Seconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Declared before the attachment, so it is destroyed after it.
    const calcbench::DemoMonth month{argc, argv, "report-register"};
    auto attachment = db::Attachment::open(month.file().string());
    TDtMdObj dtMdObj{attachment};
    const calcbench::ClinicSettings settings{dtMdObj};
    // The accounts and sums read below come from this calculation, so it has to run before the
    // query.
    calcbench::CalculateMonth(attachment, dtMdObj);
    std::string account;
    std::map<std::int64_t, std::string> insurers;
    {
      db::Transaction tx{attachment, db::Tpb::read()};
      // Counts only rows with PRSSL_CLOSED = 1 that belong to an account. If no row qualifies,
      // nothing is fetched, account stays empty and the check below stops the run.
      db::Statement largest{
          tx, fmt::format("SELECT FIRST 1 R.REEACC_ID FROM REESTR R JOIN REEHDITM K ON "
                          "K.REEHDITM_ID = R.REEHDITM_ID WHERE K.REEHD_ID = {} AND "
                          "R.REEACC_ID IS NOT NULL AND R.PRSSL_CLOSED = 1 GROUP BY 1 "
                          "ORDER BY COUNT(*) DESC",
                          demo::visits::kPeriod)};
      largest.execute(tx);
      if (largest.fetch()) account = largest.value(0).text();
      largest.close();
      // Read before any clock starts. The baseline therefore finds insurer names in a map, and the
      // cost of the engine's look-ups shows up in the ratio.
      db::Statement names{tx, "SELECT INSC_CD, INSC_NAME FROM INSCOMP"};
      names.execute(tx);
      while (names.fetch()) insurers[names.value(0).asInt()] = names.value(1).stringOr("");
    }
    if (account.empty()) throw std::runtime_error("the month has no account");

    // QGuiApplication keeps references to these, so they are static and outlive it. Offscreen
    // needs no display.
    static int qtArgc = 3;
    static char a0[] = "bench_report_register", a1[] = "-platform", a2[] = "offscreen";
    static char* qtArgv[] = {a0, a1, a2, nullptr};
    QGuiApplication application(qtArgc, qtArgv);

    TDtMdAddr addr{dtMdObj};
    TDtMdReeRslt rslt{dtMdObj};
    // rslt gets a pointer to addr, which is why addr is declared first and destroyed last.
    rslt.SetDtMdAddr(&addr);
    var::Decimal correctionTotal;
    // The second call runs only if the first succeeded, so LastError below belongs to the step
    // that failed.
    if (!rslt.LoadAccountParams(account, "-1") ||
        !rslt.PrepareReeDataSet(rslt.clDSReestr, correctionTotal))
      throw std::runtime_error(rslt.LastError);
    TReeReports reports{rslt};
    reports.RepTitle = "РЕЕСТР СЧЕТОВ";
    reports.IsShowColBand = true;
    // Must give the same text as the title memo of the template, which joins RepTitle and
    // ReeAccNmb with the number sign. It is put together after LoadAccountParams, because the
    // number is read from AccSetParams.
    const std::string title = reports.RepTitle + " № " + rslt.AccSetParams.ReeAccNmb;

    const auto dir = month.file().parent_path();
    const auto templ = dir / "register.fr3";
    // The temporary stream is closed at the end of the statement, so the template is fully on disk
    // before the first print loads it.
    std::ofstream(templ, std::ios::binary) << TemplateXml();
    const double peakBefore = calcbench::PeakMemoryMb();

    std::vector<double> ratios, engines, baselines;
    int statements = 0;
    for (int run = 0; run < kRuns; ++run) {
      double engine = 0, base = 0;
      for (int half = 0; half < 2; ++half) {
        // The engine goes first in runs 1, 3 and 5 as printed, the baseline in runs 2 and 4.
        if ((half == 0) == (run % 2 == 0)) {
          // A print of its own, as the register starts one: the look-ups begin empty.
          TReeReports print{rslt};
          // The new object starts without the settings made above, so both are copied; the
          // template asks for these two by name.
          print.RepTitle = reports.RepTitle;
          print.IsShowColBand = true;
          engine = Engine(print, rslt, templ, dir / "engine.pdf");
          // Each print overwrites the count, so the number reported is that of the last one.
          statements = print.ValueStatements();
        } else {
          base = Baseline(rslt.clDSReestr, insurers, title, dir / "baseline.pdf");
        }
      }
      ratios.push_back(engine / base);
      engines.push_back(engine);
      baselines.push_back(base);
      std::cout << fmt::format("run {}: engine {:.3f} s, baseline {:.3f} s, ratio {:.2f}\n",
                               run + 1, engine, base, ratios.back());
    }
    // Each run writes over the same two files, so the last pair is what gets compared.
    const auto enginePages = test::pdfPages(dir / "engine.pdf");
    const auto basePages = test::pdfPages(dir / "baseline.pdf");
    std::cout << fmt::format(
        "account {}: {} registry rows, {} pages (baseline {}); the value event ran {} statements "
        "per print; correction total {}\n",
        account, rslt.clDSReestr.recordCount(), enginePages.size(), basePages.size(), statements,
        correctionTotal.text());
    // These medians are taken separately for each side, so their quotient can differ a little from
    // the final ratio, which is the median of the quotients.
    std::cout << fmt::format("median of {} runs: engine {:.3f} s, baseline {:.3f} s\n", kRuns,
                             calcbench::Median(engines), calcbench::Median(baselines));
    // The second figure covers the prints of both sides, the engine's and the baseline's.
    std::cout << fmt::format("peak memory {:.1f} MB before the prints, {:.1f} MB after\n",
                             peakBefore, calcbench::PeakMemoryMb());
    // Different texts would mean that the two sides did different work, so no ratio is printed.
    // Only the first differing page is shown. If one file merely has extra pages at its end, the
    // loop finds nothing and just the message below appears.
    if (enginePages != basePages) {
      for (std::size_t i = 0; i < std::min(enginePages.size(), basePages.size()); ++i)
        if (enginePages[i] != basePages[i]) {
          std::cerr << "report_register: page " << i + 1 << " differs\n--- engine\n"
                    << enginePages[i] << "\n--- baseline\n"
                    << basePages[i] << "\n";
          break;
        }
      std::cerr << "report_register: the engine's pages and the baseline's differ\n";
      return 1;
    }
    std::cout << fmt::format("report_register ratio {:.2f} target 1.50\n",
                             calcbench::Median(ratios));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "report_register: " << e.what() << "\n";
    return 1;
  }
}
