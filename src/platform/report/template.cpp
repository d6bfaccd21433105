/*
 * Turns the XML of a report template into a Template of pages, bands, memos and lines, with object
 * positions converted to millimetres and memo text split into segments. parseTemplate and
 * loadTemplate both hand the bytes to a Parser, which walks the XML stream once: run reads the
 * pages, a page its bands, a band its memos and lines. A finished page has its bands sorted from
 * top to bottom and is then checked for matching groups and child bands. parseMemoText needs no
 * XML and can be used alone. Unsupported content ends in a TemplateError, to which the parser adds
 * the file and a line number.
 */
#include "platform/report/template.h"

#include <fmt/format.h>

#include <QFile>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>
#include <optional>
#include <regex>

namespace report {

namespace {

// Multiplying by this gives millimetres: a Left of 96 becomes 25.4.
constexpr double kMmPerUnit = 25.4 / 96;  // object positions are pixels at 96 dots per inch

// The casts matter because isspace is undefined for negative values, which the bytes of UTF-8 text
// can be where char is signed. Blank text gives an empty string.
std::string trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// The sizes are compared first because this form of std::equal reads as many bytes from b as a
// has.
bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "SUM(" and "COUNT(" calls: the arguments between the parentheses, or nullopt.
std::optional<std::string> callArguments(const std::string& e, std::string_view function) {
  // The 2 leaves room for the parentheses, so the shortest SUM call has five characters.
  if (e.size() < function.size() + 2 || !equalsNoCase(e.substr(0, function.size()), function))
    return std::nullopt;
  // Blanks before the parenthesis are accepted, as in SUM (...). A name such as Summary also
  // begins with SUM, but its rest, "mary", has no parenthesis, so it can still become a variable.
  const std::string rest = trimmed(e.substr(function.size()));
  if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return std::nullopt;
  return rest.substr(1, rest.size() - 2);
}

// Removes one pair of angle brackets, and only when both are there; other text comes back
// unchanged.
std::string withoutAngles(const std::string& e) {
  if (e.size() >= 2 && e.front() == '<' && e.back() == '>')
    return trimmed(e.substr(1, e.size() - 2));
  return e;
}

// Matches Set."FIELD": group 1 is the dataset, group 2 the field. The field may hold anything but
// a quote, so commas and blanks are possible in it. The pattern is compiled once, on first use.
const std::regex& fieldPattern() {
  static const std::regex pattern{R"re(^([^."<>\[\]()]+)\."([^"]+)"$)re"};
  return pattern;
}

// Tells a plain name from an expression: blanks inside and non-ASCII letters pass, while A-B or a
// quoted text does not.
bool isName(const std::string& e) {
  return !e.empty() && e.find_first_of(".\"<>[]()+-*/,'=;:") == std::string::npos;
}

// Classifies the text found between the brackets of a memo, or a group condition. The order of the
// tests matters: Page#, Date and the other fixed words would also pass isName, so they must be
// tried before the variable case. A variable with one of these names therefore cannot be reached.
Segment parseExpression(const std::string& source) {
  const std::string e = withoutAngles(trimmed(source));
  Segment s;
  using K = Segment::Kind;
  std::smatch m;
  if (equalsNoCase(e, "Page#")) {
    s.kind = K::PageNo;
  } else if (equalsNoCase(e, "TotalPages#")) {
    s.kind = K::TotalPages;
  } else if (equalsNoCase(e, "Line#")) {
    s.kind = K::LineNo;
  } else if (equalsNoCase(e, "Date")) {
    s.kind = K::Date;
  } else if (equalsNoCase(e, "Time")) {
    s.kind = K::Time;
  } else if (auto args = callArguments(e, "SUM")) {
    s.kind = K::Sum;
    std::string value = *args;
    // The last comma splits off the band unless a quote follows it, because then it belongs to the
    // field name. SUM(<Set."A">,Band1) gives the band Band1, while SUM(<Set."A,B">) keeps its
    // comma and has no band.
    if (auto comma = value.rfind(',');
        comma != std::string::npos && value.find('"', comma) == std::string::npos) {
      s.band = trimmed(value.substr(comma + 1));
      value = value.substr(0, comma);
    }
    value = withoutAngles(trimmed(value));
    // The match results point into value, so value must not change until both groups are copied.
    // An empty band, also after a trailing comma, counts as no band given.
    if (!std::regex_match(value, m, fieldPattern()) || (!s.band.empty() && !isName(s.band)))
      throw TemplateError(
          fmt::format("сумма «[{}]» не поддерживается: ожидалось SUM(<Набор.\"ПОЛЕ\">) или "
                      "SUM(<Набор.\"ПОЛЕ\">,Полоса)",
                      source));
    s.dataset = trimmed(m[1].str());
    s.field = m[2].str();
  } else if (auto args = callArguments(e, "COUNT")) {
    s.kind = K::Count;
    s.band = trimmed(*args);
    // Unlike in SUM the band is required here: empty arguments fail isName.
    if (!isName(s.band))
      throw TemplateError(
          fmt::format("счетчик «[{}]» не поддерживается: ожидалось COUNT(Полоса)", source));
  } else if (std::regex_match(e, m, fieldPattern())) {
    s.kind = K::Field;
    s.dataset = trimmed(m[1].str());
    s.field = m[2].str();
  } else if (isName(e)) {
    s.kind = K::Variable;
    s.text = e;
  } else {
    throw TemplateError(fmt::format("выражение «[{}]» не поддерживается", source));
  }
  return s;
}

}  // namespace

