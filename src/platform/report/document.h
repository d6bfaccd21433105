// A prepared report: pages of positioned texts, lines and fills in millimetres, drawn through Qt
// on a preview image or into a PDF document (QPdfWriter). Qt's fonts need a QGuiApplication; where
// the host runs without one (the terminal), GuiScope makes one for the time of the work.
//
//   std::unique_ptr<report::Document> doc = report.prepare();
//   doc->writePdf("log.pdf");
//   ui::frontEnd().showReport(*doc);
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/template.h"
#include "platform/ui/service.h"

class QPainter;
class QGuiApplication;

namespace report {

struct RectMm {
  double x = 0, y = 0, width = 0, height = 0;
};

struct TextItem {
  RectMm rect;  // the object's box; the text stands inside its gaps
  std::string text;
  int font = 0;  // index in Document::fonts()
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
  bool wordWrap = true;
  double gapX = 0, gapY = 0;
};

struct LineItem {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double width = 0.26;
  Argb color = kBlack;
};

struct FillItem {
  RectMm rect;
  Argb color = 0;
};

struct Page {
  double width = 210, height = 297;
  std::vector<FillItem> fills;  // drawn first
  std::vector<TextItem> texts;
  std::vector<LineItem> lines;  // drawn last: frames stand over fills and texts
};

class Document : public ui::ReportDocument {
 public:
  explicit Document(std::string title) : title_(std::move(title)) {}

  std::vector<Page>& pages() { return pages_; }
  const std::vector<Page>& pages() const { return pages_; }
  const std::vector<FontSpec>& fonts() const { return fonts_; }
  // The index of `font` in fonts(), added when new.
  int fontIndex(const FontSpec& font);

  std::string title() const override { return title_; }
  int pageCount() const override { return static_cast<int>(pages_.size()); }
  double pageWidthMm(int page) const override { return pages_.at(page).width; }
  double pageHeightMm(int page) const override { return pages_.at(page).height; }
  ui::PageImage renderPage(int page, double dotsPerMm) const override;
  std::string pdf() const override;

  // Draws page `page` on a painter whose device has `dotsPerMm` dots per millimetre and whose
  // logical resolution matches them (point sizes follow the device).
  void paint(QPainter& painter, int page, double dotsPerMm) const;

 private:
  std::string title_;
  std::vector<Page> pages_;
  std::vector<FontSpec> fonts_;
};

// A QGuiApplication for the lifetime of the object when there is none (the terminal, tests of
// other layers): offscreen, so that no display is needed. Nested scopes share the outer one.
// Throws std::runtime_error when a QCoreApplication without a GUI is running.
class GuiScope {
 public:
  GuiScope();
  ~GuiScope();
  GuiScope(const GuiScope&) = delete;
  GuiScope& operator=(const GuiScope&) = delete;

 private:
  std::unique_ptr<QGuiApplication> own_;
};

}  // namespace report
