// The source-data check over block rows built by hand in the block layout: one complete case
// (a row of every examined block with every column filled), from which each test takes away
// what it needs. The tables below are the exchange format's requirements, written out here and
// not read from the code under test.
#include "output/xmlcheck/block_data_check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "output/datasets/ree_datasets.h"
#include "platform/ui/scripted_front_end.h"

namespace {

using Values = std::map<std::string, var::Variant>;

// A value of the column's type that fits it.
var::Variant Filled(const ds::FieldDef& def) {
  // One character is used for the text types so that the value fits a string column of any width.
  // Column types without a case of their own get the integer 1.
  switch (def.type) {
    case ds::FieldType::String:
    case ds::FieldType::Memo:
      return "1";
    case ds::FieldType::Decimal:
      return var::Decimal{100, 2};
    case ds::FieldType::Float:
      return 1.0;
    case ds::FieldType::Date:
      return var::Date::fromYmd(2024, 3, 1);
    case ds::FieldType::Timestamp:
      return var::Timestamp{var::Date::fromYmd(2024, 3, 1), {}};
    case ds::FieldType::Boolean:
      return true;
    default:
      return 1;
  }
}

// Values under which no condition asks for more than is filled: an outpatient visit for an
// illness, no oncology, a referral of kind 1, no prescription.
const Values kQuiet = {
    {"USL_OK", 3},
    {"FOR_POM", 1},
    {"DS_ONK", 0},
    {"ONK_SL", 0},
    {"P_CEL", "1.0"},
    {"DS1", "Z00.0"},
    {"NAPR_V", 1},
    {"NAZ_R", 0},
    {"FAM", "Иванов"},
    {"IM", "Иван"},
    {"OT", "Иванович"},
    {"DR", var::Date::fromYmd(1980, 3, 5)},
    {"DATE_IN", var::Timestamp{var::Date::fromYmd(2024, 3, 1), {}}},
    {"IDCASE", std::int64_t{1}},
};

// Owns the data set a test works on. Add and Case post their rows at once and return the object,
// so a test can chain them and mix complete cases with single rows.
class BlockRows {
 public:
  // A constructor cannot use the ASSERT macros, so a failed field definition is thrown. GoogleTest
  // then reports it as a failure of the test that built the rows.
  BlockRows() {
    std::string error;
    if (!DefineBlockFields(rows, error)) throw std::runtime_error(error);
  }

  // A row of `letter` with every column filled, then kQuiet, then `values` (Null clears).
  BlockRows& Add(char letter, const Values& values = {}, const std::string& slId = "SL1") {
    // Each layer overwrites the one before, so the order matters. `values` must come last: it has
    // to be able to clear even SL_ID, which is written from the argument just before it.
    rows.append();
    // Filling by index covers whatever columns the layout defines, so a new column needs no change
    // here unless the 1-like value triggers a condition. In that case it also needs an entry in
    // kQuiet.
    for (int i = 0; i < rows.fieldCount(); ++i) rows.setValue(i, Filled(rows.fieldDef(i)));
    for (const auto& [column, value] : kQuiet) rows.setValue(column, value);
    rows.setValue("BLOCK_CD", std::string(1, letter));
    rows.setValue("SL_ID", slId);
    for (const auto& [column, value] : values) rows.setValue(column, value);
    rows.post();
    return *this;
  }
  // One row of every examined block; `letter`'s row takes `values`.
  BlockRows& Case(char letter = ' ', const Values& values = {}) {
    // The default letter ' ' equals no block, so Case() alone gives six complete rows. They all
    // carry IDCASE 1 and SL_ID "SL1", which makes them one case to the rules that look up values
    // in other rows.
    for (char l : std::string("ZSUNOL")) Add(l, l == letter ? values : Values{});
    return *this;
  }

