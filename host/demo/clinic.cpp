// The demo clinic: the clinics (the own one enabled, one disabled, a few others), the common and
// the clinic's rows of GLBVAR, and the diagnoses. The same seed gives the same rows.
#include "demo/clinic.h"

#include <array>
#include <string>

#include "demo/demo.h"

namespace demo::clinic {
namespace {

// A code as it is printed, with the point, beside its name. Both are views of string literals,
// which live as long as the program.
struct Diagnosis {
  std::string_view code;
  std::string_view name;
};

// A small part of the classification, enough for visits, courses and cases of every kind.
constexpr std::array kDiagnoses = {
    Diagnosis{"A09.9", "Гастроэнтерит и колит неуточненного происхождения"},
    Diagnosis{"C50.9", "Злокачественное новообразование молочной железы неуточненной части"},
    Diagnosis{"C61", "Злокачественное новообразование предстательной железы"},
    Diagnosis{"E11.9", "Инсулиннезависимый сахарный диабет без осложнений"},
    Diagnosis{"F20.0", "Параноидная шизофрения"},
    Diagnosis{"F32.1", "Депрессивный эпизод средней степени"},
    Diagnosis{"I10", "Эссенциальная (первичная) гипертензия"},
    Diagnosis{"I11.9",
              "Гипертензивная болезнь с преимущественным поражением сердца без сердечной "
              "недостаточности"},
    Diagnosis{"I20.8", "Другие формы стенокардии"},
    Diagnosis{"I21.0", "Острый трансмуральный инфаркт передней стенки миокарда"},
    Diagnosis{"I63.9", "Инфаркт мозга неуточненный"},
    Diagnosis{"J06.9", "Острая инфекция верхних дыхательных путей неуточненная"},
    Diagnosis{"J18.9", "Пневмония неуточненная"},
    Diagnosis{"J45.0", "Астма с преобладанием аллергического компонента"},
    Diagnosis{"K02.1", "Кариес дентина"},
    Diagnosis{"K04.0", "Пульпит"},
    Diagnosis{"K29.7", "Гастрит неуточненный"},
    Diagnosis{"K35.8", "Острый аппендицит, другой и неуточненный"},
    Diagnosis{"K80.1", "Камни желчного пузыря с другим холециститом"},
    Diagnosis{"M17.1", "Другой первичный гонартроз"},
    Diagnosis{"M42.1", "Остеохондроз позвоночника у взрослых"},
    Diagnosis{"N39.0", "Инфекция мочевыводящих путей без установленной локализации"},
    Diagnosis{"O80.0", "Самопроизвольные роды в затылочном предлежании"},
    Diagnosis{"S52.5", "Перелом нижнего конца лучевой кости"},
    Diagnosis{"S82.6", "Перелом латеральной лодыжки"},
    Diagnosis{"Z00.0", "Общий медицинский осмотр"},
    Diagnosis{"Z00.1", "Рутинное обследование состояния здоровья ребенка"},
    Diagnosis{"Z01.2", "Стоматологическое обследование"},
    Diagnosis{"Z03.8", "Наблюдение при подозрении на другие болезни или патологические состояния"},
    Diagnosis{"Z34.0", "Наблюдение за течением нормальной первой беременности"},
};

// "J06.9" is stored "J069".
std::string withoutPoint(std::string_view code) {
  // Letters and digits keep their order and a code with no point passes unchanged, so "I10" stays
  // "I10".
  std::string stored;
  for (char c : code)
    if (c != '.') stored += c;
  return stored;
}

// The name goes into the address and the adjective into the clinic's name, so a new town needs
// both forms.
struct Town {
  const char* name;
  const char* adjective;  // feminine, as in "Кировская межрайонная больница"
};
// The own clinic's town is drawn from this list, while the other clinics take the towns in turn
// from the first, so the own town can turn up again among them.
constexpr std::array kTowns = {Town{"Приозерск", "Приозерская"}, Town{"Кировск", "Кировская"},
                               Town{"Луга", "Лужская"},          Town{"Тихвин", "Тихвинская"},
                               Town{"Выборг", "Выборгская"},     Town{"Гатчина", "Гатчинская"}};
// Each kind has a feminine noun because it follows Town::adjective; a masculine one would not
// agree with it.
constexpr std::array kOtherKinds = {"городская больница", "районная поликлиника",
                                    "стоматологическая поликлиника", "детская поликлиника"};

// Takes one draw. range() includes both ends, hence the size minus one. The list must not be
// empty: range(0, -1) has a span of 0 and would return an arbitrary offset.
std::string pickText(Rng& rng, std::initializer_list<const char*> texts) {
  return *(texts.begin() + rng.range(0, static_cast<std::int64_t>(texts.size()) - 1));
}

// Takes one draw per digit. The first is 1 to 9 and the rest 0 to 9, so the text never starts with
// a zero; a count of 0 gives an empty text.
std::string digits(Rng& rng, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + rng.range(i == 0 ? 1 : 0, 9));
  return text;
}

void insertClinic(Context& c, std::int32_t id, const std::string& code, const std::string& name,
                  const std::string& shortName, bool enabled, const std::string& town) {
  Rng& rng = c.rng();
  // The elements of a braced list are evaluated from left to right, so the INN is drawn before the
  // KPP, the KPP before the OGRN and so on. The fixed prefixes count towards the usual lengths: 2
  // + 8 = 10 digits for the INN, 2 + 7 = 9 for the KPP, 1 + 12 = 13 for the OGRN.
  c.exec(
      "INSERT INTO LPU (LPU_ID, LPU_CD, LPU_NAME, LPU_NAME_SH, LPU_ENABLED, LPU_UR, LPU_KOEF_D, "
      "LPU_INN, LPU_KPP, LPU_OGRN, LPU_OID, LPU_TITLE_HEAD, LPU_HEAD_SURNAME, LPU_HEAD_NAME, "
      "LPU_HEAD_PATRONYMIC, LPU_ADDR, LPU_PHONE) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {id, code, name, shortName, enabled ? 1 : 0, 1.0, 1.0, "47" + digits(rng, 8),
       "47" + digits(rng, 7), "1" + digits(rng, 12), "1.2.643.5.1.13.13.12.2.47." + digits(rng, 4),
       "Главный врач", pickText(rng, {"Смирнов", "Кузнецова", "Попов", "Васильева"}),
       pickText(rng, {"Андрей", "Елена", "Сергей", "Ольга"}),
       pickText(rng, {"Петрович", "Игоревна", "Викторович", "Николаевна"}),
       "188760, Ленинградская обл., г. " + town + ", ул. Калинина, д. " +
           std::to_string(rng.range(1, 60)),
       "8(813" + digits(rng, 2) + ")" + digits(rng, 5)});
}

