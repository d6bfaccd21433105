// The list of a kind's source data left out of the registry, on a small month whose rows each
// meet one of the list's rules: what is listed, in which group and line, and with the patient as
// at the row's date; what a kind without left-out rows and a row without its patient do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc_fixture.h"

namespace calctest {
namespace {

using Lines = std::vector<std::string>;

class NotIncludedTest : public CalcDb {
 protected:
  NotIncludedTest() {
    // Patient 2 changes her surname on 1 March.
    Sql("INSERT INTO PERSON (PRS_CD, PRS_DT_BITH) VALUES (1, '01.01.1980')");
    Sql("INSERT INTO PERSON (PRS_CD, PRS_DT_BITH) VALUES (2, '02.02.1992')");
    Sql("INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, "
        "PRS_SEX, PRS_DT_UPDATE) VALUES (1, 1, 'Иванов', 'Иван', 'Иванович', 'М', '01.01.1980')");
    Sql("INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, "
        "PRS_SEX, PRS_DT_UPDATE) VALUES (2, 2, 'Смирнова', 'Анна', 'Сергеевна', 'Ж', "
        "'02.02.1992')");
    Sql("INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, "
        "PRS_SEX, PRS_DT_UPDATE) VALUES (3, 2, 'Кузнецова', 'Анна', 'Сергеевна', 'Ж', "
        "'01.03.2024')");
    Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV) VALUES (11, 202403, 1, NULL, ?, ?, 0)",
        {D(1), D(31)});
  }

  // One visit with one service, then the service's columns as given.
  void VisitService(int id, int prs, var::Date date, var::Variant tpp,
                    const std::string& set = {}) {
    Visit(id, prs, date);
    Service(id, id, kVisitUsl, tpp);
    if (!set.empty()) Sql("UPDATE VISITUSL SET " + set + " WHERE VISUSL_ID = ?", {id});
  }

  void Course(int id, int prs, var::Date beg, var::Variant end, const std::string& extra = {}) {
    Sql("INSERT INTO PERSCURS (PRSCS_CD, PRS_CD, PRSCS_DT_BEG, PRSCS_DT_END, TPP_CD, LPU_ID) "
        "VALUES (?, ?, ?, ?, 1, 1)",
        {id, prs, beg, end});
    if (!extra.empty()) Sql("UPDATE PERSCURS SET " + extra + " WHERE PRSCS_CD = ?", {id});
  }

  void Case(int id, int prs, var::Date beg, var::Date end, int pay) {
    Sql("INSERT INTO PERSSLUCH (PRSSL_ID, PRS_CD, PRSSL_DT_BEG, PRSSL_DT_END, TPP_CD, LPU_ID, "
        "PRSSL_USL_PAY) VALUES (?, ?, ?, ?, 1, 1, ?)",
        {id, prs, beg, end, pay});
  }

  // The list of one kind, in a write transaction as the calculation runs it.
  Lines List(int kindId, bool expectOk = true) {
    TReeHdItmParam kind = LoadKind(kindId);
    StringList list;
    db::WriteScope scope{dtMdObj.WriteTransaction()};
    const bool ok = engine.FindNotIncluded(kind, list);
    EXPECT_EQ(ok, expectOk) << engine.LastError();
    Lines lines;
    for (std::size_t i = 0; i < list.size(); ++i) lines.push_back(list.text(i));
    return lines;
  }

  static Lines Header(const std::string& kind, const std::string& title) {
    return {"", "***** Вид расчета: " + kind + " *****", "", title, ""};
  }
};

const char* const kOms = "1, ОМС (01.03.2024 - 31.03.2024)";
const char* const kVisits = "*** Ошибка 0.1 *** (Список посещений не вошедших в реестр)";
const char* const kCourses = "*** Ошибка 0.2 *** (Список курсов лечения не вошедших в реестр)";
const char* const kCases = "*** Ошибка 0.3 *** (Список ЗС не вошедших в реестр)";

