/*
 * Runs report templates through loading, layout and PDF output, and checks the page model, the
 * text read back from the PDF and the wording of the errors. A test writes its template into a
 * temporary directory, loads it, binds datasets and a value event where it needs them, and only
 * then calls prepare(), whose document it inspects. Two tests share one large template through
 * renderEveryElement, while the others wrap a few bands with page(). A template that cannot be
 * read fails on loading with TemplateError; one that reads well but asks for absent data fails in
 * prepare() with ReportError.
 */
#include "platform/report/report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/dataset/memory_dataset.h"
#include "support/pdf_text.h"

namespace {

using report::Report;

// The process id keeps parallel runs apart, and whatever an earlier run left under the same name
// is removed first. Within one process each test needs a name of its own, or it would wipe the
// other's files.
std::filesystem::path tempDir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("report-test-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path writeFile(const std::filesystem::path& file, const std::string& text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before its path is returned. Binary mode keeps the bytes as given.
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

// Every element the engine reads: a title, a page header, a data header printed again on each
// page, a master data band bound to a dataset, its footer with a sum and a count, a page
// footer with the page's sum and the page numbers, a summary, frames, a line, a fill, fonts,
// alignment, a display format, a variable from the value event and one nobody answers.
const char* kEveryElement = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6">
  <Datasets><item DataSet="Ree" DataSetName="Ree"/></Datasets>
  <TfrxDataPage Name="Data"/>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="148" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxReportTitle Name="Title" Top="0" Height="37.7953">
      <TfrxMemoView Name="TitleMemo" Left="0" Top="0" Width="718.1107" Height="37.7953" Font.Name="Arial" Font.Height="-19" Font.Style="1" HAlign="haCenter" Text="Реестр [Month][Nobody]"/>
    </TfrxReportTitle>
    <TfrxPageHeader Name="PageHeader1" Top="40" Height="18.89765">
      <TfrxMemoView Name="HeadMemo" Left="0" Top="0" Width="718.1107" Height="18.89765" Font.Style="2" Text="Шапка страницы [Page#]"/>
    </TfrxPageHeader>
    <TfrxHeader Name="Header1" Top="60" Height="18.89765" ReprintOnNewPage="True">
      <TfrxMemoView Name="ColCode" Left="0" Top="0" Width="200" Height="18.89765" Frame.Typ="15" Color="12632256" Text="Код"/>
      <TfrxMemoView Name="ColSum" Left="200" Top="0" Width="200" Height="18.89765" Frame.Typ="ftLeft,ftRight,ftTop,ftBottom" HAlign="haRight" Text="Сумма"/>
    </TfrxHeader>
    <TfrxMasterData Name="MasterData1" Top="80" Height="18.89765" DataSet="Ree" DataSetName="Ree">
      <TfrxMemoView Name="Code" Left="0" Top="0" Width="200" Height="18.89765" Text="[Line#]. К[Ree.&quot;CODE&quot;]"/>
      <TfrxMemoView Name="Sum" Left="200" Top="0" Width="200" Height="18.89765" HAlign="haRight" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Text="[&lt;Ree.&quot;SUMV&quot;&gt;]"/>
    </TfrxMasterData>
    <TfrxFooter Name="Footer1" Top="100" Height="18.89765">
      <TfrxMemoView Name="Total" Left="0" Top="0" Width="400" Height="18.89765" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Text="Итого: [SUM(&lt;Ree.&quot;SUMV&quot;&gt;,MasterData1)] строк: [COUNT(MasterData1)]"/>
    </TfrxFooter>
    <TfrxReportSummary Name="Summary" Top="120" Height="18.89765">
      <TfrxMemoView Name="SummaryMemo" Left="0" Top="0" Width="400" Height="18.89765" Text="Конец отчета"/>
    </TfrxReportSummary>
    <TfrxPageFooter Name="PageFooter1" Top="140" Height="22.67718">
      <TfrxLineView Name="Line1" Left="0" Top="0" Width="718.1107" Height="0"/>
      <TfrxMemoView Name="PageSum" Left="0" Top="3" Width="400" Height="18.89765" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2f" DisplayFormat.DecimalSeparator="." Text="На странице: [SUM(&lt;Ree.&quot;SUMV&quot;&gt;)]"/>
      <TfrxMemoView Name="PageNo" Left="400" Top="3" Width="318.1107" Height="18.89765" HAlign="haRight" Text="Лист [Page#] из [TotalPages#]"/>
    </TfrxPageFooter>
  </TfrxReportPage>
</TfrxReport>
)";

// Forty rows of 5 mm need 200 mm, more than the 148 mm page, so the table has to break. The
// expected total "828,20 строк: 40" is spelled out below and must change along with this number.
constexpr int kRows = 40;

// Row i has code i and the sum i × 1.01, so row 40 holds 40.40. The code therefore equals the line
// number, and the sum of any page can be worked out again from the codes printed on it.
ds::MemDataSet registryRows() {
  ds::MemDataSet rows{{{"CODE", ds::FieldType::Integer}, {"SUMV", ds::FieldType::Decimal, 2}}};
  for (int i = 1; i <= kRows; ++i) rows.appendRecord({i, var::Decimal{101LL * i, 2}});
  rows.first();
  return rows;
}

// Holds the same report twice: the page model from the engine and the text of the written PDF, one
// string for each page, so a test can set one against the other.
struct Rendered {
  std::unique_ptr<report::Document> doc;
  std::vector<std::string> pages;
};

// The report, the rows and their adapter are locals that end with this function, while the tests
// go on reading the document. It must therefore not depend on any of them after prepare().
Rendered renderEveryElement(const std::filesystem::path& dir) {
  Report r;
  r.loadFromFile(writeFile(dir / "Every.fr3", kEveryElement));
  ds::MemDataSet rows = registryRows();
  report::DbDataSet ree(rows);
  r.addDataset("Ree", ree);
  // Only Month is answered. For Nobody the event returns with value untouched, which covers a
  // variable without an answer.
  r.setValueEvent([](const std::string& name, var::Variant& value) {
    if (name == "Month") value = "май 2024";
  });
  Rendered out;
  out.doc = r.prepare();
  out.doc->writePdf(dir / "every.pdf");
  out.pages = test::pdfPages(dir / "every.pdf");
  return out;
}

// Picks the row cells out of a page's text by their shape, digits, a point and К with digits: "7.
// К7" gives 7. The column title "Код" has no number around it and does not match. The codes come
// back in the order of the text.
std::vector<int> codesOn(const std::string& page) {
  std::vector<int> codes;
  static const std::regex code{R"((\d+)\. К(\d+))"};
  for (std::sregex_iterator it(page.begin(), page.end(), code), end; it != end; ++it) {
    // Compares the engine's own line counter with the dataset's row. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(std::stoi((*it)[1]), std::stoi((*it)[2])) << "Line# and the row differ";
    codes.push_back(std::stoi((*it)[2]));
  }
  return codes;
}

TEST(ReportEngine, EveryElementPrintsInOrderAcrossPages) {
  const auto dir = tempDir("every");
  const Rendered out = renderEveryElement(dir);
  const auto& pages = out.pages;
  // An ASSERT, since the checks below index the pages, and with a single page nothing about
  // reprinted headers or page sums would be tested.
  ASSERT_GE(pages.size(), 2u) << "40 rows of 5 mm do not fit an A5 page";
  ASSERT_EQ(static_cast<int>(pages.size()), out.doc->pageCount());

  EXPECT_NE(pages[0].find("Реестр май 2024"), std::string::npos) << pages[0];
  EXPECT_LT(pages[0].find("Реестр"), pages[0].find("Шапка страницы 1"));
  std::vector<int> all;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::string& text = pages[p];
    const std::string number = std::to_string(p + 1);
    EXPECT_NE(text.find("Шапка страницы " + number), std::string::npos) << text;
    // The total must already be right on page 1, although the number of pages is known only once
    // the whole report is laid out.
    EXPECT_NE(text.find("Лист " + number + " из " + std::to_string(pages.size())),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Код"), std::string::npos) << "the header is printed again: " << text;
    // The space before К finds a row cell such as "1. К1" and passes over the title "Код", so this
    // says that the column titles stand above the first row.
    EXPECT_LT(text.find("Код"), text.find(" К")) << text;
    // Comparing the two conditions checks both directions: the title is present on page 1 and
    // absent from the others.
    EXPECT_EQ(p == 0, text.find("Реестр") != std::string::npos) << "the title only on page 1";
    // The page footer sums the rows of its own page.
    const std::vector<int> codes = codesOn(text);
    // Works in whole cents to keep rounding out of the expected text: codes 1, 2 and 3 give 606,
    // printed as 6.06. The two-digit padding keeps the zero, and the point comes from the
    // separator set on the page footer's memo.
    long long cents = 0;
    for (int c : codes) cents += 101LL * c;
    char expected[64];
    std::snprintf(expected, sizeof expected, "На странице: %lld.%02lld", cents / 100, cents % 100);
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
    all.insert(all.end(), codes.begin(), codes.end());
  }
  std::vector<int> expected(kRows);
  for (int i = 0; i < kRows; ++i) expected[i] = i + 1;
  // The codes of the pages joined together must be exactly 1 to 40, so a row lost or printed twice
  // at a page break shows up here.
  EXPECT_EQ(all, expected) << "every row once, in order";

  // 1.01 × (1 + ... + 40) = 828.20, with a decimal comma.
  const std::string& last = pages.back();
  EXPECT_NE(last.find("Итого: 828,20 строк: 40"), std::string::npos) << last;
  // The data footer comes first, then the summary, and the page footer closes the page even after
  // the summary.
  EXPECT_LT(last.find("Итого"), last.find("Конец отчета"));
  EXPECT_LT(last.find("Конец отчета"), last.find("Лист"));
  EXPECT_NE(pages[0].find("1,01"), std::string::npos) << "the row's sum formatted";
}

// Positions are measured from the edge of the paper, not from the margins, so the title at Left 0
// and Top 0 is expected at 10 and 10.
TEST(ReportEngine, PageModelInMillimetresWithFontsFramesAndFills) {
  const auto dir = tempDir("model");
  const Rendered out = renderEveryElement(dir);
  const report::Page& first = out.doc->pages().front();
  EXPECT_DOUBLE_EQ(first.width, 210);
  EXPECT_DOUBLE_EQ(first.height, 148);
  // Returns the first text that begins with the prefix, or null. The pointer leads into the
  // document's own page and is good only while out lives.
  auto find = [&](const std::string& prefix) -> const report::TextItem* {
    for (const auto& t : first.texts)
      if (t.text.rfind(prefix, 0) == 0) return &t;
    return nullptr;
  };
  const report::TextItem* title = find("Реестр");
  const report::TextItem* row1 = find("1. К1");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(row1, nullptr);
  EXPECT_NEAR(title->rect.x, 10, 1e-9);
  EXPECT_NEAR(title->rect.y, 10, 1e-9);
  // 718.1107 pixels × 25.4 / 96 is 190 mm, the 210 mm paper less two margins of 10.
  EXPECT_NEAR(title->rect.width, 190, 1e-3);
  // Title 10 mm, page header and data header 5 mm each, below the 10 mm margin.
  EXPECT_NEAR(row1->rect.y, 30, 1e-3);
  // A text item holds only a key into the document's font table, and at() throws if the key is not
  // there.
  const report::FontSpec& titleFont = out.doc->fonts().at(title->font);
  EXPECT_TRUE(titleFont.bold);
  // A Font.Height of -19 means 19 pixels, and 19 × 72 / 96 = 14.25 points.
  EXPECT_NEAR(titleFont.pointSize, 14.25, 1e-9);
  EXPECT_TRUE(out.doc->fonts().at(find("Шапка")->font).italic);
  EXPECT_EQ(title->hAlign, report::HAlign::Center);
  // The header's two framed cells give four lines each, per page, and the footer line one.
  EXPECT_EQ(first.lines.size(), 9u);
  ASSERT_EQ(first.fills.size(), 1u);
  // The template's 12632256 is C0C0C0 in hexadecimal, and the model puts a full alpha byte in
  // front. The three colour bytes are equal, so this check says nothing about their order.
  EXPECT_EQ(first.fills[0].color, 0xFFC0C0C0u);
  // The last row on the page ends above the page footer.
  double lowest = 0;
  for (const auto& t : first.texts)
    if (t.text.find(". К") != std::string::npos)
      lowest = std::max(lowest, t.rect.y + t.rect.height);
  // The paper's 148 mm less the 10 mm margin and the 6 mm page footer (22.67718 pixels) leaves 132
  // mm as the lowest edge a row may reach.
  EXPECT_LE(lowest, 148 - 10 - 6 + 1e-6);
}

// The name also becomes the template's file name, so it must be usable in a path. The last field
// is a fragment of the expected message, not the whole of it.
struct BrokenCase {
  const char* name;
  std::string xml;
  const char* says;
};

// The inner XML goes in unescaped, so quotes inside attribute values must already be written as
// entities. The page is called "Page", the name FailedLoadKeepsThePreviousTemplate looks up.
std::string page(const std::string& inner) {
  return R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport><TfrxReportPage Name="Page">)" +
         inner + "</TfrxReportPage></TfrxReport>";
}

