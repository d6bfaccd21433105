// A report template: the pages, bands and objects of a ".fr3" file, in millimetres. Only the
// subset described in reports/fr3-subset.md is read; anything else in a page fails the load
// with TemplateError naming the file, the line and what could not be read.
//
//   report::Template t = report::loadTemplate("Report/MsgLog.fr3");
//   if (report::BandSpec* band = t.findBand("Page", "MasterData")) band->dataset = "lines";
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace report {

class TemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A colour as 0xAARRGGBB.
using Argb = std::uint32_t;
inline constexpr Argb kBlack = 0xFF000000;

struct FontSpec {
  std::string family = "Arial";
  double pointSize = 10;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  Argb color = kBlack;
  bool operator==(const FontSpec&) const = default;
};

enum class HAlign { Left, Center, Right, Block };
enum class VAlign { Top, Center, Bottom };

struct FrameSpec {
  bool left = false, right = false, top = false, bottom = false;
  double width = 0.26;  // mm
  Argb color = kBlack;
  bool any() const { return left || right || top || bottom; }
};

// One piece of a memo's text: plain text or a bracketed expression.
struct Segment {
  enum class Kind { Literal, Field, Variable, PageNo, TotalPages, LineNo, Date, Time, Sum, Count };
  Kind kind = Kind::Literal;
  std::string text;     // Literal: the text; Variable: the name
  std::string dataset;  // Field, Sum
  std::string field;    // Field, Sum
  std::string band;     // Sum, Count: the data band counted; empty: the one the band belongs to
};

struct NumberFormat {
  bool numeric = false;  // DisplayFormat.Kind="fkNumeric"
  int decimals = 2;
  bool groups = false;  // "%n": thousands grouped
  std::string decimalSeparator = ",";
  std::string thousandSeparator = " ";
};

// Where an object stands: in mm, its left from the page's left margin, its top in its band.
struct ObjectSpec {
  std::string name;
  double left = 0, top = 0, width = 0, height = 0;
};

struct MemoSpec : ObjectSpec {
  std::vector<Segment> text;
  FontSpec font;
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
  bool wordWrap = true;
  bool stretch = false;  // grows to the height of its text
  bool hideZeros = false;
  double gapX = 2 * 25.4 / 96, gapY = 1 * 25.4 / 96;
  FrameSpec frame;
  Argb fill = 0;  // 0: none
  NumberFormat format;
  bool usesTotalPages() const;
};

// A line from the box's top left corner to its bottom right one.
struct LineSpec : ObjectSpec {
  double lineWidth = 0.26;
  Argb color = kBlack;
};

enum class BandKind {
  ReportTitle,
  PageHeader,
  Header,
  GroupHeader,
  MasterData,
  GroupFooter,
  Footer,
  PageFooter,
  ReportSummary,
  Child
};

struct BandSpec {
  BandKind kind = BandKind::MasterData;
  std::string name;
  double top = 0;  // mm, only for the order of the bands
  double height = 0;
  std::string dataset;  // MasterData: the dataset's name; empty: unbound
  int rowCount = 0;     // MasterData without a dataset prints this many rows
  bool stretched = false;
  bool startNewPage = false;
  bool reprintOnNewPage = false;  // Header
  // GroupHeader: the value whose change starts a new group (a field or a variable).
  Segment condition;
  // Printed only when true; a variable asked of the value event when `visibleVariable` is set
  // (a Boolean, a number other than 0, or a text other than "", "0" and "False").
  bool visible = true;
  std::string visibleVariable;
  // The height in designer pixels from the value event when set (a number or numeric text).
  std::string heightVariable;
  std::string child;  // the TfrxChild band printed right after this one; empty: none
  int line = 0;       // of the band's element in the file
  std::vector<MemoSpec> memos;
  std::vector<LineSpec> lines;
};

struct PageSpec {
  std::string name;
  double paperWidth = 210, paperHeight = 297;  // mm
  double leftMargin = 10, rightMargin = 10, topMargin = 10, bottomMargin = 10;
  std::vector<BandSpec> bands;  // by their Top
};

struct Template {
  std::filesystem::path file;
  std::vector<PageSpec> pages;

  PageSpec* findPage(std::string_view name);
  // The band named `band` in the page named `page`; null when either is missing.
  BandSpec* findBand(std::string_view page, std::string_view band);
};

// Reads the template file; throws TemplateError "Шаблон отчета <file>: <what>".
Template loadTemplate(const std::filesystem::path& file);
// The same from text; `file` names it in messages.
Template parseTemplate(std::string_view xml, const std::filesystem::path& file);

// The segments of a memo text "Итого: [SUM(<ds."F">,MasterData)]"; throws TemplateError with
// what could not be read (without the file, which the caller adds).
std::vector<Segment> parseMemoText(std::string_view text);

}  // namespace report
