// Registry types: each criterion with a row that meets it and one that just misses it, the
// priority order, and the substitution over a list of kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "calc/rules/ree_types.h"
#include "platform/ui/scripted_front_end.h"
#include "ree_rows.h"

namespace calctest {
namespace {

// The type code most tests expect in REETP_CD. Type codes and criterion numbers are separate
// series: one test gives type 8 to criterion 7, and kType itself serves a different criterion from
// case to case. Tests that need a second type take another code, so the column shows which type
// won.
constexpr int kType = 7;

// One row of REETPPRM. A field left out stays Null, which means the parameter row does not name
// that condition. Ages are written as years.months, so 65.11 is 65 years and 11 months, not a
// decimal fraction. Designated initializers must keep the order of declaration, so .dsun comes
// before .usl and .ageTo before .sex.
struct Prm {
  var::Variant dsun{}, usl{}, uslgrp{}, scst{}, prvlg{}, ageFrom{}, ageTo{}, sex{}, visgl{};
};

// Builds the catalogue of criteria, types and parameters plus the patient data, then runs the type
// assignment over the rows of ReeRowsDb. The helpers are public, and the using declarations
// republish three of the base's, because the setup functions of CritCase call them from outside
// the class.
class ReeTypesTest : public ReeRowsDb {
 public:
  using CalcDb::Service;
  using CalcDb::Sql;
  using CalcDb::Visit;

  ReeTypesTest() {
    // Policies: 21 without series and number, 22 with a number only.
    Sql("INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_DT_BEG) VALUES (21, 1, 1, "
        "101, ?)",
        {D(1, 1, 2020)});
    // Rows refer to a policy by its id alone: tests also put policy 21 on rows of patients 2 and 3
    // and expect it to count, although PERSINS lists it under patient 1. Changing the numbers of
    // 21 or 22 would therefore affect cases of several patients.
    Sql("INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_POLICY_NMB, "
        "PRSINS_DT_BEG) VALUES (22, 2, 1, 101, '5100000000000022', ?)",
        {D(1, 1, 2020)});
  }

  // The criterion with the smaller priority number goes first: with 10 and 20, a row that meets
  // both takes the type of the one at 10. Passing 0 for checked switches the criterion off.
  void Criterion(int id, int priority, int checked = 1) {
    Sql("INSERT INTO REETPCRIT (REETPCRT_ID, REETPCRT_CHECKED, REETPCRT_PRTY) VALUES (?, ?, ?)",
        {id, checked, priority});
  }
  // USLTP_ID is fixed at 1, so the type covers services of that service type only; a test that
  // needs another value or a Null writes its own SQL. With snils set to 1 a status or privilege
  // counts only for a patient whose PERSON row has an insurance number.
  void Type(int code, int crit, int snils = 0, int enabled = 1) {
    Sql("INSERT INTO REETYPE (REETP_CD, REETPCRT_ID, REETP_ENABLED, REETP_SNILS_REQ, USLTP_ID) "
        "VALUES (?, ?, ?, ?, 1)",
        {code, crit, enabled, snils});
  }
  // Adds one parameter row, and a type may have several. Conditions within one row must hold
  // together, while meeting any one of the rows is enough, so two calls are not the same as one
  // call with both sets of fields.
  void Param(int code, const Prm& p) {
    Sql("INSERT INTO REETPPRM (REETP_CD, DSUN_CD, USL_ID, USLGRP_CD, SCST_ID, PRVLG_ID, "
        "VIS_AGE_EXT_BEG, VIS_AGE_EXT_END, PRS_SEX, VISGL_CD) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?)",
        {code, p.dsun, p.usl, p.uslgrp, p.scst, p.prvlg, p.ageFrom, p.ageTo, p.sex, p.visgl});
  }
  // Without the last argument the insurance number is Null, which fails the types that require
  // one. Age criteria need this row for the birth date, so a patient never entered here has no age
  // and meets none of them.
  void Person(int prs, var::Date birth, var::Variant snils = {}) {
    Sql("INSERT INTO PERSON (PRS_CD, PRS_DT_BITH, PRS_SNILS) VALUES (?, ?, ?)",
        {prs, birth, snils});
  }
  // A Null end leaves the period open, but a Null begin means the period never holds. The id comes
  // from a generator, so a test can give one patient several periods.
  void SocSt(int prs, int scst, var::Variant from, var::Variant to = {}) {
    Sql("INSERT INTO PERSSOCST (PRSSCST_ID, PRS_CD, SCST_ID, PRSSCST_DT_BEG, PRSSCST_DT_END) "
        "VALUES (GEN_ID(GEN_PRSSCST_ID, 1), ?, ?, ?, ?)",
        {prs, scst, from, to});
  }
  // Unlike SocSt, the caller supplies the id, so two privileges in one test need different ones.
  // Null dates act as they do for a status: an open end holds on, a missing begin never holds.
  void Privilege(int id, int prs, int prvlg, var::Variant from, var::Variant to = {}) {
    Sql("INSERT INTO PERSPRVLG (PRSPRVLG_ID, PRS_CD, PRVLG_ID, PRSPRVLG_DT_BEG, PRSPRVLG_DT_END) "
        "VALUES (?, ?, ?, ?, ?)",
        {id, prs, prvlg, from, to});
  }
  // Person writes no sex, so this is where a test sets it. The update date of 01.01.2000 lies well
  // before the dates of the registry rows.
  void History(int prs, const std::string& sex) {
    Sql("INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_SEX, PRS_DT_UPDATE) "
        "VALUES (GEN_ID(GEN_PRSHIST_ID, 1), ?, 'Иванова', 'Анна', ?, ?)",
        {prs, sex, D(1, 1, 2000)});
  }