TEST(ReportEngine, TemplateThatCannotBeReadNamesFileAndWhat) {
  const auto dir = tempDir("broken");
  // The cases go from the file as a whole, through its structure, down to single attributes and
  // expressions. In the last one two margins of 10 use up the paper width of 20, leaving nothing
  // to print on.
  const std::vector<BrokenCase> cases = {
      {"not_xml", "это не XML", "не читается как XML"},
      {"empty", "", "файл пуст"},
      {"unclosed", "<TfrxReport><TfrxReportPage Name=\"Page\">", "не читается как XML"},
      {"wrong_root", "<Report/>", "корневой элемент Report, а должен быть TfrxReport"},
      {"no_pages", "<TfrxReport><Datasets/></TfrxReport>", "нет ни одной страницы"},
      {"picture",
       page(R"(<TfrxMasterData Name="MasterData"><TfrxPictureView Name="Pic1"/></TfrxMasterData>)"),
       "объект TfrxPictureView \"Pic1\" в полосе \"MasterData\" не поддерживается"},
      {"band", page(R"(<TfrxDetailData Name="D1"/>)"), "элемент TfrxDetailData \"D1\""},
      {"number", page(R"(<TfrxMasterData Name="MasterData" Height="abc"/>)"),
       "атрибут Height=\"abc\" элемента TfrxMasterData \"MasterData\": ожидалось число"},
      {"bracket",
       page(
           R"(<TfrxMasterData Name="M"><TfrxMemoView Name="Memo1" Text="[Str"/></TfrxMasterData>)"),
       "объект Memo1: не закрыта скобка"},
      {"expression",
       page(
           R"(<TfrxMasterData Name="M"><TfrxMemoView Name="Memo2" Text="[1+2]"/></TfrxMasterData>)"),
       "выражение «[1+2]» не поддерживается"},
      {"sum",
       page(
           R"(<TfrxFooter Name="F"><TfrxMemoView Name="Memo3" Text="[SUM(1,2,3)]"/></TfrxFooter>)"),
       "сумма «[SUM(1,2,3)]» не поддерживается"},
      {"format",
       page(
           R"(<TfrxMasterData Name="M"><TfrxMemoView Name="Memo4" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%x"/></TfrxMasterData>)"),
       "DisplayFormat.FormatStr=\"%x\""},
      {"flag", page(R"(<TfrxMasterData Name="M" Stretched="yes"/>)"), "ожидалось True или False"},
      {"margins",
       R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="20" LeftMargin="10" RightMargin="10"/></TfrxReport>)",
       "поля не оставляют места"},
  };
  for (const BrokenCase& c : cases) {
    const auto file = writeFile(dir / (std::string(c.name) + ".fr3"), c.xml);
    Report r;
    try {
      r.loadFromFile(file);
      ADD_FAILURE() << c.name << " was read";
    } catch (const report::TemplateError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("Шаблон отчета " + file.string() + ": "), std::string::npos)
          << c.name << ": " << message;
      EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
    }
    // The report is new for each case, so a refused file must leave it with no template at all,
    // not with a half-read one.
    EXPECT_FALSE(r.loaded()) << c.name;
  }
  Report r;
  // Never written, and tempDir has just emptied the directory, so opening it is sure to fail.
  const auto missing = dir / "missing.fr3";
  try {
    r.loadFromFile(missing);
    ADD_FAILURE() << "a missing file was read";
  } catch (const report::TemplateError& e) {
    EXPECT_NE(std::string(e.what()).find(missing.string() + ": файл не открывается"),
              std::string::npos)
        << e.what();
  }
}

