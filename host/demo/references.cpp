/*
 * Inserts the users, the nomenclature services and the address classifier, then updates PERSON,
 * USL and REEACCOUNT rows that are already in the database. Run before those tables are filled,
 * the updates would match nothing and leave no addresses, units or output formats. The steps share
 * the Context, which runs the SQL and holds the random generator; FillAddresses alone draws from
 * it, so the other steps do not depend on the seed. Nothing here commits.
 */
#include "demo/references.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "demo/accounts.h"
#include "demo/clinic.h"
#include "demo/demo.h"
#include "demo/visits.h"

namespace demo::references {

namespace {

using Row = std::vector<var::Variant>;
// The two rows are opposites: the administrator has the four access flags set and no end date, the
// operator has REESTR_ENABLED alone and a period with an end.
void FillUsers(Context& c) {
  const char* const insert =
      "INSERT INTO USGRANT (USER_ID, USER_NAME, USER_DESCR, REESTR_ENABLED, REPORT_ENABLED, "
      "REFERENCE_ENABLED, ANONIM_ENABLED, USGR_DT_BEG, USGR_DT_END, USER_INN, LPU_REPRES_FTR, "
      "USGR_SURNAME, USGR_NAME, USGR_PATRONYMIC) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  c.exec(insert, {kUserAdmin, "SYSDBA", "Администратор", 1, 1, 1, 1, var::Date::fromYmd(2015, 1, 1),
                  var::Variant{}, "470301234567", "главный врач", "Смирнова", "Ольга", "Петровна"});
  c.exec(insert, {kUserOperator, "OPERATOR", "Оператор реестров", 1, 0, 0, 0,
                  var::Date::fromYmd(2020, 2, 1), var::Date::fromYmd(2030, 12, 31), "", "",
                  "Кузнецов", "Иван", "Сергеевич"});
}

// Services of the nomenclature V001: one code whose first period ended and a second began, and a
// main service with two services combined with it.
void FillOperations(Context& c) {
  struct Oper {
    std::int32_t id;
    const char* code;
    const char* name;
    var::Date begin;
    var::Variant end;
  };
  // Rows 3 and 4 share a code, and their periods meet without gap or overlap (31 December 2019, 1
  // January 2020), so a lookup by code needs a date to find one row.
  const Oper opers[] = {
      {1, "B01.047.001", "Прием (осмотр, консультация) врача-терапевта первичный",
       var::Date::fromYmd(2012, 1, 1), var::Variant{}},
      {2, "B01.047.002", "Прием (осмотр, консультация) врача-терапевта повторный",
       var::Date::fromYmd(2012, 1, 1), var::Variant{}},
      {3, "A16.07.001", "Удаление зуба", var::Date::fromYmd(2012, 1, 1),
       var::Variant{var::Date::fromYmd(2019, 12, 31)}},
      {4, "A16.07.001", "Удаление зуба (простое)", var::Date::fromYmd(2020, 1, 1), var::Variant{}},
      {5, "A06.09.007", "Рентгенография легких", var::Date::fromYmd(2012, 1, 1), var::Variant{}},
      {6, "B03.016.003", "Общий (клинический) анализ крови развернутый",
       var::Date::fromYmd(2012, 1, 1), var::Variant{}},
  };
  for (const Oper& o : opers)
    c.exec(
        "INSERT INTO OPERATION (OPER_ID, OPER_CD, OPER_NAME, OPER_DT_BEG, OPER_DT_END) "
        "VALUES (?, ?, ?, ?, ?)",
        {o.id, o.code, o.name, o.begin, o.end});
  // The ids above are written by hand, so the generator is moved to the highest of them; the next
  // id drawn from it is 7 and does not collide.
  c.exec("SET GENERATOR GEN_OPER_ID TO 6");
  // Service 1 is the main one; its link to service 5 has no end, while the link to service 6 below
  // ended in 2021. Both refer to OPER_ID values inserted above.
  c.exec(
      "INSERT INTO OPERATIONCOMBINED (OPERCMBN_ID, OPER_ID, OPER_ID_CMBN, OPERCMBN_DT_BEG, "
      "OPERCMBN_DT_END) VALUES (1, 1, 5, ?, NULL)",
      {var::Date::fromYmd(2018, 1, 1)});
  c.exec(
      "INSERT INTO OPERATIONCOMBINED (OPERCMBN_ID, OPER_ID, OPER_ID_CMBN, OPERCMBN_DT_BEG, "
      "OPERCMBN_DT_END) VALUES (2, 1, 6, ?, ?)",
      {var::Date::fromYmd(2018, 1, 1), var::Date::fromYmd(2021, 12, 31)});
  c.exec("SET GENERATOR GEN_OPERCMBN_ID TO 2");
}

