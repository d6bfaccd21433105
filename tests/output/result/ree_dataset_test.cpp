// The registry dataset's load and correction on a small fixture that shows each correction: the
// name valid at the line's date, the visit days and date range of a visit, a course and a case,
// the diagnoses of a voluntary-insurance line, the address parts, the CSG coefficients, the
// insurance warrant and operation codes, the result codes of another region's patient, the
// fixed price, the transport occurrence and the order by name; and the merge of the lines.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "common/indic.h"
#include "data/dm_addr.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "output/result/dm_ree_rslt.h"
#include "output/result/ree_correct.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/test_database.h"

namespace {

// Account 1: OMS lines (format 0, address parts), account 2: voluntary insurance (format 1),
// account 3: a fixed price (format 0).
const char* const kFixture[] = {
    "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
    "REEHDITM_DT_END, REEHDITM_LEV) VALUES (11, 202403, 1, 1, '01.03.2024', '31.03.2024', 0)",
    "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID, ADDRFMT_ID, REEACC_NMB, "
    "REEACC_DT, REEACC_FILENAME) VALUES (1, 11, 0, 4, 'A-1', '01.04.2024', 'F1')",
    "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID, ADDRFMT_ID, REEACC_NMB, "
    "REEACC_DT, REEACC_FILENAME) VALUES (2, 11, 1, 0, 'A-2', '01.04.2024', 'F2')",
    "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID, ADDRFMT_ID, REEACC_NMB, "
    "REEACC_DT, REEACC_FILENAME, REEACC_PRICE) VALUES (3, 11, 0, 0, 'A-3', '01.04.2024', 'F3', "
    "500)",
    "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID, ADDRFMT_ID, REEACC_NMB, "
    "REEACC_DT, REEACC_FILENAME) VALUES (4, 11, 0, 0, 'A-4', '01.04.2024', 'F4')",
    "INSERT INTO CONTRACT (CNTRCT_ID, TPP_ID) VALUES (1, 1)",
    "INSERT INTO USL (USL_CD, USLGRP_CD, USLTP_ID, USL_NAME) VALUES (100, 3, 1, 'Прием')",
    "INSERT INTO USL (USL_CD, USLGRP_CD, USLTP_ID, USL_NAME) VALUES (101, 1, 1, 'Курс')",
    "INSERT INTO USL (USL_CD, USLGRP_CD, USLTP_ID, USL_NAME) VALUES (102, 3, 1, 'Осмотр')",
    "INSERT INTO USL (USL_CD, USLGRP_CD, USLTP_ID, USL_NAME) VALUES (103, 4, 2, 'Выезд')",
    "INSERT INTO OPERATION (OPER_ID, OPER_CD) VALUES (1, 'B02')",
    "INSERT INTO OPERATION (OPER_ID, OPER_CD) VALUES (2, 'A01')",
    "INSERT INTO USLOPERATION (USL_ID, OPER_ID) VALUES (102, 1)",
    "INSERT INTO USLOPERATION (USL_ID, OPER_ID) VALUES (102, 2)",
    "INSERT INTO USLOPERATION (USL_ID, OPER_ID) VALUES (100, 1)",
    // Patient 1 married on 10.03; patient 2 is a child under patient 4.
    "INSERT INTO PERSON (PRS_CD, PRS_DT_BITH, PRS_ADDR_REG, PRS_ADDR_PLC, PRS_HS_NMB_PLC, "
    "PRS_HS_LIT_PLC, PRS_CRPS_NMB_PLC, PRS_KV_PLC, DCMPRS_ID, PRS_PASP_SER, PRS_PASP_NMB) "
    "VALUES (1, '01.05.1980', 'Тюменская,обл,Тобольский,р-н,Тобольск,г,,,Мира,ул', "
    "'Тюменская,обл,,,  ишим ,г,,,Ленина,ул', 12, 'а', 3, '45', 14, '71 04', '123456')",
    "INSERT INTO PERSON (PRS_CD, PRS_DT_BITH) VALUES (2, '01.05.2019')",
    "INSERT INTO PERSON (PRS_CD, PRS_DT_BITH) VALUES (3, '01.05.1970')",
    "INSERT INTO PERSON (PRS_CD, PRS_DT_BITH) VALUES (4, '01.05.1990')",
    "INSERT INTO DOCUMPERS (DCMPRS_ID, DCMPRS_NAME) VALUES (14, 'Паспорт')",
    "INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, PRS_SEX, "
    "PRS_DT_UPDATE) VALUES (1, 1, 'Петрова', 'Анна', 'Ивановна', 'Ж', '01.05.1980')",
    "INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, PRS_SEX, "
    "PRS_DT_UPDATE) VALUES (2, 1, 'Сидорова', 'Анна', 'Ивановна', 'Ж', '10.03.2024')",
    "INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, PRS_SEX, "
    "PRS_DT_UPDATE) VALUES (3, 2, 'Белов', 'Илья', NULL, 'М', '01.05.2019')",
    "INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, PRS_SEX, "
    "PRS_DT_UPDATE) VALUES (4, 3, 'Абрамов', 'Олег', 'Петрович', 'М', '01.05.1970')",
    "INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, PRS_SEX, "
    "PRS_DT_UPDATE) VALUES (5, 4, 'Белова', 'Мария', 'Олеговна', 'Ж', '01.05.1990')",
    "INSERT INTO JOB (JOB_ID, JOB_NAME_JOIN) VALUES (1, 'Стройтрест')",
    "INSERT INTO PROFESS (PRFS_ID, PRFS_NAME) VALUES (1, 'Инженер')",
    "INSERT INTO PERSSOCST (PRSSCST_ID, PRS_CD, SCST_ID, JOB_ID, PRFS_ID, PRSSCST_DT_BEG) "
    "VALUES (1, 3, 1, 1, 1, '01.01.2020')",
    // The course of patient 2 with its CSG, ending 07.03.
    "INSERT INTO CLINSTATGRP (CSG_ID, CSG_NMB) VALUES (40, 'st12.001')",
    "INSERT INTO CLINSTATGRPCOEFF (CSG_ID, USL_ID, CSGCF_DT_BEG, CSGCF_VER_KSG, CSGCF_KSG_PG, "
    "CSGCF_KOEF_Z, CSGCF_BZTSZ, CSGCF_KOEF_UP, CSGCF_KOEF_D, CSGCF_KOEF_U, CSGCF_SL_K) VALUES "
    "(40, 101, '01.01.2024', 2, 1, 1.25, 25000.50, 1.1, 0.9, 1.05, 1)",
    "INSERT INTO PERSCURS (PRSCS_CD, PRS_CD, PRSCS_DT_BEG, PRSCS_DT_END, CSG_ID) VALUES (500, "
    "2, '03.03.2024', '07.03.2024', 40)",
    // The completed case of patient 3 with its examination type.
    "INSERT INTO PERSSLUCH (PRSSL_ID, PRS_CD, PRSSL_DT_BEG, RSLTSLDSP_ID) VALUES (900, 3, "
    "'11.03.2024', 1)",
    "INSERT INTO MEDEXMTP (MDEXMTP_ID, DSPTP_ID) VALUES (1, 'ДВ1')",
    "INSERT INTO PERSSLUCHMDEXMTP (PRSSL_ID, MDEXMTP_ID) VALUES (900, 1)",
    // The visits of the voluntary-insurance lines, their diagnoses and the warrant.
    "INSERT INTO PERSINSWARR (PRSINSW_ID, PRSINSW_NMB, PRSINSW_DT_BEG) VALUES (1, 'ГП-77', "
    "'02.03.2024')",
    "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, USL_CD, PRSINSW_ID) VALUES (61, 60, 102, 1)",
    "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, USL_CD, PRSINSW_ID) VALUES (71, 70, 102, 1)",
    "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD) VALUES (1, 61, 'J069')",
    "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD) VALUES (2, 71, 'I10')",
};

struct ReeRow {
  int acc, prs, prsPar, usl;
  const char* tpp;
  const char* visDt;
  const char* dtBeg;
  const char* dtEnd;
  const char* dsun;
  const char* more;  // further "COLUMN = value" pairs as "COL1, COL2 | v1, v2"
  int closed;
  const char* sum;
};

const ReeRow kRows[] = {
    // Single visits of patient 1 (another region's, results to be corrected) before and after
    // her change of name.
    {1, 1, 1, 100, "1", "'05.03.2024'", "'01.03.2024'", "'31.03.2024'", "'J069'",
     "RGN_CD, RSLTOBR_ID, ISHDZAB_ID, SELR_CD | '45', 300, 105, 1", 1, "100"},
    {1, 1, 1, 100, "1", "'20.03.2024'", "'01.03.2024'", "'31.03.2024'", "'I10'",
     "RGN_CD, RSLTOBR_ID, ISHDZAB_ID | '72', 300, 307", 1, "110"},
    // The course of patient 2 (representative 4): the line and its two visits, not billed.
    {1, 2, 4, 101, "1", "NULL", "'01.03.2024'", "'31.03.2024'", "'N10'",
     "PRSCS_CD, SELR_CD, RGNTP_CD, RGN_CD | 500, 1, 1, '72'", 1, "3000"},
    {1, 2, 4, 101, "1", "'03.03.2024'", "'01.03.2024'", "'31.03.2024'", "'N10'",
     "PRSCS_CD, SELR_CD, RGNTP_CD, RGN_CD | 500, 1, 1, '72'", 0, "0"},
    {1, 2, 4, 101, "1", "'07.03.2024'", "'01.03.2024'", "'31.03.2024'", "'N10'",
     "PRSCS_CD, SELR_CD, RGNTP_CD, RGN_CD | 500, 1, 1, '72'", 0, "0"},
    // The completed case of patient 3: its line and a second visit.
    {1, 3, 3, 100, "1", "'11.03.2024'", "'01.03.2024'", "'31.03.2024'", "'Z00'",
     "PRSSL_ID, SELR_CD, RGNTP_CD, RGN_CD | 900, 1, 1, '72'", 1, "700"},
    {1, 3, 3, 100, "1", "'13.03.2024'", "'01.03.2024'", "'31.03.2024'", "'Z00'",
     "PRSSL_ID, SELR_CD, RGNTP_CD, RGN_CD | 900, 1, 1, '72'", 0, "0"},
    // Voluntary insurance of patient 3: two visits of one service, staff set and diagnosis fold
    // into one line.
    {2, 3, 3, 102, "3", "'04.03.2024'", "'01.03.2024'", "'31.03.2024'", "'J069'",
     "VISMD_CD, VISUSL_ID, MDPRSSET_ID, VISUSL_QTY | 60, 61, 7, 1", 1, "250"},
    {2, 3, 3, 102, "3", "'06.03.2024'", "'01.03.2024'", "'31.03.2024'", "'J069'",
     "VISMD_CD, VISUSL_ID, MDPRSSET_ID, VISUSL_QTY | 70, 71, 7, 2", 1, "260"},
    // A voluntary-insurance case line without staff set: its range statement finds no row.
    {2, 4, 4, 102, "3", "'08.03.2024'", "'02.03.2024'", "'09.03.2024'", "'K21'", "PRSSL_ID | 901",
     1, "90"},
    // A line without policy in the account of a fixed price, a transport line of region 89.
    {3, 4, 4, 100, "1", "'12.03.2024'", "'01.03.2024'", "'31.03.2024'", "'K21'", "RGN_CD | '72'", 1,
     "120"},
    {3, 4, 4, 103, "1", "'12.03.2024'", "'01.03.2024'", "'31.03.2024'", "'K21'", "RGN_CD | '89'", 1,
     "80"},
    // A line of both a case and a course: the name valid today, not at the visit.
    {4, 1, 1, 100, "1", "'05.03.2024'", "'01.03.2024'", "'31.03.2024'", "'J069'",
     "PRSSL_ID, PRSCS_CD | 902, 501", 1, "10"},
    // A line of a contract without payment type: the contract's type chooses the road.
    {4, 3, 3, 100, "NULL", "'05.03.2024'", "'01.03.2024'", "'31.03.2024'", "'K21'", "CNTRCT_ID | 1",
     1, "20"},
};

class ReeDataset : public testing::Test {
 protected:
  ReeDataset() : dtMdObj_(database_.attachment()) {
    exec(std::vector<std::string>(std::begin(kFixture), std::end(kFixture)));
    int caseId = 0;
    std::vector<std::string> rows;
    for (const ReeRow& r : kRows) {
      std::string more = r.more, cols, vals;
      const std::size_t bar = more.find(" | ");
      if (bar != std::string::npos) {
        cols = ", " + more.substr(0, bar);
        vals = ", " + more.substr(bar + 3);
      }
      rows.push_back(fmt::format(
          "INSERT INTO REESTR (REEHD_ID, REEHDITM_ID, REEACC_ID, PRS_CD, PRS_CD_PAR, USL_ID_REE, "
          "TPP_CD, VIS_DT, DT_BEG, DT_END, DSUN_CD, PRSSL_CLOSED, USL_SM, REE_CASE_ID{}) VALUES "
          "(202403, 11, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}{})",
          cols, r.acc, r.prs, r.prsPar, r.usl, r.tpp, r.visDt, r.dtBeg, r.dtEnd, r.dsun, r.closed,
          r.sum, ++caseId, vals));
    }
    exec(rows);
    TGlbVar& settings = GetGlbVar(dtMdObj_);
    GlbVar = &settings;
    settings.TPP_CD_OMS = 1;
    settings.TPP_CD_BUDGET = 2;
    settings.TPP_CD_DMS = 3;
    settings.RGN_CD_MAIN = "72";
    addr_ = std::make_unique<TDtMdAddr>(dtMdObj_);
    rslt_ = std::make_unique<TDtMdReeRslt>(dtMdObj_);
    rslt_->SetDtMdAddr(addr_.get());
  }
  ~ReeDataset() override {
    rslt_.reset();
    addr_.reset();
    GlbVar = nullptr;
    FreeGlbVar();
  }

