/*
 * Turns the report's fonts and alignments into Qt's and measures text heights with them. Layout
 * and painting share toQFont() and textFlags(), so a text wraps in the layout as it does in the
 * PDF.
 */
#include "platform/report/painting.h"

#include <algorithm>

namespace report {

QFont toQFont(const FontSpec& f) {
  QFont font(QString::fromStdString(f.family));
  font.setPointSizeF(f.pointSize);
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStrikeOut(f.strikeOut);
  return font;
}

int textFlags(HAlign h, VAlign v, bool wordWrap) {
  int flags = 0;
  switch (h) {
    case HAlign::Left:
      flags |= Qt::AlignLeft;
      break;
    case HAlign::Center:
      flags |= Qt::AlignHCenter;
      break;
    case HAlign::Right:
      flags |= Qt::AlignRight;
      break;
    case HAlign::Block:
      flags |= Qt::AlignJustify;
      break;
  }
  switch (v) {
    case VAlign::Top:
      flags |= Qt::AlignTop;
      break;
    case VAlign::Center:
      flags |= Qt::AlignVCenter;
      break;
    case VAlign::Bottom:
      flags |= Qt::AlignBottom;
      break;
  }
  if (wordWrap) flags |= Qt::TextWordWrap;
  return flags;
}

TextMeasure::TextMeasure() : device_(1, 1, QImage::Format_ARGB32) {
  // Dots per metre, rounded: 600 / 0.0254 gives 23622. One pixel is enough, as only the image's
  // resolution matters to the metrics.
  const int dotsPerMeter = static_cast<int>(kPdfResolution / 0.0254 + 0.5);
  device_.setDotsPerMeterX(dotsPerMeter);
  device_.setDotsPerMeterY(dotsPerMeter);
}

double TextMeasure::heightMm(const FontSpec& font, const std::string& text, double widthMm,
                             HAlign h, bool wordWrap) {
  // Metrics are built once per distinct font and found again by comparing fonts.
  auto found = std::find_if(metrics_.begin(), metrics_.end(),
                            [&](const auto& m) { return m.first == font; });
  if (found == metrics_.end()) {
    metrics_.emplace_back(font, QFontMetricsF(toQFont(font), &device_));
    found = metrics_.end() - 1;
  }
  const double dotsPerMm = kPdfResolution / 25.4;
  // The box is practically endless downwards, so the result is the text's full height; a negative
  // width counts as zero.
  const QRectF box(0, 0, std::max(widthMm, 0.0) * dotsPerMm, 1e7);
  const QRectF used = found->second.boundingRect(box, textFlags(h, VAlign::Top, wordWrap),
                                                 QString::fromStdString(text));
  return used.height() / dotsPerMm;
}

}  // namespace report
