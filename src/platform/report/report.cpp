/*
 * Lays a template out into a Document. Report::prepare() runs Layout, which takes the template's
 * pages in turn and prints their bands downwards from y_, going to a new page when a band does not
 * fit. runMaster() moves the dataset's cursor and opens and closes the groups; print() evaluates a
 * band's texts through measured(), and place() turns them into positioned items. The order within
 * a row matters: the row is placed, then added to the sums, then its fields are kept for the
 * footers, and only then does the cursor move.
 */
#include "platform/report/report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/report/painting.h"

namespace report {

namespace {

std::string lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which bytes above 127 would
  // be where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A running sum or count. Sums stay exact while their values are integers and decimals; a
// floating value makes the sum floating.
class Accumulator {
 public:
  // A null adds nothing to the sum but still counts; Count segments rely on this and add a null
  // for each row.
  void add(const var::Variant& v) {
    ++count_;
    if (v.isNull()) return;
    if (v.isDouble() || floating_) {
      // At the first floating value the exact sum so far moves into dbl_, and the sum stays
      // floating until reset().
      if (!floating_) {
        floating_ = true;
        dbl_ = sum_.toDouble();
      }
      dbl_ += v.asDouble();
      return;
    }
    const var::Decimal d = v.isDecimal()  ? std::get<var::Decimal>(v.storage())
                           : v.isString() ? var::Decimal::parse(v.asString())
                                          : v.asDecimal(0);
    // Both sides are brought to the larger scale before adding. With a sum of 1.5 (15, scale 1)
    // and a value of 0.25 (25, scale 2), the sum becomes 150 at scale 2 and then 175, which is
    // 1.75.
    align(d.scale);
    std::int64_t units = d.units;
    for (int s = d.scale; s < sum_.scale; ++s) units *= 10;
    sum_.units += units;
  }
  void reset() { *this = Accumulator{}; }
  var::Variant sum() const { return floating_ ? var::Variant{dbl_} : var::Variant{sum_}; }
  std::int64_t count() const { return count_; }

 private:
  void align(int scale) {
    for (; sum_.scale < scale; ++sum_.scale) sum_.units *= 10;
  }
  var::Decimal sum_{0, 0};
  double dbl_ = 0;
  bool floating_ = false;
  std::int64_t count_ = 0;
};

// The running total of one Sum or Count segment: `counted` tells which rows feed it, `scope` and
// `owner` what sets it back to zero. A Report total is not reset by bands, but setUpAggregates()
// starts it anew for each template page.
struct Aggregate {
  const BandSpec* counted = nullptr;  // the master data band whose rows it adds
  enum class Scope { Run, Group, Page, Report } scope = Scope::Report;
  // Scope::Run: the master data band whose run resets it; Scope::Group: the group header whose
  // new group resets it.
  const BandSpec* owner = nullptr;
  Accumulator acc;
};

// Stands in a text for the total page count, which is not known until the layout has ended.
constexpr char kTotalPagesMark = '\x01';

class Layout {
 public:
  Layout(const Template& t, const std::map<std::string, ReportDataSet*>& datasets,
         const ValueEvent& event, Document& doc)
      : template_(t), datasets_(datasets), event_(event), doc_(doc) {}

  void run() {
    for (const PageSpec& page : template_.pages) runPage(page);
    const std::string total = std::to_string(doc_.pageCount());
    // Second pass, once the number of pages is final. The digits put in contain no mark, so the
    // search ends.
    for (auto [page, item] : totalPagesItems_) {
      std::string& text = doc_.pages()[page].texts[item].text;
      for (std::size_t at; (at = text.find(kTotalPagesMark)) != std::string::npos;)
        text.replace(at, 1, total);
    }
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw ReportError(fmt::format("Отчет {}: {}", template_.file.string(), what));
  }

  ReportDataSet& dataset(const std::string& name, const std::string& who) const {
    // Names are stored in lower case by addDataset(), so the lookup ignores case. `who` names the
    // band or object in the error.
    const auto found = datasets_.find(lower(name));
    if (found == datasets_.end())
      fail(fmt::format("{}: набор данных \"{}\" не передан", who, name));
    return *found->second;
  }

  const BandSpec* masterNamed(const std::string& name) const {
    for (const BandSpec& b : page_->bands)
      if (b.kind == BandKind::MasterData && lower(b.name) == lower(name)) return &b;
    return nullptr;
  }

