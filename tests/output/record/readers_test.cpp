// The record's readers on a small fixture per branch: a hospital case with its result, its
// diagnosis at admission, its coefficients, the accompanying person and the mother's newborn;
// oncology with referrals; dispensary prescriptions; operations with implants; an outpatient
// case of several visits with drugs.
#include <gtest/gtest.h>

#include "record_fixture.h"

namespace recordtest {
namespace {

// One closed course (100) of patient 7 feeds the whole case. The course gives the result, outcome,
// scheme and accompanying person, its child tables the admission diagnosis and coefficients, and
// the registry row the money.
TEST_F(RecordTest, HospitalCaseReadsItsResultCoefficientsRepresentativeAndNewborn) {
  params_.ReeAccID = -1;  // several accounts: the result still comes from the row's own
  // Children 21 and 22 are tied to patient 7 through PERSPAR; only 21, at 1800, is under the 2500
  // limit of GLBVAR. Person 20 is no parent here but the PRS_ID_PAR of the course, with the name
  // taken from PERSHIST. The coefficients are linked in the order 2, 1 so that the sorting of the
  // output shows.
  exec({
      "INSERT INTO PERSON (PRS_CD, PRS_DT_BITH) VALUES (20, '02.01.1995')",
      "INSERT INTO PERSON (PRS_CD, PRS_DT_BITH, PRS_WEIGHT_BITH, PRS_IMMATURE) VALUES (21, "
      "'03.03.2024', 1800, 0)",
      "INSERT INTO PERSON (PRS_CD, PRS_DT_BITH, PRS_WEIGHT_BITH, PRS_IMMATURE) VALUES (22, "
      "'03.03.2024', 3400, 0)",
      "INSERT INTO PERSPAR (PRS_CD, PRS_CD_PAR) VALUES (21, 7)",
      "INSERT INTO PERSPAR (PRS_CD, PRS_CD_PAR) VALUES (22, 7)",
      "INSERT INTO GLBVAR (GLBV_CD, GLBV_VALUE, LPU_ID) VALUES ('WEIGHT_BITH_MIN_NORM', '2500', "
      "-1)",
      "INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_SEX, PRS_DT_UPDATE) "
      "VALUES (1, 20, 'Сидорова', 'Ольга', 'Ж', '01.01.2020')",
      "INSERT INTO MEDTHRSCH (MDTHRSCH_ID, MDTHRSCH_CD) VALUES (5, 'sh0005')",
      "INSERT INTO PERSCURS (PRSCS_CD, PRS_CD, PRS_ID_PAR, PRSCS_DT_BEG, PRSCS_DT_END, "
      "PRSCS_CLOSED, RSLTOBR_ID, ISHDZAB_ID, MDTHRSCH_ID) VALUES (100, 7, 20, '01.03.2024', "
      "'06.03.2024', 1, 105, 101, 5)",
      "INSERT INTO PERSCURS (PRSCS_CD, PRS_CD, PRSCS_DT_BEG, PRSCS_DT_END) VALUES (121, 21, "
      "'03.03.2024', '06.03.2024')",
      "INSERT INTO PERSCURS (PRSCS_CD, PRS_CD, PRSCS_DT_BEG, PRSCS_DT_END) VALUES (122, 22, "
      "'03.03.2024', '06.03.2024')",
      "INSERT INTO PERSCURSDGNS (PRSCS_ID, DSUN_CD, DSTP_CD, PRSCSDGNS_FINAL) VALUES (100, "
      "'C341', 1, 0)",
      "INSERT INTO COEFFDIFFTREAT2 (CFDFTR2_ID, CFDFTR2_NMB, CFDFTR2_VAL) VALUES (1, 'sl001', "
      "1.5)",
      "INSERT INTO COEFFDIFFTREAT2 (CFDFTR2_ID, CFDFTR2_NMB, CFDFTR2_VAL) VALUES (2, 'sl010', "
      "0.25)",
      "INSERT INTO PERSCURSCFDFTR2 (PRSCS_ID, CFDFTR2_ID) VALUES (100, 2)",
      "INSERT INTO PERSCURSCFDFTR2 (PRSCS_ID, CFDFTR2_ID) VALUES (100, 1)",
      "INSERT INTO PERSDIR (PRSDIR_CD, PRS_CD, PRSDIR_DT, PRSDIR_MSE) VALUES (9, 7, '02.03.2024', "
      "1)",
      "INSERT INTO REESTR (REEHD_ID, REEHDITM_ID, REEACC_ID, REE_CASE_ID, PRS_CD, PRSCS_CD, "
      "PRSSL_CLOSED, DT_BEG, DT_END) VALUES (202403, 10, 1, 1, 7, 100, 1, '01.03.2024', "
      "'06.03.2024')",
  });
  // Decimals are written as units and scale: {110000, 5} is 1.10000 and {90, 2} is 0.90.
  addRow({{"USLGRP_CD", 1},
          {"PRSCS_CD", 100},
          {"DT_BEG", day(2024, 3, 1)},
          {"DT_END", day(2024, 3, 6)},
          {"PRSCSINPTP_ID", 2},
          {"CSG_NMB", "st02.003"},
          {"VER_KSG", 2024},
          {"BZTSZ", var::Decimal{2000000, 2}},
          {"KOEF_D", var::Decimal{110000, 5}},
          {"CFDFTR_VAL", var::Decimal{150, 2}},
          {"C_USL_PRICE", var::Decimal{1000000, 2}},
          {"REE_PAY_CF", var::Decimal{90, 2}},
          {"USL_CD_EXT", "st02.003"},
          {"USL_QTY", var::Decimal{500, 2}}});
  ASSERT_TRUE(build()) << rslt_->LastError;

  // One letter per written row, in the order of writing, so this checks both which blocks appear
  // and their sequence.
  EXPECT_EQ(letters(), "ZSU");
  EXPECT_EQ(first("Z", "RSLT").intOr(0), 105);
  EXPECT_EQ(first("Z", "ISHOD").intOr(0), 101);
  // Five days from 1 to 6 March, the last day not counted. USL_QTY of the row is also 5.00, so
  // keep the two in step when changing the dates.
  EXPECT_EQ(first("Z", "KD").intOr(0), 5);
  // Only the child below the weight limit is listed; the 3400 of the other one must not appear.
  EXPECT_EQ(first("Z", "VNOV_M").text(), "1800");
  // Each row carries the case's values that rules on the other row's elements need.
  EXPECT_EQ(first("Z", "MSE").intOr(0), 1);
  // Set by the PERSDIR entry with PRSDIR_MSE = 1, dated 2 March, within the course.
  EXPECT_EQ(first("S", "MSE").intOr(0), 1);
  EXPECT_EQ(first("S", "USL_OK").intOr(0), 1);
  EXPECT_EQ(first("S", "RSLT").intOr(0), 105);
  // The database keeps the diagnosis without a point; the record puts it after the third
  // character, C341 to C34.1.
  EXPECT_EQ(first("S", "DS0").text(), "C34.1");
  EXPECT_EQ(first("S", "P_PER").intOr(0), 1);
  EXPECT_EQ(first("S", "KD").intOr(0), 5);
  // The code of the scheme, found through MDTHRSCH_ID 5, not the identifier itself.
  EXPECT_EQ(first("S", "CRIT").text(), "sh0005");
  // Ordered by coefficient number and not by insertion, each value with five decimals.
  EXPECT_EQ(first("S", "SL_KOEF").text(), "sl001/1.50000, sl010/0.25000");
  EXPECT_EQ(first("S", "SL_K").intOr(0), 1);
  // The accompanying person of the course is the representative.
  EXPECT_EQ(first("Z", "FAM_P").text(), "СИДОРОВА");
  EXPECT_EQ(first("Z", "IM_P").text(), "ОЛЬГА");
  EXPECT_EQ(first("Z", "W_P").intOr(0), 2);
  EXPECT_EQ(first("Z", "DR_P").asDate(), day(1995, 1, 2));
  // Tariff: 10000 + 20000 × 1.1 × 1.5 = 43000, paid at 0.9.
  EXPECT_EQ(first("U", "TARIF").text(), "43000.00");
  // Written because the case is paid at less than the full rate; at a factor of 1.00 the column
  // stays null, as CourseOperationsAndImplants shows.
  EXPECT_EQ(first("U", "NPL_CF").text(), "0.90");
  EXPECT_EQ(first("U", "SUMV").text(), "38700.00");
  EXPECT_EQ(first("S", "SUM_M").text(), "38700.00");
  // The S row keeps the tariff before the pay factor, while SUM_M holds the amount after it: 43000
  // × 0.9 = 38700.
  EXPECT_EQ(first("S", "TARIF").text(), "43000.00");
}

// Format 5 writes the full oncology tree, then the same data is built again in format 0 to show
// that the format alone decides which blocks appear.
TEST_F(RecordTest, OncologyCaseWritesReferralsServicesDrugsAndInjections) {
  params_.FmtOutID = 5;
  // The rows form a chain that must stay linked: oncology case 10, service 101, drug 1001,
  // injection 10001. The drug's price is found by MDPREP_ID, its external code by drug and scheme
  // code together. The referral, the consilium and the diagnostics hang directly on case 10.
  exec({
      "INSERT INTO LPU (LPU_ID, LPU_CD) VALUES (5, '470005')",
      "INSERT INTO OPERATION (OPER_ID, OPER_CD) VALUES (3, 'A16.01')",
      "INSERT INTO PERSSLONC (PRSSLONC_ID, PRS_ID, PRSSLONC_SUSP, ONCRSN_ID, ONCSTG_ID, "
      "PRSSLONC_MTSS_RMT, PRSSLONC_WEIGHT, PRSSLONC_DT) VALUES (10, 7, 1, 1, 5, 1, 70.5, "
      "'01.03.2024')",
      "INSERT INTO PERSSLONCUSL (PRSSLONCUSL_ID, PRSSLONC_ID, ONCUSLTP_ID, ONCLNMDTHR_ID) VALUES "
      "(101, 10, 2, 3)",
      "INSERT INTO MEDPREP (MDPREP_ID, MDPREP_CD) VALUES (1, '000222')",
      "INSERT INTO MEDTHRSCH (MDTHRSCH_ID, MDTHRSCH_CD) VALUES (1, 'sh0001')",
      "INSERT INTO MEDPREPSCH (MDPREP_ID, MDTHRSCH_CD, MDPREPSCH_CD_EXT) VALUES (1, 'sh0001', "
      "'EXT-1')",
      "INSERT INTO PERSSLONCUSLMED (PRSSLONCUSLMD_ID, PRSSLONCUSL_ID, MDPREP_ID, MDTHRSCH_ID) "
      "VALUES (1001, 101, 1, 1)",
      "INSERT INTO MEDPREPPRICE (MDPREP_ID, MDPREPPR_PRICE, MDPREPPR_DT_BEG) VALUES (1, 10.5, "
      "'01.01.2024')",
      "INSERT INTO PERSSLONCUSLMEDINJ (PRSSLONCUSLMDINJ_ID, PRSSLONCUSLMD_ID, "
      "PRSSLONCUSLMDINJ_DT, PRSSLONCUSLMDINJ_INP_QTTY, PRSSLONCUSLMDINJ_ALL_QTTY) VALUES "
      "(10001, 1001, '04.03.2024', 2, 3)",
      "INSERT INTO PERSDIR (PRSDIR_CD, PRS_CD, LPU_ID_TO, PRSDIR_DT, PRSDIR_NMB, DIRKND_ID, "
      "MTHDGNSTD_ID, OPER_ID, PRSSLONC_ID) VALUES (1, 7, 5, '02.03.2024', 'N-1', 3, 2, 3, 10)",
      "INSERT INTO PERSSLONCCONSIL (PRSSLONC_ID, ONCCNSL_ID, PRSSLONCCNSL_DT) VALUES (10, 1, "
      "'03.03.2024')",
      "INSERT INTO PERSSLONCDIAGNST (PRSSLONC_ID, PRSSLONCDGNST_DT, DGNSTINDTP_ID, ONCHIST_ID, "
      "ONCHISTRSLT_ID, PRSSLONCDGNST_EXISTS) VALUES (10, '01.03.2024', 1, 4, 9, 1)",
  });
  // The null course makes the oncology case the row's only source of clinical data in this test.
  addRow({{"PRSSLONC_ID", 10}, {"PRSCS_CD", var::Variant{}}});
  ASSERT_TRUE(build()) << rslt_->LastError;

  // The referral comes before the oncology service, and the drug and its injection follow the
  // service they belong to.
  EXPECT_EQ(letters(), "ZSNOLJ");
  EXPECT_EQ(first("S", "ONK_SL").intOr(0), 1);
  EXPECT_EQ(first("S", "DS_ONK").intOr(0), 1);
  EXPECT_EQ(first("S", "MTSTZ").intOr(0), 1);
  EXPECT_EQ(first("S", "STAD").intOr(0), 5);
  EXPECT_EQ(first("S", "WEI").text(), "70.5");
  // Packed as code/date.
  EXPECT_EQ(first("S", "CONS").text(), "1/03.03.2024");
  // Packed as date, indicator type, the two histology identifiers and the flag, in that order,
  // separated by slashes.
  EXPECT_EQ(first("S", "B_DIAG").text(), "01.03.2024/1/4/9/1");
  // The code of the receiving institution, looked up from LPU_ID_TO = 5.
  EXPECT_EQ(first("N", "NAPR_MO").text(), "470005");
  EXPECT_EQ(first("N", "NAPR_NUM").text(), "N-1");
  EXPECT_EQ(first("N", "NAPR_V").intOr(0), 3);
  EXPECT_EQ(first("N", "NAPR_USL").text(), "A16.01");
  EXPECT_EQ(first("O", "USL_TIP").intOr(0), 2);
  // Not the database key, which is 101.
  EXPECT_EQ(first("O", "ONKUSL_ID").intOr(0), 1);
  EXPECT_EQ(first("L", "REGNUM").text(), "000222");
  EXPECT_EQ(first("L", "REGNUM_DOP").text(), "EXT-1");
  // Price times quantity: 10.50 × 2 administered gives 21.00, and 10.50 × 3 in all gives 31.50 on
  // the next line.
  EXPECT_EQ(first("J", "SV_INJ").text(), "21.00");
  EXPECT_EQ(first("J", "SIZ_INJ").text(), "31.50");

  // Format 0 writes neither the oncology services nor the oncology flag's details.
  blocks_.emptyDataSet();
  params_.FmtOutID = 0;
  // The data set was emptied first, so the letters below belong to this build alone.
  ASSERT_TRUE(build()) << rslt_->LastError;
  EXPECT_EQ(letters(), "ZS");
  // The default of -1 tells a written 0 from a null column.
  EXPECT_EQ(first("S", "ONK_SL").intOr(-1), 0);
}

// In format 4 the N block carries the prescriptions of the dispensary case, where the oncology
// test has referrals under the same letter.
TEST_F(RecordTest, DispensaryCaseOfFormatFourWritesPrescriptions) {
  params_.FmtOutID = 4;
  // The specialty of the prescribing doctor is reached in steps: the prescription's staff set 9,
  // its item marked main, DOCTSPEC 1 and then the V021 code 76 of MEDSPEC.
  exec({
      "INSERT INTO MEDSPEC (MDSPC_ID, MDSPC_CD_V021) VALUES (1, 76)",
      "INSERT INTO DOCT (DOCT_ID, DOCT_CD) VALUES (1, '123')",
      "INSERT INTO DOCTSPEC (DOCTSPC_ID, MDSPC_ID, DOCT_ID) VALUES (1, 1, 1)",
      "INSERT INTO MEDPERSSETITM (MDPRSSET_ID, DOCTSPC_ID, DOCTSPC_MAIN) VALUES (9, 1, 1)",
      "INSERT INTO PERSSLUCH (PRSSL_ID, PRS_CD) VALUES (50, 7)",
      "INSERT INTO PERSSLDIR (PRSSL_ID, NZN_ID, MDSPC_ID, PRFMD_ID, MDPRSSET_ID) VALUES (50, 3, "
      "1, 97, 9)",
  });
  // PRSSL_ID leads to the prescriptions. The phone has blanks on both sides and eleven digits, to
  // exercise trimming as well as the length limit.
  addRow({{"PRSSL_ID", 50},
          {"PRSDSP_STATE", 2},
          {"PRSSL_MOBILE", 1},
          {"PRS_PHONE_WORK", " 89001234567 "}});
  ASSERT_TRUE(build()) << rslt_->LastError;
  EXPECT_EQ(letters(), "ZSN");
  EXPECT_EQ(first("N", "NAZ_R").intOr(0), 3);
  EXPECT_EQ(first("N", "NAZ_IDDOKT").intOr(0), 76);  // the main staff member's specialty
  EXPECT_EQ(first("N", "NAZ_PMP").intOr(0), 97);
  EXPECT_EQ(first("S", "PR_D_N").intOr(0), 2);
  EXPECT_EQ(first("Z", "VBR").intOr(0), 1);
  // Blanks go first, then the text is cut to ten characters: 89001234567 loses its final 7.
  // Cutting before trimming would lose one digit more.
  EXPECT_EQ(first("Z", "TEL").text(), "8900123456");  // cut to its column
  // Zero has to be written out; a null column would give -1 here.
  EXPECT_EQ(first("Z", "P_OTK").intOr(-1), 0);
}

// Each operation of a course becomes a U row, but the money of the course must be counted only
// once, on the main operation.
TEST_F(RecordTest, CourseOperationsAndImplants) {
  // Operation 31, which is not the main one, is inserted before 30, so insertion order cannot
  // produce the expected sequence by accident. The implant belongs to 30.
  exec({
      "INSERT INTO OPERATION (OPER_ID, OPER_CD) VALUES (1, 'A16.10.001')",
      "INSERT INTO OPERATION (OPER_ID, OPER_CD) VALUES (2, 'A16.10.002')",
      "INSERT INTO PERSCURS (PRSCS_CD, PRS_CD) VALUES (100, 7)",
      "INSERT INTO PERSCURSOPER (PRSCSOP_ID, PRSCS_ID, OPER_ID, PRSCSOP_DT_BEG, PRSCSOP_DT_END, "
      "PRSCSOP_CNT, PRSCSOP_MAIN) VALUES (31, 100, 2, '03.03.2024', '04.03.2024', 2, 0)",
      "INSERT INTO PERSCURSOPER (PRSCSOP_ID, PRSCS_ID, OPER_ID, PRSCSOP_DT_BEG, PRSCSOP_DT_END, "
      "PRSCSOP_CNT, PRSCSOP_MAIN) VALUES (30, 100, 1, '02.03.2024', '02.03.2024', 1, 1)",
      "INSERT INTO IMPLANT (IMPL_ID, IMPL_CD) VALUES (1, 123456)",
      "INSERT INTO PERSCURSOPERIMPL (PRSCSOP_ID, IMPL_ID, PRSCSOPIMPL_DT, PRSCSOPIMPL_NMB) VALUES "
      "(30, 1, '02.03.2024', 'SN-1')",
  });
  addRow({{"USLGRP_CD", 1},
          {"PRSCS_CD", 100},
          {"DT_BEG", day(2024, 3, 1)},
          {"DT_END", day(2024, 3, 6)},
          {"C_USL_PRICE", var::Decimal{123456, 2}},
          {"REE_PAY_CF", var::Decimal{100, 2}},
          {"USL_CD_EXT", "st01"}});
  ASSERT_TRUE(build()) << rslt_->LastError;

  EXPECT_EQ(letters(), "ZSUIU");
  const auto vme = column("U", "VID_VME");
  ASSERT_EQ(vme.size(), 2u);
  EXPECT_EQ(vme[0].text(), "A16.10.001");  // the main operation first, carrying the course
  EXPECT_EQ(vme[1].text(), "A16.10.002");
  EXPECT_EQ(column("U", "TARIF")[0].text(), "1234.56");
  EXPECT_EQ(column("U", "SUMV")[0].text(), "1234.56");
  // At a pay factor of 1.00 no reduction is written.
  EXPECT_TRUE(column("U", "NPL_CF")[0].isNull());
  EXPECT_TRUE(column("U", "TARIF")[1].isNull());
  // The further operation has no tariff and an explicit zero sum, so the U rows still add up to
  // SUM_M, 1234.56.
  EXPECT_EQ(column("U", "SUMV")[1].text(), "0.00");
  EXPECT_EQ(column("U", "KOL_USL")[1].text(), "2.00");
  EXPECT_EQ(column("U", "DATE_IN")[1].asDate(), day(2024, 3, 3));
  // Both dates are the day the operation began, although PRSCSOP_DT_END is 4 March.
  EXPECT_EQ(column("U", "DATE_OUT")[1].asDate(), day(2024, 3, 3));
  EXPECT_EQ(first("I", "IDSERV").text(), "usl-1");  // the registry row's service
  EXPECT_EQ(first("I", "CODEMEDDEV").intOr(0), 123456);
  EXPECT_EQ(first("I", "NUMBER_SER").text(), "SN-1");
  EXPECT_EQ(first("S", "SUM_M").text(), "1234.56");
}

// An outpatient case of one visit with two services: 61 is closed and priced from the registry, 62
// is open and priced from the row being written.
TEST_F(RecordTest, OutpatientCaseListsEachServiceOncePricedFromItsOwnKind) {
  // Both REESTR rows name visit 60 and service 100 but differ in REEHDITM_ID, 10 and 11. A lookup
  // without the kind could list service 61 twice or take the price 999. DRUGCOVID is tied to the
  // visit and not to a service.
  exec({
      "INSERT INTO USL (USL_CD, USL_CD_EXT) VALUES (100, 'B01.047')",
      "INSERT INTO PERSSLUCH (PRSSL_ID, PRS_CD) VALUES (50, 7)",
      "INSERT INTO VISITMED (VISMD_CD, PRS_CD, VIS_DT, VISMD_WEIGHT) VALUES (60, 7, "
      "'04.03.2024', 81.5)",
      "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, USL_CD, VISUSL_CNT, VISUSL_QTY, VISUSL_IN_REE, "
      "PRSSL_ID, PRSSL_CLOSED, VISUSL_UUID) VALUES (61, 60, 100, 1, 1, 1, 50, 1, "
      "CHAR_TO_UUID('00000000-0000-0000-0000-000000000061'))",
      "INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, USL_CD, VISUSL_CNT, VISUSL_QTY, VISUSL_IN_REE, "
      "PRSSL_ID, PRSSL_CLOSED, VISUSL_UUID) VALUES (62, 60, 100, 1, 1, 1, 50, 0, "
      "CHAR_TO_UUID('00000000-0000-0000-0000-000000000062'))",
      "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD, DSTP_CD) VALUES (1, 61, 'J069', 1)",
      "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD, DSTP_CD) VALUES (2, 62, 'J069', 1)",
      // The same visit billed in two kinds at two prices.
      "INSERT INTO REESTR (REEHD_ID, REEHDITM_ID, REEACC_ID, PRS_CD, VISMD_CD, USL_ID_REE, "
      "USLPR_PRICE, PRSSL_CLOSED, DT_BEG, DT_END) VALUES (202403, 10, 1, 7, 60, 100, 150, 1, "
      "'04.03.2024', '04.03.2024')",
      "INSERT INTO REESTR (REEHD_ID, REEHDITM_ID, REEACC_ID, PRS_CD, VISMD_CD, USL_ID_REE, "
      "USLPR_PRICE, PRSSL_CLOSED, DT_BEG, DT_END) VALUES (202403, 11, 2, 7, 60, 100, 999, 1, "
      "'04.03.2024', '04.03.2024')",
      "INSERT INTO DRUGGRP (DRGGRP_ID, DRGGRP_CD, DRGGRP_MNN_REQ) VALUES (1, 4, 1)",
      "INSERT INTO DRUGGRPSCH (DRGGRPSCH_ID, DGRSVRT_CD, SCH_CD, DRGGRP_ID) VALUES (1, 2, 3, 1)",
      "INSERT INTO MEDPREP (MDPREP_ID, MDPREP_CD) VALUES (1, '000222')",
      "INSERT INTO SIZEQTTY (SIZE_ID, SIZE_CD) VALUES (1, 'мг')",
      "INSERT INTO METHINJ (MTHINJ_ID, MTHINJ_CD) VALUES (1, '2')",
      "INSERT INTO DRUGCOVID (DRGCVD_ID, DRGGRPSCH_ID, MDPREP_ID, SIZE_ID, MTHINJ_ID, "
      "DRGCVD_DOSE, DRGCVD_DT_INJ, DRGCVD_CNT_INJ, VISMD_ID) VALUES (1, 1, 1, 1, 1, 2.5, "
      "'04.03.2024', 2, 60)",
  });
  // USL_CALC_FOR_WORK lets the open service 62 into the case; {4000, 2} is its price of 40.00.
  addRow({{"PRSSL_ID", 50},
          {"USL_CALC_FOR_WORK", 1},
          {"USL_CD_EXT", "B01.047"},
          {"USLPR_PRICE", var::Decimal{4000, 2}}});
  ASSERT_TRUE(build()) << rslt_->LastError;

  EXPECT_EQ(letters(), "ZSDUU");  // the visit's drug once, though it has two services
  // Joined from DGRSVRT_CD 2 and SCH_CD 3 of the scheme and DRGGRP_CD 4 of the drug group.
  EXPECT_EQ(first("D", "CODE_SH").text(), "2-3-4");
  EXPECT_EQ(first("D", "REGNUM").text(), "000222");
  EXPECT_EQ(first("D", "ED_IZM").text(), "мг");
  EXPECT_EQ(first("D", "COL_INJ").intOr(0), 2);
  // The weight is recorded on the visit, as this case has no oncology entry to supply one.
  EXPECT_EQ(first("S", "WEI").text(), "81.5");
  const auto tariffs = column("U", "TARIF");
  ASSERT_EQ(tariffs.size(), 2u);
  EXPECT_EQ(tariffs[0].text(), "150.00");  // the closing visit, at its own kind's price
  EXPECT_EQ(tariffs[1].text(), "40.00");   // an open visit by work, at the row's unit price
  // The service's own VISUSL_UUID, not an identifier of the registry row as for the implant above.
  EXPECT_EQ(first("U", "IDSERV").text(), "00000000-0000-0000-0000-000000000061");
  EXPECT_EQ(first("U", "DS1").text(), "J06.9");
  // The sum of the services as priced, 150.00 + 40.00, and not a multiple of the row's own price.
  EXPECT_EQ(first("S", "SUM_M").text(), "190.00");
  EXPECT_EQ(first("S", "ED_COL").text(), "1.00");
}

}  // namespace
}  // namespace recordtest
