/*
 * Gives each PERSON row a name record and an identity document, then sets job and profession on
 * the social statuses. The patients are read into memory first, and one loop then draws each one's
 * sex and names from the context's shared random generator. Draws are consumed in patient order,
 * so adding, removing or moving one changes the values of everything drawn after it. PERSON and
 * PERSSOCST must already be filled, since later rows would get nothing here.
 */
#include "demo/persons.h"

#include <fmt/format.h>

#include <array>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/visits.h"

namespace demo::persons {

namespace {

// Each entry must form its feminine by adding "а", as the filler does for women.
constexpr std::array kMaleSurnames = {"Кузнецов", "Смирнов", "Попов",   "Васильев",   "Зайцев",
                                      "Павлов",   "Семёнов", "Голубев", "Виноградов", "Богданов"};
constexpr std::array kMaleNames = {"Александр", "Сергей", "Дмитрий", "Андрей", "Алексей",
                                   "Иван",      "Максим", "Егор",    "Олег",   "Юрий"};
constexpr std::array kFemaleNames = {"Елена", "Ольга", "Наталья",  "Татьяна", "Ирина",
                                     "Анна",  "Мария", "Светлана", "Юлия",    "Ксения"};
// Stems that take "ич" or "на": "Петров" gives "Петрович" and "Петровна".
constexpr std::array kPatronymics = {"Александров", "Сергеев", "Иванов", "Петров", "Николаев"};

const char* Pick(Rng& rng, const auto& list) {
  // The range includes both ends, hence size minus one; the list must not be empty.
  return list[static_cast<std::size_t>(rng.range(0, static_cast<std::int64_t>(list.size()) - 1))];
}

}  // namespace

void fill(Context& c) {
  Rng& rng = c.rng();
  // The document, job and profession ids are repeated as literals in the updates below, so change
  // them together.
  c.exec("INSERT INTO DOCUMPERS (DCMPRS_ID, DCMPRS_NAME) VALUES (14, 'Паспорт гражданина РФ')");
  c.exec("INSERT INTO DOCUMPERS (DCMPRS_ID, DCMPRS_NAME) VALUES (3, 'Свидетельство о рождении')");
  c.exec("INSERT INTO JOB (JOB_ID, JOB_NAME_JOIN) VALUES (1, 'ООО \"Стройтрест\"')");
  c.exec("INSERT INTO JOB (JOB_ID, JOB_NAME_JOIN) VALUES (2, 'МАОУ СОШ № 5')");
  c.exec("INSERT INTO PROFESS (PRFS_ID, PRFS_NAME) VALUES (1, 'Инженер')");
  c.exec("INSERT INTO PROFESS (PRFS_ID, PRFS_NAME) VALUES (2, 'Учитель')");

  std::vector<std::pair<std::int32_t, var::Date>> patients;
  {
    // The ordering ties each patient to the same draws on every run with one seed.
    db::Statement& all = c.statement("SELECT PRS_CD, PRS_DT_BITH FROM PERSON ORDER BY PRS_CD");
    all.execute(c.tx());
    while (all.fetch())
      patients.emplace_back(
          static_cast<std::int32_t>(all.value(0).asInt()),
          all.value(1).isNull() ? var::Date::fromYmd(1970, 1, 1) : all.value(1).asDate());
  }
  // The period is year times 100 plus month: 202403 gives 15 March 2024.
  const var::Date monthDay =
      var::Date::fromYmd(demo::visits::kPeriod / 100, demo::visits::kPeriod % 100, 15);
  // Ids count from 1, so PERSHIST must not hold these ids yet.
  std::int32_t histId = 0;
  for (const auto& [prs, birth] : patients) {
    const bool male = rng.chance(0.5);
    std::string surname = Pick(rng, kMaleSurnames);
    const std::string patronymic = std::string{Pick(rng, kPatronymics)} + (male ? "ич" : "на");
    if (!male) surname += "а";
    const std::string name = male ? Pick(rng, kMaleNames) : Pick(rng, kFemaleNames);
    const char* sex = male ? "М" : "Ж";
    const char* insert =
        "INSERT INTO PERSHIST (PRSHIST_ID, PRS_ID, PRS_SURNAME, PRS_NAME, PRS_PATRONYMIC, "
        "PRS_SEX, PRS_DT_UPDATE) VALUES (?, ?, ?, ?, ?, ?, ?)";
    c.exec(insert, {++histId, prs, surname, name, patronymic, sex, birth});
    // A woman who married in the middle of the month: the lines before keep the old name.
    if (!male && rng.chance(0.05))
      c.exec(insert, {++histId, prs, std::string{Pick(rng, kMaleSurnames)} + "а", name, patronymic,
                      sex, monthDay});
    // Only years are compared: for 2024, birth in 2009 gives a passport, in 2010 a birth
    // certificate.
    const bool adult = birth.year() < demo::visits::kPeriod / 100 - 14;
    c.exec("UPDATE PERSON SET DCMPRS_ID = ?, PRS_PASP_SER = ?, PRS_PASP_NMB = ? WHERE PRS_CD = ?",
           {adult ? 14 : 3, adult ? var::Variant{"71 04"} : var::Variant{"I-ФР"},
            fmt::format("{:06}", 100000 + prs), prs});
  }
  // Even codes get job and profession 1, odd ones 2, so the two always match.
  c.exec("UPDATE PERSSOCST SET JOB_ID = 1 + MOD(PRS_CD, 2), PRFS_ID = 1 + MOD(PRS_CD, 2)");
}

}  // namespace demo::persons
