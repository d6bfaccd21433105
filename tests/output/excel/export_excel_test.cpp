// The registry workbook and the services workbook from a small registry dataset, read back by an
// independent reader: header block, headings, values and their types, the policy number as a
// text cell, the quantity text, dates as text, the doctor and the diagnosis looked up, a row
// without a doctor, the sum in words of the rows' total and a failed build that keeps the
// previous file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/words.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "output/excel/export_excel.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/test_database.h"
#include "support/xlsx_reader.h"

namespace {

namespace fs = std::filesystem;
using ds::FieldType;

// The columns for dates are timestamps, so the day is wrapped with an empty time part. The
// workbooks are expected to show only the day.
var::Variant Day(int y, int m, int d) {
  return var::Timestamp{var::Date::fromYmd(y, m, d), {}};
}
// The amount is given in hundredths and stays exact: 3333 is 33.33.
var::Variant Money(std::int64_t kopecks) {
  return var::Decimal{kopecks, 2};
}

// Three rows: a man with a doctor and a policy with leading zeros, a woman without a doctor at
// a price of 0, and a patient of unknown sex in service group 5.
ds::MemDataSet Rows() {
  // Values are appended by position, so the order of these columns and of the values in the three
  // rows below must be changed together.
  ds::MemDataSet d{{{"PRS_NAME", FieldType::String, 40},
                    {"PRS_PATRONYMIC", FieldType::String, 40},
                    {"PRS_SURNAME", FieldType::String, 40},
                    {"PRS_SEX", FieldType::String, 1},
                    {"PRS_DT_BITH", FieldType::Timestamp},
                    {"PRSINS_POLICY_NMB", FieldType::String, 24},
                    {"DSUN_CD", FieldType::String, 7},
                    {"C_DSUN_CD", FieldType::String, 8},
                    {"USL_NAME", FieldType::String, 128},
                    {"USL_CD_EXT", FieldType::String, 20},
                    {"USL_CD_NOM", FieldType::String, 190},
                    {"USLGRP_CD", FieldType::Integer},
                    {"DT_BEG", FieldType::Timestamp},
                    {"VIS_DT", FieldType::Timestamp},
                    {"C_USL_PRICE", FieldType::Decimal, 2},
                    {"USL_SM", FieldType::Decimal, 2},
                    {"DOCT_ID", FieldType::Integer},
                    {"CUST_NAME", FieldType::String, 64}}};
  // The price of 150.00 and the sum of 300.00 give the quantity 2.00. The diagnosis comes in two
  // spellings: J069 matches the key in DIAGNS, and J06.9 is what the workbooks show.
  d.appendRecord({"Иван", "Петрович", "Сидоров", "М", Day(1970, 1, 2), "0012345", "J069", "J06.9",
                  "Прием терапевта", "B01.047.001", "A01", 2, Day(2024, 3, 1), Day(2024, 3, 4),
                  Money(15000), Money(30000), 7, "СК Надежда"});
  // The empty braces are Nulls: patronymic, policy number, course start and doctor. The diagnosis
  // J06 has no row in DIAGNS, so its name stays empty.
  d.appendRecord({"Анна",
                  {},
                  "Петрова",
                  "Ж",
                  Day(1985, 5, 6),
                  {},
                  "J06",
                  "J06",
                  "Осмотр",
                  "B04.047.002",
                  "A02",
                  4,
                  {},
                  Day(2024, 3, 5),
                  Money(0),
                  Money(0),
                  {},
                  "Другая СК"});
  // Doctor 8 is not in DOCT, unlike the second row, which has no doctor at all. The sum of 33.33
  // at a price of 100.00 gives a quantity of 0.33.
  d.appendRecord({"Олег",
                  "Ильич",
                  "Котов",
                  {},
                  Day(2001, 12, 31),
                  "000",
                  "I10",
                  "I10",
                  "Анализ",
                  "A09.05.023",
                  "A03",
                  5,
                  Day(2024, 3, 2),
                  Day(2024, 3, 6),
                  Money(10000),
                  Money(3333),
                  8,
                  "Третья СК"});
  return d;
}

// Gives each test its own database with one clinic, two diagnoses and one doctor, plus an empty
// output folder. The exports find the current clinic through process-wide settings, so the
// constructor sets them and the destructor releases them.
class ExportExcel : public ::testing::Test {
 protected:
  ExportExcel() : dtMdObj_(database_.attachment()) {
    dir_ = fs::temp_directory_path() /
           ("export_excel_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // The path depends only on the test's name and is therefore the same in each run; files left
    // by an aborted run must go first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db::Transaction tx{database_.attachment(), db::Tpb::write()};
    auto exec = [&](const char* sql) { db::Statement{tx, sql}.exec(tx); };
    exec(
        "INSERT INTO LPU (LPU_ID, LPU_CD, LPU_NAME, LPU_TITLE_HEAD, LPU_HEAD_SURNAME, "
        "LPU_HEAD_NAME, LPU_HEAD_PATRONYMIC) VALUES (1, '860001', 'Поликлиника №1', "
        "'Главный врач', 'Смирнов', 'Андрей', 'Юрьевич')");
    exec("INSERT INTO DIAGNS (DSUN_CD, DS_NAME_JOIN) VALUES ('J069', 'ОРВИ')");
    exec("INSERT INTO DIAGNS (DSUN_CD, DS_NAME_JOIN) VALUES ('I10', 'Гипертензия')");
    exec(
        "INSERT INTO DOCT (DOCT_ID, DOCT_CD, DOCT_SURNAME, DOCT_NAME, DOCT_PATRONYMIC) VALUES "
        "(7, '0042', 'Ёлкина', 'Вера', 'Павловна')");
    // Committed before any export runs, so the lookups can see the rows from a transaction of
    // their own.
    tx.commit();
    // Must match the LPU_ID inserted above; the clinic's name and its head in the services
    // workbook come from that row.
    GetGlbVar(dtMdObj_).LpuID = 1;
  }
  ~ExportExcel() override {
    // Runs while the database and the module object still exist, because members are destroyed
    // only after this body. Without it the settings would carry over into the next test.
    FreeGlbVar();
    fs::remove_all(dir_);
  }

  // Declared before dtMdObj_, which is built on its attachment: members are constructed in this
  // order and destroyed in reverse.
  testsupport::TestDatabase database_;
  TDtMdObj dtMdObj_;
  fs::path dir_;
  const var::Date first_ = var::Date::fromYmd(2024, 3, 1), last_ = var::Date::fromYmd(2024, 3, 31);
};

struct CellCase {
  int row, col;
  // Numbers are compared as the text the reader gives, so 150.00 is expected as "150"; the type
  // tells it apart from a text cell.
  std::string value;
  const char* type;  // "s" text, "n" number, "" empty
};

void ExpectCells(const xlsxread::Sheet& s, std::initializer_list<CellCase> cases) {
  for (const auto& c : cases) {
    // All cells are checked by the same lines, so a failure needs the row and column to be
    // traceable.
    SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.col);
    EXPECT_EQ(s.at(c.row, c.col).value, c.value);
    EXPECT_EQ(s.at(c.row, c.col).type, c.type);
  }
}

TEST_F(ExportExcel, TheRegistryWorkbookHasItsHeaderHeadingsAndRows) {
  ds::MemDataSet rows = Rows();
  ExportReeDMSToExcel(rows, dtMdObj_, dir_ / "R.xlsx", first_, last_);
  const auto s = xlsxread::Read(dir_ / "R.xlsx").sheet("Реестр по ДМС");
  // Headings stand in row 18, column numbers in row 19 and data from row 20. Column 32 is column
  // 40 divided by column 33, as in 300 / 150 = 2.00, and is written as text while the two amounts
  // are numbers.
  ExpectCells(s, {
                     // header block
                     {1, 1, "Версия формата реестра", "s"},
                     {1, 2, "7", "n"},
                     {2, 1, "Реестр оказанных услуг", "s"},
                     {2, 5, "Период реестра", "s"},
                     {2, 6, "01.03.2024", "s"},
                     {2, 7, "31.03.2024", "s"},
                     {2, 9, "Факт", "s"},
                     {13, 1, "Суммы реестра", "s"},
                     {16, 2, "Сумма с НДС", "s"},
                     // headings and column numbers
                     {18, 8, "Номер страхового полиса", "s"},
                     {18, 40, "Сумма", "s"},
                     {18, 7, "", ""},
                     {19, 1, "1", "n"},
                     {19, 43, "43", "n"},
                     // a man with a policy of leading zeros, group 2: the course's start
                     {20, 1, "1", "n"},
                     {20, 2, "Иван", "s"},
                     {20, 4, "Сидоров", "s"},
                     {20, 5, "Male", "s"},
                     {20, 6, "02.01.1970", "s"},
                     {20, 8, "0012345", "s"},
                     {20, 12, "J06.9", "s"},
                     {20, 13, "ОРВИ", "s"},
                     {20, 20, "B01.047.001", "s"},
                     {20, 24, "01.03.2024", "s"},
                     {20, 32, "2.00", "s"},
                     {20, 33, "150", "n"},
                     {20, 40, "300", "n"},
                     // a woman at a price of 0, group 4: the visit's date, no quantity
                     {21, 5, "Famale", "s"},
                     {21, 8, "", ""},
                     {21, 12, "J06", "s"},
                     {21, 24, "05.03.2024", "s"},
                     {21, 32, "", ""},
                     {21, 33, "0", "n"},
                     {21, 40, "0", "n"},
                     // no sex at all is "Famale" too; group 5 leaves the date empty
                     {22, 5, "Famale", "s"},
                     {22, 8, "000", "s"},
                     {22, 24, "", ""},
                     {22, 32, "0.33", "s"},
                     {22, 40, "33.33", "n"},
                 });
  // "@" is the spreadsheet's text format; it keeps the leading zeros of 0012345 even if the cell
  // is edited later.
  EXPECT_EQ(s.at(20, 8).numFormat, "@");
  // Three rows from row 20 end at 22, so nothing may follow the data, not even a total.
  EXPECT_EQ(s.maxRow, 22);
  for (const char* area : {"A2:B2", "A7:B7", "A13:B13"}) EXPECT_TRUE(s.isMerged(area)) << area;
  EXPECT_TRUE(s.at(1, 1).bold);
  EXPECT_FALSE(s.at(1, 2).bold);
  EXPECT_EQ(s.at(19, 43).hAlign, "center");
  EXPECT_EQ(s.at(18, 7).left, "thin");  // the head's inner lines, on empty cells too
  EXPECT_EQ(s.at(20, 40).fontSize, 9);
  EXPECT_DOUBLE_EQ(s.widths.at("E"), xlsxread::storedWidth(34.29));
}

TEST_F(ExportExcel, TheServicesWorkbookHasTheClinicTheInsurerTheRowsAndTheSumInWords) {
  ds::MemDataSet rows = Rows();
  ExportReeDMSServToExcel(rows, dtMdObj_, dir_ / "S.xlsx", first_, last_);
  const auto s = xlsxread::Read(dir_ / "S.xlsx").sheet("Реестр по ДМС");
  // Data fill rows 6 to 8, row 9 stays blank and the sum in words follows. It covers the three
  // rows: 300.00 + 0.00 + 33.33 = 333.33. Column 10 shows the visit's date, 04.03.2024, where the
  // registry workbook shows the course's start for the same row. A Null doctor gives an empty
  // cell, but an identifier without a staff row keeps the separators around empty parts. The
  // missing patronymic likewise leaves its space after "Анна".
  ExpectCells(s, {
                     {1, 1, "Реестр оказанных медицинских услуг с 01.03.2024 по 31.03.2024", "s"},
                     {2, 1, "Лечебно-профилактическое учреждение: Поликлиника №1", "s"},
                     {3, 1, "Страховщик: СК Надежда", "s"},  // the first row's customer
                     {5, 1, "№ п/п", "s"},
                     {5, 17, "Дата рождения", "s"},
                     {6, 1, "1", "n"},
                     {6, 2, "0012345", "s"},
                     {6, 3, "Сидоров Иван Петрович", "s"},
                     {6, 4, "АМБ", "s"},
                     {6, 5, "A01", "s"},
                     {6, 7, "2.00", "s"},
                     {6, 8, "150", "n"},
                     {6, 9, "300", "n"},
                     {6, 10, "04.03.2024", "s"},
                     {6, 12, "Ёлкина В.П. / 0042", "s"},
                     {6, 13, "J06.9", "s"},
                     {6, 14, "ОРВИ", "s"},
                     {6, 17, "02.01.1970", "s"},
                     // without a doctor: an empty cell; a price of 0: no quantity
                     {7, 3, "Петрова Анна ", "s"},
                     {7, 7, "", ""},
                     {7, 9, "0", "n"},
                     {7, 12, "", ""},
                     {7, 14, "", ""},
                     // a doctor without a row in the staff table
                     {8, 12, " .. / ", "s"},
                     {8, 14, "Гипертензия", "s"},
                     {9, 1, "", ""},
                     {10, 1, "Сумма прописью: " + SumToWordsRu(333.33), "s"},
                     {12, 1, "М.П.", "s"},
                     {14, 1,
                      "От Заказчика _____________________________ Главный врач Смирнов Андрей "
                      "Юрьевич",
                      "s"},
                 });
  // The expected cell above is built with this same function, so its wording is pinned here
  // separately; otherwise a wrong text would match itself.
  EXPECT_EQ(SumToWordsRu(333.33), "Триста тридцать три рубля 33 копейки.");
  EXPECT_EQ(s.at(6, 2).numFormat, "@");
  EXPECT_EQ(s.at(7, 2).numFormat, "@");  // the text format even without a policy
  const auto& head = s.at(5, 6);
  EXPECT_TRUE(head.bold);
  EXPECT_TRUE(head.wrap);
  EXPECT_EQ(head.vAlign, "top");
  EXPECT_EQ(head.hAlign, "center");
  const auto& empty = s.at(7, 11);  // an empty column of a data row keeps its borders
  for (const std::string& edge : {empty.left, empty.right, empty.top, empty.bottom})
    EXPECT_EQ(edge, "thin");
  EXPECT_EQ(s.at(8, 9).fontName, "Times New Roman");
  EXPECT_EQ(s.at(14, 1).fontSize, 10);
  EXPECT_DOUBLE_EQ(s.heights.at(5), 66);
  EXPECT_DOUBLE_EQ(s.widths.at("Q"), xlsxread::storedWidth(9.43));
}

// The build fails partway, on a dataset lacking a needed column, and the file already at the
// target path must survive it.
TEST_F(ExportExcel, AFailedBuildKeepsThePreviousFile) {
  {
    // The inner block closes the stream, so the old content is on disk before the export starts.
    std::ofstream old(dir_ / "S.xlsx");
    old << "previous";
  }
  // A dataset without the services' columns cannot be laid out.
  ds::MemDataSet rows{{{"PRS_NAME", FieldType::String, 40}, {"CUST_NAME", FieldType::String, 64}}};
  rows.appendRecord({"Иван", "СК"});
  try {
    ExportReeDMSServToExcel(rows, dtMdObj_, dir_ / "S.xlsx", first_, last_);
    // Reached only if the export returns normally; the macro leaves the test and is not caught
    // below.
    FAIL() << "written";
  } catch (const std::runtime_error& e) {
    // The message must name the missing column, so that the user can tell what the dataset lacks.
    EXPECT_NE(std::string(e.what()).find("PRSINS_POLICY_NMB"), std::string::npos) << e.what();
  }
  std::ifstream in(dir_ / "S.xlsx");
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "previous");
}