  const BandSpec* firstMaster() const {
    for (const BandSpec& b : page_->bands)
      if (b.kind == BandKind::MasterData) return &b;
    return nullptr;
  }

  // The master data band a header or footer belongs to: the next one below a header, the
  // nearest one above a footer.
  const BandSpec* ownerOf(std::size_t index) const {
    const auto& bands = page_->bands;
    if (bands[index].kind == BandKind::Header) {
      for (std::size_t i = index + 1; i < bands.size(); ++i)
        if (bands[i].kind == BandKind::MasterData) return &bands[i];
    } else {
      // The test comes before the decrement, so index 0 is still visited and the unsigned counter
      // does not wrap inside the loop.
      for (std::size_t i = index; i-- > 0;)
        if (bands[i].kind == BandKind::MasterData) return &bands[i];
    }
    return nullptr;
  }

  const BandSpec* masterAbove(std::size_t index) const {
    for (std::size_t i = index; i-- > 0;)
      if (page_->bands[i].kind == BandKind::MasterData) return &page_->bands[i];
    return nullptr;
  }

  // The group headers of the master data band at `index`, the outer group first, and its group
  // footers, the inner group first (checked as the template was read).
  std::vector<const BandSpec*> groupHeaders(std::size_t index) const {
    std::vector<const BandSpec*> out;
    for (std::size_t i = index; i-- > 0;) {
      const BandKind k = page_->bands[i].kind;
      // Group headers above the previous data band belong to that band. Inserting at the front
      // while walking upwards puts the topmost, outermost header first.
      if (k == BandKind::MasterData) break;
      if (k == BandKind::GroupHeader) out.insert(out.begin(), &page_->bands[i]);
    }
    return out;
  }
  std::vector<const BandSpec*> groupFooters(std::size_t index) const {
    std::vector<const BandSpec*> out;
    for (std::size_t i = index + 1; i < page_->bands.size(); ++i) {
      const BandKind k = page_->bands[i].kind;
      // A group header below the data band already belongs to the next one, so the search ends
      // there too.
      if (k == BandKind::MasterData || k == BandKind::GroupHeader) break;
      if (k == BandKind::GroupFooter) out.push_back(&page_->bands[i]);
    }
    return out;
  }
  // The group header a group footer closes.
  const BandSpec* groupHeaderOf(std::size_t footerIndex) const {
    const BandSpec* master = masterAbove(footerIndex);
    std::size_t masterIndex = static_cast<std::size_t>(master - page_->bands.data());
    const auto headers = groupHeaders(masterIndex);
    const auto footers = groupFooters(masterIndex);
    // Footers run from the inner group outwards and headers from the outer inwards, so they pair
    // from opposite ends: with headers A, B the first footer closes B and the second A.
    for (std::size_t f = 0; f < footers.size(); ++f)
      if (footers[f] == &page_->bands[footerIndex]) return headers[headers.size() - 1 - f];
    return nullptr;
  }

  const BandSpec* childOf(const BandSpec& band) const {
    // Null both when the band names no child and when the page has no child band of that name.
    if (band.child.empty()) return nullptr;
    for (const BandSpec& b : page_->bands)
      if (b.kind == BandKind::Child && lower(b.name) == lower(band.child)) return &b;
    return nullptr;
  }

  var::Variant ask(const std::string& name) const {
    // Stays null when there is no event or the event leaves it unset; callers treat null as no
    // answer.
    var::Variant value;
    if (event_) event_(name, value);
    return value;
  }

  bool visible(const BandSpec& band) const {
    // A variable replaces the band's own setting. Null, false, zero, an empty text, \"0\" and
    // \"false\" in any case hide the band.
    if (band.visibleVariable.empty()) return band.visible;
    const var::Variant v = ask(band.visibleVariable);
    if (v.isNull()) return false;
    if (v.isBool()) return v.asBool();
    if (v.isNumeric()) return v.asDouble() != 0;
    const std::string t = v.text();
    return !t.empty() && t != "0" && lower(t) != "false";
  }