  // Public because tests move its cursor and set its filter directly, and pass it on to the check.
  ds::MemDataSet rows;
};

// The person part of a line for a row that keeps the kQuiet values of FAM, IM, OT, DR and DATE_IN.
// It has to change together with them. DATE_IN is midnight there, so no time follows the date.
const std::string kPerson = "Иванов Иван Иванович, 05.03.1980, Дата услуги: 01.03.2024";

// Builds the line for a field that is required unconditionally. `n` is the number of the line
// within its block. Only this kind of line ends in the column's description, e.g. "... Не
// заполнено поле 'SUMV' типа 'О' (Сумма)".
std::string Required(int n, const std::string& column, const std::string& descr,
                     const std::string& slId = "SL1", const std::string& person = kPerson) {
  return std::to_string(n) + ", SL_ID: " + slId + " (" + person + "); Не заполнено поле '" +
         column + "' типа 'О' (" + descr + ")";
}
// The line for a field required by a condition has no description. The person is fixed to kPerson,
// so this helper suits only rows whose name, birth date and service date were left alone.
std::string Conditional(int n, const std::string& column, const std::string& slId = "SL1") {
  return std::to_string(n) + ", SL_ID: " + slId + " (" + kPerson + "); Не заполнено поле '" +
         column + "' типа 'У'";
}

// The six header lines, block `letter` followed by `lines` instead of its "- OK!".
std::vector<std::string> Expected(char letter, const std::vector<std::string>& lines) {
  // The blocks are reported in the order Z, S, U, N, O, L whatever the order of the rows. Only one
  // block can have lines here; a test with findings in several blocks has to spell out its list.
  std::vector<std::string> all;
  for (char l : std::string("ZSUNOL")) {
    const std::string header = std::string("Блок: '") + l + "'";
    // An empty `lines` gives the OK header even for the named block, so a table row can state that
    // nothing is reported simply by leaving its lines out.
    if (l != letter || lines.empty()) {
      all.push_back(header + " - OK!");
      continue;
    }
    all.push_back(header);
    all.insert(all.end(), lines.begin(), lines.end());
  }
  return all;
}

// Reduces the list to plain strings, so that a mismatch is printed by GoogleTest as two readable
// vectors.
std::vector<std::string> Texts(const StringList& list) {
  std::vector<std::string> texts;
  for (const auto& item : list.items()) texts.push_back(item.text);
  return texts;
}

// The outcome of one run: the returned flag and the message texts, copied out because the message
// list itself ends with Check.
struct CheckRun {
  bool result;
  std::vector<std::string> lines;
};

// Runs the check with counters and a checker of its own, so nothing carries over between runs.
// `dup` turns on the search for patients with several ids.
CheckRun Check(const ds::MemDataSet& rows, int kind, bool dup = false) {
  TXMLCounters counters;
  TBlockDataCheck check{counters};
  // The progress callback is optional: without one the check still has to run through.
  check.ProcessMessages = nullptr;
  check.SetReeKind(kind);
  StringList messages;
  // A line left from an earlier run. The expected lists never contain it, so each exact comparison
  // also proves that the check empties the list before it writes.
  messages.add("(previous)");
  const bool result = check.CheckBlockData(rows, messages, dup);
  return {result, Texts(messages)};
}

// Tests the fixture as much as the check: the table tests below start from this case and change
// one row, so if it fails, their failures say little.
TEST(BlockDataCheck, CompleteCaseOfEveryKindGivesSixOkLines) {
  for (int kind : {0, 4, 5, 8}) {
    BlockRows rows;
    rows.Case();
    const CheckRun run = Check(rows.rows, kind);
    EXPECT_TRUE(run.result) << kind;
    EXPECT_EQ(run.lines, Expected(' ', {})) << kind;
  }
}

TEST(BlockDataCheck, BlockWithoutRowsIsOk) {
  BlockRows rows;
  // Only Z and S have rows. The blocks U, N, O and L must still get their header lines, each
  // marked OK.
  rows.Add('Z').Add('S');
  const CheckRun run = Check(rows.rows, 0);
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.lines, Expected(' ', {}));
}

// With no rows at all there is no field to miss, so the result is true.
TEST(BlockDataCheck, EmptyDataSetIsOk) {
  BlockRows rows;
  EXPECT_TRUE(Check(rows.rows, 0).result);
}

// Block, kinds ("" all), column, description: the fields every row of the block requires.
struct RequiredCase {
  // The letter whose row loses the field; the rows of the other blocks stay complete.
  char block;
  // Each character is one kind, so "058" stands for the kinds 0, 5 and 8. This works only while
  // kinds are single digits.
  const char* kinds;
  const char* column;
  // Must match the text in the message to the letter, since whole lines are compared.
  const char* descr;
};

