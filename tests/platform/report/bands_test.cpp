// The bands the register and the grouped reports need: nested groups with their sums and
// counts, a child band, a band shown or hidden by a variable, a band's height from a variable;
// and the templates of those shapes the engine refuses, each with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/dataset/memory_dataset.h"
#include "platform/report/report.h"

namespace {

// The declaration, TfrxReport and TfrxReportPage take three lines, so the bands start on the
// fourth. The refusal cases below expect "строка 4", and a line added to this prologue would shift
// those numbers.
std::string Page(const std::string& bands) {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
)" + bands +
         R"(
  </TfrxReportPage>
</TfrxReport>
)";
}

// Escapes the quote and the angle brackets so that an expression such as [Sel."SM"] can sit inside
// the Text attribute. An ampersand passes through as it is and extra goes in raw, so both must
// already be valid XML.
std::string Memo(const std::string& text, const std::string& extra = "") {
  std::string escaped;
  for (char c : text)
    escaped += c == '"'   ? std::string("&quot;")
               : c == '<' ? std::string("&lt;")
               : c == '>' ? std::string("&gt;")
                          : std::string(1, c);
  return "<TfrxMemoView Name=\"M\" Left=\"0\" Top=\"0\" Width=\"600\" Height=\"18\" " + extra +
         " Text=\"" + escaped + "\"/>";
}

// Rows of insurer, service group and sum, ordered as a grouped statement gives them.
ds::MemDataSet Rows() {
  ds::MemDataSet rows{{{"INS", ds::FieldType::String, 8},
                       {"GRP", ds::FieldType::Integer},
                       {"SM", ds::FieldType::Decimal, 2}}};
  // Decimal takes the unscaled number and its count of decimals: {100, 2} is 1.00, and group 1 of
  // insurer A sums to 3.50.
  rows.appendRecord({"A", 1, var::Decimal{100, 2}});
  rows.appendRecord({"A", 1, var::Decimal{250, 2}});
  rows.appendRecord({"A", 2, var::Decimal{1000, 2}});
  // GRP stays 2 while INS changes from A to B, so only the outer condition can part this row from
  // the one before.
  rows.appendRecord({"B", 2, var::Decimal{5, 2}});
  rows.appendRecord({var::Variant{}, 3, var::Decimal{7, 2}});
  rows.appendRecord({var::Variant{}, 3, var::Decimal{8, 2}});
  rows.first();
  return rows;
}

// Runs a template through parsing, binding and layout, then flattens the texts of its pages into
// one list in document order, so a test can compare the printed bands with plain strings. The rows
// pointer is dereferenced and must not be null.
std::vector<std::string> Texts(const std::string& xml, ds::MemDataSet* rows,
                               const std::map<std::string, var::Variant>& variables = {}) {
  report::Report r;
  r.setTemplate(report::parseTemplate(xml, "bands.fr3"));
  report::DbDataSet data{*rows};
  r.addDataset("Sel", data);
  r.setValueEvent([&](const std::string& name, var::Variant& value) {
    const auto found = variables.find(name);
    // A name missing from the map leaves value untouched, which is how a test plays a variable
    // nobody answers.
    if (found != variables.end()) value = found->second;
  });
  auto doc = r.prepare();
  std::vector<std::string> out;
  for (const auto& page : doc->pages())
    for (const auto& t : page.texts) out.push_back(t.text);
  return out;
}

// Nesting follows the order of the bands: GH1 is the outer group, GH2 the inner one, and the
// footers close them in reverse with no attribute tying them to a header. One condition is bare
// and the other bracketed, and SUM stands with and without its band, so both spellings are
// covered.
const std::string kNestedGroups = Page(
    "<TfrxHeader Name=\"H\" Top=\"1\" Height=\"18\">" + Memo("Шапка") +
    "</TfrxHeader>"
    "<TfrxGroupHeader Name=\"GH1\" Top=\"2\" Height=\"18\" Condition=\"Sel.&quot;INS&quot;\">" +
    Memo("СМО [Sel.\"INS\"]") +
    "</TfrxGroupHeader>"
    "<TfrxGroupHeader Name=\"GH2\" Top=\"3\" Height=\"18\" Condition=\"[Sel.&quot;GRP&quot;]\">" +
    Memo("Группа [Sel.\"GRP\"]") +
    "</TfrxGroupHeader>"
    "<TfrxMasterData Name=\"MD\" Top=\"4\" Height=\"18\" DataSet=\"Sel\">" +
    Memo("[Sel.\"SM\"]") +
    "</TfrxMasterData>"
    "<TfrxGroupFooter Name=\"GF2\" Top=\"5\" Height=\"18\">" +
    Memo("Итого группа [Sel.\"GRP\"]: [SUM(<Sel.\"SM\">,MD)] / [COUNT(MD)]") +
    "</TfrxGroupFooter>"
    "<TfrxGroupFooter Name=\"GF1\" Top=\"6\" Height=\"18\">" +
    Memo("Итого СМО [Sel.\"INS\"]: [SUM(<Sel.\"SM\">)] / [COUNT(MD)]") +
    "</TfrxGroupFooter>"
    "<TfrxFooter Name=\"F\" Top=\"7\" Height=\"18\">" +
    Memo("Всего: [SUM(<Sel.\"SM\">,MD)] / [COUNT(MD)]") + "</TfrxFooter>");

