// The patient and its sub-records: the name record's setters, the load at a date across a change
// of name, the description with the age words, the duplicate check in each state, and a save and
// an XML round trip of a patient with every list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/exceptions.h"
#include "model/person.h"
#include "model/xml_form.h"
#include "platform/db/transaction.h"
#include "test_entities.h"

namespace modeltest {
namespace {

// Takes the day first, like the dd.mm.yyyy texts in the tables below, while fromYmd wants the year
// first. D(1, 2, 2020) is 1 February 2020; swapping day and month would go unnoticed wherever both
// are 12 or less.
var::Date D(int day, int month, int year) {
  return var::Date::fromYmd(year, month, day);
}

// --- The name record's setters ------------------------------------------------------------------

struct PatronymicCase {
  var::Variant input;
  // Set before the patronymic. The rows with a deciding ending start from the opposite sex, so a
  // setter that ignored the ending would fail; the other rows start from both sexes to show that
  // neither is a default.
  const char* sexBefore;
  var::Variant stored;
  const char* sexAfter;
};

// Each row goes through SetSex, then SetPatronymic, and then reads both fields back. "петрович"
// set on a record with "Ж" must give "Петрович" and turn the sex to "М", whereas "Ильин" leaves
// whichever sex was there. Fully upper-case input shows that the ending is recognised in either
// case and that the stored text is not lowered.
TEST(PrsHistSetters, ThePatronymicIsCapitalisedAndGivesTheSexByItsEnding) {
  const std::vector<PatronymicCase> cases = {
      {"петрович", "Ж", "Петрович", "М"},
      {"ИВАНОВИЧ", "Ж", "ИВАНОВИЧ", "М"},
      {"мамед оглы", "Ж", "Мамед оглы", "М"},
      {"петровна", "М", "Петровна", "Ж"},
      {"ИВАНОВНА", "М", "ИВАНОВНА", "Ж"},
      {"Али кызы", "М", "Али кызы", "Ж"},
      {"Ильин", "М", "Ильин", "М"},  // another ending keeps the sex
      {"Ильин", "Ж", "Ильин", "Ж"},
      {"", "М", "", "М"},
      {var::Variant{}, "М", var::Variant{}, "М"},  // Null keeps it too
  };
  for (const PatronymicCase& c : cases) {
    SCOPED_TRACE(c.input.isNull() ? std::string{"Null"} : c.input.text());
    TPrsHist hist{nullptr};
    hist.SetSex(c.sexBefore);
    hist.SetPatronymic(c.input);
    // Nullness is compared on its own first, so a Null turned into text, or the reverse, fails
    // here; the text is read only where a value is expected.
    EXPECT_EQ(hist.Patronymic().isNull(), c.stored.isNull());
    if (!c.stored.isNull()) {
      EXPECT_EQ(hist.Patronymic().text(), c.stored.text());
    }
    EXPECT_EQ(hist.Sex(), c.sexAfter);
  }
}

struct NameCase {
  const char* input;
  const char* stored;
};

// Only the first letter may change: "иВАН" becomes "ИВАН", not "Иван", and the b in "o'brien"
// stays small. The "ё" row matters because that letter lies outside the contiguous а-я range in
// Unicode, so a conversion by a fixed offset would miss it.
TEST(PrsHistSetters, NamesGetACapitalFirstLetterAndTheRestAsTyped) {
  const std::vector<NameCase> cases = {
      {"иван", "Иван"},     {"иВАН", "ИВАН"},       {"Иван", "Иван"},
      {"ёжиков", "Ёжиков"}, {"o'brien", "O'brien"}, {"", ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.input);
    TPrsHist hist{nullptr};
    hist.SetName(c.input);
    hist.SetSurname(c.input);
    EXPECT_EQ(hist.Name(), c.stored);
    EXPECT_EQ(hist.Surname(), c.stored);
  }
}

// The change mark: set by a new value, left alone by the value already stored.
TEST(PrsHistSetters, EachSetterMarksAChangeOnlyForANewValue) {
  // The lambdas in the table capture nothing, which is what lets them convert to this plain
  // function pointer.
  struct Setter {
    const char* name;
    void (*set)(TPrsHist&);
  };
  const std::vector<Setter> setters = {
      {"surname", [](TPrsHist& h) { h.SetSurname("иванов"); }},
      {"name", [](TPrsHist& h) { h.SetName("иван"); }},
      {"patronymic", [](TPrsHist& h) { h.SetPatronymic("петрович"); }},
      {"sex", [](TPrsHist& h) { h.SetSex("М"); }},
      {"date", [](TPrsHist& h) { h.SetDtUpdate(D(1, 2, 2020)); }},
  };
  for (const Setter& s : setters) {
    SCOPED_TRACE(s.name);
    TPrsHist hist{nullptr};
    EXPECT_EQ(hist.Flag(), 0);
    s.set(hist);
    EXPECT_EQ(hist.Flag(), 1);
    hist.SetFlag(0);
    // The same raw input again, after the mark is cleared. For "иванов" the stored value is
    // already "Иванов", so the setter has to compare after capitalising; comparing the typed text
    // would mark a change here. The patronymic must not mark one through the sex it derives
    // either.
    s.set(hist);
    EXPECT_EQ(hist.Flag(), 0);
  }
}

// --- The patient in the database ----------------------------------------------------------------

class PersonTest : public ModelTest {
 protected:
  // Patient 7 has two name records, 70 valid from 01.02.1990 and 71 from 15.06.2020, and two
  // statuses that meet without a gap at the turn of 2019 to 2020, the second without an end date.
  // The expected ids, names and jobs in the tests below come from these rows, so a change here
  // moves them too.
  PersonTest() {
    execute({
        "INSERT INTO DOCUMPERS (DCMPRS_ID, DCMPRS_NAME, DCMPRS_CD_FNS) VALUES (3, 'Паспорт', '3')",
        "INSERT INTO JOB (JOB_ID, JOB_NAME_JOIN) VALUES (1, 'Завод')",
        "INSERT INTO JOB (JOB_ID, JOB_NAME_JOIN) VALUES (2, 'Школа')",
        "INSERT INTO PERSON (PRS_CD, PRS_DT_BITH, PRS_SNILS, PRS_INN, DCMPRS_ID, PRS_PASP_SER, "
        "PRS_ANONIM, PRS_IMMATURE) VALUES (7, '01.02.1990', '111-111-111 11', '   ', 3, '45 01', "
        "0, 1)",
        "INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, PRS_SEX, "
        "PRS_DT_UPDATE) VALUES (70, 7, 'Иванова', 'Мария', 'Петровна', 'Ж', '01.02.1990')",
        "INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, PRS_SEX, "
        "PRS_DT_UPDATE) VALUES (71, 7, 'Петрова', 'Мария', 'Петровна', 'Ж', '15.06.2020')",
        "INSERT INTO PERSSOCST (PRSSCST_ID, PRS_CD, SCST_ID, JOB_ID, PRSSCST_DT_BEG, "
        "PRSSCST_DT_END) VALUES (1, 7, 1, 1, '01.01.2010', '31.12.2019')",
        "INSERT INTO PERSSOCST (PRSSCST_ID, PRS_CD, SCST_ID, JOB_ID, PRSSCST_DT_BEG) VALUES (2, 7, "
        "2, 2, '01.01.2020')",
        // a patient without any name record, with the name record's sex left out as well
        "INSERT INTO PERSON (PRS_CD, PRS_DT_BITH, PRS_INN) VALUES (8, '10.10.2021', '7701')",
    });
  }
};

struct AtDateCase {
  var::Date date;
  const char* description;
  const char* job;
};

TEST_F(PersonTest, LoadAtDateTakesTheNameAndTheStatusValidAtTheDate) {
  const std::vector<AtDateCase> cases = {
      {D(1, 6, 2015), "7, Иванова Мария Петровна, Ж, 01.02.1990", "Завод"},
      {D(14, 6, 2020), "7, Иванова Мария Петровна, Ж, 01.02.1990", "Школа"},  // the day before
      {D(15, 6, 2020), "7, Петрова Мария Петровна, Ж, 01.02.1990", "Школа"},  // the day of it
      {D(1, 3, 2024), "7, Петрова Мария Петровна, Ж, 01.02.1990", "Школа"},   // after it
      {D(1, 1, 2009), "7, Иванова Мария Петровна, Ж, 01.02.1990", ""},        // before any status
  };
  // One object serves all the rows on purpose. The last row expects an empty job straight after a
  // row that loaded "Школа", so a load that did not clear the earlier values would fail.
  TPerson person{&dtMdObj()};
  for (const AtDateCase& c : cases) {
    SCOPED_TRACE(c.date.text());
    person.SetID(7);
    ASSERT_TRUE(person.LoadAtDate(c.date)) << person.ErrorMsg();
    std::string text;
    person.GetDescription(false, text);
    EXPECT_EQ(text, c.description);
    EXPECT_EQ(person.JobName, c.job);
    EXPECT_EQ(person.Snils.text(), "111-111-111 11");
    EXPECT_TRUE(person.Inn.isNull());  // a blank INN reads as none
    // The table holds the one-digit code '3'; the load pads it to two digits.
    EXPECT_EQ(person.DcmPrsCdFns, "03");
    EXPECT_EQ(person.PaspSer.text(), "45 01");
    EXPECT_TRUE(person.Immature);
    EXPECT_FALSE(person.Anonim);
  }
  // Loaded once more because the loop ended on the date in 2009. The age is counted at the load
  // date: from 01.02.1990 to 01.03.2024 the birthday of that year has passed, so 2024 - 1990 = 34.
  person.SetID(7);
  ASSERT_TRUE(person.LoadAtDate(D(1, 3, 2024)));
  EXPECT_EQ(person.AgeYears, 34);
  EXPECT_EQ(person.PrsHist->DtUpdate(), D(15, 6, 2020));
}

TEST_F(PersonTest, APatientWithoutNameRecordLoadsWithEmptyNamesAndAMissingOneFails) {
  TPerson person{&dtMdObj()};
  person.SetID(8);
  ASSERT_TRUE(person.LoadAtDate(D(1, 3, 2024))) << person.ErrorMsg();
  std::string text;
  person.GetDescription(false, text);
  // The separators stay when the parts are empty: the blank after "8," and the two between
  // surname, name and patronymic make three in a row, and then the empty sex stands between its
  // commas.
  EXPECT_EQ(text, "8,   , , 10.10.2021");
  EXPECT_EQ(person.Inn.text(), "7701");

  person.SetID(99);
  // An unknown code is reported by the return value and the message, which names the code, and not
  // by an exception.
  EXPECT_FALSE(person.LoadAtDate(D(1, 3, 2024)));
  EXPECT_EQ(person.ErrorMsg(), "Пациент с кодом: 99 не найден!");
}

struct AgeCase {
  int years;
  // Years before the point and months as hundredths, so 4.11 means four years and eleven months,
  // and 0.05 means five months.
  double yearMonths;
  const char* tail;  // after the description; empty: no age part
};

// From five years up the text shows whole years; below that it shows the year and month figure
// with two decimals, so 1.0 prints as "1.00". The word depends on the last digit of the years in
// both forms: 1 gives "год", 2 to 4 give "года", the rest "лет". Hence 11 reads "11 год" and 104
// reads "104 года".
TEST(PersonDescription, TheAgeWordFollowsTheLastDigitAndSmallChildrenGetMonths) {
  const std::vector<AgeCase> cases = {
      {21, 21.04, ", Возраст: 21 год"},
      {22, 22.0, ", Возраст: 22 года"},
      {25, 25.11, ", Возраст: 25 лет"},
      {11, 11.0, ", Возраст: 11 год"},  // the last digit alone decides
      {12, 12.0, ", Возраст: 12 года"},
      {14, 14.0, ", Возраст: 14 года"},
      {20, 20.0, ", Возраст: 20 лет"},
      {104, 104.0, ", Возраст: 104 года"},
      {5, 5.02, ", Возраст: 5 лет"},
      {4, 4.11, ", Возраст: 4.11 года.мес"},
      {3, 3.07, ", Возраст: 3.07 года.мес"},
      {2, 2.03, ", Возраст: 2.03 года.мес"},
      {1, 1.0, ", Возраст: 1.00 год.мес"},
      {0, 0.05, ", Возраст: 0.05 лет.мес"},
      {-1, 0.0, ""},  // not loaded
  };
  // No data module is needed, since the description is built from the fields alone. The ages are
  // assigned by hand and do not match the fixed birth date, which shows that GetDescription does
  // not work the age out itself.
  TPerson person{nullptr};
  person.SetID(5);
  person.PrsHist->SetSurname("Сидоров");
  person.PrsHist->SetName("Пётр");
  person.PrsHist->SetSex("М");
  person.DtBith = D(3, 4, 2000);
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(c.years);
    person.AgeYears = static_cast<std::int16_t>(c.years);
    person.AgeYm = c.yearMonths;
    std::string text;
    person.GetDescription(true, text);
    // A Null patronymic leaves its blank before the comma.
    EXPECT_EQ(text, std::string{"5, Сидоров Пётр , М, 03.04.2000"} + c.tail);
    // The string still holds the longer text from the call above, so this also checks that the
    // method replaces its output and does not append to it.
    person.GetDescription(false, text);
    EXPECT_EQ(text, "5, Сидоров Пётр , М, 03.04.2000");
  }
  std::string log;
  person.GetLogText(log);
  EXPECT_EQ(log, "\rПациент: 5, Сидоров Пётр , М, 03.04.2000");
}

// --- The duplicate check ------------------------------------------------------------------------

struct DuplicateCase {
  const char* what;
  // 1 is find or insert, 2 is edit and 3 is insert, as the row texts say.
  std::uint8_t state;
  int id;
  var::Variant snils;
  var::Date birth;
  std::uint8_t code;
  // In the find-or-insert and insert states a match puts the found patient's id and name record id
  // into the object. In the edit state the object keeps its own id, and its name record id stays
  // -1 even when another patient matches.
  int idAfter;
  int histIdAfter;
};

// The match is on full name and birth date, against patient 7 through name record 71. In the
// insert state a SNILS decides further: none, or the stored one, leaves it a duplicate, while a
// different one makes it another person. In the edit state a match with the object's own id does
// not count, so id 9 clashes with patient 7 and id 7 does not.
TEST_F(PersonTest, TheDuplicateCheckInEachState) {
  const var::Date birth = D(1, 2, 1990);
  const std::vector<DuplicateCase> cases = {
      {"find or insert: the namesake is the patient", 1, -1, {}, birth, 1, 7, 71},
      {"find or insert, another birth date", 1, -1, {}, D(2, 2, 1990), 2, -1, -1},
      {"insert without SNILS", 3, -1, {}, birth, 1, 7, 71},
      {"insert with the same SNILS", 3, -1, "111-111-111 11", birth, 1, 7, 71},
      {"insert, a namesake with another SNILS", 3, -1, "222-222-222 22", birth, 2, -1, -1},
      {"edit of another patient", 2, 9, {}, birth, 1, 9, -1},
      {"edit of the patient itself", 2, 7, {}, birth, 2, 7, -1},
  };
  for (const DuplicateCase& c : cases) {
    SCOPED_TRACE(c.what);
    TPerson person{&dtMdObj()};
    person.SetID(c.id);
    person.SetDataSetState(c.state);
    // Typed in small letters; the setters capitalise them, and only then do they equal the stored
    // "Петрова Мария Петровна".
    person.PrsHist->SetSurname("петрова");
    person.PrsHist->SetName("мария");
    person.PrsHist->SetPatronymic("петровна");
    person.Snils = c.snils;
    person.DtBith = c.birth;
    // The check is called directly here, so the test opens the write scope for it; the Save calls
    // below need none from the caller. Being declared in the loop body, it ends with each case.
    db::WriteScope scope{dtMdObj().WriteTransaction()};
    TCheckResult result;
    person.CheckKeyExists(result);
    EXPECT_EQ(result.Code, c.code) << result.Msg;
    EXPECT_EQ(person.ID(), c.idAfter);
    EXPECT_EQ(person.PrsHist->ID(), c.histIdAfter);
    if (c.code == TCheckResult::Exists) {
      EXPECT_NE(result.Msg.find("Запись с введенным ключом уже существует!"), std::string::npos);
    }
  }
}

// A new patient who only shares a namesake's name and birth date is a patient of its own: it gets
// a code of its own and its name record hangs under it, not under the namesake.
TEST_F(PersonTest, ANamesakeWithAnotherSnilsIsInsertedAsANewPatient) {
  // Fixes the codes handed out next: the generator steps by one from 100, so the new patient
  // becomes 101. The name record generator starts well above the ids 70 and 71 in use.
  execute({"SET GENERATOR GEN_PRS_CD TO 100", "SET GENERATOR GEN_PRSHIST_ID TO 500"});
  TPerson person{&dtMdObj()};
  person.SetDataSetState(3);
  person.PrsHist->SetSurname("Иванова");
  person.PrsHist->SetName("Мария");
  person.PrsHist->SetPatronymic("Петровна");
  person.DtBith = D(1, 2, 1990);
  person.Snils = "222-222-222 22";
  ASSERT_TRUE(person.Save(nullptr)) << person.ErrorMsg();
  EXPECT_EQ(person.ID(), 101);
  EXPECT_EQ(scalar("SELECT PRS_SNILS FROM PERSON WHERE PRS_CD = 101").text(), "222-222-222 22");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM PERSHIST WHERE PRS_ID = 101").asInt(), 1);
  // Still the two records from the fixture: nothing was added under the namesake.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM PERSHIST WHERE PRS_ID = 7").asInt(), 2);

  // The same person again, with the SNILS now known: a duplicate, refused.
  TPerson again{&dtMdObj()};
  again.SetDataSetState(3);
  again.PrsHist->SetSurname("Иванова");
  again.PrsHist->SetName("Мария");
  again.PrsHist->SetPatronymic("Петровна");
  again.DtBith = D(1, 2, 1990);
  again.Snils = "222-222-222 22";
  EXPECT_FALSE(again.Save(nullptr));
  EXPECT_NE(again.ErrorMsg().find("Запись с введенным ключом уже существует!"), std::string::npos);
  // Patients 7 and 8 from the fixture and the new 101; the refused save left no row behind.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM PERSON").asInt(), 3);
}

// --- Save and XML ---------------------------------------------------------------------------

class PersonSaveTest : public PersonTest {
 protected:
  // Runs after the base constructor, so patients 7 and 8 are already there. These rows are the
  // targets Fill refers to by code or id: insurer 40 has code 72001, address 900 and street 950
  // have the classifier codes, and department 3 and institution 2 serve the card and the referral.
  // The status generator starts at 10 because ids 1 and 2 are taken.
  PersonSaveTest() {
    execute({
        "INSERT INTO INSCOMP (INSC_CD, INSC_NAME, INSC_CDE, RGN_CD) VALUES (40, 'СМО', '72001', "
        "'72')",
        "INSERT INTO KLADR (ADDR_ID, CODE, ADDR_LEVEL, ADDR_NAME, ADDR_SOCR) VALUES (900, "
        "'7200000100000', 1, 'Тюмень', 'г')",
        "INSERT INTO STRT (STRT_ID, CODE, STRT_NAME, STRT_SOCR, ADDR_ID) VALUES (950, "
        "'72000001000001', 'Ленина', 'ул', 900)",
        "INSERT INTO PODR (PODR_ID, PODR_CD, LPU_ID) VALUES (3, '01', 1)",
        "INSERT INTO LPU (LPU_ID, LPU_CD, LPU_NAME) VALUES (2, '720002', 'Больница')",
        "SET GENERATOR GEN_PRS_CD TO 200",
        "SET GENERATOR GEN_PRSSCST_ID TO 10",
    });
  }