// The order of the entries has no effect, because each is tried alone. A column can appear under
// several blocks, and its kinds are then set for each block apart: PRVS is required for every kind
// in U but only for 0, 5 and 8 in S.
const RequiredCase kRequired[] = {
    {'Z', "", "NSCHET", "№ счета"},
    {'Z', "", "CODE_MO", "Код МО"},
    {'Z', "", "YEAR", "Отчетный год"},
    {'Z', "", "MONTH", "Отчетный месяц"},
    {'Z', "", "DSCHET", "Дата счета"},
    {'Z', "", "PR_NOV", "Признак исправленной записи"},
    {'Z', "", "VPOLIS", "Вид полиса"},
    {'Z', "", "NPOLIS", "№ полиса"},
    {'Z', "", "IDCASE", "№ записи в реестре случаев"},
    {'Z', "", "VIDPOM", "Вид медицинской помощи"},
    {'Z', "", "DATE_1", "Дата начала лечения"},
    {'Z', "", "DATE_2", "Дата окончания лечения"},
    {'Z', "", "IDSP", "Код способа оплаты медицинской помощи"},
    {'Z', "", "W", "Пол"},
    {'Z', "", "DR", "Дата рождения"},
    {'Z', "058", "NOVOR", "Признак новоржденного"},
    {'Z', "058", "USL_OK", "Условия оказания медицинской помощи"},
    {'Z', "058", "FOR_POM", "Форма оказания медицинской помощи"},
    {'Z', "058", "RSLT", "Результат обращения"},
    {'Z', "058", "ISHOD", "Исход заболевания"},
    {'Z', "4", "RSLT_D", "Результат диспансеризации"},
    {'Z', "4", "DISP", "Тип диспансеризации"},
    {'Z', "4", "VBR", "Признак мобильной медицинской бригады"},
    {'Z', "4", "P_OTK", "Признак отказа от услуги"},
    {'S', "", "IDCASE", "№ записи в реестре случаев"},
    {'S', "", "SL_ID", "Идентификатор случая"},
    {'S', "", "NHISTORY", "№ истории болезни / № амбул. карты"},
    {'S', "", "DATE_1", "Дата начала лечения"},
    {'S', "", "DATE_2", "Дата окончания лечения"},
    {'S', "", "DS1", "Диагноз основной"},
    {'S', "", "ED_COL", "Количество единиц оплаты медицинской помощи"},
    {'S', "", "LPU_1", "Код подразделения МО"},
    {'S', "", "W", "Пол"},
    {'S', "", "DR", "Дата рождения"},
    {'S', "058", "PROFIL", "Профиль"},
    {'S', "058", "DET", "Признак детского профиля"},
    {'S', "058", "PRVS", "Специальность врача"},
    {'S', "058", "IDDOKT", "Код врача"},
    {'S', "8", "VID_HMP", "Вид ВМП"},
    {'S', "8", "METOD_HMP", "Метод ВМП"},
    {'S', "8", "TAL_D", "Дата выдачи талона на ВМП"},
    {'S', "8", "TAL_NUM", "№ талона на ВМП"},
    {'S', "8", "TAL_P", "Дата планируемой госпитализации"},
    {'S', "8", "PROFIL_K", "Профиль койки"},
    {'S', "45", "DS_ONK", "Признак подозрения на ЗНО"},
    {'S', "4", "PR_D_N", "Диспансерное наблюдение"},
    {'S', "5", "ONK_SL", "Признак случая лечения ЗНО"},
    {'U', "", "SL_ID", "Идентификатор случая"},
    {'U', "", "CODE_USL", "Код услуги"},
    {'U', "", "SUMV", "Сумма"},
    {'U', "058", "PROFIL", "Профиль"},
    {'U', "058", "DET", "Признак детского профиля"},
    {'U', "058", "KOL_USL", "Количество услуг (кратность услуги)"},
    {'U', "", "DATE_IN", "Дата начала оказания услуги"},
    {'U', "", "DATE_OUT", "Дата окончания оказания услуги"},
    {'U', "058", "DS1", "Диагноз основной"},
    {'U', "", "PRVS", "Специальность врача"},
    {'U', "", "IDDOKT", "Код врача"},
    {'U', "4", "P_OTK", "Признак отказа от услуги"},
    {'U', "4", "MR_USL_N", "Сведения о медицинских работниках, выполнивших услугу"},
    {'N', "", "SL_ID", "Идентификатор случая"},
    {'N', "058", "NAPR_DATE", "Дата направление"},
    {'N', "05", "NAPR_MO", "Код МО, куда оформлено направление"},
    {'N', "058", "NAPR_V", "Вид направления"},
    {'N', "4", "NAZ_R", "Вид назначения"},
    {'O', "", "SL_ID", "Идентификатор случая"},
    {'O', "", "ONKUSL_ID", "Id записи услуги при лечении ЗНО"},
    {'O', "", "USL_TIP", "Тип услуги"},
    {'L', "", "SL_ID", "Идентификатор случая"},
    {'L', "", "ONKUSL_ID", "Id записи услуги при лечении ЗНО"},
    {'L', "", "REGNUM", "Регистрационный № лекарственного препарата"},
    {'L', "", "REGNUM_DOP", "Код расширенного идентификатора МНН лекарственного препарата"},
    {'L', "", "CODE_SH", "Код схемы лекарственной терапии"},
};

// Turns the kind into its digit and looks for it in the string: for "058", kind 8 is found and
// kind 4 is not. An empty string matches every kind.
bool OfKind(const char* kinds, int kind) {
  return *kinds == '\0' || std::string(kinds).find(char('0' + kind)) != std::string::npos;
}

// Each required field missing once in its block, for every kind: one 'О' line where the kind
// requires it, nothing where it does not.
TEST(BlockDataCheck, EachRequiredFieldMissingOnce) {
  for (const RequiredCase& c : kRequired) {
    for (int kind : {0, 4, 5, 8}) {
      // Fresh rows for each kind and column, so exactly one field is missing in every run.
      BlockRows rows;
      // A missing SL_ID, birth date or service date shows as empty in the line.
      const std::string column = c.column;
      // Clearing SL_ID also changes the text that identifies the row, not just the field reported.
      const std::string slId = column == "SL_ID" ? "" : "SL1";
      // The same holds for DR and DATE_IN, which are printed in the person part. The separators
      // stay when the date is empty, hence ", , " and the space after the last colon.
      const std::string person = column == "DR" ? "Иванов Иван Иванович, , Дата услуги: 01.03.2024"
                                 : column == "DATE_IN"
                                     ? "Иванов Иван Иванович, 05.03.1980, Дата услуги: "
                                     : kPerson;
      // The empty braces make a Null value, which Add writes over the filled one.
      rows.Case(c.block, {{column, {}}});
      const CheckRun run = Check(rows.rows, kind);
      const bool required = OfKind(c.kinds, kind);
      EXPECT_EQ(run.result, !required) << c.block << " " << column << " kind " << kind;
      std::vector<std::string> lines;
      if (required) lines.push_back(Required(1, column, c.descr, slId, person));
      // Compared in full even where the field is not required: six OK lines are then expected, so
      // a rule applied to a wrong kind fails here. It also shows that clearing a single field sets
      // off no conditional rule under the quiet values.
      EXPECT_EQ(run.lines, Expected(c.block, lines))
          << c.block << " " << column << " kind " << kind;
    }
  }
}

// A conditional field missing where its condition holds (values of the row itself), with the
// 'У' lines expected in the block (and, where the field is required too, its 'О' line first).
struct ConditionalCase {
  // Becomes part of the GoogleTest name, so it has to be unique in the table and made of letters
  // and digits only.
  const char* name;
  int kind;
  char block;
  Values values;  // the condition, and the missing field as Null
  // Empty where the condition does not hold, or the kind has no such rule; the missing field must
  // then go unreported.
  std::vector<std::string> lines;
};

