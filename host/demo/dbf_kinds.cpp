// The DBF kinds of the demo month with all sources. The same size and seed give the same rows:
// nothing here draws from the generator.
#include "demo/dbf_kinds.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "demo/clinic.h"
#include "demo/demo.h"
#include "demo/sources.h"
#include "demo/visits.h"

namespace demo::dbfkinds {
namespace {

using clinic::kOwnLpuId;
using Rows = std::vector<std::vector<var::Variant>>;

// The completed case's service of the sources, and the one the dispensary cases move to: the
// same prices in the group of ambulatory care (the files write the group as the case's
// condition of care), of a service type of its own.
constexpr std::int32_t kCaseService = sources::kFirstServiceId + 6;
constexpr std::int32_t kDispensaryService = sources::kFirstServiceId + 200;
constexpr std::int32_t kAmbulatoryGroup = 3;
// The hospital courses of the federal kinds and the operation service of the sources.
constexpr std::int32_t kStayService = sources::kFirstServiceId + 100;
constexpr std::int32_t kOperationService = sources::kFirstServiceId + 5;
constexpr int kDispensaryCases = 3;
// The result of the dispensary examination: the health group assigned.
constexpr std::int32_t kDispensaryResult = 1;
// The prescriptions after a dispensary case: to a profile of care (4, with the therapy profile)
// and to rehabilitation in a bed profile (6).
constexpr std::int32_t kTherapyProfile = 97;
constexpr std::int32_t kBedProfile = 74;

var::Date March(int day) {
  return var::Date::fromYmd(visits::kYear, visits::kMonth, day);
}
void FillService(Context& c) {
  c.exec(
      "INSERT INTO USL (USL_CD, SELR_CD, USLGRP_CD, USLTP_ID, PRGTP_ID, USL_CD_EXT, USL_CD_JOIN, "
      "USL_NAME, USL_NAME_JOIN, USL_CALC_FOR_WORK, USL_IS_TELE, USL_IS_PODUSH, USL_ACCFI_NAME) "
      "SELECT ?, SELR_CD, ?, ?, PRGTP_ID, USL_CD_EXT, USL_CD_JOIN, USL_NAME, USL_NAME_JOIN, "
      "USL_CALC_FOR_WORK, USL_IS_TELE, USL_IS_PODUSH, USL_ACCFI_NAME FROM USL WHERE USL_CD = ?",
      {kDispensaryService, kAmbulatoryGroup, kDispensaryType, kCaseService});
  const std::int32_t price =
      static_cast<std::int32_t>(c.scalar("SELECT MAX(USLPR_ID) FROM USLPRICE"));
  c.exec(
      "INSERT INTO USLPRICE (USLPR_ID, USL_CD, TPP_CD, RGNTP_CD, USLPR_DT, LPU_ID, CLCR_CD, "
      "USLPR_PRICE, PRSCS_PRICE) SELECT ? + USLPR_ID - (SELECT MIN(USLPR_ID) FROM USLPRICE WHERE "
      "USL_CD = ?) + 1, ?, TPP_CD, RGNTP_CD, USLPR_DT, LPU_ID, CLCR_CD, USLPR_PRICE, PRSCS_PRICE "
      "FROM USLPRICE WHERE USL_CD = ?",
      {price, kCaseService, kDispensaryService, kCaseService});
}

// The first OMS cases of patients with an OMS policy become dispensary cases seen by the mobile
// team, the first with a prescription to a profile of care, the second to rehabilitation.
void DispensaryCases(Context& c) {
  const Rows cases = c.select(
      fmt::format(
          "SELECT FIRST {} S.PRSSL_ID FROM PERSSLUCH S WHERE S.USL_CD = ? AND S.TPP_CD = ? AND "
          "S.CNTRCTANNX_ID IS NULL AND EXISTS (SELECT 1 FROM PERSINS I WHERE I.PRS_CD = S.PRS_CD "
          "AND I.TPP_CD = ? AND I.INSC_CD IS NOT NULL) ORDER BY S.PRSSL_ID",
          kDispensaryCases),
      {kCaseService, clinic::kTppOms, clinic::kTppOms});
  if (cases.size() < 2) throw std::runtime_error("demo: too few OMS cases for the mobile team");
  for (const auto& r : cases)
    c.exec("UPDATE PERSSLUCH SET USL_CD = ?, PRSSL_MOBILE = 1, RSLTSLDSP_ID = ? WHERE PRSSL_ID = ?",
           {kDispensaryService, kDispensaryResult, r[0]});
  c.exec("INSERT INTO PERSSLDIR (PRSSL_ID, NZN_ID, PRFMD_ID) VALUES (?, 4, ?)",
         {cases[0][0], kTherapyProfile});
  c.exec("INSERT INTO PERSSLDIR (PRSSL_ID, NZN_ID, PRFBD_ID) VALUES (?, 6, ?)",
         {cases[1][0], kBedProfile});
}

// The first hospital course of the federal kinds without an operation or an oncology record
// (one of the OMS hospital account) gets two operations.
void CourseWithOperations(Context& c) {
  const Rows courses = c.select(
      "SELECT FIRST 1 C.PRSCS_CD, C.PRSCS_DT_BEG, C.PRSCS_DT_END FROM "
      "PERSCURS C WHERE C.USL_ID = ? AND NOT EXISTS (SELECT 1 FROM "
      "PERSCURSOPER O WHERE O.PRSCS_ID = C.PRSCS_CD) AND NOT EXISTS "
      "(SELECT 1 FROM PERSSLONC O WHERE O.PRSCS_ID = C.PRSCS_CD) ORDER BY "
      "C.PRSCS_CD",
      {kStayService});
  if (courses.empty()) throw std::runtime_error("demo: no hospital course for the operations");
  const var::Variant course = courses[0][0];
  const var::Date beg = courses[0][1].asDate(), end = courses[0][2].asDate();
  std::int32_t id = static_cast<std::int32_t>(c.scalar("SELECT MAX(PRSCSOP_ID) FROM PERSCURSOPER"));
  for (const auto& [operation, day] : {std::pair{1, beg}, std::pair{5, end}})
    c.exec(
        "INSERT INTO PERSCURSOPER (PRSCSOP_ID, PRSCS_ID, USL_ID, OPER_ID, PRSCSOP_DT_BEG, "
        "PRSCSOP_DT_END, PRSCSOP_CNT) VALUES (?, ?, ?, ?, ?, ?, 1)",
        {++id, course, kOperationService, operation, day, day});
}

// An account remembers the groups of its previous rows: previous rows of the service, one per
// registry type, of insurer `insurer` (-1: any).
void FillAccounts(Context& c) {
  const Rows kinds = c.select(
      "SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = ? AND LPU_ID = ? "
      "AND REEHDITM_LEV = 0 AND TPP_CD = ?",
      {visits::kPeriod, kOwnLpuId, clinic::kTppOms});
  if (kinds.empty()) throw std::runtime_error("demo: the month has no OMS kind");
  const Rows patient =
      c.select("SELECT FIRST 1 PRS_CD FROM PERSSLUCH WHERE USL_CD = ?", {kDispensaryService});
  std::vector<var::Variant> types{var::Variant{}};
  for (const auto& r : c.select("SELECT REETP_CD FROM REETYPE ORDER BY REETP_CD"))
    types.push_back(r[0]);
  std::int32_t account =
      static_cast<std::int32_t>(c.scalar("SELECT MAX(REEACC_ID) FROM REEACCOUNT"));
  struct Account {
    const char* name;
    int format;
    std::int32_t service;
    var::Variant insurer;
  };
  // The cases of patients without a policy: rows without an insurer.
  for (const Account& a :
       {Account{"ОМС: диспансеризация выездной бригадой", 4, kDispensaryService, var::Variant{-1}},
        Account{"ОМС: случаи пациентов без полиса", 0, kCaseService, var::Variant{}}}) {
    ++account;
    c.exec(
        "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_CORR_USL_SM_REQ, "
        "REEACC_FMTOUT_ID, RGN_CD, REEACC_NMB, REEACC_DT, REEACC_FILENAME, "
        "REEACC_FILENAME_PREF, REEACC_PLAT_REQ, REEACC_NAME, REEACCTP_ID) "
        "VALUES (?, ?, 0, ?, ?, ?, ?, ?, 'H', 0, ?, 0)",
        {account, kinds[0][0], a.format, std::string(clinic::kMainRegionCode),
         fmt::format("{:02}{:02}-{:02}", visits::kMonth, visits::kYear % 100, account),
         var::Date::fromYmd(visits::kYear, visits::kMonth + 1, 3),
         fmt::format("{}_{:02}{:02}_{:02}", clinic::kOwnLpuCode, visits::kYear % 100,
                     visits::kMonth, account),
         std::string(a.name)});
    for (const var::Variant& type : types)
      c.exec(
          "INSERT INTO REESTR (REEHD_ID, REEHDITM_ID, PRS_CD, PRS_CD_PAR, USL_ID, USL_ID_REE, "
          "DT_BEG, DT_END, TPP_CD, INSC_CD, RGN_CD, REETP_CD, PRSSL_CLOSED, SELR_CD, REEACCTP_ID, "
          "PRSCS_NMB, CLCR_CD, USLPR_PRICE, PRSCS_PRICE, REE_PAY_CF, REE_UET_CF, REE_CASE_ID, "
          "USL_SM, REEACC_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '-1', ?, 1, 1, 0, 1, 1, 1000, "
          "0, 1, 1, 1, 1000, ?)",
          {visits::kPeriod, kinds[0][0], patient.at(0)[0], patient.at(0)[0], a.service, a.service,
           March(1), March(2), clinic::kTppOms, a.insurer, type, account});
    c.exec(
        "UPDATE REEACCOUNT A SET A.REEACC_SM = (SELECT SUM(R.USL_SM) FROM REESTR R WHERE "
        "R.REEACC_ID = A.REEACC_ID) WHERE A.REEACC_ID = ?",
        {account});
  }
}

}  // namespace

void fill(Context& c) {
  FillService(c);
  DispensaryCases(c);
  CourseWithOperations(c);
  FillAccounts(c);
}

}  // namespace demo::dbfkinds