TEST_F(NotIncludedTest, EachRuleOfTheListOnItsOwnRow) {
  VisitService(1, 1, D(15), 1);                                           // listed
  VisitService(2, 2, D(20), 1, "REEHDITM_ID = 10");                       // taken by the kind
  VisitService(3, 1, D(21), 1, "PRSSL_ID = 500");                         // a service of a case
  VisitService(4, 1, D(21), 1, "VISUSL_ID_PAR = 1");                      // a child service
  VisitService(5, 2, D(22), 2);                                           // another payment type
  VisitService(6, 2, D(10, 2), 1, "REEACCTP_ID = 1, REEHD_ID = 202403");  // corrective: listed
  VisitService(7, 1, D(23), 1, "REEACCTP_ID = 1, REEHD_ID = 202402");     // corrective of Feb.
  VisitService(8, 1, D(24), 1, "REEACCTP_ID = NULL");                     // no account type
  VisitService(9, 2, D(25), 1);                                           // another clinic
  Sql("UPDATE VISITMED SET LPU_ID = 2 WHERE VISMD_CD = 9");
  VisitService(10, 2, D(26), {});   // by contract
  VisitService(11, 1, D(1, 4), 1);  // after the period
  Course(1, 2, D(25), D(28));       // listed
  Course(2, 1, D(2), D(5), "REEHDITM_ID = 10");
  Course(3, 1, D(2), {});       // still open
  Case(1, 1, D(27), D(30), 1);  // listed
  Case(2, 2, D(27), D(30), 0);  // not to be paid

  Lines expected = Header(kOms, kVisits);
  // Visits by date: the corrective one of February first, with the surname of February.
  expected.push_back(
      "1 Код: 2 ФИО: 2, Смирнова Анна Сергеевна, Ж, 02.02.1992 Дата: 10.02.2024 Мед перс: "
      "Терапевт");
  expected.push_back(
      "2 Код: 1 ФИО: 1, Иванов Иван Иванович, М, 01.01.1980 Дата: 15.03.2024 Мед перс: Терапевт");
  for (const std::string& line : Header(kOms, kCourses)) expected.push_back(line);
  expected.push_back(
      "1 Код: 2 ФИО: 2, Кузнецова Анна Сергеевна, Ж, 02.02.1992 Курс: 1 ДатаНач: 25.03.2024 "
      "ДатаКон: 28.03.2024 Опл: 1");
  for (const std::string& line : Header(kOms, kCases)) expected.push_back(line);
  expected.push_back(
      "1 Код: 1 ФИО: 1, Иванов Иван Иванович, М, 01.01.1980 ЗС: 1 ДатаНач: 27.03.2024 ДатаКон: "
      "30.03.2024");
  EXPECT_EQ(List(kOmsKind), expected);

  // The contract kind sees only the rows without a payment type: one group of six lines.
  Lines contract = Header("Услуги по договору (01.03.2024 - 31.03.2024)", kVisits);
  contract.push_back(
      "1 Код: 2 ФИО: 2, Кузнецова Анна Сергеевна, Ж, 02.02.1992 Дата: 26.03.2024 Мед перс: "
      "Терапевт");
  EXPECT_EQ(List(11), contract);
}

TEST_F(NotIncludedTest, AKindWithNothingLeftOutAddsNoLineAtAll) {
  VisitService(1, 1, D(15), 1, "REEHDITM_ID = 10");
  Course(1, 2, D(25), D(28), "REEHDITM_ID = 10");
  EXPECT_TRUE(List(kOmsKind).empty());
}

TEST_F(NotIncludedTest, ALeftOutCourseAloneAddsSixLines) {
  Course(1, 2, D(25), D(28));
  Course(2, 2, D(25), D(28), "TPP_CD = 2");
  const Lines lines = List(kOmsKind);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], kCourses);
  EXPECT_EQ(lines[5].rfind("1 Код: 2 ", 0), 0u) << lines[5];
}

// A row whose patient is missing stops the list: the kind fails on it.
TEST_F(NotIncludedTest, ARowWithoutItsPatientFailsTheList) {
  VisitService(1, 1, D(15), 1);
  Course(1, 77, D(25), D(28));
  const Lines lines = List(kOmsKind, false);
  EXPECT_EQ(engine.LastError(), "Пациент с кодом: 77 не найден!");
  EXPECT_NE(engine.LastSQL().find("FROM PERSCURS"), std::string::npos);
  ASSERT_GE(lines.size(), 6u);  // the visits' lines stay; the engine cuts them off a failed kind
  EXPECT_EQ(lines[3], kVisits);

  // In the calculation the kind is rolled back and its lines go.
  errList.clear();
  TReeHdItmParam kind = LoadKind();
  EXPECT_FALSE(engine.CalcReeHdItm(kind, true, errList));
  EXPECT_EQ(engine.LastError(), "Пациент с кодом: 77 не найден!");
  EXPECT_EQ(errList.size(), 0u);
}

}  // namespace
}  // namespace calctest