TEST(ReportEngine, FailedLoadKeepsThePreviousTemplate) {
  const auto dir = tempDir("keep");
  Report r;
  r.loadFromFile(writeFile(dir / "good.fr3", page(R"(<TfrxMasterData Name="MasterData"/>)")));
  // The second load fails in the XML itself. The checks after it show that the template, its bands
  // and its file name still belong to the first load.
  EXPECT_THROW(r.loadFromFile(writeFile(dir / "bad.fr3", "<x")), report::TemplateError);
  ASSERT_TRUE(r.loaded());
  EXPECT_NE(r.templ()->findBand("Page", "MasterData"), nullptr);
  EXPECT_EQ(r.templ()->file, dir / "good.fr3");
}

TEST(ReportEngine, LayoutFailuresNameTheTemplate) {
  const auto dir = tempDir("layout");
  struct Case {
    std::string inner;
    const char* says;
  };
  // These templates are well formed, and the fault appears only when layout looks for the dataset,
  // the field or the data band. Loading stands outside the try block, so a refusal there would
  // fail the test.
  const std::vector<Case> cases = {
      {R"(<TfrxMasterData Name="MasterData" DataSet="Nowhere"/>)",
       "полоса \"MasterData\": набор данных \"Nowhere\" не передан"},
      {R"(<TfrxMasterData Name="M" DataSet="Ree"><TfrxMemoView Name="Memo1" Text="[Ree.&quot;NOPE&quot;]"/></TfrxMasterData>)",
       "объект Memo1: поле Ree.\"NOPE\""},
      {R"(<TfrxReportSummary Name="S"><TfrxMemoView Name="Memo2" Text="[COUNT(Other)]"/></TfrxReportSummary>)",
       "объект Memo2: полоса данных \"Other\" не найдена"},
  };
  for (const Case& c : cases) {
    const auto file = writeFile(dir / "t.fr3", page(c.inner));
    Report r;
    r.loadFromFile(file);
    ds::MemDataSet rows = registryRows();
    report::DbDataSet ree(rows);
    r.addDataset("ree", ree);  // names are matched without regard to case
    try {
      r.prepare();
      ADD_FAILURE() << c.inner << " was laid out";
    } catch (const report::ReportError& e) {
      EXPECT_NE(std::string(e.what()).find("Отчет " + file.string() + ": "), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// With nothing loaded, prepare() still gives a document: one blank A4 sheet in portrait, 210 by
// 297 mm.
TEST(ReportEngine, WithoutTemplateOneEmptyPage) {
  Report r;
  const auto doc = r.prepare();
  ASSERT_EQ(doc->pageCount(), 1);
  EXPECT_TRUE(doc->pages()[0].texts.empty());
  EXPECT_DOUBLE_EQ(doc->pageWidthMm(0), 210);
  EXPECT_DOUBLE_EQ(doc->pageHeightMm(0), 297);
}

TEST(ReportEngine, UnboundMasterDataPrintsItsRowCountAndEmptyOneNothing) {
  const auto dir = tempDir("unbound");
  // The band has no dataset, so RowCount alone says how often it prints, and Line# counts from 1.
  // With zero rows the header goes too, yet the document keeps its one page.
  for (int rowCount : {0, 3}) {
    Report r;
    r.loadFromFile(writeFile(
        dir / "u.fr3",
        page(
            R"(<TfrxHeader Name="H" Top="0" Height="20"><TfrxMemoView Name="HM" Width="300" Height="20" Text="Заголовок"/></TfrxHeader>
               <TfrxMasterData Name="MasterData" Top="30" Height="20" RowCount=")" +
            std::to_string(rowCount) +
            R"("><TfrxMemoView Name="Row" Width="300" Height="20" Text="Строка [Line#]"/></TfrxMasterData>)")));
    const auto doc = r.prepare();
    ASSERT_EQ(doc->pageCount(), 1);
    std::vector<std::string> texts;
    for (const auto& t : doc->pages()[0].texts) texts.push_back(t.text);
    if (rowCount == 0) {
      EXPECT_TRUE(texts.empty()) << "no rows: neither the header nor the band";
    } else {
      EXPECT_EQ(texts, (std::vector<std::string>{"Заголовок", "Строка 1", "Строка 2", "Строка 3"}));
    }
  }
}

TEST(ReportEngine, StretchedBandGrowsWithItsTextAndStartNewPageBreaks) {
  const auto dir = tempDir("stretch");
  Report r;
  r.loadFromFile(writeFile(
      dir / "s.fr3",
      page(
          R"(<TfrxMasterData Name="MasterData" Top="0" Height="18.89765" Stretched="True" RowCount="2">
                <TfrxMemoView Name="Long" Width="200" Height="18.89765" StretchMode="smActualHeight" Text="[Text]"/>
              </TfrxMasterData>
              <TfrxReportSummary Name="S" Top="40" Height="18.89765" StartNewPage="True">
                <TfrxMemoView Name="End" Width="200" Height="18.89765" Text="Конец"/>
              </TfrxReportSummary>)")));
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "слово" + std::to_string(i) + " ";
  // The first answer is the long text and later ones the short one. This relies on the engine
  // asking for Text once per row; a second question for row 1 would get the short text.
  int calls = 0;
  r.setValueEvent([&](const std::string& name, var::Variant& value) {
    if (name == "Text") value = calls++ == 0 ? longText : std::string("коротко");
  });
  const auto doc = r.prepare();
  ASSERT_EQ(doc->pageCount(), 2) << "the summary starts a page of its own";
  const auto& texts = doc->pages()[0].texts;
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_GT(texts[0].rect.height, 15) << "40 words in 53 mm take many lines";
  // The second row must start where the stretched text of the first ends, so the growth of the
  // memo reaches the band and moves what follows. The short row keeps its 18.89765 pixels, which
  // are 5 mm.
  EXPECT_NEAR(texts[1].rect.y, texts[0].rect.y + texts[0].rect.height, 1e-6);
  EXPECT_NEAR(texts[1].rect.height, 5, 1e-3);
  EXPECT_EQ(doc->pages()[1].texts.at(0).text, "Конец");

  doc->writePdf(dir / "s.pdf");
  const auto pages = test::pdfPages(dir / "s.pdf");
  ASSERT_EQ(pages.size(), 2u);
  // The words are numbered from 0 to 39, so finding the last one shows that wrapping did not cut
  // off the end.
  EXPECT_NE(pages[0].find("слово39"), std::string::npos) << "the wrapped text is all there";
}

TEST(ReportEngine, UserDataSetGivesItsFieldsByRowAndAnEmptyDatasetNoRows) {
  const auto dir = tempDir("user");
  const auto file = writeFile(
      dir / "u.fr3",
      page(
          R"(<TfrxHeader Name="H" Top="0" Height="20"><TfrxMemoView Name="HM" Width="300" Height="20" Text="Шапка"/></TfrxHeader>
              <TfrxMasterData Name="MasterData" Top="30" Height="20" DataSet="Lines">
                <TfrxMemoView Name="Row" Width="300" Height="20" Text="[Lines.&quot;TEXT&quot;] [Str]"/>
              </TfrxMasterData>)"));
  // The first value looks like an expression and like markup, and Str does have an answer in this
  // test, so a second round of evaluation would change the printed text.
  const std::vector<std::string> words{"раз [Str] <x>", "два"};
  // The callback gets the field name and a row number counted from 0. It throws for an unknown
  // field, and at() throws for a row outside the list.
  report::UserDataSet lines(2, [&](std::string_view field, int recNo) -> var::Variant {
    if (field != "TEXT") throw std::runtime_error("Field '" + std::string(field) + "' not found");
    return words.at(static_cast<std::size_t>(recNo));
  });
  Report r;
  r.loadFromFile(file);
  r.addDataset("Lines", lines);
  r.setValueEvent([&](const std::string& name, var::Variant& value) {
    // Reads the dataset's position during layout, so it must stand on the row being printed: the
    // first row gives №0 and the second №1.
    if (name == "Str") value = "№" + std::to_string(lines.recNo());
  });
  const auto doc = r.prepare();
  std::vector<std::string> texts;
  for (const auto& t : doc->pages()[0].texts) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Шапка", "раз [Str] <x> №0", "два №1"}))
      << "a value is printed as it stands, never read as an expression";

  // One row but no callback. Adding it under the name "Lines" takes the place of the earlier
  // dataset, and the error must carry both the field and the dataset's own message.
  report::UserDataSet silent(1);
  r.addDataset("Lines", silent);
  try {
    r.prepare();
    ADD_FAILURE() << "a user dataset without values answered";
  } catch (const report::ReportError& e) {
    EXPECT_NE(std::string(e.what()).find("поле Lines.\"TEXT\": Field 'TEXT' not found"),
              std::string::npos)
        << e.what();
  }

  ds::MemDataSet none{{{"TEXT", ds::FieldType::String}}};
  none.first();
  report::DbDataSet empty(none);
  // The same report is used again after a failed prepare(), so that failure must not leave it
  // unusable.
  r.addDataset("Lines", empty);
  EXPECT_TRUE(r.prepare()->pages()[0].texts.empty()) << "no rows, no header";
}

TEST(ReportEngine, NumberFormats) {
  struct Case {
    var::Variant value;
    const char* pattern;
    std::string expected;
  };
  // The number of decimals and the separator are left at their defaults, which the expected texts
  // show to be two and a comma.
  report::NumberFormat n;
  n.numeric = true;
  n.groups = true;
  report::NumberFormat f = n;
  f.groups = false;
  f.decimals = 1;
  f.decimalSeparator = ".";
  // The format comes from the struct, and the pattern is only a label for the failure message. The
  // double 2.675 is stored slightly below that value, so cutting its binary form would give 2,67;
  // the expected 2,68 asks for rounding as written. -0,05 keeps its sign before a zero, and
  // 1234.56 becomes 1234.6.
  const std::vector<std::pair<report::NumberFormat, Case>> cases = {
      {n, {var::Decimal{123456789, 2}, "%2.2n", "1 234 567,89"}},
      {n, {var::Decimal{-5, 2}, "%2.2n", "-0,05"}},
      {n, {std::int64_t{1000}, "%2.2n", "1 000,00"}},
      {n, {2.675, "%2.2n", "2,68"}},
      {n, {"12.5", "%2.2n", "12,50"}},
      {f, {var::Decimal{123456, 2}, "%.1f", "1234.6"}},
      {f, {std::int64_t{0}, "%.1f", "0.0"}},
  };
  for (const auto& [format, c] : cases)
    EXPECT_EQ(report::formatNumber(c.value, format), c.expected) << c.pattern;
}

}  // namespace