// The classifier of the main region, and the patients' addresses: most registered at a coded
// address, the others at an address stored as text; some live elsewhere.
void FillAddresses(Context& c) {
  const std::string region(clinic::kMainRegionCode);
  const char* const place =
      "INSERT INTO KLADR (ADDR_ID, CODE, ADDR_LEVEL, ADDR_NAME, ADDR_SOCR, ADDR_ID_PAR) "
      "VALUES (?, ?, ?, ?, ?, ?)";
  // Places go in from parent to child, since each row names its parent's ADDR_ID. The codes nest
  // too: the town and the settlement repeat the district's 004 after the region.
  c.exec(place, {kKladrRegion, region + "00000000000", 1, "Ленинградская", "обл", var::Variant{}});
  c.exec(place, {kKladrDistrict, region + "00400000000", 2, "Всеволожский", "р-н", kKladrRegion});
  c.exec(place, {kKladrTown, region + "00400100000", 3, "Всеволожск", "г", kKladrDistrict});
  c.exec(place,
         {kKladrSettlement, region + "00400000300", 4, "Кузьмоловский", "гп", kKladrDistrict});
  struct Street {
    const char* name;
    const char* socr;
    std::int32_t place;
  };
  // The order counts: ids follow it from kFirstStreet, and the patient loop below takes the fourth
  // street to be the one in the settlement.
  const Street streets[] = {{"Ленина", "ул", kKladrTown},
                            {"Александровская", "ул", kKladrTown},
                            {"Колтушское", "ш", kKladrTown},
                            {"Рядового Леонида Иванова", "ул", kKladrSettlement}};
  std::int32_t id = kFirstStreet;
  for (const Street& s : streets) {
    // The id is also the four-digit street number inside the code: id 1 gives the region, then
    // 004001000, 0001 and 00.
    c.exec("INSERT INTO STRT (STRT_ID, CODE, STRT_NAME, STRT_SOCR, ADDR_ID) VALUES (?, ?, ?, ?, ?)",
           {id, fmt::format("{}004001000{:04}00", region, id), s.name, s.socr, s.place});
    ++id;
  }

  // Fields come in pairs of name and abbreviation, and an empty pair keeps the place of a level
  // that is absent. The third text stops at the settlement and has no street.
  const char* const texts[] = {
      "Ленинградская,обл,Тосненский,р-н,Тосно,г,,,Советская,ул",
      "Санкт-Петербург,г,,,,,,,Невский,пр-кт",
      "Ленинградская,обл,Гатчинский,р-н,,,Вырица,пгт",
  };
  Rng& rng = c.rng();
  // The sort fixes which patient gets which random draws; without it the same seed could give
  // other addresses.
  for (const Row& r : c.select("SELECT PRS_CD FROM PERSON ORDER BY PRS_CD")) {
    const var::Variant prs = r[0];
    const var::Variant house{rng.range(1, 120)};
    const var::Variant letter = rng.chance(0.2) ? var::Variant{std::string{"А"}} : var::Variant{};
    const var::Variant flat =
        rng.chance(0.7) ? var::Variant{std::to_string(rng.range(1, 240))} : var::Variant{};
    if (rng.chance(0.75)) {
      // The bounds are inclusive and cover the four streets. Street 4 goes with the settlement and
      // 1 to 3 with the town, so the place and the street of a patient agree; a new street needs
      // changes here too.
      const std::int64_t street = rng.range(kFirstStreet, kFirstStreet + 3);
      c.exec(
          "UPDATE PERSON SET ADDR_ID_REG = ?, STRT_ID_REG = ?, PRS_HS_NMB_REG = ?, "
          "PRS_HS_LIT_REG = ?, PRS_KV_REG = ? WHERE PRS_CD = ?",
          {street == kFirstStreet + 3 ? kKladrSettlement : kKladrTown, street, house, letter, flat,
           prs});
    } else {
      const var::Variant building =
          rng.chance(0.5) ? var::Variant{rng.range(1, 4)} : var::Variant{};
      c.exec(
          "UPDATE PERSON SET PRS_ADDR_REG = ?, PRS_HS_NMB_REG = ?, PRS_CRPS_NMB_REG = ?, "
          "PRS_KV_REG = ? WHERE PRS_CD = ?",
          {std::string{texts[rng.range(0, 2)]}, house, building, flat, prs});
    }
    // The place of living is drawn apart from the form of the registered address, so it occurs
    // with both; for the other patients these columns stay untouched.
    if (rng.chance(0.15))
      c.exec(
          "UPDATE PERSON SET PRS_ADDR_PLC = ?, PRS_HS_NMB_PLC = ?, PRS_STRN_NMB_PLC = ? "
          "WHERE PRS_CD = ?",
          {std::string{texts[rng.range(0, 2)]}, var::Variant{rng.range(1, 60)},
           var::Variant{rng.range(1, 3)}, prs});
  }
}