// Has to stand above the table, as does kPerson, which Conditional reads: objects at namespace
// scope are initialised from top to bottom within a source file, and the table copies both while
// it is being built.
const var::Variant kNull{};

const ConditionalCase kConditional[] = {
    // Z: a referral for a planned stay, a day hospital or an oncology case; days of a stay.
    {"ZPlannedStayNeedsReferral",
     0,
     'Z',
     {{"USL_OK", 1}, {"FOR_POM", 3}, {"NPR_MO", kNull}},
     {Conditional(1, "NPR_MO")}},
    {"ZPlannedStayReferralDate",
     8,
     'Z',
     {{"USL_OK", 1}, {"FOR_POM", 3}, {"NPR_DATE", kNull}},
     {Conditional(1, "NPR_DATE")}},
    {"ZBothReferralFields",
     0,
     'Z',
     {{"USL_OK", 1}, {"FOR_POM", 3}, {"NPR_MO", kNull}, {"NPR_DATE", kNull}},
     {Conditional(1, "NPR_MO"), Conditional(2, "NPR_DATE")}},
    {"ZEmergencyStayNeedsNone", 0, 'Z', {{"USL_OK", 1}, {"FOR_POM", 1}, {"NPR_MO", kNull}}, {}},
    {"ZDayHospitalNeedsReferral",
     8,
     'Z',
     {{"USL_OK", 2}, {"NPR_MO", kNull}},
     {Conditional(1, "NPR_MO")}},
    {"ZReferralNotAskedInKind5", 5, 'Z', {{"USL_OK", 2}, {"NPR_MO", kNull}}, {}},
    {"ZOncologySuspicion", 0, 'Z', {{"DS_ONK", 1}, {"NPR_MO", kNull}}, {Conditional(1, "NPR_MO")}},
    {"ZOncologyCase", 8, 'Z', {{"ONK_SL", 1}, {"NPR_DATE", kNull}}, {Conditional(1, "NPR_DATE")}},
    {"ZStayDays", 5, 'Z', {{"USL_OK", 1}, {"FOR_POM", 1}, {"KD", kNull}}, {Conditional(1, "KD")}},
    {"ZDayHospitalDays", 0, 'Z', {{"USL_OK", 2}, {"KD", kNull}}, {Conditional(1, "KD")}},
    {"ZOutpatientNoDays", 0, 'Z', {{"KD", kNull}}, {}},
    {"ZDaysNotAskedInKind4", 4, 'Z', {{"USL_OK", 1}, {"KD", kNull}}, {}},
    // S of kind 0.
    {"SStayFields",
     0,
     'S',
     {{"USL_OK", 1}, {"KD", kNull}, {"PODR", kNull}, {"PROFIL_K", kNull}, {"P_PER", kNull}},
     {Conditional(1, "KD"), Conditional(2, "PODR"), Conditional(3, "PROFIL_K"),
      Conditional(4, "P_PER")}},
    {"SStayUnitsRequiredTwice",
     0,
     'S',
     {{"USL_OK", 2}, {"ED_COL", kNull}},
     {Required(1, "ED_COL", "Количество единиц оплаты медицинской помощи"),
      Conditional(2, "ED_COL")}},
    {"SStayCsgCoefficients",
     0,
     'S',
     {{"USL_OK", 1},
      {"N_KSG", "st01"},
      {"VER_KSG", kNull},
      {"KSG_PG", kNull},
      {"KOEF_Z", kNull},
      {"KOEF_UP", kNull},
      {"BZTSZ", kNull},
      {"KOEF_D", kNull},
      {"KOEF_U", kNull},
      {"SL_K", kNull}},
     {Conditional(1, "VER_KSG"), Conditional(2, "KSG_PG"), Conditional(3, "KOEF_Z"),
      Conditional(4, "KOEF_UP"), Conditional(5, "BZTSZ"), Conditional(6, "KOEF_D"),
      Conditional(7, "KOEF_U"), Conditional(8, "SL_K")}},
    {"SStayWithoutCsgNoCoefficients", 0, 'S', {{"USL_OK", 1}, {"N_KSG", ""}, {"SL_K", kNull}}, {}},
    {"SOutpatientCsgNoCoefficients", 0, 'S', {{"N_KSG", "st01"}, {"SL_K", kNull}}, {}},
    {"SOutpatientPurpose", 0, 'S', {{"P_CEL", kNull}}, {Conditional(1, "P_CEL")}},
    {"SDispensaryVisitNeedsDn", 0, 'S', {{"P_CEL", "1.3"}, {"DN", kNull}}, {Conditional(1, "DN")}},
    {"SOtherPurposeNoDn", 0, 'S', {{"P_CEL", "1.0"}, {"DN", kNull}}, {}},
    {"SIllnessNeedsCharacter",
     0,
     'S',
     {{"DS1", "J06.9"}, {"C_ZAB", kNull}},
     {Conditional(1, "C_ZAB")}},
    {"SExaminationNoCharacter", 0, 'S', {{"DS1", "Z00.0"}, {"C_ZAB", kNull}}, {}},
    {"SStayNoCharacter", 0, 'S', {{"USL_OK", 1}, {"DS1", "J06.9"}, {"C_ZAB", kNull}}, {}},
    // S of kind 8.
    // The referral is the case's, on its Z row (filled here).
    {"S8PlannedStayReferralOfTheCase",
     8,
     'S',
     {{"USL_OK", 1}, {"FOR_POM", 3}, {"NPR_MO", kNull}, {"NPR_DATE", kNull}},
     {}},
    {"S8StayFields", 8, 'S', {{"USL_OK", 2}, {"PODR", kNull}}, {Conditional(1, "PODR")}},
    {"S8StayBedProfileRequiredTwice",
     8,
     'S',
     {{"USL_OK", 1}, {"PROFIL_K", kNull}},
     {Required(1, "PROFIL_K", "Профиль койки"), Conditional(2, "PROFIL_K")}},
    {"S8OncologyCaseCharacter",
     8,
     'S',
     {{"ONK_SL", 1}, {"DS_ONK", 0}, {"C_ZAB", kNull}},
     {Conditional(1, "C_ZAB")}},
    {"S8OncologyNullSuspicionReadsZero",
     8,
     'S',
     {{"ONK_SL", 1}, {"DS_ONK", kNull}, {"C_ZAB", kNull}},
     {Conditional(1, "C_ZAB")}},
    {"S8SuspicionNoCharacter", 8, 'S', {{"ONK_SL", 1}, {"DS_ONK", 1}, {"C_ZAB", kNull}}, {}},
    {"S8NoDispensaryRule", 8, 'S', {{"P_CEL", "1.3"}, {"DN", kNull}}, {}},
    // S of kind 5.
    {"S5NoSuspicionNeedsDn", 5, 'S', {{"DS_ONK", 0}, {"DN", kNull}}, {Conditional(1, "DN")}},
    {"S5SuspicionNoDn", 5, 'S', {{"DS_ONK", 1}, {"DN", kNull}}, {}},
    {"S5NullSuspicionStayNeedsDn",
     5,
     'S',
     {{"DS_ONK", kNull}, {"USL_OK", 1}, {"DN", kNull}},
     {Required(1, "DS_ONK", "Признак подозрения на ЗНО"), Conditional(2, "DN")}},
    {"S5NullSuspicionOutpatientNoDn",
     5,
     'S',
     {{"DS_ONK", kNull}, {"DN", kNull}},
     {Required(1, "DS_ONK", "Признак подозрения на ЗНО")}},
    // N.
    {"NReferralForDiagnostics",
     0,
     'N',
     {{"NAPR_V", 3}, {"NAZ_V", kNull}},
     {Conditional(1, "NAZ_V")}},
    {"NOtherReferralNoMethod", 8, 'N', {{"NAPR_V", 2}, {"NAZ_V", kNull}}, {}},
    {"NMethodNotAskedInKind5", 5, 'N', {{"NAPR_V", 3}, {"NAZ_V", kNull}}, {}},
    {"NPrescriptionToDoctor",
     4,
     'N',
     {{"NAZ_R", 1}, {"NAZ_IDDOKT", kNull}},
     {Conditional(1, "NAZ_IDDOKT")}},
    {"NPrescriptionProfile",
     4,
     'N',
     {{"NAZ_R", 5}, {"NAZ_PMP", kNull}},
     {Conditional(1, "NAZ_PMP")}},
    {"NPrescriptionBedProfile",
     4,
     'N',
     {{"NAZ_R", 6}, {"NAZ_PK", kNull}},
     {Conditional(1, "NAZ_PK")}},
    {"N4DiagnosticsMethod", 4, 'N', {{"NAPR_V", 3}, {"NAZ_V", kNull}}, {Conditional(1, "NAZ_V")}},
    {"N4OncologyExamination",
     4,
     'N',
     {{"NAZ_R", 3}, {"DS_ONK", 1}, {"NAPR_USL", kNull}, {"NAPR_DATE", kNull}, {"NAPR_MO", kNull}},
     {Conditional(1, "NAPR_USL"), Conditional(2, "NAPR_DATE"), Conditional(3, "NAPR_MO")}},
    {"N4OncologyToDoctor",
     4,
     'N',
     {{"NAZ_R", 2}, {"DS_ONK", 1}, {"NAZ_IDDOKT", kNull}, {"NAPR_MO", kNull}},
     {Conditional(1, "NAZ_IDDOKT"), Conditional(2, "NAPR_MO")}},
    {"N4ExaminationWithoutSuspicion",
     4,
     'N',
     {{"NAZ_R", 3}, {"DS_ONK", 0}, {"NAPR_USL", kNull}, {"NAPR_DATE", kNull}},
     {}},
};

