// The reference entities on the clinic schema: the clinic with its dependency check, the
// department, the insurer, the user with the role of the login, and the medical services with
// their combined services.
#include <gtest/gtest.h>

#include <string>

#include "common/exceptions.h"
#include "data/dtmdobj.h"
#include "data/query.h"
#include "model/oper.h"
#include "model/ref_entities.h"
#include "model/xml_form.h"
#include "test_entities.h"

namespace modeltest {
namespace {

class RefEntitiesTest : public ModelTest {};

// --- TLPU ---------------------------------------------------------------------------------------

TEST_F(RefEntitiesTest, ClinicWithoutRowLoadsAndKeepsTheInitValues) {
  // No LPU row has the identifier 404, and Load still answers true: a missing row is no error
  // here. A caller has to look at the fields to notice it.
  TLPU lpu{&dtMdObj()};
  lpu.SetID(404);
  ASSERT_TRUE(lpu.Load()) << lpu.ErrorMsg();
  EXPECT_EQ(lpu.LpuName, "");
  EXPECT_EQ(lpu.LpuHeadSurname, "");
  EXPECT_EQ(lpu.LpuUr, 0.0);
  // The coefficient starts at 1.0 and not at 0.0 like LpuUr, so a clinic that was not found still
  // has a neutral factor.
  EXPECT_EQ(lpu.LpuKoefD, 1.0);
}

TEST_F(RefEntitiesTest, NullCoefficientIsOneThroughLoadAndZeroThroughTheDataSet) {
  // A doubled quote inside an SQL literal stands for one quote, so the stored name is Поликлиника
  // 'Невская'. LPU_KOEF_D is NULL on purpose, because the two ways of loading read it differently.
  execute(
      {"INSERT INTO LPU (LPU_ID, LPU_CD, LPU_NAME, LPU_UR, LPU_KOEF_D, LPU_TITLE_HEAD, "
       "LPU_HEAD_SURNAME) VALUES (7, '470007', 'Поликлиника ''Невская''', 2, NULL, "
       "'Главный врач', 'Петров')"});
  TLPU lpu{&dtMdObj()};
  lpu.SetID(7);
  ASSERT_TRUE(lpu.Load()) << lpu.ErrorMsg();
  EXPECT_EQ(lpu.LpuName, "Поликлиника 'Невская'");
  EXPECT_EQ(lpu.LpuCd, "470007");
  EXPECT_EQ(lpu.LpuTitleHead, "Главный врач");
  EXPECT_EQ(lpu.LpuUr, 2.0);
  EXPECT_EQ(lpu.LpuKoefD, 1.0);

  // The second way in: the caller opens a query and the entity takes its fields from the current
  // row, with the identifier coming from LPU_ID and not from SetID.
  TDtMdQry qry{dtMdObj()};
  TDtQuery& q = qry.QryRd1();
  q.SetSQL("SELECT LPU_ID, LPU_NAME, LPU_KOEF_D FROM LPU WHERE LPU_ID = 7");
  q.Open();
  TLPU fromRow{&dtMdObj()};
  // A leftover value in a field the query does not select. It has to be gone after the load, or an
  // entity reused for several rows would carry data from one clinic to the next.
  fromRow.LpuHeadSurname = "остаток";
  ASSERT_TRUE(fromRow.LoadFromDataSet(q)) << fromRow.ErrorMsg();
  EXPECT_EQ(fromRow.ID(), 7);
  EXPECT_EQ(fromRow.LpuName, "Поликлиника 'Невская'");
  // The same NULL that Load turned into 1.0 arrives as 0.0 from the data set. Code that multiplies
  // by the coefficient gets a different result depending on how the clinic was loaded.
  EXPECT_EQ(fromRow.LpuKoefD, 0.0);
  EXPECT_EQ(fromRow.LpuHeadSurname, "");  // Init ran; the column is not in the dataset
}

TEST_F(RefEntitiesTest, ClinicDependentsAreListedInTableOrder) {
  // The rows go in as VISITMED, EXTRANOTIF, CONTRACT, while the message below lists CONTRACT
  // first, so its order does not follow the inserts. The PODR row belongs to clinic 8 and must not
  // show up for clinic 7.
  execute({"INSERT INTO LPU (LPU_ID, LPU_NAME) VALUES (7, 'Клиника')",
           "INSERT INTO VISITMED (VISMD_CD, PRS_CD, VIS_DT, LPU_ID) VALUES (1, 1, '01.03.2024', 7)",
           "INSERT INTO EXTRANOTIF (EXNTF_ID, LPU_ID_CONF) VALUES (1, 7)",
           "INSERT INTO CONTRACT (CNTRCT_ID, LPU_ID_CUST) VALUES (1, 7)",
           "INSERT INTO PODR (PODR_ID, LPU_ID) VALUES (1, 8)"});
  TLPU lpu{&dtMdObj()};
  lpu.SetID(7);
  // The return value says that the check could be carried out, not that the clinic is free. The
  // finding is in HasDependents, and ErrorMsg then holds text although the call succeeded.
  ASSERT_TRUE(lpu.CheckDependents()) << lpu.ErrorMsg();
  EXPECT_TRUE(lpu.HasDependents());
  EXPECT_EQ(lpu.ErrorMsg(),
            "Существуют зависимые объекты в таблице: \"Договор\" (CONTRACT)\r\n"
            "Существуют зависимые объекты в таблице: \"Экстренные извещения\" (EXTRANOTIF)\r\n"
            "Существуют зависимые объекты в таблице: \"Посещение\" (VISITMED)\r\n");

  // The same object is checked again for a clinic without references. The flag and the three lines
  // of the first check must be reset, or clinic 9 would look used.
  lpu.SetID(9);
  ASSERT_TRUE(lpu.CheckDependents());
  EXPECT_FALSE(lpu.HasDependents());
  EXPECT_EQ(lpu.ErrorMsg(), "");
}

// --- TPodr, TInsCmp, TUsGrant -------------------------------------------------------------------

TEST_F(RefEntitiesTest, DepartmentLoadsItsRowAndKeepsFieldsWithoutOne) {
  execute(
      {"INSERT INTO PODR (PODR_ID, PODR_CD, PODR_NAME, PODR_CD_JOIN, PODR_NAME_JOIN, LPU_ID) "
       "VALUES (3, '12', 'Терапия', '012', 'Отделение терапии', 1)"});
  TPodr podr{&dtMdObj()};
  // Before a load, -1 stands for no clinic.
  EXPECT_EQ(podr.LpuID, -1);
  podr.SetID(3);
  ASSERT_TRUE(podr.Load()) << podr.ErrorMsg();
  EXPECT_EQ(podr.PodrCd, "12");
  EXPECT_EQ(podr.PodrNameJoin, "Отделение терапии");
  EXPECT_EQ(podr.LpuID, 1);
  // There is no department 4. Load answers true and the name of department 3 stays, while ID is
  // already 4, so a caller reusing one object cannot tell from the answer that the fields are old.
  podr.SetID(4);
  ASSERT_TRUE(podr.Load());
  EXPECT_EQ(podr.PodrName, "Терапия");
}

TEST_F(RefEntitiesTest, InsurerIsFoundByCodeAndLosesItsIdWhenNotFound) {
  execute(
      {"INSERT INTO INSCOMP (INSC_CD, INSC_NAME, INSC_CDE, RGN_CD) VALUES (5, 'СК ''Гарант''', "
       "'47001', '47')"});
  TInsCmp ins{&dtMdObj()};
  EXPECT_EQ(ins.RgnCd.text(), "");
  // The code is set first and FindByCode then looks it up, filling the identifier and the other
  // fields from the row found.
  ins.SetInscCde("47001");
  ASSERT_TRUE(ins.FindByCode()) << ins.ErrorMsg();
  EXPECT_EQ(ins.ID(), 5);
  EXPECT_EQ(ins.InscName, "СК 'Гарант'");
  EXPECT_EQ(ins.RgnCd.text(), "47");

  // The quotes must reach the database as part of the value, which matches no INSC_CDE. Spliced in
  // unescaped, the condition would hold for every row and insurer 5 would be found.
  ins.SetInscCde("x' OR '1' = '1");
  EXPECT_FALSE(ins.FindByCode());
  // The identifier 5 of the previous search is dropped on failure, so a caller that ignores the
  // answer does not go on with the wrong insurer.
  EXPECT_EQ(ins.ID(), -1);
  EXPECT_EQ(ins.ErrorMsg(), "Значение поля 'СМО' не найдено в справочнике 'СМО'");
}

TEST_F(RefEntitiesTest, InsurerWrittenInTheWriteTransactionIsFound) {
  // The row below stays uncommitted, and a separate transaction would not see it. The lookup
  // therefore has to read through the write transaction while that is open.
  dtMdObj().WriteTransaction().start();
  ASSERT_TRUE(dtMdObj().ExecSQL(
      "INSERT INTO INSCOMP (INSC_CD, INSC_NAME, INSC_CDE) VALUES (6, 'Новая', '47777')"));
  TInsCmp ins{&dtMdObj()};
  ins.SetInscCde("47777");
  EXPECT_TRUE(ins.FindByCode()) << ins.ErrorMsg();
  EXPECT_EQ(ins.ID(), 6);
  dtMdObj().WriteTransaction().rollback();
}

TEST_F(RefEntitiesTest, UserFlagsAreTrueOnlyForOneAndTheRoleComesFromTheLogin) {
  // The role is a database role granted to the login OPERATOR. No USGRANT column inserted here
  // names it, so the entity has to get it from the grants by way of the user name.
  execute({"CREATE ROLE REESTR_OPERATOR", "GRANT REESTR_OPERATOR TO USER OPERATOR",
           "INSERT INTO USGRANT (USER_ID, USER_NAME, USER_DESCR, REESTR_ENABLED, REPORT_ENABLED, "
           "REFERENCE_ENABLED, ANONIM_ENABLED, USGR_DT_BEG, USGR_DT_END, USGR_SURNAME) VALUES "
           "(2, 'OPERATOR', 'Оператор', 1, 2, 0, NULL, '01.02.2020', '31.12.2030', 'Кузнецов')",
           "INSERT INTO USGRANT (USER_ID, USER_NAME) VALUES (3, 'NOBODY')"});
  TUsGrant user{&dtMdObj()};
  // A new user is valid from the current day until a load replaces the date.
  EXPECT_EQ(user.DtBeg, var::Date::today());
  user.SetID(2);
  ASSERT_TRUE(user.Load()) << user.ErrorMsg();
  EXPECT_EQ(user.UserName, "OPERATOR");
  EXPECT_EQ(user.Surname, "Кузнецов");
  EXPECT_TRUE(user.ReestrEnabled);
  EXPECT_FALSE(user.ReportEnabled);  // 2 is not 1
  EXPECT_FALSE(user.ReferenceEnabled);
  // A NULL flag counts as not granted, just like 0.
  EXPECT_FALSE(user.AnonimEnabled);
  EXPECT_EQ(user.DtBeg, var::Date::fromYmd(2020, 2, 1));
  EXPECT_EQ(user.DtEnd.asDate(), var::Date::fromYmd(2030, 12, 31));
  EXPECT_EQ(user.RoleName, "REESTR_OPERATOR");

  // A login without a role keeps the role the entity had.
  user.SetID(3);
  ASSERT_TRUE(user.Load()) << user.ErrorMsg();
  EXPECT_EQ(user.UserName, "NOBODY");
  EXPECT_EQ(user.RoleName, "REESTR_OPERATOR");
}

// --- TOper, TOperCombined -----------------------------------------------------------------------

class OperTest : public ModelTest {
 protected:
  // Code A16.07.001 has two records whose periods adjoin: 3 ends on 31.12.2019 and 4 begins the
  // next day. Service 1 is combined with 6 without an end and with 5 until 31.12.2021. The
  // generator stands at 10, above the identifiers used here, so the next one drawn is 11.
  void SetUp() override {
    execute(
        {"INSERT INTO OPERATION (OPER_ID, OPER_CD, OPER_NAME, OPER_DT_BEG, OPER_DT_END) "
         "VALUES (1, 'B01.047.001', 'Прием терапевта', '01.01.2012', NULL)",
         "INSERT INTO OPERATION (OPER_ID, OPER_CD, OPER_NAME, OPER_DT_BEG, OPER_DT_END) "
         "VALUES (3, 'A16.07.001', 'Удаление зуба', '01.01.2012', '31.12.2019')",
         "INSERT INTO OPERATION (OPER_ID, OPER_CD, OPER_NAME, OPER_DT_BEG, OPER_DT_END) "
         "VALUES (4, 'A16.07.001', 'Удаление зуба (простое)', '01.01.2020', NULL)",
         "INSERT INTO OPERATION (OPER_ID, OPER_CD, OPER_NAME, OPER_DT_BEG, OPER_DT_END) "
         "VALUES (5, 'A06.09.007', 'Рентгенография', '01.01.2012', NULL)",
         "INSERT INTO OPERATION (OPER_ID, OPER_CD, OPER_NAME, OPER_DT_BEG, OPER_DT_END) "
         "VALUES (6, 'B03.016.003', 'Анализ крови', '01.01.2012', NULL)",
         "INSERT INTO OPERATIONCOMBINED (OPERCMBN_ID, OPER_ID, OPER_ID_CMBN, "
         "OPERCMBN_DT_BEG, OPERCMBN_DT_END) VALUES (1, 1, 6, '01.01.2018', NULL)",
         "INSERT INTO OPERATIONCOMBINED (OPERCMBN_ID, OPER_ID, OPER_ID_CMBN, "
         "OPERCMBN_DT_BEG, OPERCMBN_DT_END) VALUES (2, 1, 5, '01.01.2018', '31.12.2021')",
         "SET GENERATOR GEN_OPER_ID TO 10"});
  }
};

// One lookup: the code as typed, the date, the identifier expected, and the form OperCd must have
// afterwards, which is checked for failed lookups too.
struct FindCase {
  const char* name;
  const char* code;
  var::Date date;
  int id;  // -1: not found
  const char* normalised;
};

// Both ends of a period belong to it: 31.12.2019 still finds 3, and 01.01.2020 finds 4. The day
// before 01.01.2012 finds nothing. The typed forms show what is evened out: case, blanks, a
// closing point, and a Cyrillic В in place of the Latin B.
const FindCase kFind[] = {
    {"OpenPeriod", "B01.047.001", var::Date::fromYmd(2024, 3, 1), 1, "B01.047.001"},
    {"ClosedPeriodHoldsTheDate", "A16.07.001", var::Date::fromYmd(2019, 12, 31), 3, "A16.07.001"},
    {"LaterPeriodOfTheSameCode", "A16.07.001", var::Date::fromYmd(2020, 1, 1), 4, "A16.07.001"},
    {"LowerCaseTrailingPointBlanks", " a16. 07.001. ", var::Date::fromYmd(2024, 3, 1), 4,
     "A16.07.001"},
    {"CyrillicLeadingLetter", "В01.047.001", var::Date::fromYmd(2024, 3, 1), 1, "B01.047.001"},
    {"BeforeEveryPeriod", "B01.047.001", var::Date::fromYmd(2011, 12, 31), -1, "B01.047.001"},
    {"UnknownCode", "X99", var::Date::fromYmd(2024, 3, 1), -1, "X99"},
};

class OperFind : public OperTest, public testing::WithParamInterface<FindCase> {};

TEST_P(OperFind, ServiceValidAtTheDate) {
  const FindCase& c = GetParam();
  TOper oper{&dtMdObj()};
  oper.SetOperCd(c.code);
  const bool found = oper.FindByCodeAtDate(c.date);
  EXPECT_EQ(oper.OperCd, c.normalised);
  if (c.id == -1) {
    EXPECT_FALSE(found);
    // The message quotes the normalised code and not the text typed.
    EXPECT_EQ(oper.ErrorMsg(), std::string{"Значение "} + c.normalised +
                                   " поля 'Медицинская услуга' не найдено в справочнике "
                                   "'Номенклатура медицинских услуг (V001)'");
  } else {
    EXPECT_TRUE(found) << oper.ErrorMsg();
    EXPECT_EQ(oper.ID(), c.id);
  }
}

// The case name becomes part of the test name, so it must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Codes, OperFind, testing::ValuesIn(kFind),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(OperTest, BlankCodeSucceedsWithoutAQuery) {
  TOper oper{nullptr};  // no database: a query would fail
  oper.SetOperCd("  ");
  EXPECT_TRUE(oper.FindByCodeAtDate(var::Date::fromYmd(2024, 3, 1)));
  // True here does not mean found: a blank code is accepted as no service, and the identifier
  // stays -1. Callers have to look at ID as well.
  EXPECT_EQ(oper.ID(), -1);
}

TEST_F(OperTest, ServiceLoadsItsCombinedServicesOnlyWhenAsked) {
  TOper oper{&dtMdObj()};
  oper.SetID(1);
  ASSERT_TRUE(oper.Load()) << oper.ErrorMsg();
  EXPECT_EQ(oper.OperName, "Прием терапевта");
  EXPECT_EQ(oper.OperDtBeg, var::Date::fromYmd(2012, 1, 1));
  EXPECT_TRUE(oper.OperDtEnd.isNull());
  // Two combined services exist for service 1, but the list stays empty until they are asked for.
  EXPECT_EQ(oper.CombinedLst->Count(), 0);

  oper.AddLoadWith(odOperationCombined);
  // The work date selects the combined services by their periods. On 01.06.2021 both are valid; it
  // has to be set before Load, which fills the list.
  oper.CombinedLst->SetWorkDate(var::Date::fromYmd(2021, 6, 1));
  ASSERT_TRUE(oper.Load()) << oper.ErrorMsg();
  ASSERT_EQ(oper.CombinedLst->Count(), 2);
  auto* first = dynamic_cast<TOperCombined*>(oper.CombinedLst->GetItem(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->CmbnCd, "A06.09.007");  // ordered by code
  EXPECT_EQ(first->ID(), 2);
  EXPECT_EQ(first->ParentID(), 1);
  EXPECT_EQ(first->OperIDCmbn, 5);
  EXPECT_EQ(first->CmbnDtEnd.asDate(), var::Date::fromYmd(2021, 12, 31));

  // After the first one's period only the open one is valid.
  oper.CombinedLst->SetWorkDate(var::Date::fromYmd(2024, 3, 1));
  // The request made by AddLoadWith still holds for this Load, and the list is filled anew: one
  // item is left, not three.
  ASSERT_TRUE(oper.Load());
  ASSERT_EQ(oper.CombinedLst->Count(), 1);
  EXPECT_EQ(dynamic_cast<TOperCombined*>(oper.CombinedLst->GetItem(0))->CmbnName, "Анализ крови");
}

TEST_F(OperTest, ServiceIsSavedWithItsNameQuotedAndALongCodeIsNot) {
  TOper oper{&dtMdObj()};
  // State 3 inserts a new record. The code is typed in lower case with a closing point, and the
  // query below finds the row under A11.12.003, so the normalised form is what gets stored.
  oper.SetDataSetState(3);
  oper.SetOperCd("a11.12.003.");
  oper.OperName = "Внутривенное введение ('струйно')";
  ASSERT_TRUE(oper.Save(nullptr)) << oper.ErrorMsg();
  EXPECT_EQ(oper.ID(), 11);  // drawn from GEN_OPER_ID
  EXPECT_EQ(scalar("SELECT OPER_NAME FROM OPERATION WHERE OPER_CD = 'A11.12.003'").text(),
            "Внутривенное введение ('струйно')");

  TOper longCode{&dtMdObj()};
  longCode.SetDataSetState(3);
  longCode.SetOperCd("A11.12.003.001.002.3");  // 20 characters
  longCode.OperName = "Длинный код";
  EXPECT_FALSE(longCode.Save(nullptr));
  // The refusal comes from an empty INSERT text: for a code this long the entity gives no
  // statement, and Save reports that instead of sending anything to the database.
  EXPECT_EQ(longCode.ErrorMsg(), "Не указан SQL-запрос для ввода новой записи!");
  EXPECT_TRUE(scalar("SELECT OPER_ID FROM OPERATION WHERE OPER_NAME = 'Длинный код'").isNull());
}

TEST_F(OperTest, ServiceDependentsStopAtTheFirstTable) {
  // Both tables refer to service 5, but only MEDSPECOPER is reported, although its row went in
  // last. Unlike the clinic's check, this one ends at the first hit, and its message has no
  // closing line break.
  execute({"INSERT INTO USLOPERATION (USL_ID, OPER_ID) VALUES (1, 5)",
           "INSERT INTO MEDSPECOPER (OPER_ID) VALUES (5)"});
  TOper oper{&dtMdObj()};
  oper.SetID(5);
  ASSERT_TRUE(oper.CheckDependents()) << oper.ErrorMsg();
  EXPECT_TRUE(oper.HasDependents());
  EXPECT_EQ(oper.ErrorMsg(),
            "Существуют зависимые объекты в таблице \"Медицинская услуга для специальности\" "
            "(MEDSPECOPER)");
  oper.SetID(6);
  ASSERT_TRUE(oper.CheckDependents());
  EXPECT_FALSE(oper.HasDependents());
}

TEST_F(OperTest, ServiceFromTheReferenceFileBeginsIn2012AndKeepsItsEndAsText) {
  // The node has no begin date, and OTHER is an element the entity does not know; it must be
  // passed over without an error.
  const xml::Document doc = xml::parseDocument(
      "<zap><S_CODE>A16.07.002</S_CODE><NAME>Восстановление зуба</NAME>"
      "<DATEOUT>31.12.2022</DATEOUT><OTHER>x</OTHER></zap>");
  TOper oper{&dtMdObj()};
  ASSERT_TRUE(oper.LoadFromXML(xml::root(doc)));
  EXPECT_EQ(oper.OperCd, "A16.07.002");
  EXPECT_EQ(oper.OperName, "Восстановление зуба");
  // The end date is kept as the string from the file, so code that needs a date has to convert it.
  EXPECT_TRUE(oper.OperDtEnd.isString());
  EXPECT_EQ(oper.OperDtEnd.text(), "31.12.2022");
  EXPECT_EQ(oper.OperDtBeg, var::Date::fromYmd(2012, 1, 1));
}

TEST_F(OperTest, CombinedServiceFromXMLFindsBothServicesAtItsBeginDate) {
  // The begin date stands after both codes, so the services can be looked up only once the whole
  // node is read. For 15.06.2019 the code A16.07.001 means record 3; record 4 begins in 2020.
  const xml::Document doc = xml::parseDocument(
      "<OperCombinedObj><OPER_CD>b01.047.001</OPER_CD><OPERCMBN_CD>A16.07.001</OPERCMBN_CD>"
      "<OPERCMBN_DT_BEG>15.06.2019</OPERCMBN_DT_BEG></OperCombinedObj>");
  TOperCombined cmbn{&dtMdObj()};
  ASSERT_TRUE(cmbn.LoadFromXML(xml::root(doc))) << cmbn.ErrorMsg();
  EXPECT_EQ(cmbn.ParentID(), 1);
  EXPECT_EQ(cmbn.OperIDCmbn, 3);  // the period of 2019
  EXPECT_EQ(cmbn.CmbnDtBeg, var::Date::fromYmd(2019, 6, 15));

  const xml::Document missing = xml::parseDocument(
      "<OperCombinedObj><OPER_CD>B01.047.001</OPER_CD><OPERCMBN_CD>Z00</OPERCMBN_CD>"
      "</OperCombinedObj>");
  TOperCombined bad{&dtMdObj()};
  // The service code is known and only the combined one is not. That is enough to fail the load,
  // and the message of the failed service lookup reaches the caller.
  EXPECT_FALSE(bad.LoadFromXML(xml::root(missing)));
  EXPECT_EQ(bad.ErrorMsg(),
            "Значение Z00 поля 'Медицинская услуга' не найдено в справочнике 'Номенклатура "
            "медицинских услуг (V001)'");
}

}  // namespace
}  // namespace modeltest
