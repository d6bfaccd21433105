/*
 * Two fixed tables say which columns a row must fill: one lists columns needed outright, the other
 * holds rules that first look at the row's own values. Both are filtered alike, by block letter
 * and then by a string of kind digits, and results keep the table order. The outright columns are
 * copied into a list that each fill replaces, while the rules are handed out as pointers into a
 * table that lives until the program ends. Conditions read the row through TRuleRow, where a null
 * number counts as 0.
 */
#include "output/xmlcheck/required_fields.h"

#include <cstring>

namespace {

// An empty string matches every kind, even a number outside 0 to 9. Otherwise the kind becomes its
// digit and is searched for: in "058", kind 5 is found and kind 4 is not.
bool OfKind(const char* kinds, int reeKind) {
  if (*kinds == '\0') return true;
  // The range check must precede the search: strchr also finds the terminating zero, so a kind of
  // -48 would become that zero and match every string.
  if (reeKind < 0 || reeKind > 9) return false;
  return std::strchr(kinds, '0' + reeKind) != nullptr;
}

struct RequiredField {
  char block;
  const char* kinds;  // as TConditionalRule::kinds
  const char* column;
  const char* descr;
};

// The order within a letter is the order in which each row is tested.
const RequiredField kRequired[] = {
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
    {'S', "4", "DS_ONK", "Признак подозрения на ЗНО"},
    {'S', "4", "PR_D_N", "Диспансерное наблюдение"},
    {'S', "5", "DS_ONK", "Признак подозрения на ЗНО"},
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
    {'N', "05", "NAPR_DATE", "Дата направление"},
    {'N', "05", "NAPR_MO", "Код МО, куда оформлено направление"},
    {'N', "05", "NAPR_V", "Вид направления"},
    {'N', "8", "NAPR_DATE", "Дата направление"},
    {'N', "8", "NAPR_V", "Вид направления"},
    {'N', "4", "NAZ_R", "Вид назначения"},
    {'O', "", "SL_ID", "Идентификатор случая"},
    {'O', "", "ONKUSL_ID", "Id записи услуги при лечении ЗНО"},
    {'O', "", "USL_TIP", "Тип услуги"},
    {'L', "", "SL_ID", "Идентификатор случая"},
    {'L', "", "ONKUSL_ID", "Id записи услуги при лечении ЗНО"},
    {'L', "", "REGNUM", "Регистрационный № лекарственного препарата"},
    // Required although the writer leaves the element out when it is blank.
    {'L', "", "REGNUM_DOP", "Код расширенного идентификатора МНН лекарственного препарата"},
    {'L', "", "CODE_SH", "Код схемы лекарственной терапии"},
};

// The referral a hospital stay, a day hospital or an oncology case needs.
bool NeedsReferral(const TRuleRow& r) {
  // USL_OK 1 counts only together with FOR_POM 3, while USL_OK 2 counts alone. USL_OK 1 with
  // FOR_POM 1 and both oncology columns null gives false, since nulls read as 0.
  return (r.Num("USL_OK") == 1 && r.Num("FOR_POM") == 3) || r.Num("USL_OK") == 2 ||
         r.Num("DS_ONK") == 1 || r.Num("ONK_SL") == 1;
}

bool Inpatient(const TRuleRow& r) {
  const auto uslOk = r.Num("USL_OK");
  return uslOk == 1 || uslOk == 2;
}

// A prescription after a dispensary examination of kind `a` or `b`.
bool Prescribed(const TRuleRow& r, int a, int b) {
  // For a single kind the callers pass it twice, as in (6, 6). A null NAZ_R reads as 0, which no
  // caller passes, so it matches nothing.
  const auto nazR = r.Num("NAZ_R");
  return nazR == a || nazR == b;
}

// Built on the first call and not changed afterwards; ConditionalRules hands out addresses of the
// elements, so the vector must stay static and unmodified. Several rules can apply to one row: an
// S row of kind 0 with USL_OK 3, P_CEL "1.3" and DS1 "J06.9" needs P_CEL, DN and C_ZAB.
const std::vector<TConditionalRule>& Rules() {
  static const std::vector<TConditionalRule> rules = {
      {'Z', "08", NeedsReferral, {"NPR_MO", "NPR_DATE"}},
      {'Z', "058", Inpatient, {"KD"}},
      {'S', "0", Inpatient, {"KD", "ED_COL", "PODR", "PROFIL_K", "P_PER"}},
      {'S',
       "0",
       [](const TRuleRow& r) { return Inpatient(r) && !r.Text("N_KSG").empty(); },
       {"VER_KSG", "KSG_PG", "KOEF_Z", "KOEF_UP", "BZTSZ", "KOEF_D", "KOEF_U", "SL_K"}},
      {'S', "0", [](const TRuleRow& r) { return r.Num("USL_OK") == 3; }, {"P_CEL"}},
      {'S',
       "0",
       [](const TRuleRow& r) { return r.Num("USL_OK") == 3 && r.Text("P_CEL") == "1.3"; },
       {"DN"}},
      {'S',
       "0",
       [](const TRuleRow& r) {
         // A 'Z' anywhere in the diagnosis lifts the requirement: "Z00.0" does not need C_ZAB,
         // "J06.9" does. An empty DS1 holds no 'Z', so C_ZAB is required then too.
         return r.Num("USL_OK") == 3 && r.Text("DS1").find('Z') == std::string::npos;
       },
       {"C_ZAB"}},
      {'S', "8", NeedsReferral, {"NPR_MO", "NPR_DATE"}},
      {'S', "8", Inpatient, {"ED_COL", "PODR", "PROFIL_K"}},
      {'S',
       "8",
       [](const TRuleRow& r) { return r.Num("ONK_SL") == 1 && r.Num("DS_ONK") == 0; },
       {"C_ZAB"}},
      {'S',
       "5",
       [](const TRuleRow& r) {
         // Num alone would read a null DS_ONK as 0, hence the null test: a row with a null DS_ONK
         // needs DN only when USL_OK is 1.
         return (!r.IsNull("DS_ONK") && r.Num("DS_ONK") == 0) || r.Num("USL_OK") == 1;
       },
       {"DN"}},
      {'N', "08", [](const TRuleRow& r) { return r.Num("NAPR_V") == 3; }, {"NAZ_V"}},
      {'N', "4", [](const TRuleRow& r) { return Prescribed(r, 1, 2); }, {"NAZ_IDDOKT"}},
      {'N', "4", [](const TRuleRow& r) { return Prescribed(r, 4, 5); }, {"NAZ_PMP"}},
      {'N', "4", [](const TRuleRow& r) { return Prescribed(r, 6, 6); }, {"NAZ_PK"}},
      {'N', "4", [](const TRuleRow& r) { return r.Num("NAPR_V") == 3; }, {"NAZ_V"}},
      {'N',
       "4",
       [](const TRuleRow& r) { return Prescribed(r, 3, 3) && r.Num("DS_ONK") == 1; },
       {"NAPR_USL"}},
      {'N',
       "4",
       [](const TRuleRow& r) { return Prescribed(r, 2, 3) && r.Num("DS_ONK") == 1; },
       {"NAPR_DATE", "NAPR_MO"}},
  };
  return rules;
}

}  // namespace

void TRequiredFields::Fill(char blockCd, int reeKind) {
  // Adding appends, so without this the columns of the previous letter would stay in the list.
  ClearRequiredFields();
  for (const RequiredField& f : kRequired)
    if (f.block == blockCd && OfKind(f.kinds, reeKind))
      list_.add(f.column, std::make_unique<TFieldDescr>(f.descr));
}

// The reference points into the line's object, so it is valid only until the next Fill or
// ClearRequiredFields.
const std::string& TRequiredFields::Descr(std::size_t index) const {
  return list_.objectAs<TFieldDescr>(index)->Descr;
}

// Null and 0 come back alike; a condition that must tell them apart has to ask IsNull as well.
std::int64_t TRuleRow::Num(std::string_view column) const {
  return Value(column).intOr(0);
}

// The pointers refer to the static table, so the caller must not free them. ('S', 5) yields the
// single DN rule, ('U', 0) an empty vector.
std::vector<const TConditionalRule*> ConditionalRules(char blockCd, int reeKind) {
  std::vector<const TConditionalRule*> rules;
  for (const TConditionalRule& rule : Rules())
    if (rule.block == blockCd && OfKind(rule.kinds, reeKind)) rules.push_back(&rule);
  return rules;
}