  double heightOf(const BandSpec& band) const {
    if (band.heightVariable.empty()) return band.height;
    const var::Variant v = ask(band.heightVariable);
    if (v.isNull()) return band.height;
    try {
      const double pixels = v.isNumeric() ? v.asDouble() : std::stod(v.text());
      // The variable gives pixels at 96 to the inch: 48 become 12.7 mm. Negative heights count as
      // zero, and null keeps the template's height.
      return std::max(0.0, pixels) * 25.4 / 96;
    } catch (const std::exception&) {
      fail(fmt::format("полоса \"{}\": высота из переменной {} «{}» не число", band.name,
                       band.heightVariable, v.text()));
    }
  }

  // The value of a group's condition on the current row.
  var::Variant conditionValue(const BandSpec& group) {
    const Segment& c = group.condition;
    if (c.kind == Segment::Kind::Variable) return ask(c.text);
    try {
      return dataset(c.dataset, fmt::format("полоса \"{}\"", group.name)).value(c.field);
    } catch (const ReportError&) {
      // Already names the report and the band, so it passes on without a second wrapping.
      throw;
    } catch (const std::exception& e) {
      fail(fmt::format("полоса \"{}\": условие группы {}.\"{}\": {}", group.name, c.dataset,
                       c.field, e.what()));
    }
  }

  // The fields the bands printed after a row has gone (group footers, the footer) read: kept
  // from the last row of the group before the cursor moves on.
  void rememberRow(const std::vector<const BandSpec*>& bands) {
    // Only the latest row is kept, since each call starts afresh.
    remembered_.clear();
    for (const BandSpec* b : bands)
      for (const MemoSpec& m : b->memos)
        for (const Segment& s : m.text)
          if (s.kind == Segment::Kind::Field) {
            // evaluate() looks fields up by this same key: dataset name in lower case, field name
            // as written in the template.
            auto key = std::make_pair(lower(s.dataset), s.field);
            if (remembered_.count(key) != 0) continue;
            try {
              remembered_[key] = dataset(s.dataset, "объект " + m.name).value(s.field);
            } catch (const ReportError&) {
              throw;
            } catch (const std::exception& e) {
              fail(fmt::format("объект {}: поле {}.\"{}\": {}", m.name, s.dataset, s.field,
                               e.what()));
            }
          }
  }

  // Totals are keyed by the address of their segment in the template, which evaluate() uses to
  // find them again. The template must therefore stay in place and unchanged during the layout.
  void setUpAggregates() {
    aggregates_.clear();
    for (std::size_t i = 0; i < page_->bands.size(); ++i) {
      const BandSpec& band = page_->bands[i];
      for (const MemoSpec& memo : band.memos) {
        for (const Segment& s : memo.text) {
          if (s.kind != Segment::Kind::Sum && s.kind != Segment::Kind::Count) continue;
          Aggregate a;
          const BandSpec* owner = band.kind == BandKind::Footer ? ownerOf(i) : nullptr;
          // The rows counted are those of the band the segment names, else of the footer's own
          // data band, else of the first data band on the page.
          a.counted = !s.band.empty() ? masterNamed(s.band) : owner ? owner : firstMaster();
          if (a.counted == nullptr) {
            fail(fmt::format("объект {}: {}", memo.name,
                             s.band.empty()
                                 ? std::string("на странице нет полосы данных для суммы")
                                 : fmt::format("полоса данных \"{}\" не найдена", s.band)));
          }
          // Called for its check alone, so that a missing dataset is reported before printing
          // starts.
          if (s.kind == Segment::Kind::Sum) dataset(s.dataset, "объект " + memo.name);
          if (band.kind == BandKind::GroupFooter) {
            // Without a named band, a group footer counts the data band above it rather than the
            // first on the page.
            a.counted = !s.band.empty() ? a.counted : masterAbove(i);
            a.scope = Aggregate::Scope::Group;
            a.owner = groupHeaderOf(i);
          } else if (band.kind == BandKind::Footer) {
            a.scope = Aggregate::Scope::Run;
            a.owner = owner;
          } else if (band.kind == BandKind::PageFooter) {
            a.scope = Aggregate::Scope::Page;
          }
          aggregates_.emplace(&s, a);
        }
      }
    }
  }

