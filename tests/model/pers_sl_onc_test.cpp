// The oncology tree of a completed case: one load of the record reads its services, their drugs
// and the drugs' injections; what a missing row, a hidden drug, a price period and a failing
// level do to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/exceptions.h"
#include "model/pers_sl_onc.h"
#include "platform/dataset/memory_dataset.h"
#include "test_entities.h"

namespace modeltest {
namespace {

var::Date D(int day, int month, int year = 2024) {
  return var::Date::fromYmd(year, month, day);
}

// Record 10 (patient 7): services 101 (drug therapy, three drugs, one of them hidden) and 102
// (surgery, no drugs). Record 11: service 111. Service 901 belongs to record 90, which has no
// row. Drug 1001 has injections in a closed price period, on its last day, in the open period
// after it and before every period; drug 1003's preparation has two prices on one date.
class OncTest : public ModelTest {
 protected:
  void SetUp() override {
    execute({
        "INSERT INTO PERSSLONC (PRSSLONC_ID, PRS_ID, PRSSLONC_SUSP, ONCRSN_ID, ONCSTG_ID, "
        "ONCTMR_ID, ONCND_ID, ONCMTS_ID, PRSSLONC_MTSS_RMT, PRSSLONC_DOSE, PRSSLONC_FRAC_CNT, "
        "PRSSLONC_WEIGHT, PRSSLONC_HEIGHT, PRSSLONC_BSA, PRSSLONC_DT) VALUES (10, 7, 1, 0, 5, 11, "
        "12, 13, 1, 12.5, 5, 70.5, 180, 1.85, '01.03.2024')",
        "INSERT INTO PERSSLONC (PRSSLONC_ID, PRS_ID, PRSSLONC_SUSP, PRSSLONC_MTSS_RMT) VALUES "
        "(11, 8, 2, 0)",
        "INSERT INTO PERSSLONCUSL (PRSSLONCUSL_ID, PRSSLONC_ID, ONCUSLTP_ID, ONCLNMDTHR_ID, "
        "ONCCLMDTHR_ID, PRSSLONCUSL_PPTR) VALUES (101, 10, 2, 3, 4, 1)",
        "INSERT INTO PERSSLONCUSL (PRSSLONCUSL_ID, PRSSLONC_ID, ONCUSLTP_ID, ONCUSLHTP_ID) VALUES "
        "(102, 10, 1, 6)",
        "INSERT INTO PERSSLONCUSL (PRSSLONCUSL_ID, PRSSLONC_ID, ONCUSLTP_ID) VALUES (111, 11, 3)",
        "INSERT INTO PERSSLONCUSL (PRSSLONCUSL_ID, PRSSLONC_ID, ONCUSLTP_ID) VALUES (901, 90, 4)",
        "INSERT INTO MEDPREP (MDPREP_ID, MDPREP_CD) VALUES (1, '000222')",
        "INSERT INTO MEDPREP (MDPREP_ID, MDPREP_CD) VALUES (2, '000333')",
        "INSERT INTO MEDPREP (MDPREP_ID, MDPREP_CD) VALUES (3, '000111')",
        "INSERT INTO MEDTHRSCH (MDTHRSCH_ID, MDTHRSCH_CD) VALUES (1, 'sh0001')",
        "INSERT INTO MEDTHRSCH (MDTHRSCH_ID, MDTHRSCH_CD) VALUES (2, 'sh0002')",
        "INSERT INTO MEDPREPSCH (MDPREP_ID, MDTHRSCH_CD, MDPREPSCH_CD_EXT) VALUES (1, 'sh0001', "
        "'EXT-1')",
        "INSERT INTO MEDPREPSCH (MDPREP_ID, MDTHRSCH_CD, MDPREPSCH_CD_EXT) VALUES (2, 'sh0001', "
        "NULL)",
        "INSERT INTO MEDPREPSCH (MDPREP_ID, MDTHRSCH_CD, MDPREPSCH_CD_EXT) VALUES (3, 'sh0002', "
        "'EXT-3')",
        "INSERT INTO PERSSLONCUSLMED (PRSSLONCUSLMD_ID, PRSSLONCUSL_ID, MDPREP_ID, MDTHRSCH_ID) "
        "VALUES (1001, 101, 1, 1)",
        "INSERT INTO PERSSLONCUSLMED (PRSSLONCUSLMD_ID, PRSSLONCUSL_ID, MDPREP_ID, MDTHRSCH_ID) "
        "VALUES (1002, 101, 2, 1)",
        "INSERT INTO PERSSLONCUSLMED (PRSSLONCUSLMD_ID, PRSSLONCUSL_ID, MDPREP_ID, MDTHRSCH_ID) "
        "VALUES (1003, 101, 3, 2)",
        "INSERT INTO MEDPREPPRICE (MDPREP_ID, MDPREPPR_PRICE, MDPREPPR_DT_BEG, MDPREPPR_DT_END) "
        "VALUES (1, 100.1234, '01.01.2024', '29.02.2024')",
        "INSERT INTO MEDPREPPRICE (MDPREP_ID, MDPREPPR_PRICE, MDPREPPR_DT_BEG, MDPREPPR_DT_END) "
        "VALUES (1, 200.5, '01.03.2024', NULL)",
        "INSERT INTO MEDPREPPRICE (MDPREP_ID, MDPREPPR_PRICE, MDPREPPR_DT_BEG, MDPREPPR_DT_END) "
        "VALUES (3, 10, '01.01.2024', NULL)",
        "INSERT INTO MEDPREPPRICE (MDPREP_ID, MDPREPPR_PRICE, MDPREPPR_DT_BEG, MDPREPPR_DT_END) "
        "VALUES (3, 11, '01.02.2024', '31.12.2024')",
        "INSERT INTO PERSSLONCUSLMEDINJ (PRSSLONCUSLMDINJ_ID, PRSSLONCUSLMD_ID, "
        "PRSSLONCUSLMDINJ_DT, PRSSLONCUSLMDINJ_INP_QTTY, PRSSLONCUSLMDINJ_ALL_QTTY, "
        "PRSSLONCUSLMDINJ_RED) VALUES (10001, 1001, '10.02.2024', 1.5, 2.25, 1)",
        "INSERT INTO PERSSLONCUSLMEDINJ (PRSSLONCUSLMDINJ_ID, PRSSLONCUSLMD_ID, "
        "PRSSLONCUSLMDINJ_DT) VALUES (10002, 1001, '29.02.2024')",
        "INSERT INTO PERSSLONCUSLMEDINJ (PRSSLONCUSLMDINJ_ID, PRSSLONCUSLMD_ID, "
        "PRSSLONCUSLMDINJ_DT) VALUES (10003, 1001, '05.03.2024')",
        "INSERT INTO PERSSLONCUSLMEDINJ (PRSSLONCUSLMDINJ_ID, PRSSLONCUSLMD_ID, "
        "PRSSLONCUSLMDINJ_DT) VALUES (10004, 1001, '31.12.2023')",
        "INSERT INTO PERSSLONCUSLMEDINJ (PRSSLONCUSLMDINJ_ID, PRSSLONCUSLMD_ID, "
        "PRSSLONCUSLMDINJ_DT) VALUES (30001, 1003, '15.03.2024')",
    });
  }