  // Policy 23 with a series only.
  void PolicyWithSeriesOnly() {
    Sql("INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_POLICY_SER, "
        "PRSINS_DT_BEG) VALUES (23, 2, 1, 101, 'АБ', ?)",
        {D(1, 1, 2020)});
  }

  // Both passes for the kind in one committed transaction.
  bool Assign(int kindId = kOmsKind, std::vector<int> passes = {1, 2}) {
    TReeHdItmParam kind = LoadKind(kindId);
    dtMdObj.WriteTransaction().start();
    // Pass order matters to the result: pass 1 leaves rows with RGNTP_CD 2 untyped and pass 2
    // picks them up. A caller that wants to see one pass on its own hands in a list of one.
    for (int pass : passes)
      if (!types.SetReeTypes(kind, pass)) {
        // Undoes the earlier passes too, because they share the transaction, and closes it so that
        // a later call can start a new one. The caller then reads the reason from
        // engine.LastError().
        dtMdObj.WriteTransaction().rollback();
        return false;
      }
    dtMdObj.WriteTransaction().commit();
    return true;
  }

  TReeTypes types{engine};
};

// One criterion, one type with its parameter rows and patient data; the first row inserted
// meets the criterion, the second just misses it.
struct CritCase {
  // Also becomes the last part of the test's name, so it has to be unique within its table and
  // made of letters and digits only, as GoogleTest requires.
  const char* name;
  int crit;
  // Runs after the criterion and the type exist and before the two rows are inserted. It adds what
  // the case needs besides those: parameters, patients, periods, policies.
  std::function<void(ReeTypesTest&)> setup;
  ReeRow meets;
  ReeRow misses;
  // Stands last so that a case can leave it out; the cases that test the insurance number end with
  // a bare 1.
  int snils = 0;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failure messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const CritCase& c, std::ostream* out) {
  *out << c.name;
}

class CriterionTest : public ReeTypesTest, public ::testing::WithParamInterface<CritCase> {};

// A single criterion and a single type are on file, so a typed second row can only mean that the
// criterion was too wide, and an untyped first row that it was too narrow.
TEST_P(CriterionTest, TypesTheRowThatMeetsItOnly) {
  const CritCase& c = GetParam();
  Criterion(c.crit, 10);
  Type(kType, c.crit, c.snils);
  c.setup(*this);
  InsertRow(c.meets);
  InsertRow(c.misses);
  ASSERT_TRUE(Assign()) << engine.LastError();
  // Column returns the rows in insertion order with Null as -1, so the pair reads: the first row
  // has the type, the second has none.
  EXPECT_EQ(Column("REETP_CD"), (std::vector<std::int64_t>{kType, -1}));
}

// Covers the criteria from 1 to 18 except 15, which does not exist. A match also types the other
// rows that share its key, so the two rows of a case must differ in patient, in visit date or in
// course or case id (40 and 41, 60 and 61). Otherwise the second would be typed along with the
// first and the case would fail for the wrong reason.
const CritCase kCriteria[] = {
    // Diagnosis and service.
    {"DiagnosisAndService",
     1,
     [](ReeTypesTest& t) { t.Param(kType, {.dsun = "I10", .usl = kVisitUsl}); },
     {.dsun = "I10"},
     {.prs = 2, .usl = kTeleUsl, .dsun = "I10"}},
    {"Diagnosis",
     4,
     [](ReeTypesTest& t) { t.Param(kType, {.dsun = "I10"}); },
     {.dsun = "I10"},
     {.prs = 2, .dsun = "I11"}},
    // A psychiatric course row is typed by the diagnosis...
    {"DiagnosisTypesAPsychiatricCourse",
     4,
     [](ReeTypesTest& t) { t.Param(kType, {.dsun = "F20"}); },
     {.selr = 4, .prscs = 70, .dsun = "F20"},
     {.prs = 2, .selr = 4, .prscs = 71, .dsun = "F21"}},
    // ...but not by the service.
    {"ServiceOfABillableRow",
     5,
     [](ReeTypesTest& t) { t.Param(kType, {.usl = kVisitUsl}); },
     {},
     {.prs = 2, .closed = 0}},
    {"ServiceSkipsAPsychiatricCourse",
     5,
     [](ReeTypesTest& t) { t.Param(kType, {.usl = kVisitUsl}); },
     {.selr = 6},
     {.prs = 2, .selr = 4, .prscs = 71}},
    {"PolicyWithoutSeriesAndNumber",
     6,
     [](ReeTypesTest&) {},
     {.prsins = 21},
     {.prs = 2, .prsins = 22}},
    {"DiagnosisAndPolicyWithoutNumber",
     13,
     [](ReeTypesTest& t) { t.Param(kType, {.dsun = "I10"}); },
     {.dsun = "I10", .prsins = 21},
     {.prs = 2, .dsun = "I10", .prsins = 22}},

    // Social status from 01.03 without end: a visit of 01.03 holds it, one of 28.02 not.
    {"StatusAtTheVisitDate",
     2,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.scst = 5});
       c.SocSt(1, 5, D(1));
     },
     {.visDt = D(1)},
     {.visDt = D(28, 2)}},
    // A course must lie within the status: 01.03-10.03 does, 25.02-10.03 does not.
    {"StatusOverTheWholeCourse",
     2,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.scst = 5});
       c.SocSt(1, 5, D(1));
     },
     {.selr = 2, .visDt = {}, .dtBeg = D(1), .dtEnd = D(10), .prscs = 40},
     {.selr = 2, .visDt = {}, .dtBeg = D(25, 2), .dtEnd = D(10), .prscs = 41}},
    // Status 01.01-15.03: a course 01.03-20.03 ends after it.
    {"StatusEndingBeforeTheCourseEnds",
     2,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.scst = 5});
       c.SocSt(1, 5, D(1, 1), D(15));
     },
     {.selr = 3, .visDt = {}, .dtBeg = D(1), .dtEnd = D(15), .prssl = 60},
     {.selr = 3, .visDt = {}, .dtBeg = D(1), .dtEnd = D(20), .prssl = 61}},
    // Any period of the status counts, not only the first one stored.
    {"StatusInALaterPeriod",
     2,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.scst = 5});
       // This period ended on 31.01.2023 and the next one begins on 01.03.2024. The visit of 15.03
       // lies in the second, while the one of 15.02.2024 falls into the gap between them.
       c.SocSt(1, 5, D(1, 1, 2023), D(31, 1, 2023));
       c.SocSt(1, 5, D(1));
     },
     {.visDt = D(15)},
     {.visDt = D(15, 2)}},
    {"StatusRequiresTheInsuranceNumber",
     2,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.scst = 5});
       c.SocSt(1, 5, D(1, 1));
       // Both patients hold the status on the visit date, so the number in PERSON is all that
       // separates them. The 1 at the end of the case makes the type require it.
       c.SocSt(2, 5, D(1, 1));
       c.Person(1, D(1, 1, 1980), "123-456-789 01");
       c.Person(2, D(1, 1, 1980));
     },
     {},
     {.prs = 2, .prsPar = 2},
     1},

    // Privilege 01.01-31.01: held at a visit of 31.01, not on 01.02.
    {"PrivilegeAtTheVisitDate",
     3,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.prvlg = 9});
       c.Privilege(1, 1, 9, D(1, 1), D(31, 1));
     },
     {.visDt = D(31, 1)},
     {.visDt = D(1, 2)}},
    // A course needs the privilege at its begin only.
    {"PrivilegeAtTheCourseBegin",
     3,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.prvlg = 9});
       c.Privilege(1, 1, 9, D(1, 1), D(31, 1));
     },
     {.selr = 2, .visDt = {}, .dtBeg = D(31, 1), .dtEnd = D(20), .prscs = 40},
     {.selr = 2, .visDt = {}, .dtBeg = D(1, 2), .dtEnd = D(20), .prscs = 41}},
    {"PrivilegeInALaterPeriod",
     3,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.prvlg = 9});
       c.Privilege(1, 1, 9, D(1, 1, 2022), D(31, 12, 2022));
       // The visit that misses is on 29.02, one day before this period begins and long after the
       // first has ended.
       c.Privilege(2, 1, 9, D(1));
     },
     {},
     {.visDt = D(29, 2)}},

    // Status and service group: a course 01.03-20.03 holds a status 01.01-15.03 at its begin.
    {"StatusAndGroupAtTheCourseBegin",
     11,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.uslgrp = 3, .scst = 5});
       // Criterion 2 rejects a course that outlasts the status by five days in the same way,
       // because there the whole course must fit. Here only the begin counts: 01.03 is inside,
       // 16.03 is one day past the end.
       c.SocSt(1, 5, D(1, 1), D(15));
     },
     {.selr = 2, .visDt = {}, .dtBeg = D(1), .dtEnd = D(20), .prscs = 40},
     {.selr = 2, .visDt = {}, .dtBeg = D(16), .dtEnd = D(20), .prscs = 41}},
    {"StatusOfAnotherGroup",
     11,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.uslgrp = 3, .scst = 5});
       // Patient 2 holds status 6, which the type names, but only together with group 4, and his
       // service is in group 3. Group and status have to come from the same parameter row.
       c.Param(kType, {.uslgrp = 4, .scst = 6});
       c.SocSt(1, 5, D(1, 1));
       c.SocSt(2, 6, D(1, 1));
     },
     {},
     {.prs = 2}},
    // Privilege and group: the privilege's end is not tested, its begin is.
    {"PrivilegeAndGroupAfterItsEnd",
     12,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.uslgrp = 3, .prvlg = 9});
       // For the same privilege criterion 3 already rejects a visit of 01.02. Here 15.02 still
       // counts, and the visit that misses, 31.12.2023, is one day before the begin.
       c.Privilege(1, 1, 9, D(1, 1), D(31, 1));
     },
     {.visDt = D(15, 2)},
     {.visDt = D(31, 12, 2023)}},

    // Age ranges are inclusive, in years and months: 18.00 is within 18.00-65.11, 17.11 is not.
    {"AgeExactlyAtTheLowerBound",
     16,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.usl = kVisitUsl, .ageFrom = 18.0, .ageTo = 65.11});
       // On the visit date 15.03.2024 this patient turns 18 exactly, giving 18.00. The next one,
       // born a day later, is still 17 years and 11 months old.
       c.Person(1, D(15, 3, 2006));
       c.Person(2, D(16, 3, 2006));
     },
     {},
     {.prs = 2}},
    // 65 years and 11 months is within, 66 years not.
    {"AgeAtTheUpperBound",
     16,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.usl = kVisitUsl, .ageFrom = 18.0, .ageTo = 65.11});
       // The last day inside the range: 66 is reached on 16.03.2024, one day after the visit, so
       // the age is still 65.11. Patient 2 has his birthday on the visit date and is 66.00.
       c.Person(1, D(16, 3, 1958));
       c.Person(2, D(15, 3, 1958));
     },
     {},
     {.prs = 2}},
    // A course's age is taken at its end.
    {"AgeOfACourseAtItsEnd",
     16,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.usl = kCourseUsl, .ageFrom = 18.0, .ageTo = 99.0});
       // Both courses begin on 01.03, when the patient is 17. The one ending on 20.03 reaches his
       // birthday and gives 18.00; the one ending on 19.03 gives 17.11.
       c.Person(1, D(20, 3, 2006));
     },
     {.usl = kCourseUsl, .selr = 5, .visDt = {}, .dtBeg = D(1), .dtEnd = D(20), .prscs = 40},
     {.usl = kCourseUsl, .selr = 5, .visDt = {}, .dtBeg = D(1), .dtEnd = D(19), .prscs = 41}},
    {"AgeOfPoliciesWithoutNumber",
     18,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.usl = kVisitUsl, .ageFrom = 0.0, .ageTo = 99.11});
       // Both patients are 44 years and 2 months old and within the range, so the policy decides:
       // 21 has neither series nor number, 22 has a number.
       c.Person(1, D(1, 1, 1980));
       c.Person(2, D(1, 1, 1980));
     },
     {.prsins = 21},
     {.prs = 2, .prsins = 22}},
    {"AgeInTheTypesRangeWithAPolicy",
     7,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.ageFrom = 0.0, .ageTo = 17.11});
       // One range out of several is enough. Born on 01.01.1950, patient 1 is 74.02 on 15.03.2024
       // and falls into this second range; patient 2, born in 1980, is 44.02 and falls between the
       // two.
       c.Param(kType, {.ageFrom = 60.0, .ageTo = 99.11});
       c.Person(1, D(1, 1, 1950));
       c.Person(2, D(1, 1, 1980));
     },
     {.prsins = 21},
     {.prs = 2, .prsins = 22}},
    // The same bounds for the type's own ranges: 18.00 and 65.11 are within, 17.11 and 66.00
    // are not.
    {"TypesRangeAtItsLowerBound",
     7,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.ageFrom = 18.0, .ageTo = 65.11});
       c.Person(1, D(15, 3, 2006));
       c.Person(2, D(16, 3, 2006));
     },
     {.prsins = 21},
     {.prs = 2, .prsins = 22}},
    {"TypesRangeAtItsUpperBound",
     7,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.ageFrom = 18.0, .ageTo = 65.11});
       c.Person(1, D(16, 3, 1958));
       c.Person(2, D(15, 3, 1958));
     },
     {.prsins = 21},
     {.prs = 2, .prsins = 22}},
    {"AgeInTheTypesRangeNeedsAPolicy",
     7,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.ageFrom = 0.0, .ageTo = 99.11});
       // Both patients are 74.02 and within the range, so the missing policy alone rules out the
       // second row.
       c.Person(1, D(1, 1, 1950));
       c.Person(2, D(1, 1, 1950));
     },
     {.prsins = 21},
     {.prs = 2}},
    {"AgeInTheTypesRangeWithoutPolicyNumber",
     17,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.ageFrom = 0.0, .ageTo = 99.11});
       c.Person(1, D(1, 1, 1950));
       c.Person(2, D(1, 1, 1950));
     },
     {.prsins = 21},
     {.prs = 2, .prsins = 22}},
    {"GroupServiceWithItsAgeRange",
     10,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.uslgrp = 3, .ageFrom = 0.0, .ageTo = 17.11});
       // The upper bound is tested here, so the birth dates swap sides against the cases at 18.00:
       // born on 16.03.2006 is 17.11 and inside, born on 15.03.2006 is 18.00 and outside.
       c.Person(1, D(16, 3, 2006));
       c.Person(2, D(15, 3, 2006));
     },
     {},
     {.prs = 2}},
    {"DiagnosisWithItsAgeRange",
     14,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.dsun = "I10", .ageFrom = 40.0, .ageTo = 50.0});
       // On 15.03.2024 this patient is 44.02, within 40.00 to 50.00; the other, ten years older,
       // is 54.02. The diagnosis is the same on both rows.
       c.Person(1, D(1, 1, 1980));
       c.Person(2, D(1, 1, 1970));
     },
     {.dsun = "I10"},
     {.prs = 2, .dsun = "I10"}},

    // The service's group, billed under the patient himself.
    {"GroupOfThePatientsOwnRow",
     8,
     [](ReeTypesTest& t) { t.Param(kType, {.uslgrp = 3}); },
     {},
     {.prs = 2, .prsPar = 5}},
    // Completed case of a visit with a closing service: service, sex, visit goal, age.
    {"CaseBySexGoalAndAge",
     9,
     [](ReeTypesTest& t) {
       auto& c = t;
       c.Param(kType, {.usl = kVisitUsl, .ageFrom = 18.0, .ageTo = 99.11, .sex = "Ж", .visgl = 2});
       for (int prs : {1, 2}) {
         c.Person(prs, D(1, 1, 1980));
         c.Visit(prs, prs, D(15));
         c.Service(prs, prs, kVisitUsl);
         // Marks the service as the closing one of its case. 59 + prs gives 60 and 61, the
         // PRSSL_ID values of the two registry rows below, which is how a row finds its visit;
         // changing one side breaks the link.
         c.Sql("UPDATE VISITUSL SET PRSSL_CLOSED = 1, PRSSL_ID = ? WHERE VISUSL_ID = ?",
               {59 + prs, prs});
       }
       // The two patients share age and service. They differ in sex, and their rows also differ in
       // VISMD_CD.
       c.History(1, "Ж");
       c.History(2, "М");
     },
     {.selr = 3, .prssl = 60, .vismd = 1},
     {.prs = 2, .selr = 3, .prssl = 61, .vismd = 2}},
};