// Carries no state of its own; it only ties the table to the test body.
class ConditionalFields : public testing::TestWithParam<ConditionalCase> {};

TEST_P(ConditionalFields, MissingWhereTheConditionHolds) {
  const ConditionalCase& c = GetParam();
  BlockRows rows;
  // Only the row of the examined block takes the values. The other five rows are complete and
  // quiet, so any line under another block is an error.
  rows.Case(c.block, c.values);
  const CheckRun run = Check(rows.rows, c.kind);
  // The result is true exactly when no line is expected, so conditional findings fail the check
  // just as required ones do.
  EXPECT_EQ(run.result, c.lines.empty());
  EXPECT_EQ(run.lines, Expected(c.block, c.lines));
}

// The generator puts the entry's name into the test name, so a failure points to its row in the
// table instead of to an index.
INSTANTIATE_TEST_SUITE_P(Table, ConditionalFields, testing::ValuesIn(kConditional),
                         [](const auto& info) { return std::string(info.param.name); });

// The values of a case that its S (and N) rows do not carry come from its other rows.
TEST(BlockDataCheck, SRowReadsTheCaseValuesOfItsZRow) {
  // Both rows carry IDCASE 1 from kQuiet, which is what links them.
  BlockRows rows;
  // An outpatient dispensary visit: USL_OK only on the Z row, as the record builder writes it.
  rows.Add('Z', {{"USL_OK", 3}});
  // USL_OK is empty here, so the outpatient rule for P_CEL "1.3" has to take the 3 from the Z row
  // before it can ask for DN. C_ZAB is empty as well but is not reported, since DS1 is an
  // examination code and not an illness.
  rows.Add(
      'S',
      {{"USL_OK", kNull}, {"P_CEL", "1.3"}, {"DN", kNull}, {"DS1", "Z00.0"}, {"C_ZAB", kNull}});
  const CheckRun run = Check(rows.rows, 0);
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.lines, Expected('S', {Conditional(1, "DN")}));
}