TEST(ReportBands, NestedGroupsPrintTheirHeadersAndTotalsWhereTheirValuesChange) {
  ds::MemDataSet rows = Rows();
  // A footer prints before the next group's headers and still shows the values of the rows it
  // closes: "Итого группа 1" comes out although the next row has GRP 2. Sums follow the footer's
  // own group: 1.00 + 2.50 = 3.50, plus 10.00 gives 13.50 for insurer A, and 13.50 + 0.05 + 0.15 =
  // 13.70 for the last footer.
  const std::vector<std::string> expected = {
      "Шапка", "СМО A", "Группа 1", "1.00", "2.50", "Итого группа 1: 3.50 / 2", "Группа 2", "10.00",
      "Итого группа 2: 10.00 / 1", "Итого СМО A: 13.50 / 3",
      // A new insurer opens its service group anew, even one of the same number.
      "СМО B", "Группа 2", "0.05", "Итого группа 2: 0.05 / 1", "Итого СМО B: 0.05 / 1",
      // Rows without an insurer are a group of their own: Null equals Null.
      "СМО ", "Группа 3", "0.07", "0.08", "Итого группа 3: 0.15 / 2", "Итого СМО : 0.15 / 2",
      "Всего: 13.70 / 6"};
  EXPECT_EQ(Texts(kNestedGroups, &rows), expected);
}

TEST(ReportBands, AnEmptyDatasetPrintsNoGroupBand) {
  ds::MemDataSet rows{{{"INS", ds::FieldType::String, 8},
                       {"GRP", ds::FieldType::Integer},
                       {"SM", ds::FieldType::Decimal, 2}}};
  // The template also has a plain header and footer, so an empty list means that they too stay
  // away when there are no rows.
  EXPECT_TRUE(Texts(kNestedGroups, &rows).empty());
}

TEST(ReportBands, VisibilityHeightAndChildComeFromTheValueEvent) {
  // C1 holds no memo and is only space whose height the variable sets. The footer names it as its
  // child, while no band names Hidden.
  const std::string xml =
      Page("<TfrxHeader Name=\"H\" Top=\"1\" Height=\"18\" Visible=\"[IsShowColBand]\">" +
           Memo("Шапка") +
           "</TfrxHeader>"
           "<TfrxMasterData Name=\"MD\" Top=\"4\" Height=\"18\" DataSet=\"Sel\">" +
           Memo("[Sel.\"SM\"]") +
           "</TfrxMasterData>"
           "<TfrxFooter Name=\"F\" Top=\"7\" Height=\"18\" Child=\"C1\">" +
           Memo("Итого") +
           "</TfrxFooter>"
           "<TfrxChild Name=\"C1\" Top=\"8\" Height=\"[NullRowHeight]\"></TfrxChild>"
           "<TfrxReportSummary Name=\"S\" Top=\"9\" Height=\"18\">" +
           Memo("Подписи") +
           "</TfrxReportSummary>"
           "<TfrxChild Name=\"Hidden\" Top=\"10\" Height=\"18\" Visible=\"False\">" +
           Memo("Никогда") + "</TfrxChild>");
  struct Case {
    const char* name;
    var::Variant show;
    bool headerShown;
  };
  for (const Case& c :
       {Case{"true", var::Variant{true}, true}, Case{"false", var::Variant{false}, false},
        Case{"text 0", var::Variant{"0"}, false}, Case{"one", var::Variant{std::int64_t{1}}, true},
        Case{"unanswered", var::Variant{}, false}}) {
    SCOPED_TRACE(c.name);
    ds::MemDataSet rows = Rows();
    std::map<std::string, var::Variant> vars{{"NullRowHeight", var::Variant{"189"}}};
    if (!c.show.isNull()) vars["IsShowColBand"] = c.show;
    const auto texts = Texts(xml, &rows, vars);
    // With the header hidden the list starts with the first row's "1.00". Calling front() relies
    // on the data rows, which print in all these cases.
    EXPECT_EQ(texts.front() == "Шапка", c.headerShown);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Никогда"), 0);
  }
  // The child's height (189 pixels = 50 mm) pushes the summary down.
  report::Report r;
  r.setTemplate(report::parseTemplate(xml, "bands.fr3"));
  ds::MemDataSet rows = Rows();
  report::DbDataSet data{rows};
  r.addDataset("Sel", data);
  // Lays the same template out again with one height and returns the summary's top in millimetres,
  // or -1 if it is not on the first page. The event refers to this call's parameter, so it must be
  // set anew before each prepare().
  auto place = [&](const char* height) {
    r.setValueEvent([&](const std::string& name, var::Variant& value) {
      if (name == "NullRowHeight") value = height;
    });
    auto doc = r.prepare();
    for (const auto& t : doc->pages()[0].texts)
      if (t.text == "Подписи") return t.rect.y;
    return -1.0;
  };
  // At 96 pixels to the inch, 189 × 25.4 / 96 = 50.006 mm, hence the tolerance of 0.01.
  // Subtracting two layouts cancels whatever stands above the child.
  EXPECT_NEAR(place("189") - place("0"), 50.0, 0.01);
}