  void runPage(const PageSpec& page) {
    page_ = &page;
    // Only the first page header and the first page footer of a template page are used.
    pageHeader_ = pageFooter_ = nullptr;
    for (const BandSpec& b : page.bands) {
      if (b.kind == BandKind::PageHeader && pageHeader_ == nullptr) pageHeader_ = &b;
      if (b.kind == BandKind::PageFooter && pageFooter_ == nullptr) pageFooter_ = &b;
    }
    setUpAggregates();
    // Bound datasets are checked before anything prints.
    for (const BandSpec& b : page.bands)
      if (b.kind == BandKind::MasterData && !b.dataset.empty())
        dataset(b.dataset, fmt::format("полоса \"{}\"", b.name));
    // The report title stands above the page header on the first page, so the header is held back
    // here and printed after the title.
    openPage(/*withPageHeader=*/false);
    for (const BandSpec& b : page.bands)
      if (b.kind == BandKind::ReportTitle) print(b);
    if (pageHeader_ != nullptr) print(*pageHeader_);
    for (std::size_t i = 0; i < page.bands.size(); ++i)
      if (page.bands[i].kind == BandKind::MasterData) runMaster(i);
    for (const BandSpec& b : page.bands)
      if (b.kind == BandKind::ReportSummary) print(b);
    closePage();
  }

  void runMaster(std::size_t index) {
    const BandSpec& master = page_->bands[index];
    const BandSpec* header = nullptr;
    const BandSpec* footer = nullptr;
    for (std::size_t i = 0; i < page_->bands.size(); ++i) {
      const BandSpec& b = page_->bands[i];
      if (b.kind == BandKind::Header && header == nullptr && ownerOf(i) == &master) header = &b;
      if (b.kind == BandKind::Footer && footer == nullptr && ownerOf(i) == &master) footer = &b;
    }
    const std::vector<const BandSpec*> groups = groupHeaders(index);
    const std::vector<const BandSpec*> closing = groupFooters(index);  // inner first
    // The bands printed when the cursor has already left the row they report on; rememberRow()
    // keeps their fields.
    std::vector<const BandSpec*> afterRows(closing.begin(), closing.end());
    if (footer != nullptr) afterRows.push_back(footer);
    ReportDataSet* data = master.dataset.empty() ? nullptr : &dataset(master.dataset, master.name);
    int rows = master.rowCount;
    if (data != nullptr) data->first();
    // With a dataset the rows last until eof(); without one the band prints rowCount times.
    auto more = [&](int done) { return data != nullptr ? !data->eof() : done < rows; };
    // Without rows nothing of this band prints, its header and footer included.
    if (!more(0)) return;
    for (auto& [segment, a] : aggregates_)
      if (a.scope == Aggregate::Scope::Run && a.owner == &master) a.acc.reset();
    if (header != nullptr) print(*header);
    // Set only after the header has printed: if the header itself moves to a new page, openPage()
    // must not print it a second time.
    reprint_ = header != nullptr && header->reprintOnNewPage ? header : nullptr;
    // Closes the groups from the innermost down to level `from` (their footers, inner first).
    auto closeGroups = [&](std::size_t from) {
      for (std::size_t level = groups.size(); level-- > from;) {
        // Level counts from the outer group, `closing` from the inner one. With two groups, level
        // 1 takes closing[0] and level 0 takes closing[1]; a group without a footer there is
        // skipped.
        const std::size_t f = groups.size() - 1 - level;
        if (f < closing.size()) print(*closing[f]);
      }
    };
    std::vector<var::Variant> current(groups.size());
    for (int line = 0; more(line); ++line) {
      // groups.size() means that no group has changed.
      std::size_t opened = groups.size();
      for (std::size_t level = 0; level < groups.size(); ++level) {
        // A change of an outer group opens every group inside it anew.
        var::Variant value = conditionValue(*groups[level]);
        // Records the outermost change only. With groups region and city, a new region gives 0 and
        // reopens both, a new city alone gives 1. The first row opens them all.
        if (opened == groups.size() && (line == 0 || !(value == current[level]))) opened = level;
        current[level] = std::move(value);
      }
      if (opened < groups.size()) {
        if (line > 0) {
          // The cursor already stands on the new group's first row, so the footers read the kept
          // fields of the row before.
          withRemembered([&] { closeGroups(opened); });
        }
        for (std::size_t level = opened; level < groups.size(); ++level) {
          // Reset after the old group's footer has printed its total and before the new group's
          // first row is added.
          for (auto& [segment, a] : aggregates_)
            if (a.scope == Aggregate::Scope::Group && a.owner == groups[level]) a.acc.reset();
          print(*groups[level]);
        }
      }
      // Counts rows from 1 through the whole run of the band; groups do not restart it.
      line_ = line + 1;
      print(master);
      // After the row is placed, so that a page footer closed before it does not count it.
      for (auto& [segment, a] : aggregates_) {
        if (a.counted != &master) continue;
        if (segment->kind == Segment::Kind::Count) {
          // Null, so that just the count grows.
          a.acc.add(var::Variant{});
          continue;
        }
        try {
          a.acc.add(dataset(segment->dataset, "").value(segment->field));
        } catch (const std::exception& e) {
          fail(fmt::format("сумма поля {}.\"{}\": {}", segment->dataset, segment->field, e.what()));
        }
      }
      if (data != nullptr) {
        // Must come before next(), after which the last row of a group can no longer be read.
        if (!afterRows.empty()) rememberRow(afterRows);
        data->next();
      }
    }
    // The rows are used up: close the groups still open, with the fields of the last row.
    withRemembered([&] { closeGroups(0); });
    // Cleared before the footer, so that a footer moved to a new page does not stand under a
    // repeated column header.
    reprint_ = nullptr;
    if (footer != nullptr) withRemembered([&] { print(*footer); });
  }