TEST(BlockDataCheck, SRowOfAnotherCaseDoesNotBorrow) {
  BlockRows rows;
  // IDCASE 7 against the 1 of the S row below. If the S row took USL_OK 3 from here, its empty
  // P_CEL would be reported as in SOutpatientPurpose, and the result would be false.
  rows.Add('Z', {{"USL_OK", 3}, {"IDCASE", std::int64_t{7}}});
  rows.Add('S', {{"USL_OK", kNull}, {"P_CEL", kNull}});  // IDCASE 1: no Z row of its own
  const CheckRun run = Check(rows.rows, 0);
  EXPECT_TRUE(run.result);
}

TEST(BlockDataCheck, ZRowReadsOncologyFlagsOfTheFirstSRow) {
  BlockRows rows;
  // Both flags are Null on the Z row, so the referral rule has to look for them in the S rows of
  // the same case.
  rows.Add('Z', {{"DS_ONK", kNull}, {"ONK_SL", kNull}, {"NPR_MO", kNull}});
  rows.Add('S', {{"DS_ONK", 1}});
  // The second S row says 0. The NPR_MO line is still expected, which shows that the first row
  // decides and a later one does not replace its value.
  rows.Add('S', {{"DS_ONK", 0}}, "SL2");
  EXPECT_EQ(Check(rows.rows, 0).lines, Expected('Z', {Conditional(1, "NPR_MO")}));
}

TEST(BlockDataCheck, KindEightSRowReadsTheReferralOfItsZRow) {
  BlockRows rows;
  // First half: the planned stay and its referral stand only on the Z row. The S row has no values
  // for either, yet nothing is missing, since the referral belongs to the case.
  rows.Add('Z', {{"USL_OK", 1}, {"FOR_POM", 3}});
  rows.Add('S', {{"USL_OK", kNull}, {"FOR_POM", kNull}, {"NPR_MO", kNull}, {"NPR_DATE", kNull}});
  EXPECT_TRUE(Check(rows.rows, 8).result);

  // Second half: the Z row lacks NPR_MO too, so the same gap is reported twice, once under each
  // block. The numbering starts at 1 both times.
  BlockRows missing;
  missing.Add('Z', {{"USL_OK", 1}, {"FOR_POM", 3}, {"NPR_MO", kNull}});
  missing.Add('S', {{"USL_OK", kNull}, {"FOR_POM", kNull}, {"NPR_MO", kNull}});
  const CheckRun run = Check(missing.rows, 8);
  // Six headers and two findings. The assertion guards the indexes below: 0 is the Z header, 1 its
  // line, 2 the S header and 3 its line.
  ASSERT_EQ(run.lines.size(), 8u);
  EXPECT_EQ(run.lines[1], Conditional(1, "NPR_MO"));  // under Z
  EXPECT_EQ(run.lines[3], Conditional(1, "NPR_MO"));  // under S
}

TEST(BlockDataCheck, NRowReadsTheSuspicionOfItsSRow) {
  BlockRows rows;
  rows.Add('Z').Add('S', {{"DS_ONK", 1}});
  rows.Add('S', {{"DS_ONK", 0}}, "SL2");
  // The N rows stand in the opposite order to their S rows, so matching by position or taking the
  // first S row would give a different list. SL2 finds DS_ONK 0 and is not asked for NAPR_USL.
  rows.Add('N', {{"DS_ONK", kNull}, {"NAZ_R", 3}, {"NAPR_USL", kNull}}, "SL2");
  rows.Add('N', {{"DS_ONK", kNull}, {"NAZ_R", 3}, {"NAPR_USL", kNull}});
  // The reported row is the second N row, yet its line has number 1: the numbers count lines, not
  // rows.
  EXPECT_EQ(Check(rows.rows, 4).lines, Expected('N', {Conditional(1, "NAPR_USL")}));
}

TEST(BlockDataCheck, NumbersCountWithinOneBlock) {
  BlockRows rows;
  rows.Add('Z', {{"NPOLIS", kNull}});
  // Two gaps in one row and one in the next S row give the numbers 1, 2 and 3, so counting goes on
  // across the rows of a block. The U line then starts again at 1.
  rows.Add('S', {{"NHISTORY", kNull}, {"LPU_1", kNull}});
  rows.Add('S', {{"DS1", kNull}}, "SL2");
  rows.Add('U', {{"SUMV", kNull}});
  const CheckRun run = Check(rows.rows, 0);
  EXPECT_FALSE(run.result);
  // The parentheses around the vector are needed, or the preprocessor would split the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{"Блок: 'Z'", Required(1, "NPOLIS", "№ полиса"), "Блок: 'S'",
                                      Required(1, "NHISTORY", "№ истории болезни / № амбул. карты"),
                                      Required(2, "LPU_1", "Код подразделения МО"),
                                      Required(3, "DS1", "Диагноз основной", "SL2"), "Блок: 'U'",
                                      Required(1, "SUMV", "Сумма"), "Блок: 'N' - OK!",
                                      "Блок: 'O' - OK!", "Блок: 'L' - OK!"}));
}