  // "service type: drug codes" per service, drugs as "REGNUM/CODE_SH/ext(injection count)".
  static std::vector<std::string> Tree(const TPrsSlOnc& onc) {
    std::vector<std::string> out;
    for (int i = 0; i < onc.UslLst->Count(); ++i) {
      const TPrsSlOncUsl& usl = *onc.UslLst->Item(i);
      std::string line = std::to_string(usl.ID()) + ":";
      for (int j = 0; j < usl.MedLst->Count(); ++j) {
        const TPrsSlOncUslMed& med = *usl.MedLst->Item(j);
        line += " " + med.MdPrepCd + "/" + med.MdThrSchCd + "/" + med.MdPrepSchCdExt + "(" +
                std::to_string(med.InjLst->Count()) + ")";
      }
      out.push_back(line);
    }
    return out;
  }

  bool LoadRecord(TPrsSlOnc& onc, int id) {
    onc.Init();
    onc.SetID(id);
    return onc.Load();
  }
};

TEST_F(OncTest, OneLoadReadsTheRecordAndItsWholeTree) {
  TPrsSlOnc onc{&dtMdObj()};
  ASSERT_TRUE(LoadRecord(onc, 10)) << onc.ErrorMsg();
  EXPECT_EQ(onc.ParentID(), 7);
  EXPECT_TRUE(onc.Susp);
  EXPECT_TRUE(onc.MtssRmt);
  EXPECT_EQ(onc.OncRsnID, var::Variant(0));
  EXPECT_EQ(onc.OncStgID, var::Variant(5));
  EXPECT_EQ(onc.OncTmrID, var::Variant(11));
  EXPECT_EQ(onc.OncNdID, var::Variant(12));
  EXPECT_EQ(onc.OncMtsID, var::Variant(13));
  EXPECT_EQ(onc.Dose, var::Variant(12.5));
  EXPECT_EQ(onc.FracCnt, var::Variant(5));
  EXPECT_EQ(onc.Weight, var::Variant(70.5));
  EXPECT_EQ(onc.Height, var::Variant(180));
  EXPECT_EQ(onc.Bsa, var::Variant(1.85));
  // Written by the insert only: the load leaves them Null.
  EXPECT_TRUE(onc.OncDt.isNull());

  // Drugs by the preparation's code; the drug whose pair has no extended code is left out.
  EXPECT_EQ(Tree(onc), (std::vector<std::string>{
                           "101: 000111/sh0002/EXT-3(2) 000222/sh0001/EXT-1(4)", "102:"}));
  const TPrsSlOncUsl& therapy = *onc.UslLst->Item(0);
  EXPECT_EQ(therapy.ParentID(), 10);
  EXPECT_EQ(therapy.UslTpID, 2);
  EXPECT_TRUE(therapy.UslHTpID.isNull());
  EXPECT_EQ(therapy.LnMdThrID, var::Variant(3));
  EXPECT_EQ(therapy.ClMdThrID, var::Variant(4));
  EXPECT_TRUE(therapy.RdThrTpID.isNull());
  EXPECT_TRUE(therapy.Pptr);
  EXPECT_EQ(therapy.OncDt, D(1, 3));
  const TPrsSlOncUsl& surgery = *onc.UslLst->Item(1);
  EXPECT_EQ(surgery.UslHTpID, var::Variant(6));
  EXPECT_FALSE(surgery.Pptr);

  const TPrsSlOncUslMed& drug = *therapy.MedLst->Item(1);
  EXPECT_EQ(drug.ID(), 1001);
  EXPECT_EQ(drug.ParentID(), 101);
  EXPECT_EQ(drug.MdPrepID, 1);
  EXPECT_EQ(drug.MdThrSchID, 1);
  EXPECT_EQ(drug.OncDt, D(1, 3));
  const TPrsSlOncUslMedInj& first = *drug.InjLst->Item(0);
  EXPECT_EQ(first.ID(), 10001);
  EXPECT_EQ(first.ParentID(), 1001);
  EXPECT_EQ(first.InjDt, D(10, 2));
  EXPECT_DOUBLE_EQ(first.InpQtty, 1.5);
  EXPECT_DOUBLE_EQ(first.AllQtty, 2.25);
  EXPECT_TRUE(first.Red);
}

TEST_F(OncTest, AnInjectionTakesThePriceOfThePeriodHoldingItsDate) {
  TPrsSlOnc onc{&dtMdObj()};
  ASSERT_TRUE(LoadRecord(onc, 10)) << onc.ErrorMsg();
  const TPrsSlOncUslMedInjLst& injections = *onc.UslLst->Item(0)->MedLst->Item(1)->InjLst;
  struct Expected {
    int id;
    var::Decimal price;
  };
  const Expected expected[] = {
      {10001, {1001234, 4}},  // inside the closed period
      {10002, {1001234, 4}},  // its last day
      {10003, {2005000, 4}},  // the open period after it
      {10004, {0, 4}},        // before every period: no price
  };
  ASSERT_EQ(injections.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(injections.Item(i)->ID(), expected[i].id);
    EXPECT_EQ(injections.Item(i)->Price, expected[i].price);
    EXPECT_EQ(injections.Item(i)->Price.scale, 4);
  }
}

TEST_F(OncTest, AnInjectionUnderTwoPricesIsListedOncePerPrice) {
  TPrsSlOnc onc{&dtMdObj()};
  ASSERT_TRUE(LoadRecord(onc, 10)) << onc.ErrorMsg();
  const TPrsSlOncUslMedInjLst& injections = *onc.UslLst->Item(0)->MedLst->Item(0)->InjLst;
  ASSERT_EQ(injections.Count(), 2);  // one injection; the load of the list keeps both prices
  EXPECT_EQ(injections.Item(0)->ID(), 30001);
  EXPECT_EQ(injections.Item(1)->ID(), 30001);
  EXPECT_NE(injections.Item(0)->Price, injections.Item(1)->Price);
}

TEST_F(OncTest, ARecordWithoutARowLoadsAndStillReadsTheServicesOfItsId) {
  TPrsSlOnc onc{&dtMdObj()};
  ASSERT_TRUE(LoadRecord(onc, 90)) << onc.ErrorMsg();
  EXPECT_EQ(onc.ID(), 90);
  EXPECT_EQ(onc.ParentID(), -1);
  EXPECT_FALSE(onc.Susp);
  EXPECT_TRUE(onc.OncStgID.isNull());
  // Service 901 names record 90, but the services are read with their record's row.
  EXPECT_EQ(onc.UslLst->Count(), 0);

  // Without Init the fields stay those of the previous load, and the services are read anew.
  ASSERT_TRUE(LoadRecord(onc, 10));
  onc.SetID(90);
  ASSERT_TRUE(onc.Load());
  EXPECT_EQ(onc.ParentID(), 7);
  EXPECT_EQ(onc.OncStgID, var::Variant(5));
  EXPECT_EQ(onc.UslLst->Count(), 0);
}

TEST_F(OncTest, LoadingAgainAfterInitGivesExactlyTheSecondTree) {
  TPrsSlOnc onc{&dtMdObj()};
  ASSERT_TRUE(LoadRecord(onc, 10));
  ASSERT_TRUE(LoadRecord(onc, 11)) << onc.ErrorMsg();
  EXPECT_EQ(Tree(onc), std::vector<std::string>{"111:"});
  EXPECT_EQ(onc.ParentID(), 8);
  EXPECT_FALSE(onc.Susp);  // 2 is not 1
  EXPECT_TRUE(onc.Dose.isNull());
  EXPECT_EQ(onc.UslLst->Item(0)->UslTpID, 3);
  // Init puts each child code into LoadWith once however often it runs.
  EXPECT_EQ(onc.LoadWith(), (TArrObjDependent{odPrsSlOncUsl}));
  EXPECT_EQ(onc.UslLst->Item(0)->LoadWith(), (TArrObjDependent{odPrsSlOncUslMed}));
}

TEST_F(OncTest, CaseAfterCaseEachListStatementIsPreparedOnce) {
  TPrsSlOnc onc{&dtMdObj()};
  for (int id : {10, 11, 10, 90, 10}) ASSERT_TRUE(LoadRecord(onc, id)) << id;
  const OncTreeQueries& tree = *onc.TreeQueries();
  EXPECT_EQ(tree.Services.PrepareCount(), 1);
  EXPECT_EQ(tree.Drugs.PrepareCount(), 1);
  EXPECT_EQ(tree.Injections.PrepareCount(), 1);
  EXPECT_EQ(onc.Query()->PrepareCount(), 1);
  EXPECT_EQ(Tree(onc).size(), 2u);
}

TEST_F(OncTest, AFailingLevelFailsTheLoadWithItsText) {
  execute({"DROP TABLE MEDPREPPRICE"});
  TPrsSlOnc onc{&dtMdObj()};
  EXPECT_FALSE(LoadRecord(onc, 10));
  EXPECT_NE(onc.ErrorMsg().find("MEDPREPPRICE"), std::string::npos) << onc.ErrorMsg();
  EXPECT_EQ(onc.ErrorMsg().rfind("Error: ", 0), 0u) << onc.ErrorMsg();
  // A record whose services have no drugs never reads the injections.
  EXPECT_TRUE(LoadRecord(onc, 11)) << onc.ErrorMsg();
}

TEST_F(OncTest, ServicesAndDrugsLoadByTheirIdWithTheirChildren) {
  TPrsSlOncUsl usl{&dtMdObj()};
  usl.SetID(101);
  ASSERT_TRUE(usl.Load()) << usl.ErrorMsg();
  EXPECT_EQ(usl.ParentID(), 10);
  EXPECT_EQ(usl.MedLst->Count(), 2);

  TPrsSlOncUslMed hidden{&dtMdObj()};
  hidden.SetID(1002);
  hidden.MdPrepCd = "kept";
  ASSERT_TRUE(hidden.Load());  // not found: the fields keep their values
  EXPECT_EQ(hidden.MdPrepCd, "kept");

  TPrsSlOncUslMed drug{&dtMdObj()};
  drug.SetID(1001);
  ASSERT_TRUE(drug.Load()) << drug.ErrorMsg();
  EXPECT_EQ(drug.MdPrepSchCdExt, "EXT-1");
  EXPECT_EQ(drug.InjLst->Count(), 4);

  TPrsSlOncUslMedInj inj{&dtMdObj()};
  inj.SetID(10003);
  ASSERT_TRUE(inj.Load()) << inj.ErrorMsg();
  EXPECT_EQ(inj.Price, (var::Decimal{2005, 1}));

  // A list loaded by its items' keys.
  TPrsSlOncUslMedInjLst list{&dtMdObj()};
  list.SetParentID(1001);
  ASSERT_TRUE(list.LoadAll()) << list.ErrorMsg();
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Item(3)->InjDt, D(31, 12, 2023));
  EXPECT_EQ(list.ItemXMLTag(), "PrsSlOncUslMedInjObj");
  EXPECT_EQ(list.Item(0)->XMLTag(), "PrsSlOncUslMedInjObj");
}

TEST_F(OncTest, FromADataSetOnlyTheColumnsItHasAreRead) {
  ds::MemDataSet rows{
      {{"PRSSLONCUSL_ID", ds::FieldType::Integer}, {"ONCUSLTP_ID", ds::FieldType::SmallInt}}};
  rows.open();
  rows.append();
  rows.setValue(0, 101);
  rows.setValue(1, 5);
  rows.post();
  rows.first();
  TPrsSlOncUsl usl{&dtMdObj()};
  usl.SetParentID(44);
  usl.UslHTpID = 9;
  usl.Pptr = true;
  ASSERT_TRUE(usl.LoadFromDataSet(rows)) << usl.ErrorMsg();
  EXPECT_EQ(usl.ID(), 101);
  EXPECT_EQ(usl.UslTpID, 5);
  EXPECT_EQ(usl.ParentID(), 44);
  EXPECT_EQ(usl.UslHTpID, var::Variant(9));
  EXPECT_TRUE(usl.Pptr);
  // Its drugs are read from the database on the service's own queries.
  EXPECT_EQ(usl.MedLst->Count(), 2);
}

TEST_F(OncTest, TheInsertsWriteWhatALoadReadsBack) {
  TPrsSlOnc onc{&dtMdObj()};
  onc.SetParentID(9);
  onc.OncRsnID = 1;
  onc.DsunCd = "C34.1";
  onc.OncDt = D(2, 4);
  onc.PrsSlID = 55;
  ASSERT_TRUE(onc.Save(nullptr)) << onc.ErrorMsg();
  ASSERT_TRUE(onc.Inserted());
  const int oncId = onc.ID();
  // The same natural key is found, not inserted again.
  TPrsSlOnc again{&dtMdObj()};
  again.SetParentID(9);
  again.DsunCd = "C34.1";
  again.OncDt = D(2, 4);
  again.PrsSlID = 55;
  ASSERT_TRUE(again.Save(nullptr)) << again.ErrorMsg();
  EXPECT_FALSE(again.Inserted());

  TPrsSlOncUsl usl{&dtMdObj()};
  usl.SetParentID(oncId);
  usl.UslTpID = 2;
  usl.LnMdThrID = 1;
  ASSERT_TRUE(usl.Save(nullptr)) << usl.ErrorMsg();
  TPrsSlOncUslMed med{&dtMdObj()};
  med.SetParentID(usl.ID());
  med.MdPrepID = 1;
  med.MdThrSchID = 1;
  ASSERT_TRUE(med.Save(nullptr)) << med.ErrorMsg();
  TPrsSlOncUslMedInj inj{&dtMdObj()};
  inj.SetParentID(med.ID());
  inj.InjDt = D(3, 4);
  inj.InpQtty = 0.125;
  inj.AllQtty = 3;
  inj.Red = true;
  ASSERT_TRUE(inj.Save(nullptr)) << inj.ErrorMsg();
  inj.SetDataSetState(3);
  EXPECT_THROW(inj.Save(nullptr), EUserException);  // one injection per drug and date

  ASSERT_TRUE(LoadRecord(onc, oncId)) << onc.ErrorMsg();
  EXPECT_EQ(onc.ParentID(), 9);
  EXPECT_EQ(onc.OncRsnID, var::Variant(1));
  ASSERT_EQ(Tree(onc),
            std::vector<std::string>{std::to_string(usl.ID()) + ": 000222/sh0001/EXT-1(1)"});
  const TPrsSlOncUslMedInj& back = *onc.UslLst->Item(0)->MedLst->Item(0)->InjLst->Item(0);
  EXPECT_EQ(back.InjDt, D(3, 4));
  EXPECT_DOUBLE_EQ(back.InpQtty, 0.125);
  EXPECT_DOUBLE_EQ(back.AllQtty, 3);
  EXPECT_TRUE(back.Red);
  EXPECT_EQ(back.Price, (var::Decimal{2005, 1}));

  // A service is updated and deleted by its key; the record cannot be edited.
  usl.UslTpID = 4;
  usl.SetDataSetState(2);
  ASSERT_TRUE(usl.Save(nullptr)) << usl.ErrorMsg();
  EXPECT_EQ(scalar("SELECT ONCUSLTP_ID FROM PERSSLONCUSL WHERE PRSSLONCUSL_ID = " +
                   std::to_string(usl.ID())),
            var::Variant(4));
  onc.SetDataSetState(2);
  EXPECT_FALSE(onc.Save(nullptr));
  EXPECT_EQ(onc.ErrorMsg(), "Не указан SQL-запрос для редактирования записи!");
  ASSERT_TRUE(inj.Delete()) << inj.ErrorMsg();
  EXPECT_TRUE(scalar("SELECT COUNT(*) FROM PERSSLONCUSLMEDINJ WHERE PRSSLONCUSLMD_ID = " +
                     std::to_string(med.ID()))
                  .asInt() == 0);
}

}  // namespace
}  // namespace modeltest
