// The record builder's block rows written as the XML pair and read back by libxml2: the courses
// of two patients, their sums from the registry rows through the blocks to the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "output/xml/dm_xml.h"
#include "output/xml/pair_reader.h"
#include "record_fixture.h"

namespace recordtest {
namespace {

namespace fs = std::filesystem;

class XmlPairFromRecords : public RecordTest {
 protected:
  // A run that was cut short may have left files behind; removing a directory that does not exist
  // is no error.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / "xml_pair_from_records";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    // The base check of collected messages runs only if called from here, since this override
    // replaces it.
    RecordTest::TearDown();
  }
  fs::path dir_;
};

TEST_F(XmlPairFromRecords, SumsAndPersonsReachTheFiles) {
  // This course comes to 250.00 × 0.80 = 200.00. The second row sets no pay factor and keeps its
  // price of 1234.50.
  addRow({{"USLGRP_CD", 1},
          {"PRSCS_CD", 90},
          {"USL_CD_EXT", "B01.001"},
          {"C_USL_PRICE", var::Decimal{25000, 2}},
          {"REE_PAY_CF", var::Decimal{80, 2}}});
  addRow({{"REC_NMB", 2},
          {"PRS_CD", 8},
          {"PRS_CD_PAR", 8},
          {"PRS_SURNAME", "Петрова"},
          {"PRS_NAME", "Анна"},
          {"PRS_SEX", "Ж"},
          {"USLGRP_CD", 1},
          {"PRSCS_CD", 100},
          {"DT_BEG", day(2024, 3, 1)},
          {"DT_END", day(2024, 3, 6)},
          {"C_USL_PRICE", var::Decimal{123450, 2}},
          {"REE_SL_UUID_CH", "sl-2"}});
  ASSERT_TRUE(build()) << rslt_->LastError;

  TDtMdXML xml;
  xml.SetReeKind(0);
  // The account sum is passed with four decimals, 1434.5000, and is expected in the file with two.
  // It equals the two courses together, 200.00 + 1234.50.
  ASSERT_TRUE(xml.SaveReeXml(blocks_, dir_ / "HF1.XML", dir_ / "LF1.XML", var::Decimal{14345000, 4},
                             day(2024, 4, 5)))
      << xml.LastError;
  const pairtest::Elem h = pairtest::ReadFile(dir_ / "HF1.XML");
  const pairtest::Elem l = pairtest::ReadFile(dir_ / "LF1.XML");
  EXPECT_EQ(h.one("SCHET")->at("SUMMAV"), "1434.50");

  auto zaps = h.all("ZAP");
  ASSERT_EQ(zaps.size(), 2u);
  // Each course its price, the first at the row's pay factor.
  const char* sums[] = {"200.00", "1234.50"};
  // Sets drop repeats, so a size of two proves that the patients got different identifiers, and
  // equality proves that both files use the same ones.
  std::set<std::string> hIds, lIds;
  for (std::size_t i = 0; i < zaps.size(); ++i) {
    const pairtest::Elem* zsl = zaps[i]->one("Z_SL");
    ASSERT_TRUE(zsl);
    EXPECT_EQ(zsl->at("SUMV"), sums[i]);
    const pairtest::Elem* sl = zsl->one("SL");
    ASSERT_TRUE(sl);
    EXPECT_EQ(sl->at("SUM_M"), sums[i]);
    // One sum has to agree at three levels: the completed case, the case inside it and its first
    // service.
    EXPECT_EQ(sl->all("USL").front()->at("SUMV_USL"), sums[i]);
    hIds.insert(zaps[i]->one("PACIENT")->at("ID_PAC"));
  }
  for (const auto* p : l.all("PERS")) lIds.insert(p->at("ID_PAC"));
  EXPECT_EQ(hIds.size(), 2u);
  EXPECT_EQ(hIds, lIds);
  // The surname was entered as "Петрова"; the persons file holds it in capitals.
  EXPECT_EQ(l.all("PERS")[1]->at("FAM"), "ПЕТРОВА");
}

}  // namespace
}  // namespace recordtest