  template <typename F>
  void withRemembered(F&& f) {
    // With nothing kept, evaluate() reads the fields from the dataset as usual.
    useRemembered_ = !remembered_.empty();
    try {
      f();
    } catch (...) {
      // The flag must not outlive the call, or later bands would print fields of an old row.
      useRemembered_ = false;
      throw;
    }
    useRemembered_ = false;
  }

  void openPage(bool withPageHeader) {
    Page p;
    p.width = page_->paperWidth;
    p.height = page_->paperHeight;
    doc_.pages().push_back(std::move(p));
    // Positions are measured from the paper's edge, so the margin is part of y_.
    y_ = page_->topMargin;
    emptyPage_ = true;
    if (withPageHeader) {
      if (pageHeader_ != nullptr) print(*pageHeader_);
      // Repeated headers do not count as content. This keeps print() from breaking the page again
      // for the next band, which would repeat endlessly if that band were too tall.
      emptyPage_ = true;
      if (reprint_ != nullptr) print(*reprint_);
      emptyPage_ = true;
    }
  }

  void closePage() {
    if (pageFooter_ != nullptr) {
      const Measured footer = measured(*pageFooter_);
      // The footer is measured first so that its lower edge meets the bottom margin: on 297 mm
      // paper with a 10 mm margin, a footer of 8 mm starts at 279.
      y_ = page_->paperHeight - page_->bottomMargin - footer.height;
      place(*pageFooter_, y_, footer);
    }
    // Only now, as the footer has just printed these totals.
    for (auto& [segment, a] : aggregates_)
      if (a.scope == Aggregate::Scope::Page) a.acc.reset();
  }

  // The lowest position a band may reach; the page footer's height from the template is kept free
  // below it.
  double limit() const {
    const double footer = pageFooter_ != nullptr ? pageFooter_->height : 0;
    return page_->paperHeight - page_->bottomMargin - footer;
  }

  // A band's memo texts, evaluated once, and the heights they take.
  struct Measured {
    std::vector<std::string> texts;
    std::vector<double> heights;  // of each memo
    double height = 0;            // of the band
  };

  Measured measured(const BandSpec& band) {
    Measured out;
    out.height = heightOf(band);
    out.texts.reserve(band.memos.size());
    out.heights.reserve(band.memos.size());
    for (const MemoSpec& m : band.memos) {
      out.texts.push_back(evaluate(m));
      const std::string& text = out.texts.back();
      double height = m.height;
      // Growing needs both the band's and the memo's consent. A memo at top 1 with 0.5 gaps and a
      // text 9 mm high becomes 10 mm high, and the band at least 11. The text is measured at the
      // width left between the gaps, as paint() draws it.
      if (band.stretched && m.stretch && !text.empty()) {
        const double textHeight =
            measure_.heightMm(m.font, text, m.width - 2 * m.gapX, m.hAlign, m.wordWrap);
        height = std::max(m.height, textHeight + 2 * m.gapY);
      }
      out.heights.push_back(height);
      if (band.stretched) out.height = std::max(out.height, m.top + height);
    }
    return out;
  }