// Segments keep the order of the text: "Total: [Amount] pcs" gives a literal, a variable and a
// literal. Empty text gives no segments.
std::vector<Segment> parseMemoText(std::string_view text) {
  std::vector<Segment> segments;
  std::string literal;
  // Ends the literal collected so far; nothing is added between two adjacent expressions. The
  // clear is needed because a moved-from string has no specified content.
  auto flush = [&] {
    if (literal.empty()) return;
    segments.push_back({Segment::Kind::Literal, std::move(literal), {}, {}, {}});
    literal.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both a carriage return with a line feed and one alone become a single line feed.
    if (c == '\r') {
      literal += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c != '[') {
      literal += c;
    } else {
      // Nested brackets are counted, so the expression ends at the matching one, and the loop
      // leaves end one past it. In "a[b]c" i is 1 and end becomes 4, which cuts out one character,
      // "b"; i is then set to 3 and the outer loop goes on at "c".
      int depth = 1;
      std::size_t end = i + 1;
      for (; end < text.size() && depth > 0; ++end) {
        if (text[end] == '[') ++depth;
        if (text[end] == ']') --depth;
      }
      if (depth > 0) throw TemplateError(fmt::format("не закрыта скобка «[» в тексте «{}»", text));
      flush();
      segments.push_back(parseExpression(std::string(text.substr(i + 1, end - i - 2))));
      i = end - 1;
    }
  }
  flush();
  return segments;
}

bool MemoSpec::usesTotalPages() const {
  return std::any_of(text.begin(), text.end(),
                     [](const Segment& s) { return s.kind == Segment::Kind::TotalPages; });
}

// The first page with that name wins, ignoring ASCII case. The pointer leads into the template
// itself and must not outlive it.
PageSpec* Template::findPage(std::string_view name) {
  auto found = std::find_if(pages.begin(), pages.end(),
                            [&](const PageSpec& p) { return equalsNoCase(p.name, name); });
  return found != pages.end() ? &*found : nullptr;
}

// Null means that either the page or the band is missing. Bands of every kind are searched, child
// bands included.
BandSpec* Template::findBand(std::string_view page, std::string_view band) {
  PageSpec* p = findPage(page);
  if (p == nullptr) return nullptr;
  auto found = std::find_if(p->bands.begin(), p->bands.end(),
                            [&](const BandSpec& b) { return equalsNoCase(b.name, band); });
  return found != p->bands.end() ? &*found : nullptr;
}

namespace {

// The reader's position is the state all methods share: each works on the element the reader
// stands at. Attributes can be read only until the reader moves on, so a method takes them first
// and then consumes the element up to its end tag. Since the reader never goes back, run works
// once per parser.
class Parser {
 public:
  Parser(const QByteArray& data, std::filesystem::path file)
      : xml_(data), file_(std::move(file)), empty_(data.trimmed().isEmpty()) {}

