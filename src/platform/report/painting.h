// What the layout and the painting of a report agree on: the Qt font of a font, the text flags
// of an alignment, the resolution of the PDF, and the measure of a text's height.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <string>
#include <vector>

#include "platform/report/template.h"

namespace report {

inline constexpr int kPdfResolution = 600;

QFont toQFont(const FontSpec& font);
int textFlags(HAlign h, VAlign v, bool wordWrap);

// Heights of texts in millimetres, measured at the PDF's resolution so that the layout fits
// what the PDF draws. Fonts are given by their index in a growing list.
class TextMeasure {
 public:
  TextMeasure();
  // The height of `text` in `font` in a box `widthMm` wide (wrapped at words when asked).
  double heightMm(const FontSpec& font, const std::string& text, double widthMm, HAlign h,
                  bool wordWrap);

 private:
  QImage device_;
  std::vector<std::pair<FontSpec, QFontMetricsF>> metrics_;
};

}  // namespace report