TEST(BlockDataCheck, RowsOfOtherLettersAreNotExamined) {
  BlockRows rows;
  rows.Case();
  // SL_ID and DR are cleared because several examined blocks require them: if one of these letters
  // were treated like such a block, lines would appear.
  for (char letter : std::string("DIJX")) rows.Add(letter, {{"SL_ID", kNull}, {"DR", kNull}});
  EXPECT_TRUE(Check(rows.rows, 5).result);
}

TEST(BlockDataCheck, PersonLineShowsATimeOnlyWhenThereIsOne) {
  BlockRows rows;
  // The only row is a U row. SUMV is cleared just to get a line to look at, and OT to show that an
  // empty patronymic leaves its separating space behind.
  rows.Add('U', {{"DATE_IN",
                  var::Timestamp{var::Date::fromYmd(2024, 3, 1), var::Time::fromHms(9, 30, 0)}},
                 {"SUMV", kNull},
                 {"OT", kNull}});
  const CheckRun run = Check(rows.rows, 0);
  // Six headers and one finding. Z and S take the indexes 0 and 1, the U header 2, and the line
  // itself 3.
  ASSERT_EQ(run.lines.size(), 7u);
  EXPECT_EQ(run.lines[3],
            "1, SL_ID: SL1 (Иванов Иван , 05.03.1980, Дата услуги: 01.03.2024 09:30:00); "
            "Не заполнено поле 'SUMV' типа 'О' (Сумма)");
}

TEST(BlockDataCheck, ProgressCountsZRowsAndBreathesAfterEach) {
  BlockRows rows;
  // Three Z rows among thirteen rows; the progress is expected to count the three.
  rows.Case().Case().Add('Z');
  // Starting from 99 shows that the check sets both counters anew instead of adding to them.
  TXMLCounters counters{99, 99};
  TBlockDataCheck check{counters};
  std::vector<std::pair<int, int>> seen;
  // Reads the counters through the object the check was given, as a progress display would, so it
  // sees their values at the moment of each call.
  check.ProcessMessages = [&] { seen.emplace_back(counters.TotalCount, counters.ProcessedCount); };
  StringList messages;
  EXPECT_TRUE(check.CheckBlockData(rows.rows, messages, false));
  // The first pair comes from a call before any Z row is done, when the total is already known;
  // the others follow after each row.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{3, 0}, {3, 1}, {3, 2}, {3, 3}}));
}

TEST(BlockDataCheck, LeavesTheCallersCursorAlone) {
  BlockRows rows;
  rows.Case();
  // The filter leaves only the U row visible to the caller, while the check has to go through all
  // blocks. The duplicate search is switched on as well, so that it too is held to this rule.
  rows.rows.setFilter("[BLOCK_CD] = 'U'");
  rows.rows.first();
  const ds::Bookmark before = rows.rows.bookmark();
  EXPECT_TRUE(Check(rows.rows, 0, true).result);
  // A count of 1 shows that the filter is still in force; the bookmark below shows that the
  // current row is the same.
  EXPECT_EQ(rows.rows.recordCount(), 1);
  EXPECT_EQ(rows.rows.bookmark(), before);
}

TEST(BlockDataCheck, MissingColumnFailsWithABox) {
  // Three columns only, so the check cannot find the fields that its rules read.
  ds::MemDataSet rows{{{"BLOCK_CD", ds::FieldType::String, 1},
                       {"SL_ID", ds::FieldType::String, 36},
                       {"IDCASE", ds::FieldType::LargeInt}}};
  rows.appendRecord({"Z", "SL1", 1});
  // Has to exist before the check runs: it catches the message box, which the test then reads.
  ui::ScriptScope script;
  const CheckRun run = Check(rows, 0);
  EXPECT_FALSE(run.result);
  ASSERT_EQ(script->messages().size(), 1u);
  EXPECT_EQ(script->messages()[0].message.kind, ui::MessageKind::Error);
  // The box has to name a missing column, so that the user can tell what is wrong with the data
  // set.
  EXPECT_NE(script->messages()[0].message.text.find("'USL_OK'"), std::string::npos)
      << script->messages()[0].message.text;
}

// Persons by key with their ids: the duplicate search.
TEST(BlockDataCheck, DuplicatePatientIdsAreListedAfterTheBlocks) {
  BlockRows rows;
  // The S row has the surname in capitals and the U row below does not, but the key ignores case,
  // so they are one person with the ids A and B. W_P 0 leaves the representative's sex empty,
  // which gives the Z row a different key and keeps it out of the group.
  rows.Add('Z', {{"ID_PAC", "A"}, {"W_P", 0}}).Add('S', {{"ID_PAC", "A"}, {"FAM", "ИВАНОВ"}});
  rows.Add('U', {{"ID_PAC", "B"}});  // the same person, another id
  // Another surname makes another person. With the single id C, this one is not listed.
  rows.Add('S', {{"ID_PAC", "C"}, {"FAM", "Петров"}}, "SL2");
  const CheckRun run = Check(rows.rows, 0, true);
  EXPECT_FALSE(run.result);
  // The parts are patient, representative and NOVOR, separated by slashes. The "1 1
  // 1,1,01.03.2024" in the middle is nothing but the filled values of the representative's
  // columns.
  const std::string key = "ИВАНОВ ИВАН ИВАНОВИЧ,1,05.03.1980 / 1 1 1,1,01.03.2024 / 1";
  // Six block lines, an empty line, the title and one person. "Кол: 2" in the last line is the
  // number of different ids.
  ASSERT_EQ(run.lines.size(), 9u);
  EXPECT_EQ(run.lines[5], "Блок: 'L' - OK!");
  EXPECT_EQ(run.lines[6], "");
  EXPECT_EQ(run.lines[7], "Список дубликатов кодов пациента");
  EXPECT_EQ(run.lines[8], "Пациент / Представитель / Новор: " + key + "; Кол: 2");
}