  Template run() {
    Template t;
    t.file = file_;
    // Checked before reading, so that blank data gets this message and not the reader's complaint
    // about a premature end.
    if (empty_) fail("файл пуст: нет элемента TfrxReport");
    // False means either an XML error or no element at all; hasError tells them apart.
    if (!xml_.readNextStartElement()) {
      if (xml_.hasError()) failXml();
      fail("файл пуст: нет элемента TfrxReport");
    }
    if (xml_.name() != QLatin1String("TfrxReport"))
      fail(fmt::format("корневой элемент {}, а должен быть TfrxReport", name()));
    while (xml_.readNextStartElement()) {
      if (xml_.name() == QLatin1String("TfrxReportPage")) {
        t.pages.push_back(readPage());
      } else {
        xml_.skipCurrentElement();  // datasets, variables, data pages: the caller gives these
      }
    }
    // The loop ends the same way at the closing tag and at an XML error, and so do the loops in
    // readPage and band, which don't look at the error. Without this check a file cut off in the
    // middle could pass as a shorter template.
    if (xml_.hasError()) failXml();
    if (t.pages.empty()) fail("в отчете нет ни одной страницы TfrxReportPage");
    return t;
  }

 private:
  // Reports the line the reader has reached, so it suits problems of the current element.
  [[noreturn]] void fail(const std::string& what) {
    throw TemplateError(
        fmt::format("Шаблон отчета {}: строка {}: {}", file_.string(), xml_.lineNumber(), what));
  }
  // For checks made after the page has been read, when the reader is already past the band; the
  // line was saved in the band.
  [[noreturn]] void failAt(int line, const std::string& what) {
    throw TemplateError(fmt::format("Шаблон отчета {}: строка {}: {}", file_.string(), line, what));
  }
  [[noreturn]] void failXml() { fail("не читается как XML: " + xml_.errorString().toStdString()); }

  std::string name() const { return xml_.name().toString().toStdString(); }

  // An absent attribute gives nullopt, an empty one an empty string. The fallbacks of the methods
  // below apply only to the absent one, so number refuses Left="" where a missing Left is 0.
  std::optional<std::string> attr(const char* key) const {
    const QXmlStreamAttributes attributes = xml_.attributes();
    if (!attributes.hasAttribute(QLatin1String(key))) return std::nullopt;
    return attributes.value(QLatin1String(key)).toString().toStdString();
  }

  std::string text(const char* key, std::string fallback = {}) const {
    return attr(key).value_or(std::move(fallback));
  }

  [[noreturn]] void failAttr(const char* key, const std::string& value, const char* expected) {
    fail(fmt::format("атрибут {}=\"{}\" элемента {} \"{}\": {}", key, value, name(), text("Name"),
                     expected));
  }

  double number(const char* key, double fallback) {
    const auto value = attr(key);
    if (!value) return fallback;
    bool ok = false;
    const double d = QString::fromStdString(*value).trimmed().toDouble(&ok);
    if (!ok) failAttr(key, *value, "ожидалось число");
    return d;
  }

  double units(const char* key) { return number(key, 0) * kMmPerUnit; }

  // The name of a variable written as the attribute's value ("[NullRowHeight]"); nullopt for
  // any other value. A bracketed value that is no plain name is refused.
  std::optional<std::string> variableOf(const char* key) {
    const auto value = attr(key);
    if (!value) return std::nullopt;
    const std::string v = trimmed(*value);
    if (v.empty() || v.front() != '[') return std::nullopt;
    // Without the closing bracket inner stays empty and is refused below, so "[Name" is an error
    // and not taken for a plain value. "[<Name>]" and "[Name]" give the same variable.
    std::string inner =
        v.size() >= 2 && v.back() == ']' ? withoutAngles(trimmed(v.substr(1, v.size() - 2))) : "";
    if (!isName(inner))
      failAttr(key, *value, "ожидалось значение или переменная в скобках ([Имя])");
    return inner;
  }

  bool flag(const char* key, bool fallback) {
    const auto value = attr(key);
    if (!value) return fallback;
    if (equalsNoCase(*value, "True")) return true;
    if (equalsNoCase(*value, "False")) return false;
    failAttr(key, *value, "ожидалось True или False");
  }

