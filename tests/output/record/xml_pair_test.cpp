// The record builder's block rows written as the XML pair and read back by libxml2: a visit
// with a child service and a hospital course of another patient, their sums from the registry
// rows through the blocks to the files.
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
  void SetUp() override {
    exec({
        "INSERT INTO OPERATION (OPER_ID, OPER_CD) VALUES (4, 'A05.10')",
        "INSERT INTO VISITMED (VISMD_CD, PRS_CD, VIS_DT) VALUES (70, 7, '04.03.2024')",
        "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, USL_CD, VISUSL_CNT, VISUSL_QTY, "
        "VISUSL_UUID) VALUES (71, 70, 100, 2, 1, "
        "CHAR_TO_UUID('00000000-0000-0000-0000-000000000071'))",
        "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, VISUSL_ID_PAR, OPER_ID, VISUSL_UUID) VALUES "
        "(72, 70, 71, 4, CHAR_TO_UUID('00000000-0000-0000-0000-000000000072'))",
        "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD, DSTP_CD) VALUES (1, 71, 'J069', 1)",
    });
    dir_ = fs::temp_directory_path() / "xml_pair_from_records";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    RecordTest::TearDown();
  }
  fs::path dir_;
};

TEST_F(XmlPairFromRecords, SumsAndPersonsReachTheFiles) {
  addRow({{"VISUSL_ID", 71},
          {"VISMD_CD", 70},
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
  ASSERT_TRUE(xml.SaveReeXml(blocks_, dir_ / "HF1.XML", dir_ / "LF1.XML", var::Decimal{17345000, 4},
                             day(2024, 4, 5)))
      << xml.LastError;
  const pairtest::Elem h = pairtest::ReadFile(dir_ / "HF1.XML");
  const pairtest::Elem l = pairtest::ReadFile(dir_ / "LF1.XML");
  EXPECT_EQ(h.one("SCHET")->at("SUMMAV"), "1734.50");

  auto zaps = h.all("ZAP");
  ASSERT_EQ(zaps.size(), 2u);
  // The visit: two services of 250.00; the course: its price.
  const char* sums[] = {"500.00", "1234.50"};
  std::set<std::string> hIds, lIds;
  for (std::size_t i = 0; i < zaps.size(); ++i) {
    const pairtest::Elem* zsl = zaps[i]->one("Z_SL");
    ASSERT_TRUE(zsl);
    EXPECT_EQ(zsl->at("SUMV"), sums[i]);
    const pairtest::Elem* sl = zsl->one("SL");
    ASSERT_TRUE(sl);
    EXPECT_EQ(sl->at("SUM_M"), sums[i]);
    EXPECT_EQ(sl->all("USL").front()->at("SUMV_USL"), sums[i]);
    hIds.insert(zaps[i]->one("PACIENT")->at("ID_PAC"));
  }
  EXPECT_EQ(zaps[0]->one("Z_SL")->one("SL")->all("USL").size(), 2u);  // with the child service
  for (const auto* p : l.all("PERS")) lIds.insert(p->at("ID_PAC"));
  EXPECT_EQ(hIds.size(), 2u);
  EXPECT_EQ(hIds, lIds);
  EXPECT_EQ(l.all("PERS")[1]->at("FAM"), "ПЕТРОВА");
}

}  // namespace
}  // namespace recordtest
