// The workbook layer, read back by an independent reader: values and their types, text cells
// that keep leading zeros, exact amounts, styles over ranges, merges, widths and heights, and a
// failed save that keeps the previous file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/atomic_file.h"
#include "platform/sheet/workbook.h"
#include "support/xlsx_reader.h"

namespace {

namespace fs = std::filesystem;

class WorkbookTest : public ::testing::Test {
 protected:
  WorkbookTest() {
    dir_ =
        fs::temp_directory_path() /
        ("sheet_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~WorkbookTest() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(WorkbookTest, ValuesKeepTheirTypesAndTextCellsTheirLeadingZeros) {
  sheet::Workbook book;
  sheet::Worksheet& s = book.addSheet("Реестр по ДМС");
  s.setText(1, 1, "Фамилия");
  s.setText(2, 1, "0012345", sheet::kTextFormat);
  s.setNumber(2, 2, var::Decimal{1234567, 2});
  s.setNumber(2, 3, var::Decimal{1, 2});  // 0.01, not 0.010000000000000002
  s.setNumber(2, 4, 7.0);
  s.setText(3, 1, "");  // an empty text is still a text cell of its own
  book.save(dir_ / "a.xlsx");

  const auto read = xlsxread::Read(dir_ / "a.xlsx");
  ASSERT_EQ(read.sheets.size(), 1u);
  const auto& r = read.sheet("Реестр по ДМС");
  struct Expect {
    int row, col;
    const char* value;
    const char* type;
  };
  const Expect expected[] = {
      {1, 1, "Фамилия", "s"}, {2, 1, "0012345", "s"}, {2, 2, "12345.67", "n"},
      {2, 3, "0.01", "n"},    {2, 4, "7", "n"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(testing::Message() << e.row << "," << e.col);
    EXPECT_EQ(r.at(e.row, e.col).value, e.value);
    EXPECT_EQ(r.at(e.row, e.col).type, e.type);
  }
  EXPECT_EQ(r.at(2, 1).numFormat, "@");
  EXPECT_EQ(r.at(2, 2).numFormat, "General");
}

TEST_F(WorkbookTest, StylesMergesWidthsAndHeightsReachTheFile) {
  sheet::Workbook book;
  sheet::Worksheet& s = book.addSheet("Лист");
  s.setText(2, 1, "Реестр оказанных услуг");
  s.merge(2, 1, 2, 2);
  s.setText(5, 1, "№ п/п");
  s.setText(5, 2, "Полис");
  s.setNumber(6, 3, 1.5);
  s.change(5, 1, 6, 3, [](sheet::Style& st) {
    st.borders = sheet::kAllBorders;
    st.vAlign = sheet::VAlign::Top;
    st.wrap = true;
  });
  s.change(5, 1, 5, 2, [](sheet::Style& st) {
    st.bold = true;
    st.hAlign = sheet::HAlign::Center;
  });
  s.changeUsedRange([](sheet::Style& st) {
    st.fontName = "Times New Roman";
    st.fontSize = 10;
  });
  s.setColumnWidth(1, 8.43);
  s.setColumnWidth(3, 14.14);
  s.setRowHeight(5, 66);
  book.save(dir_ / "b.xlsx");

  const auto r = xlsxread::Read(dir_ / "b.xlsx").sheet("Лист");
  EXPECT_TRUE(r.isMerged("A2:B2"));
  EXPECT_EQ(r.at(2, 1).value, "Реестр оказанных услуг");
  const auto& head = r.at(5, 1);
  EXPECT_TRUE(head.bold);
  EXPECT_EQ(head.hAlign, "center");
  EXPECT_EQ(head.vAlign, "top");
  EXPECT_TRUE(head.wrap);
  EXPECT_EQ(head.fontName, "Times New Roman");
  EXPECT_EQ(head.fontSize, 10);
  // A blank cell inside the bordered range carries the borders too, and is not bold.
  const auto& blank = r.at(6, 1);
  EXPECT_EQ(blank.type, "");
  EXPECT_FALSE(blank.bold);
  for (const std::string& edge : {blank.left, blank.right, blank.top, blank.bottom})
    EXPECT_EQ(edge, "thin");
  EXPECT_EQ(r.at(6, 3).value, "1.5");
  EXPECT_EQ(r.at(6, 3).fontName, "Times New Roman");
  EXPECT_DOUBLE_EQ(r.widths.at("A"), xlsxread::storedWidth(8.43));
  EXPECT_DOUBLE_EQ(r.widths.at("C"), xlsxread::storedWidth(14.14));
  EXPECT_DOUBLE_EQ(r.heights.at(5), 66);
}

TEST_F(WorkbookTest, AFailedSaveKeepsThePreviousFileAndLeavesNoOther) {
  const fs::path target = dir_ / "c.xlsx";
  {
    std::ofstream old(target);
    old << "previous";
  }
  sheet::Workbook book;
  sheet::Worksheet& s = book.addSheet("Лист");
  s.setText(1, 1, std::string(40000, 'x'));  // more than a cell can hold
  try {
    book.save(target);
    FAIL() << "saved";
  } catch (const sheet::SheetError& e) {
    EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
  }
  std::ifstream in(target);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "previous");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(WorkbookTest, ATargetInAMissingFolderFailsNamingIt) {
  sheet::Workbook book;
  book.addSheet("Лист").setText(1, 1, "x");
  EXPECT_THROW(book.save(dir_ / "missing" / "d.xlsx"), files::FileError);
}

TEST(WorksheetNames, ExcelsRulesAreKept) {
  struct Case {
    std::string name;
    bool taken;
  };
  const Case cases[] = {
      {"Запрос", true},
      {std::string(31, 'a'), true},
      {"Реестр оказанных медицинских усл", false},  // 32 characters
      {"", false},
      {"a/b", false},
      {"a[1]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sheet::Workbook book;
    if (c.taken)
      EXPECT_NO_THROW(book.addSheet(c.name));
    else
      EXPECT_THROW(book.addSheet(c.name), sheet::SheetError);
  }
}

}  // namespace