  // Returns an opaque ARGB colour, or 0 for clNone. The two can't be confused, since even black
  // carries full alpha: 0xFF000000.
  Argb color(const char* key, Argb fallback) {
    const auto value = attr(key);
    if (!value) return fallback;
    static const std::pair<const char*, long long> kNamed[] = {
        {"clBlack", 0x000000},      {"clMaroon", 0x000080},  {"clGreen", 0x008000},
        {"clOlive", 0x008080},      {"clNavy", 0x800000},    {"clPurple", 0x800080},
        {"clTeal", 0x808000},       {"clGray", 0x808080},    {"clSilver", 0xC0C0C0},
        {"clRed", 0x0000FF},        {"clLime", 0x00FF00},    {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},
        {"clWhite", 0xFFFFFF},      {"clNone", 0x1FFFFFFF},  {"clWindow", 0xFFFFFF},
        {"clWindowText", 0x000000}, {"clBtnFace", 0xF0F0F0}};
    long long bgr = -1;
    for (const auto& [n, v] : kNamed)
      if (equalsNoCase(*value, n)) bgr = v;
    // Still -1 when no name matched; the value must then be a decimal number within 24 bits or the
    // one that means clNone.
    if (bgr < 0) {
      bool ok = false;
      bgr = QString::fromStdString(*value).trimmed().toLongLong(&ok);
      if (!ok || bgr < 0 || (bgr > 0xFFFFFF && bgr != 0x1FFFFFFF))
        failAttr(key, *value, "ожидался цвет (число BGR или clBlack, clWhite, clNone ...)");
    }
    if (bgr == 0x1FFFFFFF) return 0;  // clNone
    const auto v = static_cast<Argb>(bgr);
    // Swaps red and blue, as the source has red in the low byte: clRed, 0x0000FF, becomes
    // 0xFFFF0000.
    return 0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
  }

  // A Delphi set written as a number ("15") or as names ("ftLeft,ftTop").
  unsigned bits(const char* key, std::initializer_list<const char*> names) {
    const auto value = attr(key);
    if (!value) return 0;
    bool ok = false;
    // A number is returned as it stands, bits without a name included; callers test just the bits
    // they know.
    const unsigned n = QString::fromStdString(*value).trimmed().toUInt(&ok);
    if (ok) return n;
    unsigned result = 0;
    std::string rest = *value;
    // Brackets and commas become blanks, so the loop below only has to split words; "[]" gives 0.
    for (char& c : rest)
      if (c == '[' || c == ']' || c == ',') c = ' ';
    std::size_t pos = 0;
    while (pos < rest.size()) {
      const std::size_t b = rest.find_first_not_of(' ', pos);
      if (b == std::string::npos) break;
      const std::size_t e = std::min(rest.find(' ', b), rest.size());
      const std::string word = rest.substr(b, e - b);
      // The position in names decides the bit: 1, 2, 4, 8 and so on. For Font.Style
      // "fsBold,fsUnderline" gives 1 + 4 = 5, so reordering a caller's list changes the meaning of
      // its masks.
      unsigned bit = 1;
      bool found = false;
      for (const char* n : names) {
        if (equalsNoCase(word, n)) {
          result |= bit;
          found = true;
        }
        bit <<= 1;
      }
      if (!found) failAttr(key, *value, "неизвестное значение множества");
      pos = e;
    }
    return result;
  }

  template <typename E>
  E choice(const char* key, E fallback, std::initializer_list<std::pair<const char*, E>> values) {
    const auto value = attr(key);
    if (!value) return fallback;
    for (const auto& [n, e] : values)
      if (equalsNoCase(*value, n)) return e;
    failAttr(key, *value, "значение не поддерживается");
  }