  void exec(const std::vector<std::string>& statements) {
    db::Transaction tx{database_.attachment(), db::Tpb::write()};
    for (const std::string& sql : statements) db::Statement{tx, sql}.exec(tx);
    tx.commit();
  }

  // Prepares the dataset of the accounts; the rows by REC_NMB (the fixture's row number).
  ds::MemDataSet& prepare(const std::string& accounts, const std::string& services = "-1") {
    EXPECT_TRUE(rslt_->LoadAccountParams(accounts, services)) << rslt_->LastError;
    EXPECT_TRUE(rslt_->PrepareReeDataSet(rslt_->clDSReestr, total_)) << rslt_->LastError;
    return rslt_->clDSReestr;
  }
  ds::MemDataSet& line(int recNmb) {
    ds::MemDataSet& d = rslt_->clDSReestr;
    EXPECT_TRUE(d.locate("REC_NMB", {recNmb})) << "line " << recNmb;
    return d;
  }
  std::string text(int recNmb, const char* field) { return line(recNmb).value(field).text(); }

  testsupport::TestDatabase database_;
  TDtMdObj dtMdObj_;
  std::unique_ptr<TDtMdAddr> addr_;
  std::unique_ptr<TDtMdReeRslt> rslt_;
  var::Decimal total_;
};

TEST_F(ReeDataset, CompulsoryLinesOfVisitsCoursesAndCases) {
  ds::MemDataSet& d = prepare("1");
  EXPECT_EQ(d.recordCount(), 4);  // the closed lines only
  EXPECT_EQ(total_.text(), "3910.00");
  EXPECT_EQ(frmIndic, nullptr);

  struct Expect {
    int line;
    const char* field;
    const char* value;
  };
  const Expect cases[] = {
      // The name valid at the visit: before and after the change.
      {1, "PRS_SURNAME", "Петрова"},
      {2, "PRS_SURNAME", "Сидорова"},
      {1, "C_FIO", "Петрова Анна Ивановна"},
      {1, "PRS_SEX", "Ж"},
      // A single visit: its day and its date as the range.
      {1, "VIS_DT_SET", "05.03;"},
      {1, "DT_BEG", "05.03.2024 00:00:00"},
      {1, "DT_END", "05.03.2024 00:00:00"},
      {1, "VIS_DT_SET_FULL", ""},
      {1, "C_DSUN_CD", "J06.9"},
      {1, "DSUN_CD_SET", "J06.9"},
      {2, "C_DSUN_CD", "I10"},
      {1, "FMTOUT_ID", "0"},
      {1, "C_DCMPRS_DESCR", "Паспорт 71 04 №123456"},
      // Another region's patient: her result codes; a home patient's stay.
      {1, "RSLTOBR_ID", "301"},
      {1, "ISHDZAB_ID", "104"},
      {2, "RSLTOBR_ID", "300"},
      {2, "ISHDZAB_ID", "307"},
      // The address parts of the residence (the second pass): the town's own names.
      {1, "DISTR_NAME", "Ишимский район"},
      {1, "NASPN_NAME", "Ишим"},
      {1, "STRT_NAME", "Ленина"},
      {1, "HS_NMB", "12а 3 "},
      {1, "KV_NMB", "45"},
      {3, "DISTR_NAME", " район"},
      // The course: the child's name at the course's begin, the representative's, the visit
      // days of the course and their range, the CSG coefficients at the course's end.
      {3, "PRS_SURNAME", "Белов"},
      {3, "PRS_SURNAME_PAR", "Белова"},
      {3, "C_FIO", "Белов Илья  / Белова Мария Олеговна"},
      {3, "VIS_DT_SET", "03.03;07.03;"},
      {3, "DT_BEG", "03.03.2024 00:00:00"},
      {3, "DT_END", "07.03.2024 00:00:00"},
      {3, "VER_KSG", "2"},
      {3, "KSG_PG", "1"},
      {3, "KOEF_Z", "1.25000"},
      {3, "BZTSZ", "25000.50"},
      {3, "KOEF_UP", "1.10000"},
      {3, "KOEF_D", "0.90000"},
      {3, "KOEF_U", "1.05000"},
      {3, "SL_K", "1"},
      {3, "C_USL_SM_MED", "3000.00"},
      // The completed case: its visits, its range, its examination type.
      {6, "VIS_DT_SET", "11.03;13.03;"},
      {6, "DT_BEG", "11.03.2024 00:00:00"},
      {6, "DT_END", "13.03.2024 00:00:00"},
      {6, "DSPTP_ID", "ДВ1"},
      {6, "PRS_SURNAME", "Абрамов"},
      {6, "JOB_NAME_JOIN", ""},  // the compulsory road reads no place of work
  };
  for (const Expect& e : cases)
    EXPECT_EQ(text(e.line, e.field), e.value) << "line " << e.line << " " << e.field;

  // Ordered by name: Абрамов, Белов, Петрова, Сидорова.
  std::vector<std::string> order;
  for (d.first(); !d.eof(); d.next()) order.push_back(d.value("PRS_SURNAME").text());
  EXPECT_EQ(order, (std::vector<std::string>{"Абрамов", "Белов", "Петрова", "Сидорова"}));
}

TEST_F(ReeDataset, VoluntaryInsuranceLinesAreMergedAndCompleted) {
  ds::MemDataSet& d = prepare("2");
  EXPECT_EQ(d.recordCount(), 2);
  EXPECT_EQ(total_.text(), "600.00");
  // Which of the two query rows comes first is the statement's choice; the line is patient 3's.
  ds::MemDataSet& merged = d;
  ASSERT_TRUE(d.locate("PRS_CD", {3}));
  EXPECT_EQ(merged.value("USL_CNT").asInt(), 2);
  EXPECT_EQ(merged.value("USL_SM").text(), "510.00");
  EXPECT_EQ(merged.value("USL_QTY").text(), "3.00");
  EXPECT_EQ(merged.value("VIS_DT_SET").text(), "04.03;06.03;");
  EXPECT_EQ(merged.value("VIS_DT_SET_FULL").text(), "04.03.2024;06.03.2024");
  EXPECT_EQ(merged.value("DT_BEG").text(), "04.03.2024 00:00:00");
  EXPECT_EQ(merged.value("DT_END").text(), "06.03.2024 00:00:00");
  EXPECT_EQ(merged.value("DSUN_CD_SET").text(), "I10, J06.9");  // of both visits
  EXPECT_EQ(merged.value("JOB_NAME_JOIN").text(), "Стройтрест");
  EXPECT_EQ(merged.value("PRFS_NAME").text(), "Инженер");
  EXPECT_EQ(merged.value("PRSINSW_NMB").text(), "ГП-77");
  EXPECT_EQ(merged.value("PRSINSW_DT_BEG").text(), "02.03.2024 00:00:00");
  // Two operations: none loaded, both filled in code order.
  EXPECT_EQ(merged.value("USL_CD_NOM").text(), "A01, B02");
  EXPECT_EQ(merged.value("FMTOUT_ID").asInt(), 1);

  // No registry row of the case has a staff set: the line keeps its own dates.
  ds::MemDataSet& alone = d;
  ASSERT_TRUE(d.locate("PRS_CD", {4}));
  EXPECT_EQ(alone.value("DT_BEG").text(), "02.03.2024 00:00:00");
  EXPECT_EQ(alone.value("DT_END").text(), "09.03.2024 00:00:00");
  EXPECT_EQ(alone.value("PRSINSW_NMB").text(), "");  // the visit has no warrant
}

TEST_F(ReeDataset, UnderFormatZeroTheSameLinesStayApart) {
  exec({"UPDATE REEACCOUNT SET REEACC_FMTOUT_ID = 0 WHERE REEACC_ID = 2"});
  ds::MemDataSet& d = prepare("2");
  EXPECT_EQ(d.recordCount(), 3);
  EXPECT_EQ(total_.text(), "600.00");
}

// Two visits of one service on one day by one doctor are two cases of the exchange files and
// stay two lines; rows of one case that share a line still merge into it.
TEST_F(ReeDataset, UnderFormatZeroEveryCaseKeepsItsOwnLine) {
  std::vector<std::string> statements{
      "UPDATE REEACCOUNT SET REEACC_FMTOUT_ID = 0 WHERE REEACC_ID = 2",
      "DELETE FROM REESTR WHERE REEACC_ID = 2"};
  for (const auto& [caseId, sum] : {std::pair{41, 100}, {42, 100}, {42, 50}})
    statements.push_back(fmt::format(
        "INSERT INTO REESTR (REEHD_ID, REEHDITM_ID, REEACC_ID, PRS_CD, PRS_CD_PAR, USL_ID_REE, "
        "TPP_CD, VIS_DT, DT_BEG, DT_END, DSUN_CD, PRSSL_CLOSED, USL_SM, REE_CASE_ID) VALUES "
        "(202403, 11, 2, 3, 3, 102, 1, '04.03.2024', '01.03.2024', '31.03.2024', 'J069', 1, {}, "
        "{})",
        sum, caseId));
  exec(statements);
  ds::MemDataSet& d = prepare("2");
  EXPECT_EQ(d.recordCount(), 2);
  EXPECT_EQ(text(41, "USL_SM"), "100.00");
  EXPECT_EQ(text(42, "USL_SM"), "150.00");
  EXPECT_EQ(total_.text(), "250.00");
}

TEST_F(ReeDataset, FixedPriceAndTransportOccurrence) {
  prepare("3");
  EXPECT_EQ(text(11, "USL_SM"), "500.00");
  EXPECT_EQ(text(11, "C_USL_PRICE"), "500.00");
  EXPECT_EQ(text(12, "SPCOCCUR_CD_SET"), "1");
  // The sum is split before the price replaces it; only "2" and "3" count as transport.
  EXPECT_EQ(text(12, "C_USL_SM_MED"), "80.00");
  EXPECT_EQ(text(12, "C_USL_SM_TRANSP"), "");
  EXPECT_EQ(text(12, "USL_SM"), "500.00");
  EXPECT_EQ(text(11, "USL_CD_NOM"), "B02");  // the service's only operation, loaded
  EXPECT_EQ(total_.text(), "1000.00");
}

TEST_F(ReeDataset, ALineOfACaseAndACourseTakesTodaysName) {
  prepare("4");
  EXPECT_EQ(text(13, "PRS_SURNAME"), "Сидорова");  // "Петрова" on the visit day
}

TEST_F(ReeDataset, TheContractsPaymentTypeChoosesTheRoad) {
  prepare("4");  // the contract is of the compulsory type: no place of work, no full dates
  EXPECT_EQ(text(14, "JOB_NAME_JOIN"), "");
  EXPECT_EQ(text(14, "VIS_DT_SET"), "05.03;");
  EXPECT_EQ(text(14, "VIS_DT_SET_FULL"), "");
  exec({"UPDATE CONTRACT SET TPP_ID = 3 WHERE CNTRCT_ID = 1"});
  prepare("4");
  EXPECT_EQ(text(14, "JOB_NAME_JOIN"), "Стройтрест");
  EXPECT_EQ(text(14, "VIS_DT_SET_FULL"), "05.03.2024");
}

TEST_F(ReeDataset, TheServiceListLimitsTheLoad) {
  ds::MemDataSet& d = prepare("1", "100");
  EXPECT_EQ(d.recordCount(), 3);  // lines 1, 2 and 6
  EXPECT_EQ(total_.text(), "910.00");
  EXPECT_EQ(prepare("1", " 100 , 101").recordCount(), 4);
  EXPECT_FALSE(rslt_->LoadAccountParams("1", "100, x") &&
               rslt_->PrepareReeDataSet(rslt_->clDSReestr, total_));
  EXPECT_EQ(rslt_->LastError, "'x' is not a valid integer value");
}

TEST_F(ReeDataset, AFailedCoefficientLoadFailsWithItsText) {
  exec({"DROP TABLE CLINSTATGRPCOEFF"});
  ASSERT_TRUE(rslt_->LoadAccountParams("1", "-1"));
  EXPECT_FALSE(rslt_->PrepareReeDataSet(rslt_->clDSReestr, total_));
  EXPECT_NE(rslt_->LastError.find("CLINSTATGRPCOEFF"), std::string::npos) << rslt_->LastError;
  EXPECT_EQ(frmIndic, nullptr);
}

TEST_F(ReeDataset, CopyQueryRowNeedsEveryFieldInTheDataset) {
  ds::MemDataSet source{{{"PRS_CD", ds::FieldType::Integer}, {"NO_SUCH", ds::FieldType::Integer}}};
  source.appendRecord({7, 8});
  source.first();
  ds::MemDataSet target{{{"PRS_CD", ds::FieldType::Integer}}};
  EXPECT_FALSE(rslt_->CopyQueryRow(source, target));
  EXPECT_EQ(rslt_->LastError, "Field 'NO_SUCH' not found");
  EXPECT_EQ(target.recordCount(), 0);
  ds::MemDataSet wide{{{"NO_SUCH", ds::FieldType::Integer}, {"PRS_CD", ds::FieldType::Integer}}};
  EXPECT_TRUE(rslt_->CopyQueryRow(source, wide));
  wide.first();
  EXPECT_EQ(wide.value("PRS_CD").asInt(), 7);
  EXPECT_EQ(wide.value("NO_SUCH").asInt(), 8);
}

// The gates prepare the real dataset: the writer sees its rows, the XML gate takes the
// correction total (here the fixed price's), and a load without rows is refused.
TEST_F(ReeDataset, TheGatesHandTheWriterThePreparedDataset) {
  class WriterRslt : public TDtMdReeRslt {
   public:
    using TDtMdReeRslt::TDtMdReeRslt;
    int seen = -1;

   protected:
    bool WriteXML(const std::string&) override {
      seen = clDSReestr.recordCount();
      return true;
    }
    void PrepareOutFolder(const std::string&) override {}
  } rslt{dtMdObj_};
  rslt.SetDtMdAddr(addr_.get());
  ASSERT_TRUE(rslt.LoadAccountParams("3", "-1")) << rslt.LastError;
  EXPECT_EQ(rslt.AccSetParams.UslSmTotal.text(), "200.00");
  ASSERT_TRUE(rslt.MakeXML("/out")) << rslt.LastError;
  EXPECT_EQ(rslt.seen, 2);
  EXPECT_EQ(rslt.AccSetParams.UslSmTotal.text(), "1000.00");
  EXPECT_FALSE(rslt.clDSReestr.active());

  ASSERT_TRUE(rslt.LoadAccountParams("3", "101")) << rslt.LastError;
  rslt.seen = -1;
  EXPECT_FALSE(rslt.MakeXML("/out"));
  EXPECT_EQ(rslt.LastError, "Нет данных для подготовки файла.");
  EXPECT_EQ(rslt.seen, -1);
  EXPECT_EQ(frmIndic, nullptr);
}

TEST(AppendDayMonth, TwoDigitsAndASemicolon) {
  std::string text = "x;";
  TReeCorrector::AppendDayMonth(text, var::Date::fromYmd(2024, 3, 5));
  TReeCorrector::AppendDayMonth(text, var::Date::fromYmd(2024, 11, 30));
  EXPECT_EQ(text, "x;05.03;30.11;");
}

}  // namespace