// Units of measure with every way of counting, given to the services: visits of the
// outpatient services, quantities of the emergency ones, patients of the rest; patients as the
// additional unit.
void FillUnits(Context& c) {
  struct Unit {
    std::int32_t id;
    std::int16_t procSize;
    const char* code;
    const char* name;
  };
  const Unit units[] = {{1, 1, "ЧЕЛ", "чел."},
                        {2, 2, "УСЛ", "усл."},
                        {3, 3, "КУРС", "курс"},
                        {4, 4, "СЛ", "случ."},
                        {5, 5, "ПОС", "посещ."}};
  for (const Unit& u : units)
    c.exec("INSERT INTO SIZEQTTY (SIZE_ID, PROCSZ_ID, SIZE_CD, SIZE_NAME_SH) VALUES (?, ?, ?, ?)",
           {u.id, u.procSize, u.code, u.name});
  // There is no WHERE, so the whole service table is updated. A group other than 3 or 4, or none,
  // falls to ELSE and gets unit 1.
  c.exec(
      "UPDATE USL SET SIZE_ID_MAIN = CASE USLGRP_CD WHEN 3 THEN 5 WHEN 4 THEN 2 ELSE 1 END, "
      "SIZE_ID_ADD = 1");
}

// Every output format has an account: the privileged-categories account writes the privileged
// file (2), the emergency one format 5, the children's one format 8 (with the children's sums);
// the others keep theirs (0, the preventive 4, the contracts 1). Each account gets an address
// format and type and a file name prefix.
void FillAccountParams(Context& c) {
  struct Format {
    const char* name;
    int format;
  };
  const Format formats[] = {
      {"ОМС: льготные категории", 2}, {"ОМС: неотложная помощь", 5}, {"ОМС: дети", 8}};
  // Accounts are found by their exact name; a renamed account would keep its old format without an
  // error.
  for (const Format& f : formats)
    c.exec("UPDATE REEACCOUNT SET REEACC_FMTOUT_ID = ? WHERE REEACC_NAME = ?", {f.format, f.name});
  // Must follow the format updates, because the prefix is chosen by REEACC_FMTOUT_ID. Divisibility
  // by 3 is tested first: account 6 gets address format 4 and type 2, account 4 gets 2 and 2,
  // account 3 gets 4 and 1, account 1 gets 1 and 1.
  c.exec(
      "UPDATE REEACCOUNT SET ADDRFMT_ID = IIF(MOD(REEACC_ID, 3) = 0, 4, "
      "IIF(MOD(REEACC_ID, 2) = 0, 2, 1)), ADDRTP_ID = IIF(MOD(REEACC_ID, 2) = 0, 2, 1), "
      "REEACC_FILENAME_PREF = IIF(REEACC_FMTOUT_ID IN (0, 4, 5, 8), 'H', NULL)");
}

}  // namespace

void fill(Context& c) {
  FillUsers(c);
  FillOperations(c);
  FillAddresses(c);
  FillUnits(c);
  FillAccountParams(c);
}

}  // namespace demo::references