TEST(ReportBands, TemplatesOfTheseShapesThatCannotBeReadAreRefusedWithTheirLine) {
  const std::string md = "<TfrxMasterData Name=\"MD\" Top=\"4\" Height=\"18\" DataSet=\"Sel\"/>";
  struct Case {
    const char* name;
    std::string bands;
    const char* message;
  };
  // Most cases join the valid data band md to one faulty band, so the fault is the only thing to
  // refuse. A condition written without brackets is quoted with them in the message, as the
  // arithmetic case shows.
  const std::vector<Case> cases = {
      {"group without condition", "<TfrxGroupHeader Name=\"G\" Top=\"1\" Height=\"18\"/>" + md,
       "строка 4: полоса TfrxGroupHeader \"G\": не задано условие группы"},
      {"condition with arithmetic",
       "<TfrxGroupHeader Name=\"G\" Top=\"1\" Height=\"18\" Condition=\"Sel.&quot;A&quot; + 1\"/>" +
           md,
       "полоса TfrxGroupHeader \"G\": выражение «[Sel.\"A\" + 1]» не поддерживается"},
      {"condition that is a count",
       "<TfrxGroupHeader Name=\"G\" Top=\"1\" Height=\"18\" Condition=\"COUNT(MD)\"/>" + md,
       "условие группы «COUNT(MD)» не поддерживается"},
      {"group header without data",
       "<TfrxGroupHeader Name=\"G\" Top=\"1\" Height=\"18\" Condition=\"X\"/>",
       "строка 4: полоса TfrxGroupHeader \"G\": под ней нет полосы данных"},
      {"group footer without header", md + "<TfrxGroupFooter Name=\"GF\" Top=\"5\" Height=\"18\"/>",
       "полоса TfrxGroupFooter \"GF\": у нее нет заголовка группы"},
      {"group footer above data", "<TfrxGroupFooter Name=\"GF\" Top=\"1\" Height=\"18\"/>" + md,
       "полоса TfrxGroupFooter \"GF\": над ней нет полосы данных"},
      {"missing child", md + "<TfrxFooter Name=\"F\" Top=\"5\" Height=\"18\" Child=\"Nope\"/>",
       "дочерняя полоса TfrxChild \"Nope\" не найдена"},
      {"children in a circle",
       md + "<TfrxChild Name=\"C1\" Top=\"5\" Height=\"1\" Child=\"C2\"/><TfrxChild Name=\"C2\" "
            "Top=\"6\" Height=\"1\" Child=\"C1\"/>",
       "дочерние полосы замыкаются в круг"},
      {"height that is an expression", "<TfrxMasterData Name=\"MD\" Top=\"4\" Height=\"[A+1]\"/>",
       "атрибут Height=\"[A+1]\""},
      {"visible that is no Boolean",
       "<TfrxMasterData Name=\"MD\" Top=\"4\" Height=\"1\" Visible=\"Maybe\"/>",
       "атрибут Visible=\"Maybe\""},
      {"detail band", md + "<TfrxDetailData Name=\"DD\" Top=\"5\" Height=\"18\"/>",
       "элемент TfrxDetailData \"DD\" на странице \"Page1\" не поддерживается"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      report::parseTemplate(Page(c.bands), "bad.fr3");
      ADD_FAILURE() << "loaded";
    } catch (const report::TemplateError& e) {
      // The file name and some line number are required in every case; the exact line is checked
      // only where the case's own message spells it out.
      EXPECT_NE(std::string(e.what()).find("Шаблон отчета bad.fr3: строка "), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