// Plain insert with no look at existing rows, so a code is to be written once per clinic. An empty
// Variant stores Null, which differs from having no row.
void setting(Context& c, std::int32_t lpuId, const std::string& code, const var::Variant& value) {
  c.exec("INSERT INTO GLBVAR (GLBV_CD, GLBV_VALUE, LPU_ID) VALUES (?, ?, ?)", {code, value, lpuId});
}

void fillClinics(Context& c) {
  Rng& rng = c.rng();
  // The upper bound is the last index, since range() can return it. This is the first draw of the
  // filler, so everything drawn later depends on its place here.
  const Town& town = kTowns[static_cast<std::size_t>(rng.range(0, kTowns.size() - 1))];
  const std::string own = town.adjective;
  insertClinic(c, kOwnLpuId, std::string(kOwnLpuCode),
               "ГБУЗ ЛО \"" + own + " межрайонная больница\"", own + " МБ", true, town.name);
  // Shares the town and adjective of the own clinic and differs from it in id, code, name and the
  // enabled flag.
  insertClinic(c, kDisabledLpuId, "510002", "ГБУЗ ЛО \"" + own + " амбулатория\" (закрыта)",
               own + " амбулатория", false, town.name);
  for (std::int32_t i = 0; i < otherLpuCount(c.size()); ++i) {
    // The remainder starts the towns over after the sixth clinic. With size 1 there are three
    // clinics: Приозерск, Кировск and Луга.
    const Town& other = kTowns[static_cast<std::size_t>(i) % kTowns.size()];
    const std::string name =
        std::string(other.adjective) + " " +
        kOtherKinds[static_cast<std::size_t>(rng.range(0, kOtherKinds.size() - 1))];
    // Id and code advance together: i = 0 gives id 3 and code 510003, continuing the own clinic's
    // 510001 and the disabled one's 510002.
    insertClinic(c, kFirstOtherLpuId + i, std::to_string(510003 + i), "ГБУЗ ЛО \"" + name + "\"",
                 name, true, other.name);
  }
}