  FontSpec font() {
    FontSpec f;
    f.family = text("Font.Name", f.family);
    if (const double height = number("Font.Height", 0); height != 0) {
      // A height of -13 gives 13 * 72 / 96 = 9.75 points; 0 keeps the default size.
      f.pointSize = std::abs(height) * 72 / 96;  // pixels at 96 dpi, negative for the em height
    }
    const unsigned style = bits("Font.Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
    f.bold = (style & 1) != 0;
    f.italic = (style & 2) != 0;
    f.underline = (style & 4) != 0;
    f.strikeOut = (style & 8) != 0;
    f.color = color("Font.Color", kBlack);
    // clNone would make the text invisible, so it is drawn black.
    if (f.color == 0) f.color = kBlack;
    return f;
  }

  NumberFormat format() {
    NumberFormat f;
    const std::string kind = text("DisplayFormat.Kind", "fkText");
    if (equalsNoCase(kind, "fkText")) return f;
    if (!equalsNoCase(kind, "fkNumeric"))
      failAttr("DisplayFormat.Kind", kind, "поддерживаются fkText и fkNumeric");
    f.numeric = true;
    const std::string pattern = text("DisplayFormat.FormatStr", "%2.2n");
    // Group 1 is the number of decimals, group 2 the letter, where n asks for thousands groups and
    // f does not. The width before the dot is accepted and ignored: "%2.2n" gives two decimals
    // with groups, "%2.0f" none without, and "%n" falls back to two decimals.
    static const std::regex kFormat{R"(^%\d*(?:\.(\d+))?([nf])$)"};
    std::smatch m;
    if (!std::regex_match(pattern, m, kFormat))
      failAttr("DisplayFormat.FormatStr", pattern, "поддерживаются %W.Dn и %W.Df");
    f.decimals = m[1].matched ? std::stoi(m[1].str()) : 2;
    f.groups = m[2].str() == "n";
    f.decimalSeparator = text("DisplayFormat.DecimalSeparator", f.decimalSeparator);
    f.thousandSeparator = text("DisplayFormat.ThousandSeparator", f.thousandSeparator);
    return f;
  }

  void box(ObjectSpec& o) {
    o.name = text("Name");
    o.left = units("Left");
    o.top = units("Top");
    o.width = units("Width");
    o.height = units("Height");
  }

  MemoSpec memo() {
    MemoSpec m;
    box(m);
    std::string source = text("Text");
    // An empty Text counts as missing here. Memo.UTF8 is used only when Memo.UTF8W is absent, not
    // when it is empty.
    if (source.empty()) source = text("Memo.UTF8W", text("Memo.UTF8"));
    try {
      m.text = parseMemoText(source);
    } catch (const TemplateError& e) {
      // parseMemoText knows neither the file nor the object, so its error is thrown again with
      // both.
      fail(fmt::format("объект {}: {}", m.name, e.what()));
    }
    m.font = font();
    m.hAlign = choice("HAlign", HAlign::Left,
                      {{"haLeft", HAlign::Left},
                       {"haCenter", HAlign::Center},
                       {"haRight", HAlign::Right},
                       {"haBlock", HAlign::Block}});
    m.vAlign = choice(
        "VAlign", VAlign::Top,
        {{"vaTop", VAlign::Top}, {"vaCenter", VAlign::Center}, {"vaBottom", VAlign::Bottom}});
    m.wordWrap = flag("WordWrap", true);
    // Both stretching modes become the same true; the difference between them is not kept.
    m.stretch = choice("StretchMode", false,
                       {{"smDontStretch", false}, {"smActualHeight", true}, {"smMaxHeight", true}});
    m.hideZeros = flag("HideZeros", false);
    // A missing GapX of 2 units is about 0.53 mm, a missing GapY of 1 unit about 0.26 mm.
    m.gapX = number("GapX", 2) * kMmPerUnit;
    m.gapY = number("GapY", 1) * kMmPerUnit;
    // The masks below follow the order of this list, so the number 15 means all four sides.
    const unsigned typ = bits("Frame.Typ", {"ftLeft", "ftRight", "ftTop", "ftBottom"});
    m.frame.left = (typ & 1) != 0;
    m.frame.right = (typ & 2) != 0;
    m.frame.top = (typ & 4) != 0;
    m.frame.bottom = (typ & 8) != 0;
    m.frame.width = number("Frame.Width", 1) * kMmPerUnit;
    m.frame.color = color("Frame.Color", kBlack);
    m.fill = color("Color", 0);
    m.format = format();
    // Moves to the memo's end tag, ignoring anything nested, so that the loop in band continues
    // with the next object. It must stay after the last attribute read.
    xml_.skipCurrentElement();
    return m;
  }

  LineSpec line() {
    LineSpec l;
    box(l);
    l.lineWidth = number("Frame.Width", 1) * kMmPerUnit;
    // Frame.Color wins over Color, and black is used when both are absent. Color is read in any
    // case, so a bad value there is an error even when Frame.Color is given.
    l.color = color("Frame.Color", color("Color", kBlack));
    if (l.color == 0) l.color = kBlack;
    xml_.skipCurrentElement();
    return l;
  }

  BandSpec band(BandKind kind) {
    BandSpec b;
    b.kind = kind;
    b.name = text("Name");
    // Saved now because the group and child checks run after the reader has left the band.
    b.line = static_cast<int>(xml_.lineNumber());
    b.top = units("Top");
    // A height in brackets names a variable and leaves the numeric height at its default; Visible
    // works the same way below.
    if (const auto v = variableOf("Height")) {
      b.heightVariable = *v;
    } else {
      b.height = units("Height");
    }
    if (const auto v = variableOf("Visible")) {
      b.visibleVariable = *v;
    } else {
      b.visible = flag("Visible", true);
    }
    b.child = text("Child");
    if (kind == BandKind::GroupHeader) {
      const std::string condition = text("Condition");
      if (trimmed(condition).empty())
        fail(fmt::format("полоса {} \"{}\": не задано условие группы (Condition)", name(), b.name));
      std::string source = trimmed(condition);
      // The brackets are optional: [Set."FIELD"] and Set."FIELD" give the same condition.
      if (source.size() >= 2 && source.front() == '[' && source.back() == ']')
        source = source.substr(1, source.size() - 2);
      try {
        b.condition = parseExpression(source);
      } catch (const TemplateError& e) {
        fail(fmt::format("полоса {} \"{}\": {}", name(), b.name, e.what()));
      }
      // Other expressions that parse, such as SUM, Date or Line#, are refused as a condition.
      if (b.condition.kind != Segment::Kind::Field && b.condition.kind != Segment::Kind::Variable)
        fail(
            fmt::format("полоса {} \"{}\": условие группы «{}» не поддерживается: ожидалось "
                        "Набор.\"ПОЛЕ\" или имя переменной",
                        name(), b.name, condition));
    }
    b.dataset = text("DataSetName", text("DataSet"));
    // A fraction is cut off, so 2.7 gives 2 rows.
    b.rowCount = static_cast<int>(number("RowCount", 0));
    b.stretched = flag("Stretched", false);
    b.startNewPage = flag("StartNewPage", false);
    b.reprintOnNewPage = flag("ReprintOnNewPage", false);
    if (kind != BandKind::MasterData && !b.dataset.empty())
      fail(fmt::format("полоса {} \"{}\": набор данных бывает только у TfrxMasterData", name(),
                       b.name));
    // Unknown objects inside a band are an error, unlike unknown elements beside the pages, which
    // run skips.
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == QLatin1String("TfrxMemoView") || n == QLatin1String("TfrxSysMemoView")) {
        b.memos.push_back(memo());
      } else if (n == QLatin1String("TfrxLineView")) {
        b.lines.push_back(line());
      } else {
        fail(fmt::format("объект {} \"{}\" в полосе \"{}\" не поддерживается", name(), text("Name"),
                         b.name));
      }
    }
    return b;
  }

