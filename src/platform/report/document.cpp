/*
 * Draws prepared pages through one routine, paint(), which takes the scale in dots per millimetre,
 * so a preview image and the PDF share the same geometry. renderPage() and pdf() each hold a
 * GuiScope while they work, because Qt's fonts need a QGuiApplication, then set up a device and
 * hand its painter to paint().
 */
#include "platform/report/document.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/report/painting.h"

namespace report {

GuiScope::GuiScope() {
  // An application that already runs is used as it is: own_ stays empty and the destructor ends
  // nothing.
  if (QCoreApplication::instance() != nullptr) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
      throw std::runtime_error(
          "Отчет не может быть построен: работает QCoreApplication без графики, а шрифтам нужен "
          "QGuiApplication");
    return;
  }
  // Static because QGuiApplication keeps references to argc and argv for as long as it exists.
  static int argc = 3;
  static char arg0[] = "reestr", arg1[] = "-platform", arg2[] = "offscreen";
  static char* argv[] = {arg0, arg1, arg2, nullptr};
  own_ = std::make_unique<QGuiApplication>(argc, argv);
}

// Defined here because the header only declares QGuiApplication, and unique_ptr needs the complete
// type to delete it.
GuiScope::~GuiScope() = default;

int Document::fontIndex(const FontSpec& font) {
  // Fonts are only appended, so an index stored in a TextItem stays valid.
  for (std::size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i] == font) return static_cast<int>(i);
  fonts_.push_back(font);
  return static_cast<int>(fonts_.size() - 1);
}

void Document::paint(QPainter& painter, int page, double dotsPerMm) const {
  const Page& p = pages_.at(page);
  std::vector<QFont> fonts;
  fonts.reserve(fonts_.size());
  for (const FontSpec& f : fonts_) fonts.push_back(toQFont(f));
  const auto px = [dotsPerMm](double mm) { return mm * dotsPerMm; };
  const auto rectPx = [&](const RectMm& r) {
    return QRectF(px(r.x), px(r.y), px(r.width), px(r.height));
  };
  painter.setPen(Qt::NoPen);
  for (const FillItem& fill : p.fills)
    painter.fillRect(rectPx(fill.rect), QColor::fromRgba(fill.color));
  // No font has index -1, so the first text sets font and pen; later texts do so only when their
  // font changes.
  int current = -1;
  for (const TextItem& t : p.texts) {
    if (t.font != current) {
      current = t.font;
      painter.setFont(fonts.at(current));
      painter.setPen(QColor::fromRgba(fonts_.at(current).color));
    }
    const QRectF box = rectPx({t.rect.x + t.gapX, t.rect.y + t.gapY, t.rect.width - 2 * t.gapX,
                               t.rect.height - 2 * t.gapY});
    painter.drawText(box, textFlags(t.hAlign, t.vAlign, t.wordWrap),
                     QString::fromStdString(t.text));
  }
  for (const LineItem& l : p.lines) {
    QPen pen(QColor::fromRgba(l.color));
    // At least one dot wide: 0.26 mm at 2 dots per mm is 0.52 and is drawn as 1.
    pen.setWidthF(std::max(px(l.width), 1.0));
    // Square caps reach half a width past the ends, which closes the corners of frames made of
    // separate lines.
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(px(l.x1), px(l.y1)), QPointF(px(l.x2), px(l.y2)));
  }
}

ui::PageImage Document::renderPage(int page, double dotsPerMm) const {
  GuiScope gui;
  const Page& p = pages_.at(page);
  // Rounded to the nearest pixel and never below one: 210 mm at 3.78 dots per mm is 793.8, so 794.
  QImage image(std::max(1, static_cast<int>(p.width * dotsPerMm + 0.5)),
               std::max(1, static_cast<int>(p.height * dotsPerMm + 0.5)), QImage::Format_ARGB32);
  // Point sizes are scaled by the image's resolution, so it must match dotsPerMm.
  image.setDotsPerMeterX(static_cast<int>(dotsPerMm * 1000 + 0.5));
  image.setDotsPerMeterY(static_cast<int>(dotsPerMm * 1000 + 0.5));
  image.fill(Qt::white);
  {
    // The painter ends with this block, before the pixels are read.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, page, dotsPerMm);
  }
  ui::PageImage result;
  result.width = image.width();
  result.height = image.height();
  result.pixels.resize(static_cast<std::size_t>(result.width) * result.height);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(result.pixels.data() + static_cast<std::size_t>(y) * result.width,
                image.constScanLine(y), static_cast<std::size_t>(result.width) * 4);
  return result;
}

std::string Document::pdf() const {
  GuiScope gui;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(kPdfResolution);
    writer.setTitle(QString::fromStdString(title_));
    writer.setCreator("reestr");
    const double dotsPerMm = kPdfResolution / 25.4;
    const auto pageSize = [](const Page& p) {
      return QPageSize(QSizeF(p.width, p.height), QPageSize::Millimeter, QString(),
                       QPageSize::ExactMatch);
    };
    const Page blank;
    const Page& firstPage = pages_.empty() ? blank : pages_.front();
    // Size and margins are set before begin(), which starts the first page. The margins are zero
    // because item positions already count from the paper's edge.
    writer.setPageSize(pageSize(firstPage));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("Не удалось начать PDF-документ отчета");
    for (int i = 0; i < pageCount(); ++i) {
      if (i > 0) {
        // The new size takes effect with the page that newPage() starts.
        writer.setPageSize(pageSize(pages_[i]));
        writer.newPage();
      }
      paint(painter, i, dotsPerMm);
    }
    if (!painter.end()) throw std::runtime_error("Не удалось завершить PDF-документ отчета");
  }
  return bytes.toStdString();
}

}  // namespace report
