// The records of a build read the database by the set: every statement prepares on the clinic
// schema, and a build sends the same statements whatever the number of its cases.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "data/query_keyed.h"
#include "output/record/rec_foms_kvr.h"
#include "output/record/rec_oms.h"
#include "platform/db/statement.h"
#include "record_fixture.h"

namespace recordtest {
namespace {

TEST_F(RecordTest, EveryStatementRunsOnTheSchema) {
  // A row of every key, so that no statement is left out for want of keys.
  addRow({{"PRSCS_CD", 100},
          {"PRSSL_ID", 50},
          {"VISUSL_ID", 60},
          {"VISMD_CD", 70},
          {"PRSSLONC_ID", 10}});
  RecOmsContext context{dtMdObj_};
  ds::MemDataSet rows = ree_.clone();
  EXPECT_NO_THROW(context.LoadTables(rows, params_));
}

TEST_F(RecordTest, ATableOfNoKeysRunsNoStatementAndHasNoRows) {
  db::Transaction tx{database_.attachment(), db::Tpb::read()};
  KeyedRows opers;
  const db::StatementCounts before = db::statementCounts();
  opers.Load(tx,
             "SELECT P.PRSCS_ID, P.PRSCSOP_ID FROM ID_LIST(?) K INNER JOIN PERSCURSOPER P ON "
             "(P.PRSCS_ID = K.ID)",
             {var::Variant{IdListText({})}});
  EXPECT_EQ(db::statementCounts().executed, before.executed);
  EXPECT_TRUE(opers.Of({var::Variant{1}}).empty());
  EXPECT_TRUE(opers.Of({var::Variant{1}}).firstOr(0).isNull());
  // Reading a field where there is no row is a usage error.
  EXPECT_THROW(opers.Of({var::Variant{1}}).value(0), ds::DataSetError);
}

// Cases of every kind that reads child rows: a hospital course with two operations, staff and
// an implant; an outpatient case of two visits with drugs; a single visit service with a child
// service; an oncology case with a service, a drug and an injection; a newborn.
class StatementCount : public RecordTest {
 protected:
  StatementCount() {
    exec({"INSERT INTO OPERATION (OPER_ID, OPER_CD) VALUES (1, 'A16.10.001')",
          "INSERT INTO IMPLANT (IMPL_ID, IMPL_CD) VALUES (1, 123456)",
          "INSERT INTO MEDPREP (MDPREP_ID, MDPREP_CD) VALUES (1, '000222')",
          "INSERT INTO MEDTHRSCH (MDTHRSCH_ID, MDTHRSCH_CD) VALUES (1, 'sh0001')",
          "INSERT INTO MEDPREPSCH (MDPREP_ID, MDTHRSCH_CD, MDPREPSCH_CD_EXT) VALUES (1, "
          "'sh0001', 'EXT-1')"});
  }
  // Cases numbered from `from`, so that the cases of two builds do not meet.
  void addCases(int from, int count) {
    for (int n = from; n < from + count; ++n) {
      const int course = 1000 + n, prsSl = 2000 + n, visUsl = 3000 + n, onc = 4000 + n,
                visit = 5000 + n;
      exec({
          fmt::format("INSERT INTO PERSCURS (PRSCS_CD, PRS_CD, PRSCS_CLOSED, RSLTOBR_ID) VALUES "
                      "({}, 7, 1, 101)",
                      course),
          fmt::format("INSERT INTO PERSCURSOPER (PRSCSOP_ID, PRSCS_ID, OPER_ID, PRSCSOP_MAIN) "
                      "VALUES ({}, {}, 1, 1)",
                      10 * course, course),
          fmt::format("INSERT INTO PERSCURSOPER (PRSCSOP_ID, PRSCS_ID, OPER_ID, PRSCSOP_MAIN) "
                      "VALUES ({}, {}, 1, 0)",
                      10 * course + 1, course),
          fmt::format("INSERT INTO PERSCURSOPERIMPL (PRSCSOP_ID, IMPL_ID, PRSCSOPIMPL_DT) VALUES "
                      "({}, 1, '05.03.2024')",
                      10 * course),
          fmt::format("INSERT INTO PERSSLONC (PRSSLONC_ID, PRS_ID, PRSSLONC_SUSP) VALUES ({}, 7, "
                      "1)",
                      onc),
          fmt::format("INSERT INTO PERSSLONCUSL (PRSSLONCUSL_ID, PRSSLONC_ID, ONCUSLTP_ID) VALUES "
                      "({}, {}, 2)",
                      onc, onc),
          fmt::format("INSERT INTO PERSSLONCUSLMED (PRSSLONCUSLMD_ID, PRSSLONCUSL_ID, MDPREP_ID, "
                      "MDTHRSCH_ID) VALUES ({}, {}, 1, 1)",
                      onc, onc),
          fmt::format("INSERT INTO PERSSLONCUSLMEDINJ (PRSSLONCUSLMDINJ_ID, PRSSLONCUSLMD_ID, "
                      "PRSSLONCUSLMDINJ_DT, PRSSLONCUSLMDINJ_INP_QTTY) VALUES ({}, {}, "
                      "'04.03.2024', 1)",
                      onc, onc),
      });
      addRow({{"REC_NMB", 4 * n + 1},
              {"USLGRP_CD", 1},
              {"PRSCS_CD", course},
              {"CSG_NMB", "st1"},
              {"DT_BEG", day(2024, 3, 1)},
              {"DT_END", day(2024, 3, 5)}});
      addRow({{"REC_NMB", 4 * n + 2}, {"PRSSL_ID", prsSl}, {"PRSSLONC_ID", onc}});
      addRow({{"REC_NMB", 4 * n + 3}, {"VISUSL_ID", visUsl}, {"VISMD_CD", visit}});
      addRow({{"REC_NMB", 4 * n + 4},
              {"PRS_CD", 900 + n},
              {"PRS_CD_PAR", 7},
              {"PRS_DT_BITH", day(2024, 3, 1)}});
    }
  }
  db::StatementCounts countBuild() {
    const db::StatementCounts before = db::statementCounts();
    EXPECT_TRUE(build()) << rslt_->LastError;
    const db::StatementCounts after = db::statementCounts();
    return {after.prepared - before.prepared, after.executed - before.executed};
  }
};

TEST_F(StatementCount, ABuildSendsAsManyStatementsForManyCasesAsForOne) {
  params_.FmtOutID = 5;
  addCases(0, 1);
  const db::StatementCounts one = countBuild();
  const std::size_t rowsOfOne = blocks_.recordCount();
  blocks_.emptyDataSet();
  ree_.emptyDataSet();
  addCases(1, 12);
  const db::StatementCounts many = countBuild();
  EXPECT_EQ(letters().find("OLJ") != std::string::npos, true) << letters();
  EXPECT_EQ(blocks_.recordCount(), 12 * rowsOfOne);
  EXPECT_EQ(many.executed, one.executed);
  EXPECT_EQ(many.prepared, one.prepared);
  EXPECT_GT(one.executed, 0u);
}

// The territorial builder in the oncology formats: its oncology cases, their services, drugs and
// injections are read by the set like every other table of the build.
TEST_F(StatementCount, TheTerritorialBuildSendsAsManyStatementsForManyOncologyCasesAsForOne) {
  int from = 0;
  for (const int format : {5, 8}) {
    SCOPED_TRACE(format);
    params_.FmtOutID = format;
    auto countTerritorial = [&](int count) {
      ree_.emptyDataSet();
      addCases(from, count);
      from += count;
      ds::MemDataSet blocks;
      std::string error;
      EXPECT_TRUE(DefineBlockFields(blocks, error)) << error;
      blocks.createDataSet(TfomsBlockFields(blocks));
      const db::StatementCounts before = db::statementCounts();
      EXPECT_TRUE(BuildFOMSKVRRecords(dtMdObj_, ree_, blocks, params_, error)) << error;
      const db::StatementCounts after = db::statementCounts();
      int oncologyRows = 0;
      for (blocks.first(); !blocks.eof(); blocks.next()) {
        const std::string block = blocks.value("BLOCK_CD").text();
        if (block == "O") {
          EXPECT_EQ(blocks.value("USL_TIP").asInt(), 2);
          ++oncologyRows;
        } else if (block == "L") {
          EXPECT_EQ(blocks.value("REGNUM").text(), "000222");
          EXPECT_EQ(blocks.value("DATE_INJ_TXT").text(), "04.03.2024");
          ++oncologyRows;
        }
      }
      // One service and one drug for every case.
      EXPECT_EQ(oncologyRows, 2 * count);
      return db::StatementCounts{after.prepared - before.prepared,
                                 after.executed - before.executed};
    };
    const db::StatementCounts one = countTerritorial(1);
    const db::StatementCounts many = countTerritorial(12);
    EXPECT_EQ(many.executed, one.executed);
    EXPECT_EQ(many.prepared, one.prepared);
    EXPECT_GT(one.executed, 0u);
  }
}

}  // namespace
}  // namespace recordtest