// The conditions at their edges, as the database decides them: trailing blanks of a diagnosis do
// not count (leading ones and the case do), a Null compares with nothing, a period that ends or
// begins on the date holds, a policy with a series only has a number.
const CritCase kEdges[] = {
    {"DiagnosisOfTheTypeWithATrailingBlank",
     4,
     [](ReeTypesTest& t) { t.Param(kType, {.dsun = "I10 "}); },
     {.dsun = "I10"},
     {.prs = 2, .dsun = " I10"}},
    {"DiagnosisOfTheRowWithTrailingBlanks",
     1,
     [](ReeTypesTest& t) { t.Param(kType, {.dsun = "I10", .usl = kVisitUsl}); },
     {.dsun = "I10  "},
     {.prs = 2, .dsun = "i10"}},
    {"DiagnosisAndServiceOfOneParameterRow",
     1,
     [](ReeTypesTest& t) {
       t.Param(kType, {.dsun = "I10", .usl = kTeleUsl});
       // The second row has diagnosis I10 and the visit service. The type names both, but in
       // different parameter rows, so no single row is met.
       t.Param(kType, {.dsun = "J06", .usl = kVisitUsl});
     },
     {.usl = kTeleUsl, .dsun = "I10"},
     {.prs = 2, .dsun = "I10"}},
    {"RowWithoutDiagnosis",
     4,
     [](ReeTypesTest& t) {
       t.Param(kType, {.dsun = "I10"});
       // This parameter row has a Null diagnosis, as the second registry row has. Were Null taken
       // to equal Null, that row would be typed.
       t.Param(kType, {.usl = kVisitUsl});
     },
     {.dsun = "I10"},
     {.prs = 2}},
    {"PolicyWithASeriesOnly",
     6,
     [](ReeTypesTest& t) { t.PolicyWithSeriesOnly(); },
     {.prsins = 21},
     {.prs = 2, .prsins = 23}},
    {"PolicyNotOnFile", 6, [](ReeTypesTest&) {}, {.prsins = 21}, {.prs = 2, .prsins = 99}},
    {"DiagnosisAndPolicyWithASeriesOnly",
     13,
     [](ReeTypesTest& t) {
       t.Param(kType, {.dsun = "I10"});
       t.PolicyWithSeriesOnly();
     },
     {.dsun = "I10", .prsins = 21},
     {.prs = 2, .dsun = "I10", .prsins = 23}},
    {"AgeWithAPolicyWithASeriesOnly",
     17,
     [](ReeTypesTest& t) {
       t.Param(kType, {.ageFrom = 0.0, .ageTo = 99.11});
       t.Person(1, D(1, 1, 1950));
       t.Person(2, D(1, 1, 1950));
       t.PolicyWithSeriesOnly();
     },
     {.prsins = 21},
     {.prs = 2, .prsins = 23}},
    {"AgeNeedsThePatientOnFile",
     7,
     [](ReeTypesTest& t) {
       t.Param(kType, {.ageFrom = 0.0, .ageTo = 99.11});
       // Patient 2 is left out of PERSON on purpose. His row carries the same policy as the first,
       // so only the missing birth date can keep it untyped.
       t.Person(1, D(1, 1, 1950));
     },
     {.prsins = 21},
     {.prs = 2, .prsins = 21}},
    {"AgeOfABillableRowOnly",
     7,
     [](ReeTypesTest& t) {
       t.Param(kType, {.ageFrom = 0.0, .ageTo = 99.11});
       t.Person(1, D(1, 1, 1950));
       t.Person(2, D(1, 1, 1950));
     },
     {.prsins = 21},
     {.prs = 2, .closed = 0, .prsins = 21}},
    {"ServiceNotInTheCatalogue",
     5,
     [](ReeTypesTest& t) {
       t.Param(kType, {.usl = kVisitUsl});
       // The type does name service 9999, so the row fails only because USL has no such service.
       t.Param(kType, {.usl = 9999});
     },
     {},
     {.prs = 2, .usl = 9999}},
    {"ServiceOfAnotherServiceType",
     5,
     [](ReeTypesTest& t) {
       t.Param(kType, {.usl = kVisitUsl});
       t.Param(kType, {.usl = kCourseUsl});
       // Type wrote service type 1 for kType. Moving the course service to type 2 takes it out of
       // the type's reach even though a parameter row names it.
       t.Sql("UPDATE USL SET USLTP_ID = 2 WHERE USL_CD = ?", {kCourseUsl});
     },
     {},
     {.prs = 2, .usl = kCourseUsl}},
    {"GroupOfARowWithoutPayer",
     8,
     [](ReeTypesTest& t) { t.Param(kType, {.uslgrp = 3}); },
     {},
     {.prs = 2, .prsPar = {}}},
    {"GroupOfABillableRowOnly",
     8,
     [](ReeTypesTest& t) { t.Param(kType, {.uslgrp = 3}); },
     {},
     {.prs = 2, .prsPar = 2, .selr = 4, .prscs = 71}},

    // Statuses: ending on the visit's date holds, ending the day before not; a period without a
    // begin holds never; a visit without a date holds none.
    {"StatusEndingOnTheVisitDate",
     2,
     [](ReeTypesTest& t) {
       t.Param(kType, {.scst = 5});
       t.SocSt(1, 5, D(1, 1), D(15));
       t.SocSt(2, 5, D(1, 1), D(14));
     },
     {},
     {.prs = 2, .prsPar = 2}},
    {"StatusWithoutABeginDate",
     2,
     [](ReeTypesTest& t) {
       t.Param(kType, {.scst = 5});
       t.SocSt(1, 5, D(15));
       t.SocSt(2, 5, var::Variant{});
     },
     {},
     {.prs = 2, .prsPar = 2}},
    {"StatusOfAVisitWithoutDate",
     2,
     [](ReeTypesTest& t) {
       t.Param(kType, {.scst = 5});
       t.SocSt(1, 5, D(1, 1));
     },
     {},
     {.visDt = {}}},
    {"StatusTheTypeDoesNotName",
     2,
     [](ReeTypesTest& t) {
       t.Param(kType, {.scst = 5});
       t.SocSt(1, 5, D(1, 1));
       t.SocSt(2, 6, D(1, 1));
     },
     {},
     {.prs = 2, .prsPar = 2}},
    {"StatusOfACaseEndingWithIt",
     2,
     [](ReeTypesTest& t) {
       t.Param(kType, {.scst = 5});
       // Equal bounds count as lying within: the case of 01.03-20.03 fits the status exactly, and
       // one that ends on 21.03 is a day too long.
       t.SocSt(1, 5, D(1), D(20));
     },
     {.selr = 3, .visDt = {}, .dtBeg = D(1), .dtEnd = D(20), .prssl = 60},
     {.selr = 3, .visDt = {}, .dtBeg = D(1), .dtEnd = D(21), .prssl = 61}},
    {"StatusAndGroupEndingOnTheCourseBegin",
     11,
     [](ReeTypesTest& t) {
       t.Param(kType, {.uslgrp = 3, .scst = 5});
       // The status ends on the very day the first course begins, and that is enough. The second
       // course begins on 02.03, one day too late.
       t.SocSt(1, 5, D(1, 1), D(1));
     },
     {.selr = 2, .visDt = {}, .dtBeg = D(1), .dtEnd = D(20), .prscs = 40},
     {.selr = 2, .visDt = {}, .dtBeg = D(2), .dtEnd = D(20), .prscs = 41}},
    {"StatusAndGroupWithoutABeginDate",
     11,
     [](ReeTypesTest& t) {
       t.Param(kType, {.uslgrp = 3, .scst = 5});
       t.SocSt(1, 5, D(1, 1));
       // The visit of 15.03 is before this end date, so an unknown begin is not read as a period
       // open to the past.
       t.SocSt(2, 5, var::Variant{}, D(31));
     },
     {},
     {.prs = 2}},
    {"StatusAndGroupRequireTheInsuranceNumber",
     11,
     [](ReeTypesTest& t) {
       t.Param(kType, {.uslgrp = 3, .scst = 5});
       t.SocSt(1, 5, D(1, 1));
       t.SocSt(2, 5, D(1, 1));
       // Patient 2 gets no PERSON row at all, whereas StatusRequiresTheInsuranceNumber gives him
       // one with a Null number. Both count as having no number.
       t.Person(1, D(1, 1, 1980), "123-456-789 01");
     },
     {},
     {.prs = 2},
     1},

    // Privileges: beginning on the date holds, the day after not; ending on it holds; without a
    // begin never.
    {"PrivilegeBeginningOnTheVisitDate",
     3,
     [](ReeTypesTest& t) {
       t.Param(kType, {.prvlg = 9});
       t.Privilege(1, 1, 9, D(15));
       t.Privilege(2, 2, 9, D(16));
     },
     {},
     {.prs = 2}},
    {"PrivilegeEndingOnTheCourseBegin",
     3,
     [](ReeTypesTest& t) {
       t.Param(kType, {.prvlg = 9});
       t.Privilege(1, 1, 9, D(1, 1), D(1));
       // 2024 is a leap year, so 29.02 is the day directly before the course begins on 01.03.
       t.Privilege(2, 2, 9, D(1, 1), D(29, 2));
     },
     {.selr = 2, .visDt = {}, .dtBeg = D(1), .dtEnd = D(20), .prscs = 40},
     {.prs = 2, .selr = 2, .visDt = {}, .dtBeg = D(1), .dtEnd = D(20), .prscs = 41}},
    {"PrivilegeWithoutABeginDate",
     3,
     [](ReeTypesTest& t) {
       t.Param(kType, {.prvlg = 9});
       t.Privilege(1, 1, 9, D(1, 1), var::Variant{});
       t.Privilege(2, 2, 9, var::Variant{}, var::Variant{});
     },
     {},
     {.prs = 2}},
    {"PrivilegeRequiresTheInsuranceNumber",
     3,
     [](ReeTypesTest& t) {
       t.Param(kType, {.prvlg = 9});
       t.Privilege(1, 1, 9, D(1, 1));
       t.Privilege(2, 2, 9, D(1, 1));
       t.Person(1, D(1, 1, 1980), "123-456-789 01");
       t.Person(2, D(1, 1, 1980), var::Variant{});
     },
     {},
     {.prs = 2},
     1},
    {"PrivilegeAndGroupBeginningOnTheVisitDate",
     12,
     [](ReeTypesTest& t) {
       t.Param(kType, {.uslgrp = 3, .prvlg = 9});
       // A period of a single day, begin and end both on the visit date, holds.
       t.Privilege(1, 1, 9, D(15), D(15));
       t.Privilege(2, 2, 9, D(16));
     },
     {},
     {.prs = 2}},
    {"PrivilegeAndGroupOfAnotherGroup",
     12,
     [](ReeTypesTest& t) {
       t.Param(kType, {.uslgrp = 3, .prvlg = 9});
       // Patient 2 holds privilege 8, which the type names only for group 4, while his service is
       // in group 3. As with a status, both must come from one parameter row.
       t.Param(kType, {.uslgrp = 4, .prvlg = 8});
       t.Privilege(1, 1, 9, D(1, 1));
       t.Privilege(2, 2, 8, D(1, 1));
     },
     {},
     {.prs = 2}},
    {"PrivilegeAndGroupWithoutABeginDate",
     12,
     [](ReeTypesTest& t) {
       t.Param(kType, {.uslgrp = 3, .prvlg = 9});
       t.Privilege(1, 1, 9, D(1, 1));
       t.Privilege(2, 2, 9, var::Variant{});
     },
     {},
     {.prs = 2}},
};