void fillCommonSettings(Context& c) {
  // The id -1 marks rows that belong to no single clinic. Nothing in this function draws from the
  // generator, so settings can be added here without changing the values drawn after it.
  const std::int32_t common = -1;
  setting(c, common, "GLBV_DB_VERSION", "3.0");
  // The payment types come from the constants of clinic.h, which other fillers also use for their
  // rows; a literal here could drift away from those rows.
  setting(c, common, "TPP_CD_OMS", std::to_string(kTppOms));
  setting(c, common, "TPP_CD_BUDGET", std::to_string(kTppBudget));
  setting(c, common, "TPP_CD_DMS", std::to_string(kTppDms));
  setting(c, common, "TPP_CD_PAY", std::to_string(kTppPay));
  setting(c, common, "TPP_CD_OTHER", std::to_string(kTppOther));
  setting(c, common, "WEIGHT_BITH_MIN_NORM", "2500");
  setting(c, common, "USLTP_ID_STD", "1");
  setting(c, common, "USLTP_ID_EXP", "2");
  setting(c, common, "USLGRP_CD_AMBUL", "1");
  setting(c, common, "USLGRP_CD_DAYSTAC", "2");
  setting(c, common, "USLGRP_CD_STAC", "3");
  setting(c, common, "DSCH_CD_FIRST", "1");
  setting(c, common, "DSCH_CD_SECOND", "2");
  setting(c, common, "DSCH_CD_FIRST_SET", "1,3");
  setting(c, common, "RSLTOBR_ID_OK", "301");
  setting(c, common, "ISHDZAB_ID_DEATH_STAC", "105");
  setting(c, common, "ISHDZAB_ID_DEATH_DAYSTAC", "205");
  setting(c, common, "SCST_ID_WORKING", "1");
  setting(c, common, "SCST_ID_UNORGANIZ", "2");
  setting(c, common, "SCST_ID_ORGANIZ", "3");
  setting(c, common, "SCST_ID_PENS", "4");
  setting(c, common, "SMB_SEP", ",");
  setting(c, common, "UNLOAD_DLL", "0");
}

void fillOwnSettings(Context& c) {
  Rng& rng = c.rng();
  const std::int32_t own = kOwnLpuId;
  setting(c, own, "GLBV_DAY_BEG", "1");
  setting(c, own, "GLBV_MONTH_INDIC_BEG", "0");
  setting(c, own, "PAYMENT_MODE", "1");
  setting(c, own, "MM_STEP", "15");
  // The first draw of this function. A random setting inserted before another one shifts the
  // values of those after it.
  setting(c, own, "ANONIM_NMB", std::to_string(rng.range(0, 50)));
  setting(c, own, "IS_MDHLP_DAYSTAC_SPEC", "0");
  setting(c, own, "IS_LINK_PERSON", "0");
  setting(c, own, "REE_PRSCRD_NMB_EXT", "0");
  setting(c, own, "RGN_CD_MAIN", std::string(kMainRegionCode));
  setting(c, own, "LPU_OGRN", "1" + digits(rng, 12));
  setting(c, own, "LPU_OKPO", digits(rng, 8));
  setting(c, own, "LPU_OKFS", "13");
  setting(c, own, "LPU_OKOPF", "75203");
  setting(c, own, "LPU_OKVED", "86.10");
  setting(c, own, "LPU_BOOKKEEPER_MAIN",
          pickText(rng, {"Иванова Т. П.", "Соколова М. А.", "Морозова Н. В."}));
  setting(c, own, "TITLE_BOOKKEEPER_MAIN", "Главный бухгалтер");
  setting(c, own, "LPU_TEL", "8(813" + digits(rng, 2) + ")" + digits(rng, 5));
  setting(c, own, "LPU_BANK_NAME", "Северо-Западное ГУ Банка России");
  // Prefix and random digits together give the standard lengths: 2 + 7 = 9 for the bank code, and
  // 8 + 12 = 20 for each of the two accounts below.
  setting(c, own, "LPU_BANK_BIC", "04" + digits(rng, 7));
  setting(c, own, "LPU_BANK_OP_ACC", "40102810" + digits(rng, 12));
  setting(c, own, "LPU_BANK_CR_ACC", "03224643" + digits(rng, 12));
  // A clinic row that says nothing: the setting is read as Null.
  setting(c, own, "LPU_ADDR_DESCR_HSPLST", {});

  // The disabled clinic has rows of its own, which a host working for it never sees.
  setting(c, kDisabledLpuId, "GLBV_DAY_BEG", "5");
  setting(c, kDisabledLpuId, "RGN_CD_MAIN", std::string(kMainRegionCode));
}

void fillDiagnoses(Context& c) {
  for (const auto& diagnosis : kDiagnoses) {
    // The code goes through withoutPoint(), as in diagnosisCodes(), so the codes other fillers
    // take from that list match these rows exactly.
    c.exec("INSERT INTO DIAGNS (DSUN_CD, DS_NAME_JOIN) VALUES (?, ?)",
           {withoutPoint(diagnosis.code), std::string(diagnosis.name)});
  }
}

// A date between 2015 and 2023 (before the demo months).
var::Date pastDate(Rng& rng) {
  // The day stops at 28 so that it exists in every month, February included.
  return var::Date::fromYmd(static_cast<int>(rng.range(2015, 2023)),
                            static_cast<int>(rng.range(1, 12)), static_cast<int>(rng.range(1, 28)));
}

}  // namespace