  // A new patient with a policy, a status, a card, a referral and an attachment.
  void Fill(TPerson& person) {
    // The sex is not set anywhere in this method; it follows from the ending of "ильич" below, and
    // the saved "М" depends on that.
    person.PrsHist->SetSurname("кузнецов");
    person.PrsHist->SetName("олег");
    person.PrsHist->SetPatronymic("ильич");
    person.PrsHist->SetDtUpdate(D(1, 3, 2024));
    person.DtBith = D(5, 5, 1985);
    person.Snils = "333-333-333 33";
    person.KladrCdReg = "7200000100000";
    person.StrtCdReg = "72000001000001";
    person.KladrCdPlc = "0000000000000";  // not in the classifier
    // Three groups of a three-digit number and a letter, for house, block and building: 012А, 003Б
    // and 004В are saved split up as 12 and А, 3 and Б, 4 and В.
    person.HsKeyReg = "012А003Б004В";
    person.KvReg = "15";
    person.PaspSer = "71 05";
    person.Notes = "аллергия на пенициллин";

    // AddNew returns the index of the new entry and Item gives access to it, so the reference
    // writes straight into the patient's own list. The other four lists are filled the same way.
    TPrsIns& ins = *person.InsLst->Item(person.InsLst->AddNew(&dtMdObj()));
    ins.TppCd = 1;
    ins.DtBeg = D(1, 1, 2024);
    ins.PolicyNmb = "7250000000000001";
    ins.PlcyTpID = 3;
    // Only the insurer's code is given; Save has to find the id 40 that belongs to it.
    ins.InsCmp->SetInscCde("72001");
    TPrsScSt& st = *person.ScStLst->Item(person.ScStLst->AddNew(&dtMdObj()));
    st.ScStID = 2;
    st.JobID = 1;
    st.DtBeg = D(1, 2, 2024);
    TPrsCrd& crd = *person.CrdLst->Item(person.CrdLst->AddNew(&dtMdObj()));
    crd.Podr->SetID(3);
    crd.CrdNmb = "А-100";
    TPrsDir& dir = *person.DirLst->Item(person.DirLst->AddNew(&dtMdObj()));
    dir.Lpu->SetID(2);
    dir.SetDirDt(D(4, 3, 2024));
    dir.DirNmb = "17";
    TPrsLPU& lpu = *person.LPULst->Item(person.LPULst->AddNew(&dtMdObj()));
    lpu.LpuID = 1;
    lpu.SetDtBeg(D(1, 1, 2023));
  }
};

TEST_F(PersonSaveTest, ASaveWritesThePatientItsNameRecordAndEveryList) {
  TPerson person{&dtMdObj()};
  Fill(person);
  ASSERT_TRUE(person.Save(nullptr)) << person.ErrorMsg();
  ASSERT_EQ(person.ID(), 201);

  EXPECT_EQ(scalar("SELECT ADDR_ID_REG FROM PERSON WHERE PRS_CD = 201").asInt(), 900);
  EXPECT_EQ(scalar("SELECT STRT_ID_REG FROM PERSON WHERE PRS_CD = 201").asInt(), 950);
  // An address code missing from the classifier is stored as NULL and does not stop the save,
  // unlike an unknown insurer code.
  EXPECT_TRUE(scalar("SELECT ADDR_ID_PLC FROM PERSON WHERE PRS_CD = 201").isNull());
  // In SQL a NULL operand makes the whole concatenation NULL, so a single missing part of the
  // house key would fail this comparison.
  EXPECT_EQ(scalar("SELECT PRS_HS_NMB_REG || PRS_HS_LIT_REG || '/' || PRS_CRPS_NMB_REG || "
                   "PRS_CRPS_LIT_REG || '/' || PRS_STRN_NMB_REG || PRS_STRN_LIT_REG FROM PERSON "
                   "WHERE PRS_CD = 201")
                .text(),
            "12А/3Б/4В");
  EXPECT_EQ(scalar("SELECT PRS_HS_KEY_REG FROM PERSON WHERE PRS_CD = 201").text(), "012А003Б004В");
  EXPECT_EQ(scalar("SELECT REC_STATUS FROM PERSON WHERE PRS_CD = 201").text(), "A");
  EXPECT_EQ(scalar("SELECT PRS_NOTES FROM PERSON WHERE PRS_CD = 201").text(),
            "аллергия на пенициллин");
  EXPECT_EQ(scalar("SELECT PRS_SURNAME || ' ' || PRS_NAME || ' ' || PRS_PATRONYMIC || ' ' || "
                   "PRS_SEX FROM PERSHIST WHERE PRS_ID = 201")
                .text(),
            "Кузнецов Олег Ильич М");
  EXPECT_EQ(scalar("SELECT INSC_CD FROM PERSINS WHERE PRS_CD = 201").asInt(), 40);
  EXPECT_EQ(scalar("SELECT PRSINS_POLICY_NMB FROM PERSINS WHERE PRS_CD = 201").text(),
            "7250000000000001");
  EXPECT_EQ(scalar("SELECT JOB_ID FROM PERSSOCST WHERE PRS_CD = 201").asInt(), 1);
  EXPECT_EQ(
      scalar("SELECT PRSCRD_NMB FROM PERSCRD WHERE PRS_CD = 201 AND PRSCRD_SUFF_CD IS NULL").text(),
      "А-100");
  // The referral kind was never set and is NULL; COALESCE turns it into the 0 of "17/0", as the
  // concatenation would otherwise be NULL.
  EXPECT_EQ(scalar("SELECT PRSDIR_NMB || '/' || COALESCE(DIRKND_ID, 0) FROM PERSDIR WHERE "
                   "PRS_CD = 201 AND LPU_ID = 2")
                .text(),
            "17/0");
  EXPECT_EQ(
      scalar("SELECT LPU_ID FROM PERSLPU WHERE PRS_ID = 201 AND PRSLPU_DT_END IS NULL").asInt(), 1);

  // Saved again (find or insert): the patient is found and nothing is written twice.
  TPerson again{&dtMdObj()};
  Fill(again);
  ASSERT_TRUE(again.Save(nullptr)) << again.ErrorMsg();
  EXPECT_EQ(again.ID(), 201);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM PERSON").asInt(), 3);
  // Each entry carries its own WHERE clause because the key column is PRS_ID in some tables and
  // PRS_CD in others.
  for (const char* table :
       {"PERSHIST WHERE PRS_ID = 201", "PERSINS WHERE PRS_CD = 201", "PERSSOCST WHERE PRS_CD = 201",
        "PERSCRD WHERE PRS_CD = 201", "PERSDIR WHERE PRS_CD = 201", "PERSLPU WHERE PRS_ID = 201"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(scalar(std::string{"SELECT COUNT(*) FROM "} + table).asInt(), 1);
  }

  // The policy list loads back from the database with the insurer's code.
  TPrsInsLst policies{&dtMdObj()};
  policies.SetParentID(201);
  ASSERT_TRUE(policies.LoadAll()) << policies.ErrorMsg();
  ASSERT_EQ(policies.Count(), 1);
  EXPECT_EQ(policies.Item(0)->InsCmp->InscCde, "72001");
  EXPECT_EQ(policies.Item(0)->DtBeg, D(1, 1, 2024));
}

TEST_F(PersonSaveTest, APolicyOfAnUnknownInsurerStopsTheSave) {
  TPerson person{&dtMdObj()};
  Fill(person);
  // Replaces the valid code that Fill put in, leaving this as the one difference from the save
  // that succeeds.
  person.InsLst->Item(0)->InsCmp->SetInscCde("99999");
  EXPECT_FALSE(person.Save(nullptr));
  EXPECT_EQ(person.ErrorMsg(), "Значение поля 'СМО' не найдено в справочнике 'СМО'");
}

TEST_F(PersonSaveTest, TheXmlRoundTripKeepsThePatientItsPoliciesAndStatuses) {
  TPerson person{&dtMdObj()};
  // The tag names the patient's element, so it has to be set before SaveToXML; findElement below
  // looks for the same name.
  person.SetXMLTag("PrsObj");
  Fill(person);
  person.SetID(201);
  xml::Document doc = xml::newDocument("PrsLst");
  ASSERT_TRUE(person.SaveToXML(xml::root(doc))) << person.ErrorMsg();
  // Writing to bytes and parsing them again puts the Cyrillic text through the encoding, which
  // handing over the tree in memory would not test.
  xml::Document back = xml::parseDocument(xml::documentBytes(doc));

  TPerson read{&dtMdObj()};
  xmlNode* node = xml::findElement(xml::root(back), "PrsObj");
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(read.LoadFromXML(node)) << read.ErrorMsg();
  EXPECT_EQ(read.ID(), 201);
  EXPECT_EQ(read.PrsHist->Surname(), "Кузнецов");
  EXPECT_EQ(read.PrsHist->Name(), "Олег");
  EXPECT_EQ(read.PrsHist->PatronymicText(), "Ильич");
  EXPECT_EQ(read.PrsHist->Sex(), "М");
  EXPECT_EQ(read.DtBith, D(5, 5, 1985));
  ASSERT_EQ(read.InsLst->Count(), 1);
  const TPrsIns& ins = *read.InsLst->Item(0);
  EXPECT_EQ(ins.TppCd, 1);
  EXPECT_EQ(ins.DtBeg, D(1, 1, 2024));
  // Unset values must come back as Null, not as an empty text or a zero date.
  EXPECT_TRUE(ins.DtEnd.isNull());
  EXPECT_EQ(ins.PolicyNmb.text(), "7250000000000001");
  EXPECT_TRUE(ins.PolicySer.isNull());
  EXPECT_EQ(ins.PlcyTpID.asInt(), 3);
  EXPECT_EQ(ins.InsCmp->InscCde, "72001");
  ASSERT_EQ(read.ScStLst->Count(), 1);
  EXPECT_EQ(read.ScStLst->Item(0)->ScStID.asInt(), 2);
  EXPECT_EQ(read.ScStLst->Item(0)->JobID.asInt(), 1);
  EXPECT_EQ(read.ScStLst->Item(0)->DtBeg, D(1, 2, 2024));
  EXPECT_TRUE(read.ScStLst->Item(0)->DtEnd.isNull());
  // Cards, referrals and attachments are not part of the patient's XML.
  EXPECT_EQ(read.CrdLst->Count(), 0);

  // What was read saves as the patient it describes, with its policy and status.
  read.SetID(-1);
  ASSERT_TRUE(read.Save(nullptr)) << read.ErrorMsg();
  EXPECT_EQ(read.ID(), 201);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM PERSINS WHERE PRS_CD = 201").asInt(), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM PERSSOCST WHERE PRS_CD = 201").asInt(), 1);
}

