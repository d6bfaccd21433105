// The workbook rows of the demo month with all sources. The same size and seed give the same rows.
#include "demo/workbooks.h"

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include "demo/clinic.h"
#include "demo/demo.h"
#include "demo/visits.h"

namespace demo::workbooks {
namespace {

using Rows = std::vector<std::vector<var::Variant>>;
var::Date March(int day) {
  return var::Date::fromYmd(visits::kYear, visits::kMonth, day);
}

// The contract of the voluntary-insurance account with a customer; Null without one.
var::Variant CustomersContract(Context& c) {
  const Rows rows = c.select(
      "SELECT FIRST 1 CNTRCT_ID FROM REEACCOUNT WHERE REEACC_FMTOUT_ID = 1 "
      "AND CUST_ID IS NOT NULL AND CNTRCT_ID IS NOT NULL ORDER BY REEACC_ID");
  return rows.empty() ? var::Variant{} : rows[0][0];
}

// The contract's visit services of the month outside completed cases, in their order: visit,
// service row, service.
Rows ContractVisits(Context& c, const var::Variant& contract) {
  return c.select(
      "SELECT VM.VISMD_CD, VU.VISUSL_ID, VU.USL_CD FROM VISITUSL VU JOIN VISITMED VM "
      "ON VM.VISMD_CD = VU.VISMD_CD JOIN CONTRACTANNX A ON A.CNTRCTANNX_ID = "
      "VU.CNTRCTANNX_ID WHERE A.CNTRCT_ID = ? AND VM.VIS_DT BETWEEN ? AND ? AND "
      "VU.VISUSL_ID_PAR IS NULL AND NOT EXISTS (SELECT 1 FROM VISITUSL K WHERE "
      "K.VISUSL_ID_PAR = VU.VISUSL_ID) AND NOT EXISTS (SELECT 1 FROM VISITUSL O WHERE "
      "O.VISMD_CD = VM.VISMD_CD AND O.PRSSL_ID IS NOT NULL) ORDER BY VU.VISUSL_ID",
      {contract, March(1), March(visits::kDaysInMonth)});
}

std::int64_t Next(Context& c, const std::string& table, const std::string& key) {
  const Rows rows = c.select("SELECT MAX(" + key + ") FROM " + table);
  return (rows.empty() ? 0 : rows[0][0].intOr(0)) + 1;
}

int copySerial = 0;  // the copies of one fill, counted from 1

// Copies the rows of `table` that `where` selects, with the columns of `set` given the SQL
// expressions there (in terms of the copied row); new rows only, nothing changes.
void Copy(Context& c, const std::string& table, const std::map<std::string, std::string>& set,
          const std::string& where, std::initializer_list<var::Variant> params) {
  // A new identifier per copied row, the same in every run: the call's serial and the key
  // (first column) of the row copied.
  const int serial = ++copySerial;
  std::string columns, values, first;
  for (const auto& r : c.select("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE "
                                "RDB$RELATION_NAME = ? ORDER BY RDB$FIELD_POSITION",
                                {table})) {
    const std::string column = r[0].text();
    if (first.empty()) first = column;
    auto it = set.find(column);
    std::string value = it != set.end() ? it->second : column;
    if (it == set.end() && column.size() > 5 && column.ends_with("_UUID"))
      value = fmt::format(
          "CHAR_TO_UUID('5742{:04X}-0000-4000-8000-' || LPAD(CAST({} AS VARCHAR(12)), 12, '0'))",
          serial, first);
    columns += (columns.empty() ? "" : ", ") + column;
    values += (values.empty() ? "" : ", ") + value;
  }
  c.exec("INSERT INTO " + table + " (" + columns + ") SELECT " + values + " FROM " + table +
             " WHERE " + where,
         params);
}

// A visit copied with its services and their diagnoses, under new keys.
std::int64_t CopyVisit(Context& c, const var::Variant& visit,
                       const std::map<std::string, std::string>& visitChanges) {
  const std::int64_t newVisit = Next(c, "VISITMED", "VISMD_CD");
  auto changes = visitChanges;
  changes["VISMD_CD"] = std::to_string(newVisit);
  Copy(c, "VISITMED", changes, "VISMD_CD = ?", {visit});
  for (const auto& service :
       c.select("SELECT VISUSL_ID FROM VISITUSL WHERE VISMD_CD = ? ORDER BY VISUSL_ID", {visit})) {
    const std::int64_t newService = Next(c, "VISITUSL", "VISUSL_ID");
    Copy(c, "VISITUSL",
         {{"VISUSL_ID", std::to_string(newService)}, {"VISMD_CD", std::to_string(newVisit)}},
         "VISUSL_ID = ?", {service[0]});
    Copy(c, "VISITDS",
         {{"VISDS_ID", "VISDS_ID + " + std::to_string(Next(c, "VISITDS", "VISDS_ID"))},
          {"VISUSL_ID", std::to_string(newService)}},
         "VISUSL_ID = ?", {service[0]});
  }
  return newVisit;
}

// Three more visits of the contract whose staff set has no main member, and one more visit
// with a service of its own at a contract price of 0.
void ContractRows(Context& c) {
  const var::Variant contract = CustomersContract(c);
  if (contract.isNull()) return;
  const Rows visits = ContractVisits(c, contract);
  if (visits.size() < 4) return;
  const Rows staff = c.select("SELECT FIRST 1 DOCTSPC_ID FROM MEDPERSSETITM ORDER BY DOCTSPC_ID");
  if (staff.empty()) return;
  const std::int64_t set = Next(c, "MEDPERSSET", "MDPRSSET_ID");
  c.exec("INSERT INTO MEDPERSSET (MDPRSSET_ID, MDPRSSET_DESCR, LPU_ID) VALUES (?, ?, ?)",
         {set, "Бригада без ответственного", clinic::kOwnLpuId});
  c.exec(
      "INSERT INTO MEDPERSSETITM (MDPRSSET_ID, DOCTSPC_ID, DOCTSPC_MAIN, LPU_ID) VALUES (?, ?, "
      "0, ?)",
      {set, staff[0][0], clinic::kOwnLpuId});
  for (std::size_t i = 0; i < 3; ++i)
    CopyVisit(c, visits[i][0], {{"MDPRSSET_ID", std::to_string(set)}});

  const auto& paid = visits.back();
  const std::int64_t service = Next(c, "USL", "USL_CD");
  Copy(c, "USL",
       {{"USL_CD", std::to_string(service)},
        {"USL_CD_REE", "NULL"},
        {"USL_NAME", "'Повторная консультация по договору'"}},
       "USL_CD = ?", {paid[2]});
  c.exec(
      "INSERT INTO CONTRACTITM (CNTRCTANNX_ID, USL_ID, CNTRCTITM_PRICE) SELECT CNTRCTANNX_ID, ?, "
      "0 FROM VISITUSL WHERE VISUSL_ID = ?",
      {service, paid[1]});
  // A visit of its own, so that the free service is billed on its own row.
  const std::int64_t visit = CopyVisit(c, paid[0], {});
  c.exec("UPDATE VISITUSL SET USL_CD = ? WHERE VISMD_CD = ?", {service, visit});
}

// Two patients with one compulsory policy and visits on two days get a second policy (a number
// with leading zeros) from the day of their last visit, which the later visits are billed
// under.
void SecondPolicies(Context& c) {
  const Rows patients = c.select(
      "SELECT FIRST 2 VM.PRS_CD, MAX(VM.VIS_DT) FROM VISITMED VM JOIN VISITUSL VU ON "
      "VU.VISMD_CD = VM.VISMD_CD WHERE VM.VIS_DT BETWEEN ? AND ? AND VU.TPP_CD = ? AND "
      "VU.VISUSL_ID_PAR IS NULL AND (SELECT COUNT(*) FROM PERSINS I WHERE I.PRS_CD = VM.PRS_CD) "
      "= 1 GROUP BY VM.PRS_CD HAVING MIN(VM.VIS_DT) < MAX(VM.VIS_DT) ORDER BY VM.PRS_CD",
      {March(1), March(visits::kDaysInMonth), clinic::kTppOms});
  for (const auto& p : patients) {
    const std::int64_t id = Next(c, "PERSINS", "PRSINS_ID");
    c.exec(
        "INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_POLICY_SER, "
        "PRSINS_POLICY_NMB, PRSINS_DT_BEG, PRSINS_DT_END, PLCYTP_ID, PRSINS_UUID) SELECT ?, "
        "PRS_CD, TPP_CD, INSC_CD, NULL, '00' || LPAD(CAST(? AS VARCHAR(12)), 14, '0'), ?, NULL, 3, "
        "CHAR_TO_UUID('57420000-0000-4000-8000-' || LPAD(CAST(? AS VARCHAR(12)), 12, '0')) FROM "
        "PERSINS WHERE PRS_CD = ?",
        {id, id, p[1].asDate(), id, p[0]});
  }
}

}  // namespace

void fill(Context& c) {
  copySerial = 0;
  ContractRows(c);
  SecondPolicies(c);
}

}  // namespace demo::workbooks