  void print(const BandSpec& band) {
    // A hidden band takes no space, and its child is not printed either.
    if (!visible(band)) return;
    // On a page that is still empty the request is already met; obeying it would leave a blank
    // page.
    if (band.startNewPage && !emptyPage_) {
      closePage();
      openPage(true);
    }
    Measured m = measured(band);
    // The small tolerance absorbs rounding in the added heights, so a band that fits exactly
    // stays. A band taller than the page is printed on an empty page and runs over its end.
    if (y_ + m.height > limit() + 1e-6 && !emptyPage_) {
      closePage();
      openPage(true);
      m = measured(band);  // the page number may have changed
    }
    place(band, y_, m);
    y_ += m.height;
    emptyPage_ = false;
    // The child goes through print() as well, so it may land on the next page without its parent.
    if (const BandSpec* child = childOf(band)) print(*child);
  }

  void place(const BandSpec& band, double top, const Measured& measured) {
    Page& page = doc_.pages().back();
    const int pageIndex = doc_.pageCount() - 1;
    const double left = page_->leftMargin;
    const std::vector<std::string>& texts = measured.texts;
    for (std::size_t i = 0; i < band.memos.size(); ++i) {
      const MemoSpec& m = band.memos[i];
      const RectMm r{left + m.left, top + m.top, m.width, measured.heights[i]};
      // A fill of 0 means none.
      if (m.fill != 0) page.fills.push_back({r, m.fill});
      if (!texts[i].empty()) {
        // The text is about to be appended, so the current size is its index; run() uses the pair
        // to put the total in.
        if (texts[i].find(kTotalPagesMark) != std::string::npos)
          totalPagesItems_.emplace_back(pageIndex, page.texts.size());
        page.texts.push_back(
            {r, texts[i], fontOf(m), m.hAlign, m.vAlign, m.wordWrap, m.gapX, m.gapY});
      }
      const FrameSpec& f = m.frame;
      // Frame lines run along the memo's box as it was stretched, not as the template gives it.
      const double x2 = r.x + r.width, y2 = r.y + r.height;
      if (f.top) page.lines.push_back({r.x, r.y, x2, r.y, f.width, f.color});
      if (f.bottom) page.lines.push_back({r.x, y2, x2, y2, f.width, f.color});
      if (f.left) page.lines.push_back({r.x, r.y, r.x, y2, f.width, f.color});
      if (f.right) page.lines.push_back({x2, r.y, x2, y2, f.width, f.color});
    }
    for (const LineSpec& l : band.lines)
      page.lines.push_back({left + l.left, top + l.top, left + l.left + l.width,
                            top + l.top + l.height, l.lineWidth, l.color});
  }

  int fontOf(const MemoSpec& m) {
    // Remembered per memo, which spares the search through the document's fonts at each print.
    const auto found = fonts_.find(&m);
    if (found != fonts_.end()) return found->second;
    return fonts_[&m] = doc_.fontIndex(m.font);
  }

  std::string formatted(const var::Variant& v, const MemoSpec& m) const {
    // A date held with a time prints as the date when the time is midnight.
    if (v.isTimestamp() && v.asTimestamp().time.text() == "00:00:00") return v.asDate().text();
    // Applies to numeric values; a text \"0\" is still printed.
    if (m.hideZeros && v.isNumeric() && v.asDouble() == 0) return {};
    if (m.format.numeric && (v.isNumeric() || v.isString())) {
      try {
        return formatNumber(v, m.format);
      } catch (const var::VariantError&) {
        return v.text();  // a text that is no number prints as it stands
      }
    }
    return v.text();
  }

