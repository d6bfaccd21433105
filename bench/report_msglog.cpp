// The message-log report of many lines rendered to PDF by the report engine (the template
// MsgLog.fr3 read, the lines laid out through the user dataset and the value event, the pages
// written by QPdfWriter), against a baseline that draws the same lines, fonts and page breaks
// with QPainter straight onto a QPdfWriter. Both measure every line's wrapped height to break
// the pages in the same places. Pairs alternate which goes first; the median of five pairs'
// ratios counts.
//
//   bench_report_msglog [LINES [TEMPLATE]]   // 10000 lines, reports/MsgLog.fr3 of the tree
//
// Last line: "report_msglog ratio X.XX target 1.50".
#include <fmt/format.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "data/string_list.h"
#include "output/msglog/dm_msg_log.h"
#include "platform/ui/scripted_front_end.h"
#include "support/pdf_text.h"

namespace {

// An odd number of runs gives the sorted ratios one middle element, so the median is a real run
// and not an average of two.
constexpr int kRuns = 5;
using Clock = std::chrono::steady_clock;

// Builds a fixed text for a given count, so runs can be compared. Every 200th index adds an empty
// line and a heading instead of a message, so the result is longer than count: 10000 gives 10000 +
// 50 = 10050 lines. Index 0 is a heading although it also divides by 37. The long text at the
// other multiples of 37 is there to wrap over several lines and make rows of unequal height.
StringList messageLines(int count) {
  StringList lines;
  for (int i = 0; i < count; ++i) {
    if (i % 200 == 0) {
      lines.add("");
      lines.add(fmt::format("***** Вид расчета: {}, ОМС (01.05.2024 - 31.05.2024) *****", i / 200));
    } else if (i % 37 == 0) {
      lines.add(fmt::format(
          "Не найдена цена услуги {} на дату 15.05.2024 для пациента {} (полис {}), "
          "отделение терапии, врач {}; строка реестра пропущена, проверьте прейскурант и "
          "даты действия цен",
          1000 + i % 900, 100000 + i, 7700000000000000LL + i, i % 50));
    } else {
      lines.add(fmt::format("Пациент {}: не найден действующий полис ОМС на дату {:02}.05.2024",
                            100000 + i, 1 + i % 28));
    }
  }
  return lines;
}

// The geometry of MsgLog.fr3, in millimetres.
constexpr double kUnit = 25.4 / 96;
// Left margin 15 mm plus the 185 mm row width below leaves 10 mm at the right of the 210 mm sheet.
constexpr double kPaperW = 210, kPaperH = 297, kLeft = 15, kTop = 10, kBottom = 10;
// Template sizes are in units of 1/96 inch, and kUnit turns them into millimetres: 699.21307 *
// 25.4 / 96 is 185 mm.
constexpr double kWidth = 699.21307 * kUnit, kGapX = 2 * kUnit, kGapY = 1 * kUnit;
// In millimetres the title band is 11 high, and the title starts 2 below its top and is 6 high.
constexpr double kTitleBand = 41.57483 * kUnit, kTitleTop = 7.55906 * kUnit,
                 kTitleH = 22.67718 * kUnit;
// A row is at least 5 mm high and the page footer 7 mm.
constexpr double kRowH = 18.89765 * kUnit, kFooterH = 26.45671 * kUnit;
constexpr int kResolution = 600;

QFont font(double points, bool bold) {
  QFont f("Arial");
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

// What the report looks like, drawn by hand: the title on page 1, each line wrapped in its
// band, the footer line and "Страница n из N" on every page.
void baseline(const std::string& title, const StringList& lines,
              const std::filesystem::path& file) {
  // Layout is kept in millimetres and multiplied by dpm only for measuring and drawing: 600 / 25.4
  // is about 23.62 dots per millimetre.
  const double dpm = kResolution / 25.4;
  const QFont titleFont = font(12, true), lineFont = font(9.75, false),
              pageFont = font(8.25, false);
  // The layout is measured before the PDF writer exists, so a one-pixel image with the PDF's 600
  // dots per inch stands in as the device. With another density the measured wrapping would not
  // match textW, which is in PDF dots, and pages would break elsewhere.
  QImage measureDevice(1, 1, QImage::Format_ARGB32);
  measureDevice.setDotsPerMeterX(static_cast<int>(kResolution / 0.0254 + 0.5));
  measureDevice.setDotsPerMeterY(static_cast<int>(kResolution / 0.0254 + 0.5));
  const QFontMetricsF metrics(lineFont, &measureDevice);
  const QFontMetricsF titleMetrics(titleFont, &measureDevice);
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  const double textW = (kWidth - 2 * kGapX) * dpm;
  // Returns millimetres. The designed height is a minimum: text 4 mm high needs 4.53 mm with both
  // gaps and stays in a 5 mm row, while text 8 mm high makes the row 8.53 mm. The 1e7 height
  // leaves the measurement unbounded downwards. An empty line keeps the designed height.
  auto heightOf = [&](const QFontMetricsF& m, const QString& text, double designed) {
    if (text.isEmpty()) return designed;
    return std::max(
        designed, m.boundingRect(QRectF(0, 0, textW, 1e7), flags, text).height() / dpm + 2 * kGapY);
  };

  // Where every line goes: its page, top and height.
  struct Placed {
    int page;
    double top, height;
    QString text;
  };
  // All lines are placed before anything is drawn, because each footer prints the total number of
  // pages.
  std::vector<Placed> placed;
  placed.reserve(lines.size());
  const QString qtitle = QString::fromStdString(title);
  const double titleH = heightOf(titleMetrics, qtitle, kTitleH);
  const double limit = kPaperH - kBottom - kFooterH;
  // With a title that fits its 6 mm, the lines start at 10 + max(11, 2 + 6) = 21 mm; a taller
  // title pushes them down. The limit is 297 - 10 - 7 = 280 mm, so page 1 takes 51 rows of 5 mm,
  // and the 52nd would end at 281.
  double y = kTop + std::max(kTitleBand, kTitleTop + titleH);
  int page = 0;
  bool empty = false;
  for (const auto& item : lines.items()) {
    QString text = QString::fromStdString(item.text);
    const double h = heightOf(metrics, text, kRowH);
    // A line is moved whole to the next page and never split between two.
    if (y + h > limit && !empty) {
      ++page;
      y = kTop;
    }
    placed.push_back({page, y, h, std::move(text)});
    y += h;
    empty = false;
  }
  const int pages = page + 1;

  QPdfWriter writer(QString::fromStdString(file.string()));
  writer.setResolution(kResolution);
  writer.setPageSize(
      QPageSize(QSizeF(kPaperW, kPaperH), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
  // The margins are already part of the coordinates, so the writer must not add its own.
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&writer);
  // Takes a box in millimetres from the sheet's corner and returns its inner text area in dots,
  // without the gaps.
  auto rect = [&](double x, double top, double w, double h) {
    return QRectF((x + kGapX) * dpm, (top + kGapY) * dpm, (w - 2 * kGapX) * dpm,
                  (h - 2 * kGapY) * dpm);
  };
  // Changes the painter's pen and font, so whoever goes on drawing text has to set them again. The
  // page index p counts from 0 and is printed from 1.
  auto footer = [&](int p) {
    const double top = kPaperH - kBottom - kFooterH;
    QPen pen(Qt::black);
    pen.setWidthF(std::max(kUnit * dpm, 1.0));
    painter.setPen(pen);
    painter.drawLine(QPointF(kLeft * dpm, (top + 3.77953 * kUnit) * dpm),
                     QPointF((kLeft + kWidth) * dpm, (top + 3.77953 * kUnit) * dpm));
    painter.setFont(pageFont);
    painter.drawText(rect(kLeft + 400 * kUnit, top + 7.55906 * kUnit, 299.21307 * kUnit, kRowH),
                     Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap,
                     QString("Страница %1 из %2").arg(p + 1).arg(pages));
  };
  painter.setPen(Qt::black);
  painter.setFont(titleFont);
  painter.drawText(rect(kLeft, kTop + kTitleTop, kWidth, titleH),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, qtitle);
  painter.setFont(lineFont);
  int current = 0;
  for (const Placed& p : placed) {
    // Page numbers in placed grow by one at a time, so one new page per change is enough. The
    // footer has to come first, since after newPage the painter draws on the next sheet.
    if (p.page != current) {
      footer(current);
      writer.newPage();
      current = p.page;
      painter.setPen(Qt::black);
    }
    // Skipped only after the page check, so an empty line can still open a page and its height is
    // already in the tops of the lines below it.
    if (p.text.isEmpty()) continue;
    painter.setFont(lineFont);
    painter.drawText(rect(kLeft, p.top, kWidth, p.height), flags, p.text);
  }
  // The last page has no page change after it, so its footer is drawn here.
  footer(current);
}

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::stoi(argv[1]) : 10000;
  const std::filesystem::path templateFile =
      argc > 2 ? std::filesystem::path(argv[2])
               : std::filesystem::path(REESTR_SCHEMA_DIR) / ".." / "reports" / "MsgLog.fr3";
  // QGuiApplication keeps references to argc and argv, so they must outlive it. The offscreen
  // platform lets the benchmark run without a display.
  static int qtArgc = 3;
  static char a0[] = "bench_report_msglog", a1[] = "-platform", a2[] = "offscreen";
  static char* qtArgv[] = {a0, a1, a2, nullptr};
  QGuiApplication application(qtArgc, qtArgv);

  const auto dir = std::filesystem::temp_directory_path() / "bench-report-msglog";
  // The folder is emptied at the start and not removed at the end, so the PDFs stay there for a
  // look after the run.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ui::reportFolder() = dir / "engine";
  ui::ScriptScope script;
  const StringList lines = messageLines(count);
  const std::string title = "Список ошибок при расчете";

  std::vector<double> ratios;
  double engineBest = 1e9, baseBest = 1e9;
  std::filesystem::path engineFile, baseFile;
  for (int run = 0; run < kRuns; ++run) {
    double engine = 0, base = 0;
    for (int half = 0; half < 2; ++half) {
      // True for the engine's turn: in run 0 it goes first, in run 1 second, and so on, which
      // spreads warm-up and cache effects over both sides.
      if ((half == 0) == (run % 2 == 0)) {
        TDtMdMsgLog log;
        const auto start = Clock::now();
        if (!log.ShowLog(templateFile, title, lines)) {
          std::cerr << "report_msglog: " << log.LastError() << std::endl;
          return 1;
        }
        engine = seconds(start);
        engineFile = log.ShownFile();
      } else {
        baseFile = dir / fmt::format("baseline-{}.pdf", run);
        const auto start = Clock::now();
        // The painter and the writer are destroyed when the function returns, so finishing the PDF
        // is within the measured time.
        baseline(title, lines, baseFile);
        base = seconds(start);
      }
    }
    // The best times are only printed; the result comes from the ratios of the pairs.
    engineBest = std::min(engineBest, engine);
    baseBest = std::min(baseBest, base);
    ratios.push_back(engine / base);
    std::cout << fmt::format("run {}: engine {:.3f} s, baseline {:.3f} s, ratio {:.2f}", run + 1,
                             engine, base, engine / base)
              << std::endl;
  }
  // Both drew the same report.
  const auto enginePages = test::pdfPages(engineFile);
  const auto basePages = test::pdfPages(baseFile);
  std::cout << fmt::format(
                   "{} lines: engine {} pages ({:.3f} s best), baseline {} pages ({:.3f} s best)",
                   lines.size(), enginePages.size(), engineBest, basePages.size(), baseBest)
            << std::endl;
  // A ratio means something only if both sides did the same work. The files compared are those of
  // the last run.
  if (enginePages != basePages) {
    std::cerr << "report_msglog: the engine's pages and the baseline's differ" << std::endl;
    return 1;
  }
  std::sort(ratios.begin(), ratios.end());
  // With five runs the index is 2, the third smallest ratio. The target is only printed; the exit
  // code does not depend on it.
  std::cout << fmt::format("report_msglog ratio {:.2f} target 1.50", ratios[ratios.size() / 2])
            << std::endl;
  return 0;
}