  PageSpec readPage() {
    PageSpec p;
    p.name = text("Name");
    // Paper sizes and margins are taken as written, without the pixel conversion that object
    // positions get.
    p.paperWidth = number("PaperWidth", p.paperWidth);
    p.paperHeight = number("PaperHeight", p.paperHeight);
    p.leftMargin = number("LeftMargin", p.leftMargin);
    p.rightMargin = number("RightMargin", p.rightMargin);
    p.topMargin = number("TopMargin", p.topMargin);
    p.bottomMargin = number("BottomMargin", p.bottomMargin);
    // Margins that use up the whole paper are refused too: width 210 with 105 on each side leaves
    // 0.
    if (p.paperWidth - p.leftMargin - p.rightMargin <= 0 ||
        p.paperHeight - p.topMargin - p.bottomMargin <= 0)
      fail(fmt::format("страница \"{}\": поля не оставляют места для печати", p.name));
    static const std::pair<const char*, BandKind> kBands[] = {
        {"TfrxReportTitle", BandKind::ReportTitle}, {"TfrxPageHeader", BandKind::PageHeader},
        {"TfrxHeader", BandKind::Header},           {"TfrxGroupHeader", BandKind::GroupHeader},
        {"TfrxMasterData", BandKind::MasterData},   {"TfrxGroupFooter", BandKind::GroupFooter},
        {"TfrxFooter", BandKind::Footer},           {"TfrxChild", BandKind::Child},
        {"TfrxPageFooter", BandKind::PageFooter},   {"TfrxReportSummary", BandKind::ReportSummary}};
    while (xml_.readNextStartElement()) {
      std::optional<BandKind> kind;
      for (const auto& [n, k] : kBands)
        if (xml_.name() == QLatin1String(n)) kind = k;
      if (!kind)
        fail(fmt::format("элемент {} \"{}\" на странице \"{}\" не поддерживается", name(),
                         text("Name"), p.name));
      p.bands.push_back(band(*kind));
    }
    // Order on the page comes from Top and not from the place in the XML; bands with equal tops
    // keep their XML order. checkGroups reads the bands from top to bottom, so the sort must come
    // before it.
    std::stable_sort(p.bands.begin(), p.bands.end(),
                     [](const BandSpec& a, const BandSpec& b) { return a.top < b.top; });
    checkGroups(p);
    checkChildren(p);
    return p;
  }