// The return value of CheckDependents says whether the check could be carried out, and
// HasDependents holds its finding; with an account row present the first is still true and the
// message names the table. The name records and statuses patient 7 already has do not count as
// dependents.
TEST_F(PersonTest, DependentsAndTheReplacementCode) {
  TPerson person{&dtMdObj()};
  person.SetID(7);
  ASSERT_TRUE(person.CheckDependents()) << person.ErrorMsg();
  EXPECT_FALSE(person.HasDependents());
  execute({"INSERT INTO PERSACCOUNT (PRSACC_ID, PRS_ID) VALUES (1, 7)"});
  ASSERT_TRUE(person.CheckDependents()) << person.ErrorMsg();
  EXPECT_TRUE(person.HasDependents());
  EXPECT_EQ(person.ErrorMsg(),
            "Существуют зависимые объекты в таблице \"Лицевой счет пациента\" (PERSACCOUNT)");

  // A replacement must be the code of an existing patient, and 8 is one. An unknown number and a
  // text that is no number both give false with a message.
  EXPECT_TRUE(person.SetReplaceCodeText("8")) << person.ErrorMsg();
  EXPECT_EQ(person.ReplaceCode(), 8);
  EXPECT_FALSE(person.SetReplaceCodeText("55"));
  EXPECT_EQ(person.ErrorMsg(), "Указанный код замены: '55' не найден");
  EXPECT_FALSE(person.SetReplaceCodeText("x"));
  EXPECT_FALSE(person.ErrorMsg().empty());
}

}  // namespace
}  // namespace modeltest