// fillClinics() creates this many clinics and attachPatients() draws among them, so both have to
// use this count. Size 1 gives 3 clinics, with ids 3 to 5.
std::int32_t otherLpuCount(int size) {
  return 2 + size;
}

// Collects the patients first and then gives each of them one outcome: the own clinic, another
// clinic or a district only. The rows it reads must already be written, since a patient added
// later gets no attachment.
void attachPatients(Context& c) {
  Rng& rng = c.rng();
  std::vector<std::int64_t> patients;
  // UNION drops duplicates, so a patient with both visits and courses is handled once. The order
  // fixes which patient gets which draws; without it the same seed could attach patients
  // differently.
  db::Statement& seen = c.statement(
      "SELECT PRS_CD FROM VISITMED UNION SELECT PRS_CD FROM PERSCURS "
      "UNION SELECT PRS_CD FROM PERSSLUCH ORDER BY 1");
  seen.execute(c.tx());
  // Rows without a patient code are left out, as an attachment needs a patient.
  while (seen.fetch())
    if (!seen.value(0).isNull()) patients.push_back(seen.value(0).asInt());

  // Ids count up from 1 across both kinds of clinic. After the loop this is also the number of
  // rows inserted, which the generator step below uses.
  std::int32_t attachmentId = 0;
  auto attach = [&](std::int64_t patient, std::int32_t lpuId, var::Date begin,
                    const var::Variant& end) {
    c.exec(
        "INSERT INTO PERSLPU (PRSLPU_ID, PRS_ID, LPU_ID, PRSLPU_DT_BEG, PRSLPU_DT_END) "
        "VALUES (?, ?, ?, ?, ?)",
        {++attachmentId, patient, lpuId, begin, end});
  };
  for (std::int64_t patient : patients) {
    // One draw picks the outcome through cumulative limits: 0.80 for the own clinic, the next 0.10
    // for another one, the last 0.10 for a district. A draw of 0.85 means another clinic.
    const double draw = rng.unit();
    const var::Date since = pastDate(rng);
    if (draw < 0.80) {
      // Attached to the own clinic, some of them after an attachment elsewhere.
      if (rng.chance(0.2)) {
        // The earlier attachment starts at least 30 days before the new one and ends the day
        // before it, so the two neither overlap nor leave a gap. With a new start on 1 June 2020
        // and a draw of 30, it runs from 2 May to 31 May.
        const var::Date before{since.days - static_cast<std::int32_t>(rng.range(30, 900))};
        attach(patient, kFirstOtherLpuId, before, var::Date{since.days - 1});
      }
      // The empty end date is stored as Null: the attachment is still open.
      attach(patient, kOwnLpuId, since, {});
    } else if (draw < 0.90) {
      // Attached to another clinic.
      const auto other = static_cast<std::int32_t>(rng.range(0, otherLpuCount(c.size()) - 1));
      // With size 1 the offset is 0 to 2, giving ids 3 to 5, the clinics fillClinics() wrote.
      attach(patient, kFirstOtherLpuId + other, since, {});
    } else {
      // Not attached, but in one of the own clinic's districts.
      c.exec("INSERT INTO PERSUCH (PRS_CD, PRSUCH_DT_BEG, PRSUCH_DT_END) VALUES (?, ?, NULL)",
             {patient, since});
    }
  }
  // Attachments the clinic adds later take their ids after these.
  db::Statement& advance =
      c.statement("SELECT GEN_ID(GEN_PRSLPU_ID, CAST(? AS INTEGER)) FROM RDB$DATABASE");
  // Moves the generator forward by the number of rows inserted with explicit ids. Firebird
  // generators stand outside transactions, so a rollback would not take this step back.
  advance.execute(c.tx(), {attachmentId});
  // The generator moves when the row is produced, so the row has to be fetched although its value
  // is not used.
  while (advance.fetch()) {
  }
}

// Built on the first call and kept for the whole run, so the reference stays valid. The codes
// follow the order of kDiagnoses, so a new diagnosis must be put in its sorted place to keep the
// code order the header promises.
const std::vector<std::string>& diagnosisCodes() {
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> stored;
    for (const auto& diagnosis : kDiagnoses) stored.push_back(withoutPoint(diagnosis.code));
    return stored;
  }();
  return codes;
}

void fill(Context& c) {
  // The clinics and the own settings draw from one stream, so swapping those two calls would
  // change the generated values.
  fillClinics(c);
  fillCommonSettings(c);
  fillOwnSettings(c);
  fillDiagnoses(c);
}

}  // namespace demo::clinic
