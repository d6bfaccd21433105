// The workbook rows of the demo month with all sources. The same size and seed give the same rows.
#include "demo/workbooks.h"

#include <string>
#include <vector>

#include "demo/clinic.h"
#include "demo/demo.h"
#include "demo/visits.h"

namespace demo::workbooks {
namespace {

using Rows = std::vector<std::vector<var::Variant>>;

Rows Select(Context& c, const std::string& sql, std::initializer_list<var::Variant> params = {}) {
  db::Statement& st = c.statement(sql);
  st.execute(c.tx(), params);
  Rows rows;
  while (st.fetch()) rows.push_back(st.row());
  st.close();
  return rows;
}

var::Date March(int day) {
  return var::Date::fromYmd(visits::kYear, visits::kMonth, day);
}

// The contract of the voluntary-insurance account with a customer; Null without one.
var::Variant CustomersContract(Context& c) {
  const Rows rows = Select(c,
                           "SELECT FIRST 1 CNTRCT_ID FROM REEACCOUNT WHERE REEACC_FMTOUT_ID = 1 "
                           "AND CUST_ID IS NOT NULL AND CNTRCT_ID IS NOT NULL ORDER BY REEACC_ID");
  return rows.empty() ? var::Variant{} : rows[0][0];
}

// The contract's visit services of the month, in their order: visit, annex, service.
Rows ContractVisits(Context& c, const var::Variant& contract) {
  return Select(c,
                "SELECT VM.VISMD_CD, VU.CNTRCTANNX_ID, VU.USL_CD FROM VISITUSL VU JOIN VISITMED VM "
                "ON VM.VISMD_CD = VU.VISMD_CD JOIN CONTRACTANNX A ON A.CNTRCTANNX_ID = "
                "VU.CNTRCTANNX_ID WHERE A.CNTRCT_ID = ? AND VM.VIS_DT BETWEEN ? AND ? AND "
                "VU.VISUSL_ID_PAR IS NULL ORDER BY VU.VISUSL_ID",
                {contract, March(1), March(visits::kDaysInMonth)});
}

// Three visits of the contract get a staff set whose only member is not the main one; the
// contract's price of the last visit's service becomes 0.
void ContractRows(Context& c) {
  const var::Variant contract = CustomersContract(c);
  if (contract.isNull()) return;
  const Rows visits = ContractVisits(c, contract);
  if (visits.size() < 4) return;
  const Rows staff = Select(c, "SELECT FIRST 1 DOCTSPC_ID FROM MEDPERSSETITM ORDER BY DOCTSPC_ID");
  if (staff.empty()) return;
  const Rows last = Select(c, "SELECT MAX(MDPRSSET_ID) FROM MEDPERSSET");
  const std::int64_t set = (last.empty() ? 0 : last[0][0].intOr(0)) + 1;
  c.exec("INSERT INTO MEDPERSSET (MDPRSSET_ID, MDPRSSET_DESCR, LPU_ID) VALUES (?, ?, ?)",
         {set, "Бригада без ответственного", clinic::kOwnLpuId});
  c.exec(
      "INSERT INTO MEDPERSSETITM (MDPRSSET_ID, DOCTSPC_ID, DOCTSPC_MAIN, LPU_ID) VALUES (?, ?, "
      "0, ?)",
      {set, staff[0][0], clinic::kOwnLpuId});
  for (std::size_t i = 0; i < 3; ++i)
    c.exec("UPDATE VISITMED SET MDPRSSET_ID = ? WHERE VISMD_CD = ?", {set, visits[i][0]});
  const auto& free = visits.back();
  c.exec("UPDATE CONTRACTITM SET CNTRCTITM_PRICE = 0 WHERE CNTRCTANNX_ID = ? AND USL_ID = ?",
         {free[1], free[2]});
}

// Two patients with one compulsory policy and visits on two days change their policy on the
// day of their last visit: a new policy (a number with leading zeros) from that day.
void SecondPolicies(Context& c) {
  const Rows patients = Select(
      c,
      "SELECT FIRST 2 VM.PRS_CD, MAX(VM.VIS_DT) FROM VISITMED VM JOIN VISITUSL VU ON "
      "VU.VISMD_CD = VM.VISMD_CD WHERE VM.VIS_DT BETWEEN ? AND ? AND VU.TPP_CD = ? AND "
      "VU.VISUSL_ID_PAR IS NULL AND (SELECT COUNT(*) FROM PERSINS I WHERE I.PRS_CD = VM.PRS_CD) "
      "= 1 GROUP BY VM.PRS_CD HAVING MIN(VM.VIS_DT) < MAX(VM.VIS_DT) ORDER BY VM.PRS_CD",
      {March(1), March(visits::kDaysInMonth), clinic::kTppOms});
  for (const auto& p : patients) {
    const Rows last = Select(c, "SELECT MAX(PRSINS_ID) FROM PERSINS");
    const std::int64_t id = (last.empty() ? 0 : last[0][0].intOr(0)) + 1;
    const var::Date from = p[1].asDate();
    c.exec(
        "INSERT INTO PERSINS (PRSINS_ID, PRS_CD, TPP_CD, INSC_CD, PRSINS_POLICY_SER, "
        "PRSINS_POLICY_NMB, PRSINS_DT_BEG, PRSINS_DT_END, PLCYTP_ID, PRSINS_UUID) SELECT ?, "
        "PRS_CD, TPP_CD, INSC_CD, NULL, '00' || LPAD(CAST(? AS VARCHAR(12)), 14, '0'), ?, NULL, 3, "
        "GEN_UUID() FROM PERSINS WHERE PRS_CD = ?",
        {id, id, from, p[0]});
    c.exec(
        "UPDATE PERSINS SET PRSINS_DT_END = DATEADD(-1 DAY TO CAST(? AS DATE)) WHERE PRS_CD = ? "
        "AND PRSINS_ID <> ?",
        {from, p[0], id});
  }
}

}  // namespace

void fill(Context& c) {
  ContractRows(c);
  SecondPolicies(c);
}

}  // namespace demo::workbooks
