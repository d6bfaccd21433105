// The block rows of the chosen accounts: their order, one Z row per case, cases kept apart by
// kind, and a failing record stopping the build without leaving half a case behind.
#include <gtest/gtest.h>

#include "record_fixture.h"

namespace recordtest {
namespace {

std::vector<std::int64_t> ints(const std::vector<var::Variant>& values) {
  std::vector<std::int64_t> out;
  for (const auto& v : values) out.push_back(v.intOr(-99));
  return out;
}

TEST_F(RecordTest, OneZRowPerCaseEachTreatedCaseFollowedByItsRows) {
  // Case 1: a hospital course and two child courses; a child row comes first. Case 2: every
  // row names a parent course, so none of them is parentless.
  addRow({{"USLGRP_CD", 1}, {"PRSCS_CD", 101}, {"PRSCS_ID_PAR", 100}, {"REE_SL_UUID_CH", "a"}});
  addRow({{"USLGRP_CD", 1},
          {"PRSCS_CD", 100},
          {"DT_BEG", day(2024, 3, 1)},
          {"DT_END", day(2024, 3, 6)},
          {"REE_SL_UUID_CH", "b"}});
  addRow({{"USLGRP_CD", 1}, {"PRSCS_CD", 102}, {"PRSCS_ID_PAR", 100}, {"REE_SL_UUID_CH", "c"}});
  addRow({{"REC_NMB", 2},
          {"USLGRP_CD", 1},
          {"PRSCS_CD", 201},
          {"PRSCS_ID_PAR", 200},
          {"REE_SL_UUID_CH", "d"}});
  addRow({{"REC_NMB", 2},
          {"USLGRP_CD", 1},
          {"PRSCS_CD", 202},
          {"PRSCS_ID_PAR", 200},
          {"REE_SL_UUID_CH", "e"}});
  ASSERT_TRUE(build()) << rslt_->LastError;

  EXPECT_EQ(letters(), "ZSUSUSUZSUSU");
  EXPECT_EQ(ints(column("Z", "IDCASE")), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(ints(column("S", "IDCASE")), (std::vector<std::int64_t>{1, 1, 1, 2, 2}));
  // The Z row of case 1 is the parent course's: its dates, its stay of five days.
  EXPECT_EQ(first("Z", "DATE_1").asDate(), day(2024, 3, 1));
  EXPECT_EQ(first("Z", "KD").intOr(-1), 5);
  // Within a case the rows keep the order they were loaded in.
  std::vector<std::string> slIds;
  for (const auto& v : column("S", "SL_ID")) slIds.push_back(v.text());
  EXPECT_EQ(slIds, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(ints(column("U", "REC_NMB")), (std::vector<std::int64_t>{1, 1, 1, 1, 1}));
  EXPECT_EQ(rslt_->RowTotal, 2);
  EXPECT_EQ(rslt_->RowCount, 2);
}

TEST_F(RecordTest, CasesOfTwoKindsWithOneNumberStayApartAndAreNumberedInTheBuild) {
  params_.ReeAccID = -1;
  addRow({{"REC_NMB", 5}, {"PRS_CD", 7}, {"REE_SL_UUID_CH", "kind10"}});
  addRow({{"REC_NMB", 5},
          {"PRS_CD", 8},
          {"PRS_CD_PAR", 8},
          {"REEACC_ID", 2},
          {"REE_SL_UUID_CH", "kind11"}});
  addRow(
      {{"REC_NMB", var::Variant{}}, {"PRS_CD", 9}, {"PRS_CD_PAR", 9}, {"REE_SL_UUID_CH", "old-1"}});
  addRow(
      {{"REC_NMB", var::Variant{}}, {"PRS_CD", 9}, {"PRS_CD_PAR", 9}, {"REE_SL_UUID_CH", "old-2"}});
  ASSERT_TRUE(build()) << rslt_->LastError;

  EXPECT_EQ(letters(), "ZSZSZSZS");
  EXPECT_EQ(ints(column("Z", "IDCASE")), (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(ints(column("S", "IDCASE")), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST_F(RecordTest, AccountHeaderColumnsOfTheZRow) {
  params_.ReeAccNmb = "0123456789ABCDEFGH";
  params_.PlatReq = true;
  addRow({});
  ASSERT_TRUE(build()) << rslt_->LastError;
  EXPECT_EQ(first("Z", "YEAR").intOr(0), 2024);
  EXPECT_EQ(first("Z", "MONTH").intOr(0), 3);
  EXPECT_EQ(first("Z", "NSCHET").text(), "0123456789ABCDE");
  EXPECT_EQ(first("Z", "PLAT").text(), "71001");  // no payer code: the case's insurer
  EXPECT_EQ(first("Z", "CODE_MO").text(), "470001");

  blocks_.emptyDataSet();
  params_.PayerCode = var::Variant{"47001234"};
  ASSERT_TRUE(build()) << rslt_->LastError;
  EXPECT_EQ(first("Z", "PLAT").text(), "47001");
}

TEST_F(RecordTest, AFailingOncologyRecordFailsTheBuildAndLeavesNoRows) {
  params_.FmtOutID = 5;
  exec({"INSERT INTO PERSSLONC (PRSSLONC_ID, PRS_ID, PRSSLONC_SUSP) VALUES (10, 8, 1)",
        "INSERT INTO PERSSLONCUSL (PRSSLONCUSL_ID, PRSSLONC_ID, ONCUSLTP_ID) VALUES (101, 10, 2)",
        "DROP TABLE PERSSLONCUSLMED"});
  addRow({{"REC_NMB", 1}});
  addRow({{"REC_NMB", 2}, {"PRS_CD", 8}, {"PRS_CD_PAR", 8}, {"PRSSLONC_ID", 10}});
  EXPECT_FALSE(build());
  // The drugs of the build's oncology services are read before the first record.
  EXPECT_NE(rslt_->LastError.find("PERSSLONCUSLMED"), std::string::npos) << rslt_->LastError;
  EXPECT_EQ(letters(), "");
}

TEST_F(RecordTest, AStayOfMoreThan999DaysStopsTheBuild) {
  addRow({{"USLGRP_CD", 1},
          {"PRSCS_CD", 100},
          {"DT_BEG", day(2021, 1, 1)},
          {"DT_END", day(2023, 9, 28)}});
  EXPECT_FALSE(build());
  EXPECT_EQ(rslt_->LastError,
            "Proc: TRecOMS.Read (PrsId = 7, Количество койко-дней больше чем 999!)");
}

}  // namespace
}  // namespace recordtest