TEST(BlockDataCheck, OnePersonWithOneIdIsNoDuplicate) {
  BlockRows rows;
  // All six rows have the same person and the same filled id, so repeated rows alone are no
  // duplicate. The list must then end after the blocks, with neither the empty line nor the title.
  rows.Case();
  rows.rows.first();
  const CheckRun run = Check(rows.rows, 0, true);
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.lines, Expected(' ', {}));
}

TEST(BlockDataCheck, DuplicateFoundAfterMissingFieldsKeepsBoth) {
  BlockRows rows;
  // The two rows are one person with the ids A and B, and the Z row also lacks NPOLIS.
  rows.Add('Z', {{"ID_PAC", "A"}, {"NPOLIS", kNull}}).Add('S', {{"ID_PAC", "B"}});
  const CheckRun run = Check(rows.rows, 0, true);
  EXPECT_FALSE(run.result);
  // Seven lines for the blocks, since Z has a header and a finding, then the empty line, the title
  // and the person. The search must append to the earlier findings and not replace them.
  ASSERT_EQ(run.lines.size(), 10u);
  EXPECT_EQ(run.lines[1], Required(1, "NPOLIS", "№ полиса"));
  EXPECT_EQ(run.lines[8], "Список дубликатов кодов пациента");
}

TEST(BlockDataCheck, DuplicateSearchLeavesTheDataSetOnItsFirstRow) {
  BlockRows rows;
  rows.Case();
  rows.rows.first();
  rows.rows.next();
  // Moves to the third row, so that ending on the first cannot be a mere leftover of the starting
  // position.
  rows.rows.next();
  TXMLCounters counters;
  TBlockDataCheck check{counters};
  StringList messages;
  ASSERT_TRUE(check.CheckDupPrsId(rows.rows, messages));
  EXPECT_TRUE(messages.empty());
  // recNo counts from 0. Called directly, the search moves the cursor of the data set it is given,
  // unlike CheckBlockData, which leaves the caller's cursor in place.
  EXPECT_EQ(rows.rows.recNo(), 0);
}

TEST(BlockDataCheck, DuplicateSearchFailsWithLastError) {
  // FAM is the only column, so the person key cannot be built. The failure is reported by the
  // false result together with the text in LastError.
  ds::MemDataSet rows{{{"FAM", ds::FieldType::String, 40}}};
  rows.appendRecord({"Иванов"});
  TXMLCounters counters;
  TBlockDataCheck check{counters};
  StringList messages;
  EXPECT_FALSE(check.CheckDupPrsId(rows, messages));
  EXPECT_NE(check.LastError.find("не найдено"), std::string::npos) << check.LastError;
}

// The key is built from the current row, and appendRecord makes the new row current, so each
// expectation reads the record added just before it.
TEST(PersonKey, NamesUpperCasedAndAnUnsetRepresentativeSexEmpty) {
  ds::MemDataSet rows{{{"FAM", ds::FieldType::String, 40},
                       {"IM", ds::FieldType::String, 40},
                       {"OT", ds::FieldType::String, 40},
                       {"W", ds::FieldType::SmallInt},
                       {"DR", ds::FieldType::Date},
                       {"FAM_P", ds::FieldType::String, 40},
                       {"IM_P", ds::FieldType::String, 40},
                       {"OT_P", ds::FieldType::String, 40},
                       {"W_P", ds::FieldType::SmallInt},
                       {"DR_P", ds::FieldType::Date},
                       {"NOVOR", ds::FieldType::String, 9}}};
  rows.appendRecord(
      {"Ёлкина", "мария", {}, 2, var::Date::fromYmd(2024, 1, 2), {}, {}, {}, 0, {}, "0"});
  // Empty parts keep their separators: the missing patronymic leaves a space before the comma, and
  // the absent representative leaves two spaces and two commas. A W_P of 0 counts as not set and
  // prints nothing.
  EXPECT_EQ(xmlcheck::GetPersonKey(rows), "ЁЛКИНА МАРИЯ ,2,02.01.2024 /   ,, / 0");
  rows.appendRecord({"Ёлкина",
                     "мария",
                     {},
                     2,
                     var::Date::fromYmd(2024, 1, 2),
                     "Ёлкина",
                     "анна",
                     {},
                     2,
                     var::Date::fromYmd(1990, 5, 6),
                     "1020241"});
  // With a representative present, W_P 2 is printed and the names are put in capitals like the
  // patient's, Cyrillic "ё" included.
  EXPECT_EQ(xmlcheck::GetPersonKey(rows),
            "ЁЛКИНА МАРИЯ ,2,02.01.2024 / ЁЛКИНА АННА ,2,06.05.1990 / 1020241");
}

}  // namespace