// The quantity is the sum divided by the price, rounded to two decimals and given as text. A Null
// on either side or a price of 0 gives an empty text, which avoids the division.
TEST(QuantityText, IsTheSumOverThePriceToTheKopeckFromAPriceOfOneKopeck) {
  struct Case {
    const char* name;
    var::Variant sum, price;
    const char* text;
  };
  // Amounts are in hundredths: 33.33 / 100.00 is 0.3333 and rounds to 0.33, while 0.01 / 2.00 is
  // exactly 0.005 and goes up to 0.01. A price of 0.01 is the smallest that still divides: 0.05 /
  // 0.01 gives 5.00.
  const Case cases[] = {
      {"Whole", Money(30000), Money(15000), "2.00"},
      {"RoundsDown", Money(3333), Money(10000), "0.33"},
      {"HalfAwayFromZero", Money(1), Money(200), "0.01"},  // 0.005
      {"OneKopeckPrice", Money(5), Money(1), "5.00"},
      {"NegativeSum", Money(-30000), Money(15000), "-2.00"},
      {"PriceZero", Money(100), Money(0), ""},
      {"PriceNull", Money(100), {}, ""},
      {"SumNull", {}, Money(100), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(excel::QuantityText(c.sum, c.price), c.text);
  }
}

}  // namespace