  // Group headers stand above their master data band (the outer group first), group footers
  // below it (the inner group first), never more footers than headers.
  void checkGroups(const PageSpec& p) {
    // The counts belong to one master data band: headers gathered above it, footers seen below it.
    // With two headers a third footer makes 3 > 2 and fails.
    int headers = 0, footers = 0;
    bool afterMaster = false;
    const BandSpec* lastHeader = nullptr;
    for (const BandSpec& b : p.bands) {
      if (b.kind == BandKind::GroupHeader) {
        // A header below a master data band begins the groups of the next one.
        if (afterMaster) headers = footers = 0;
        afterMaster = false;
        ++headers;
        lastHeader = &b;
      } else if (b.kind == BandKind::MasterData) {
        // A second master data band with no header in between has no groups, so a footer below it
        // is refused.
        if (afterMaster) headers = 0;
        afterMaster = true;
        footers = 0;
        lastHeader = nullptr;
      } else if (b.kind == BandKind::GroupFooter) {
        if (!afterMaster)
          failAt(b.line,
                 fmt::format("полоса TfrxGroupFooter \"{}\": над ней нет полосы данных", b.name));
        if (++footers > headers)
          failAt(b.line, fmt::format("полоса TfrxGroupFooter \"{}\": у нее нет заголовка группы "
                                     "(TfrxGroupHeader над полосой данных)",
                                     b.name));
      }
    }
    // Still set only when no master data band followed the last header.
    if (lastHeader != nullptr)
      failAt(lastHeader->line,
             fmt::format("полоса TfrxGroupHeader \"{}\": под ней нет полосы данных",
                         lastHeader->name));
  }

  // Every named child exists as a TfrxChild band of the page, and no chain of children returns
  // to a band it started from.
  void checkChildren(const PageSpec& p) {
    auto find = [&](const std::string& n) -> const BandSpec* {
      for (const BandSpec& b : p.bands)
        if (b.kind == BandKind::Child && equalsNoCase(b.name, n)) return &b;
      return nullptr;
    };
    // Follows the chain from every band, so a circle is found even when the starting band is not
    // part of it.
    for (const BandSpec& b : p.bands) {
      const BandSpec* at = &b;
      for (std::size_t steps = 0; !at->child.empty(); ++steps) {
        const BandSpec* next = find(at->child);
        if (next == nullptr)
          failAt(at->line, fmt::format("полоса \"{}\": дочерняя полоса TfrxChild \"{}\" не "
                                       "найдена на странице",
                                       at->name, at->child));
        // A chain without a repeat can't have more links than the page has bands, so going beyond
        // that count proves a circle.
        if (steps > p.bands.size())
          failAt(b.line, fmt::format("полоса \"{}\": дочерние полосы замыкаются в круг", b.name));
        at = next;
      }
    }
  }

  QXmlStreamReader xml_;
  std::filesystem::path file_;
  bool empty_;
};

}  // namespace

// The bytes are copied, so xml has to live only for the call. The file is not opened; it serves
// the error messages and the template's file field.
Template parseTemplate(std::string_view xml, const std::filesystem::path& file) {
  return Parser(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())), file).run();
}

// Opened without text mode, so the bytes reach the XML reader unchanged and it works out the
// encoding itself.
Template loadTemplate(const std::filesystem::path& file) {
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly))
    throw TemplateError(fmt::format("Шаблон отчета {}: файл не открывается: {}", file.string(),
                                    in.errorString().toStdString()));
  return Parser(in.readAll(), file).run();
}

}  // namespace report
