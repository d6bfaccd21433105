// The DBF table: bytes of the header and the records as dBASE III defines them, and the same
// file read back by the independent reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dbf/dbf_table.h"
#include "support/dbf_read.h"

namespace {

namespace fs = std::filesystem;
using dbf::Column;
using dbf::Type;
// Fills dbf::Table objects record by record and checks the result in two ways: the raw bytes of
// the table, and the file from writeTable as a separate reader decodes it. Values are converted
// and checked against their column when a record is added, so a bad value is refused before any
// file is touched. Files go into a directory that each test creates and removes.
using var::Variant;

// A file that cannot be opened gives an empty string, not an error.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Plain char may be signed, so without the cast a byte such as 0xA0 could compare as a negative
// number. at() throws if the index is past the end.
unsigned Byte(const std::string& s, std::size_t i) {
  return static_cast<unsigned char>(s.at(i));
}

class DbfTable : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's directory.
    dir_ = fs::temp_directory_path() / ("dbf-table-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The widths add up to 25; with the deletion flag in front, a record takes 26 bytes. A numeric
// width counts the sign and the decimal point too.
const std::vector<Column> kColumns{{"NAME", Type::Character, 6},
                                   {"SUMV", Type::Numeric, 8, 2},
                                   {"QTY", Type::Numeric, 3},
                                   {"DR", Type::Date, 8}};

TEST_F(DbfTable, HeaderDescriptorsAndRecordsAreDbase3) {
  dbf::Table t{kColumns, var::Date::fromYmd(2024, 3, 5)};
  t.addRecord({"Иван", var::Decimal{12345, 2}, 7, var::Date::fromYmd(1980, 1, 31)});
  t.addRecord({Variant{}, Variant{}, Variant{}, Variant{}});
  const std::string b = t.bytes();
  // 32 bytes of header, four descriptors of 32 and a terminator make 161; two records of 26 and
  // the end mark bring the total to 214.
  ASSERT_EQ(b.size(), 32u + 4 * 32 + 1 + 2 * 26 + 1);
  EXPECT_EQ(Byte(b, 0), 0x03u);
  EXPECT_EQ(Byte(b, 1), 124u);  // 2024 - 1900
  EXPECT_EQ(Byte(b, 2), 3u);
  EXPECT_EQ(Byte(b, 3), 5u);
  EXPECT_EQ(Byte(b, 4), 2u);
  // Both lengths are stored low byte first: the header length, which is also the offset of the
  // first record, then the record length.
  EXPECT_EQ(Byte(b, 8) | Byte(b, 9) << 8, 161u);
  EXPECT_EQ(Byte(b, 10) | Byte(b, 11) << 8, 26u);
  EXPECT_EQ(Byte(b, 29), 0x26u);
  EXPECT_EQ(b.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(b[32 + 11], 'C');
  // The second descriptor starts at 64, so its width is byte 80 and its number of decimals byte
  // 81.
  EXPECT_EQ(Byte(b, 32 + 32 + 16), 8u);
  EXPECT_EQ(Byte(b, 32 + 32 + 17), 2u);
  EXPECT_EQ(Byte(b, 160), 0x0Du);
  // "Иван" in code page 866, padded; the sum right-aligned with its decimals.
  EXPECT_EQ(b.substr(161, 26), std::string(" \x88\xa2\xa0\xad  ") + "  123.45  719800131");
  EXPECT_EQ(b.substr(187, 26), std::string(26, ' ')) << "Null is blanks in every type";
  EXPECT_EQ(Byte(b, b.size() - 1), 0x1Au);
}

TEST_F(DbfTable, TextRoundTripsThroughCodePage866) {
  struct Case {
    const char* in;
    const char* back;  // as the reader decodes it
  };
  // A character missing from the code page becomes a single "?", and longer text is cut to six
  // characters, not six UTF-8 bytes: seven "Ж" are 14 bytes on input, yet six letters remain.
  const Case cases[] = {{"Ёлкин", "Ёлкин"}, {"№ 5", "№ 5"},           {"Щука-ю", "Щука-ю"},
                        {"€uro", "?uro"},   {"abcdefghij", "abcdef"}, {"ЖЖЖЖЖЖЖ", "ЖЖЖЖЖЖ"}};
  dbf::Table t{{{"NAME", Type::Character, 6}}};
  for (const Case& c : cases) t.addRecord({c.in});
  EXPECT_EQ(t.recordLength(), 7);
  const fs::path file = dir_ / "T.DBF";
  dbf::writeTable(file, t);
  const dbftest::File f = dbftest::Read(file);
  ASSERT_EQ(f.records.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(f.records[i].at("NAME").text, cases[i].back) << cases[i].in;
  EXPECT_EQ(fs::file_size(file), 32u + 32 + 1 + 6 * 7 + 1) << "no character changed a length";
}

TEST_F(DbfTable, TypesAndNullsAsTheReaderSeesThem) {
  dbf::Table t{kColumns};
  t.addRecord({"x", var::Decimal{-50, 2}, 0, var::Date::fromYmd(2000, 2, 29)});
  // A record given no values at all is accepted, and every column in it is blank.
  t.addRecord({});
  // The double 1.005 is stored slightly below that value, yet must round to 1.01; true goes into a
  // numeric column as 1.
  t.addRecord({"y", 1.005, true, var::Timestamp{}});
  const fs::path file = dir_ / "N.DBF";
  dbf::writeTable(file, t);
  const dbftest::File f = dbftest::Read(file);
  ASSERT_EQ(f.records.size(), 3u);
  EXPECT_EQ(f.records[0].at("SUMV").kind, "float");
  EXPECT_EQ(f.records[0].at("SUMV").text, "-0.5");
  EXPECT_EQ(f.records[0].at("QTY").kind, "int");
  EXPECT_EQ(f.records[0].at("QTY").text, "0");
  EXPECT_EQ(f.records[0].at("DR").text, "2000-02-29");
  EXPECT_TRUE(f.records[1].empty()) << "Null is read back as empty in every type";
  EXPECT_EQ(f.records[2].at("SUMV").text, "1.01") << "half away from zero";
  EXPECT_EQ(f.records[2].at("QTY").text, "1");
}

TEST_F(DbfTable, ANumberWiderThanItsColumnIsRefusedWithColumnRecordAndValue) {
  dbf::Table t{{{"ID", Type::Numeric, 3}, {"SOD", Type::Numeric, 4, 2}}};
  // 9.99 takes all four places of N(4,2), the point included, while 60.00 below needs five.
  t.addRecord({1, var::Decimal{999, 2}});
  try {
    t.addRecord({2, var::Decimal{6000, 2}});
    FAIL() << "60.00 does not fit N(4,2)";
  } catch (const dbf::DbfError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("SOD"), std::string::npos) << m;
    // Records are numbered from 1, and the refused one is counted as the next: one is already in
    // the table, so this is 2.
    EXPECT_NE(m.find("запись 2"), std::string::npos) << m;
    EXPECT_NE(m.find("60.00"), std::string::npos) << m;
  }
  EXPECT_THROW(t.addRecord({1000, Variant{}}), dbf::DbfError);
  // The minus sign takes a place, so -100 needs four where the column has three.
  EXPECT_THROW(t.addRecord({-100, Variant{}}), dbf::DbfError);
  EXPECT_EQ(t.recordCount(), 1u) << "a refused record is not appended";
}

TEST_F(DbfTable, AFailedBuildLeavesThePreviousFile) {
  const fs::path file = dir_ / "P.DBF";
  dbf::Table first{{{"ID", Type::Numeric, 2}}};
  first.addRecord({1});
  dbf::writeTable(file, first);
  const std::string before = Slurp(file);
  try {
    dbf::Table second{{{"ID", Type::Numeric, 2}}};
    second.addRecord({2});
    // 100 does not fit two places, so this call throws and writeTable below is not reached.
    second.addRecord({100});
    dbf::writeTable(file, second);
  } catch (const dbf::DbfError&) {
  }
  EXPECT_EQ(Slurp(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1)
      << "no temporary file is left";
}

TEST_F(DbfTable, ColumnsTheFormatCannotHoldAreRefused) {
  // The descriptor has 11 bytes for the name, the last kept for a zero, so ten characters is the
  // limit.
  EXPECT_THROW(dbf::Table({{"ELEVENCHARS", Type::Character, 1}}), dbf::DbfError);
  EXPECT_THROW(dbf::Table({{"A", Type::Character, 255}}), dbf::DbfError);
  // Two decimals, the point and at least one digit before it need four places, not three.
  EXPECT_THROW(dbf::Table({{"A", Type::Numeric, 3, 2}}), dbf::DbfError);
  EXPECT_THROW(dbf::Table({{"A", Type::Date, 8}, {"A", Type::Date, 8}}), dbf::DbfError);
}

}  // namespace