// The prefix keeps the two tables apart although they share one test body: a case here is called
// Edges/CriterionTest.TypesTheRowThatMeetsItOnly/PolicyNotOnFile, which is also what a filter has
// to match.
INSTANTIATE_TEST_SUITE_P(Edges, CriterionTest, ::testing::ValuesIn(kEdges),
                         [](const auto& info) { return std::string{info.param.name}; });

// Type always writes a service type, so the Null one is inserted by hand. Type 8 on the same
// criterion is the control: its row is typed, which proves that the criterion ran and that only
// the Null kept kType from its row.
TEST_F(ReeTypesTest, ATypeWithoutServiceTypeTypesNoRow) {
  Criterion(4, 10);
  Sql("INSERT INTO REETYPE (REETP_CD, REETPCRT_ID, REETP_ENABLED, USLTP_ID) VALUES (?, 4, 1, "
      "NULL)",
      {kType});
  Param(kType, {.dsun = "I10"});
  Type(8, 4);
  Param(8, {.dsun = "J06"});
  InsertRow({.dsun = "I10"});
  InsertRow({.prs = 2, .dsun = "J06"});
  ASSERT_TRUE(Assign()) << engine.LastError();
  EXPECT_EQ(Column("REETP_CD"), (std::vector<std::int64_t>{-1, 8}));
}

