// The demo clinic's values that the exchange files require. The same rows for every size and
// seed: nothing here draws from the generator.
#include "demo/fund.h"

#include <string>

#include "demo/clinic.h"
#include "demo/demo.h"
#include "demo/visits.h"

namespace demo::fund {
namespace {

struct Goal {
  int code;
  const char* federal;  // the goal's code in the federal reference of visit goals
  const char* name;
};
// The goals the visits and cases of the demo use. None is the dispensary observation ("1.3"),
// which would ask for the observation's state at every visit.
const Goal kGoals[] = {
    {1, "1.0", "Посещение по заболеванию"},
    {2, "3.0", "Обращение по заболеванию"},
    {3, "2.6", "Посещение по другим обстоятельствам"},
};

// The day hospital's examination of the visits (visits.cpp), which the plain month bills in
// the day hospital's group.
constexpr std::int32_t kDayHospitalExamination = visits::kFirstServiceId + 16;
constexpr std::int32_t kVisitGroup = 3;
// The bed profile of the federal classifier the demo's courses are in, and the way of
// admission "by the patient" (the files write it as 1).
constexpr std::int32_t kBedProfile = 74;
constexpr std::int32_t kAdmittedByThemselves = 0;

}  // namespace

void fill(Context& c) {
  // The subdivision code: the clinic's code and the department's own code.
  c.exec(
      "UPDATE PODR SET PODR_ID_F033 = CAST(? AS VARCHAR(6)) || PODR_OTD_CD WHERE LPU_ID = ? AND "
      "PODR_ID_F033 IS NULL",
      {std::string(clinic::kOwnLpuCode), clinic::kOwnLpuId});
  for (const Goal& g : kGoals)
    c.exec("INSERT INTO VISGOAL (VISGL_CD, VISGL_CD_V025, VISGL_NAME) VALUES (?, ?, ?)",
           {g.code, g.federal, g.name});
}

void completeSources(Context& c) {
  // The accounts whose previous rows are visits hold emergency, preventive and children's
  // visits: files of the main format, since the tumour, dispensary and high-technology formats
  // describe cases and courses that visits do not have.
  c.exec(
      "UPDATE REEACCOUNT A SET A.REEACC_FMTOUT_ID = 0 WHERE A.REEACC_FMTOUT_ID IN (4, 5, 8) AND "
      "EXISTS (SELECT 1 FROM REESTR R WHERE R.REEACC_ID = A.REEACC_ID) AND NOT EXISTS (SELECT 1 "
      "FROM REESTR R WHERE R.REEACC_ID = A.REEACC_ID AND R.VISMD_CD IS NULL)");
  // A visit has no stay: its examination is billed as ambulatory care.
  c.exec("UPDATE USL SET USLGRP_CD = ? WHERE USL_CD = ?", {kVisitGroup, kDayHospitalExamination});
  c.exec(
      "UPDATE PERSCURS SET PRFBD_ID = COALESCE(PRFBD_ID, ?), PRSCSINPTP_ID = COALESCE("
      "PRSCSINPTP_ID, ?)",
      {kBedProfile, kAdmittedByThemselves});
  // Every course is planned: each has the polyclinic's referral, of the day before it began,
  // numbered after the referrals there are.
  db::Statement& last = c.statement("SELECT COALESCE(MAX(PRSDIR_CD), 0) FROM PERSDIR");
  last.execute(c.tx());
  const std::int64_t before = last.fetch() ? last.value(0).asInt() : 0;
  last.close();
  c.exec(
      "INSERT INTO PERSDIR (PRSDIR_CD, PRS_CD, LPU_ID, LPU_ID_TO, PRSDIR_DT, PRSDIR_NMB) SELECT "
      "? + C.PRSCS_CD, C.PRS_CD, ?, ?, DATEADD(-1 DAY TO C.PRSCS_DT_BEG), 'НК-' || C.PRSCS_CD "
      "FROM PERSCURS C WHERE C.PRSDIR_CD IS NULL",
      {before, clinic::kOwnLpuId, clinic::kOwnLpuId});
  c.exec("UPDATE PERSCURS SET PRSDIR_CD = ? + PRSCS_CD WHERE PRSDIR_CD IS NULL", {before});
  // The patient treated for a malignant tumour is under dispensary observation.
  c.exec(
      "UPDATE PERSCURS C SET C.PRSCS_DSP_EXISTS = 1 WHERE EXISTS (SELECT 1 FROM PERSSLONC O "
      "WHERE O.PRSCS_ID = C.PRSCS_CD)");
}

}  // namespace demo::fund