  std::string evaluate(const MemoSpec& m) {
    std::string out;
    using K = Segment::Kind;
    for (const Segment& s : m.text) {
      switch (s.kind) {
        case K::Literal:
          out += s.text;
          break;
        case K::Field:
          // A field that was not kept falls through to the dataset's current row.
          if (useRemembered_) {
            const auto kept = remembered_.find(std::make_pair(lower(s.dataset), s.field));
            if (kept != remembered_.end()) {
              out += formatted(kept->second, m);
              break;
            }
          }
          try {
            out += formatted(dataset(s.dataset, "объект " + m.name).value(s.field), m);
          } catch (const ReportError&) {
            throw;
          } catch (const std::exception& e) {
            fail(
                fmt::format("объект {}: поле {}.\"{}\": {}", m.name, s.dataset, s.field, e.what()));
          }
          break;
        case K::Variable:
          out += formatted(ask(s.text), m);
          break;
        case K::PageNo:
          // Pages opened so far in the document, so numbering continues from one template page to
          // the next.
          out += std::to_string(doc_.pageCount());
          break;
        case K::TotalPages:
          out += kTotalPagesMark;
          break;
        case K::LineNo:
          out += std::to_string(line_);
          break;
        case K::Date:
          out += var::Date::today().text();
          break;
        case K::Time:
          out += var::Timestamp::now().time.text();
          break;
        case K::Sum:
          // The total as it stands now. In a data band it does not include the current row, which
          // runMaster() adds after printing it.
          out += formatted(aggregates_.at(&s).acc.sum(), m);
          break;
        case K::Count:
          out += std::to_string(aggregates_.at(&s).acc.count());
          break;
      }
    }
    return out;
  }

  // These four are references and must outlive the layout.
  const Template& template_;
  const std::map<std::string, ReportDataSet*>& datasets_;
  const ValueEvent& event_;
  Document& doc_;
  TextMeasure measure_;
  const PageSpec* page_ = nullptr;
  const BandSpec* pageHeader_ = nullptr;
  const BandSpec* pageFooter_ = nullptr;
  // The column header openPage() repeats; set only while the rows of its data band print.
  const BandSpec* reprint_ = nullptr;
  std::map<const Segment*, Aggregate> aggregates_;
  std::map<const MemoSpec*, int> fonts_;
  // Page index and text index, both from 0. They stay valid because pages and texts are only
  // appended during the layout.
  std::vector<std::pair<int, std::size_t>> totalPagesItems_;
  std::map<std::pair<std::string, std::string>, var::Variant> remembered_;
  bool useRemembered_ = false;
  // The top of the next band, in millimetres from the upper edge of the paper.
  double y_ = 0;
  // True until a band prints on the page; headers repeated by openPage() leave it true.
  bool emptyPage_ = true;
  int line_ = 0;
};

}  // namespace

void Report::loadFromFile(const std::filesystem::path& file) {
  template_ = loadTemplate(file);
}

void Report::addDataset(const std::string& name, ReportDataSet& dataSet) {
  // Only the address is kept, so the dataset must live until prepare() has ended. Adding a name
  // again, in whatever case, replaces the earlier dataset.
  datasets_[lower(name)] = &dataSet;
}

std::unique_ptr<Document> Report::prepare() {
  // Measuring text needs Qt's fonts, and so a QGuiApplication for the whole layout.
  GuiScope gui;
  // The title that was set, else the template's file name without its extension, else empty.
  std::string title = title_.value_or(template_ ? template_->file.stem().string() : std::string());
  auto doc = std::make_unique<Document>(std::move(title));
  if (!template_) {
    doc->pages().emplace_back();  // an empty A4 page
    return doc;
  }
  Layout(*template_, datasets_, valueEvent_, *doc).run();
  return doc;
}

std::string formatNumber(const var::Variant& value, const NumberFormat& format) {
  const var::Decimal d = value.asDecimal(format.decimals);
  // The sign is read after the conversion to decimals, so a value that became zero there gets no
  // minus.
  const bool negative = d.units < 0;
  std::string digits = std::to_string(negative ? -d.units : d.units);
  // Leaves at least one digit before the separator: 5 at scale 2 becomes \"005\", split into \"0\"
  // and \"05\".
  if (static_cast<int>(digits.size()) <= d.scale)
    digits.insert(0, static_cast<std::size_t>(d.scale) + 1 - digits.size(), '0');
  const std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(d.scale));
  const std::string fraction = digits.substr(whole.size());
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A separator goes where the digits left are a multiple of three: 1234567 is split before the
    // 2 and before the 5.
    if (format.groups && i > 0 && (whole.size() - i) % 3 == 0) grouped += format.thousandSeparator;
    grouped += whole[i];
  }
  std::string out = negative ? "-" + grouped : grouped;
  if (!fraction.empty()) out += format.decimalSeparator + fraction;
  return out;
}

}  // namespace report