INSTANTIATE_TEST_SUITE_P(Criteria, CriterionTest, ::testing::ValuesIn(kCriteria),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(ReeTypesTest, AMatchTypesEveryRowSharingItsKey) {
  // Criterion 5 types the closed row and, by the visit key, the detail row of the same
  // service and day; criterion 7 types the patient's whole visit day, whatever the service.
  Criterion(5, 10);
  Type(kType, 5);
  Param(kType, {.usl = kVisitUsl});
  Criterion(7, 20);
  Type(8, 7);
  Param(8, {.ageFrom = 0.0, .ageTo = 99.11});
  Person(2, D(1, 1, 1980));
  InsertRow({});
  InsertRow({.closed = 0});
  InsertRow({.closed = 0, .visDt = D(16)});                // another day
  InsertRow({.prs = 2, .prsins = 21});                     // criterion 7 matches
  InsertRow({.prs = 2, .usl = kTeleUsl, .closed = 0});     // same day, other service
  InsertRow({.prs = 2, .usl = kTeleUsl, .visDt = D(16)});  // another day
  ASSERT_TRUE(Assign()) << engine.LastError();
  // The fourth row meets criteria 5 and 7 and takes kType, which comes first. It still lends its
  // key to criterion 7: the fifth row, not closed and without a policy, gets type 8 only through
  // it.
  EXPECT_EQ(Column("REETP_CD"), (std::vector<std::int64_t>{kType, kType, -1, kType, 8, -1}));
}

TEST_F(ReeTypesTest, AKeyReachesRowsWhoseServiceIsNotInTheCatalogue) {
  // Criterion 7 types the patient's visit day; a row of that day whose billed service is not
  // in USL meets no criterion itself but shares the key.
  Criterion(7, 10);
  Type(kType, 7);
  Param(kType, {.ageFrom = 0.0, .ageTo = 99.11});
  Person(1, D(1, 1, 1980));
  InsertRow({.prsins = 21});
  InsertRow({.usl = 9999, .closed = 0});
  InsertRow({.usl = 9999, .visDt = D(16)});  // another day
  ASSERT_TRUE(Assign()) << engine.LastError();
  EXPECT_EQ(Column("REETP_CD"), (std::vector<std::int64_t>{kType, kType, -1}));
}

TEST_F(ReeTypesTest, TheFirstTypeInPriorityOrderWins) {
  // Stored before criterion 1 but with the larger priority number, so storage order cannot produce
  // the expected result. The first row meets both and takes type 8; the second, with another
  // service, meets criterion 4 only.
  Criterion(4, 20);
  Criterion(1, 10);
  Type(kType, 4);
  Param(kType, {.dsun = "I10"});
  Type(8, 1);
  Param(8, {.dsun = "I10", .usl = kVisitUsl});
  InsertRow({.dsun = "I10"});
  InsertRow({.usl = kTeleUsl, .dsun = "I10"});
  ASSERT_TRUE(Assign()) << engine.LastError();
  EXPECT_EQ(Column("REETP_CD"), (std::vector<std::int64_t>{8, kType}));

  // Cleared and assigned again, by the substitution of the host: the same types.
  ui::ScriptScope script;
  ASSERT_TRUE(types.SubstReeTp(std::to_string(kOmsKind)));
  EXPECT_EQ(Column("REETP_CD"), (std::vector<std::int64_t>{8, kType}));
}

TEST_F(ReeTypesTest, CriteriaFindingTheirRowsTogetherKeepThePriorityOrder) {
  // Criteria 5, 7 and 2 find their rows in one walk, criterion 16 by its own query between
  // them; a row that meets several criteria takes the type that comes first.
  Criterion(5, 10);
  Type(kType, 5);
  Param(kType, {.usl = kVisitUsl});
  Criterion(16, 20);
  Type(8, 16);
  Param(8, {.usl = kTeleUsl, .ageFrom = 0.0, .ageTo = 99.11});
  Criterion(7, 30);
  Type(9, 7);
  Param(9, {.ageFrom = 0.0, .ageTo = 99.11});
  Criterion(2, 40);
  Type(10, 2);
  Param(10, {.scst = 1});
  for (int prs : {1, 2, 3, 4}) Person(prs, D(1, 1, 1980));
  SocSt(4, 1, D(1, 1, 2020));
  InsertRow({.prsins = 21});                               // 5 and 7
  InsertRow({.prs = 2, .usl = kTeleUsl, .prsins = 21});    // 16 and 7
  InsertRow({.prs = 3, .usl = kDentalUsl, .prsins = 21});  // 7
  InsertRow({.prs = 4, .usl = kDentalUsl});                // 2 (no policy for 7)
  InsertRow({.prs = 5, .usl = kDentalUsl, .prsins = 21});  // no patient on file: none
  ASSERT_TRUE(Assign()) << engine.LastError();
  // The second row shows the order: it meets criterion 16 at priority 20 and criterion 7 at 30, so
  // it takes 8. If criteria 5, 7 and 2 were applied as one block ahead of 16, it would get 9.
  EXPECT_EQ(Column("REETP_CD"), (std::vector<std::int64_t>{kType, 8, 9, 10, -1}));
}

TEST_F(ReeTypesTest, OnlySwitchedOnTypesOfTheCatalogueType) {
  Criterion(15, 1);  // no such criterion: nothing, and the walk goes on
  Type(5, 15);
  Criterion(1, 5, 0);  // switched off
  Type(6, 1);
  Param(6, {.dsun = "I10", .usl = kVisitUsl});
  Criterion(4, 10);
  // Shares criterion 4 with kType and names the same diagnosis, so the criterion runs and the
  // disabled flag alone keeps type 9 off the row.
  Type(9, 4, 0, 0);  // disabled
  Param(9, {.dsun = "I10"});
  Type(kType, 4);
  Param(kType, {.dsun = "I10"});
  InsertRow({.dsun = "I10"});
  ASSERT_TRUE(Assign()) << engine.LastError();
  EXPECT_EQ(Column("REETP_CD"), (std::vector<std::int64_t>{kType}));
}

TEST_F(ReeTypesTest, OnlyOmsRowsOfThePassAreTyped) {
  Criterion(4, 10);
  Type(kType, 4);
  Param(kType, {.dsun = "I10"});
  InsertRow({.dsun = "I10"});
  InsertRow({.prs = 2, .dsun = "I10", .tpp = 2});
  InsertRow({.prs = 3, .dsun = "I10", .rgntp = 2});
  InsertRow({.prs = 4, .dsun = "I10", .reetp = 3});  // typed already
  ASSERT_TRUE(Assign(kOmsKind, {1})) << engine.LastError();
  EXPECT_EQ(Column("REETP_CD"), (std::vector<std::int64_t>{kType, -1, -1, 3}));
  // The first pass is already committed at this point. The second adds only the row with RGNTP_CD
  // 2; the row with TPP_CD 2 stays untyped in both, and type 3 is not overwritten.
  ASSERT_TRUE(Assign(kOmsKind, {2})) << engine.LastError();
  EXPECT_EQ(Column("REETP_CD"), (std::vector<std::int64_t>{kType, -1, kType, 3}));
}

TEST_F(ReeTypesTest, AFailingCriterionStopsTheWalkWithItsMessage) {
  Criterion(4, 10);
  Type(kType, 4);
  Param(kType, {.dsun = "I10"});
  InsertRow({.dsun = "I10"});
  Sql("DROP PROCEDURE GET_PRSSCST_ID");  // it reads the table, which could not go otherwise
  Sql("DROP TABLE PERSSOCST");           // criterion 2 cannot run
  // Priority 5 puts this criterion ahead of criterion 4, which would have typed the row. The row
  // staying Null shows that the failure ended the walk instead of being skipped.
  Criterion(2, 5);
  Type(8, 2);
  EXPECT_FALSE(Assign());
  EXPECT_NE(engine.LastError().find("PERSSOCST"), std::string::npos) << engine.LastError();
  EXPECT_EQ(Column("REETP_CD"), (std::vector<std::int64_t>{-1}));
}

TEST_F(ReeTypesTest, SubstitutionRunsEveryKindOrNone) {
  Criterion(4, 10);
  Type(kType, 4);
  Param(kType, {.dsun = "I10"});
  // The row starts with a type that Assign would leave alone. Substitution clears it first, so a
  // successful run turns 3 into kType and an undone one brings 3 back.
  InsertRow({.dsun = "I10", .reetp = 3});
  ui::ScriptScope script;
  HostHandler host;
  // The list names a kind that exists and then one that does not. The unknown one fails the whole
  // call, and the kind before it keeps its old types.
  EXPECT_FALSE(types.SubstReeTp(fmt::format("{}, -1", kOmsKind)));
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Вид расчета с Id = -1 не найден"}));
  EXPECT_EQ(Column("REETP_CD"), (std::vector<std::int64_t>{3}));  // rolled back
  EXPECT_FALSE(dtMdObj.WriteTransaction().active());

  // The handler collects messages across calls, so without this the check after the successful run
  // would still see the earlier one.
  host.messages.clear();
  EXPECT_TRUE(types.SubstReeTp(std::to_string(kOmsKind)));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(Column("REETP_CD"), (std::vector<std::int64_t>{kType}));
  const auto& events = script->progressEvents();
  // Looks for an equal event anywhere in the list, so other events in between do not matter and
  // the order is not checked.
  auto has = [&](ui::ProgressEventKind kind, std::string text, int value) {
    return std::find(events.begin(), events.end(), ui::ProgressEvent{1, kind, text, value}) !=
           events.end();
  };
  EXPECT_TRUE(has(ui::ProgressEventKind::Text, "Подстановка вида реестра...", 0));
  EXPECT_TRUE(has(ui::ProgressEventKind::Max, "", 2));
  // The position reaches the maximum of 2 announced for the single kind, so the progress display
  // ends full.
  EXPECT_TRUE(has(ui::ProgressEventKind::Position, "", 2));
}

}  // namespace
}  // namespace calctest
