// The printed accounts register: the registry dataset of the loaded accounts shown through the
// template of the report variant the person chooses.
#include <fmt/format.h>

#include <exception>
#include <regex>
#include <stdexcept>

#include "common/indic.h"
#include "common/report_files.h"
#include "data/app_proc.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/query.h"
#include "output/register/prm_ree_dms.h"
#include "output/reports/dialog_front_end.h"
#include "output/reports/ree_reports.h"
#include "output/result/dm_ree_rslt.h"

namespace {

// "#.00" with the decimal point: 1234.5 gives "1234.50", 0 gives ".00".
std::string ProposedSum(const var::Decimal& total) {
  const var::Decimal d = var::Variant{total}.asDecimal(2);
  // The sign is taken off first because the integer division would lose it for sums below one: -50
  // units has the whole part 0 and must still give "-.50".
  const bool negative = d.units < 0;
  const std::int64_t units = negative ? -d.units : d.units;
  const std::string whole = units / 100 == 0 ? "" : std::to_string(units / 100);
  return fmt::format("{}{}.{:02}", negative ? "-" : "", whole, units % 100);
}

// The entered sum, read with the decimal point only.
var::Decimal EnteredSum(const std::string& text) {
  // Accepts "1234.", ".50" and "-3", with blanks around them; "12,5", "1e3" and an empty entry are
  // refused with an exception.
  static const std::regex number{R"(^\s*[-+]?(\d+\.?\d*|\.\d+)\s*$)"};
  if (!std::regex_match(text, number))
    throw std::runtime_error(fmt::format("'{}' is not a valid floating point value", text));
  return var::Variant{text}.asDecimal(2);
}

}  // namespace

// Loads the dataset, asks for what the format needs, prints and closes the dataset again. Every
// failure inside is thrown as an exception and turned into LastError and false at the end, so a
// new step can simply throw.
bool TReeReports::PrintAccountsRegister(bool isShowColBand, double nullRowHeight) {
  bool result = true;
  rslt_.LastError.clear();
  RepTitle.clear();
  IsShowColBand = isShowColBand;
  NullRowHeight = nullRowHeight;
  // A reference, so the sum confirmed below changes the result module's own parameters and stays
  // there after the report.
  TReeAccSetParams& p = rslt_.AccSetParams;
  bool datasetOpen = false;
  try {
    GlobalIndic indic;
    indic->SetCaption("Подготовка отчета...");
    indic->SetMax(2);
    indic->Show();
    indic->Repaint();
    RepDtBeg = p.DtBeg;
    RepDtEnd = p.DtEnd;
    RepReeHdID = p.ReeHdIDEnd;
    const std::int32_t f = p.FmtOutID;
    if (f != 0 && f != 1 && f != 2 && f != 4 && f != 5 && f != 8)
      throw std::runtime_error("Для вида отчета печатная форма не разработана.");
    RepTitle = "РЕЕСТР СЧЕТОВ";
    rslt_.CloseReeDataSet();
    var::Decimal total{0, 2};
    // Set before the load, so that a load that fails halfway is closed at the end as well.
    datasetOpen = true;
    if (!rslt_.PrepareReeDataSet(rslt_.clDSReestr, total))
      throw std::runtime_error(rslt_.LastError);
    indic->StepIt();
    if (rslt_.clDSReestr.recordCount() == 0) throw std::runtime_error("Нет записей для отчета.");
    indic->StepIt();
    std::string templateName;
    if (f == 0 || f == 4 || f == 5 || f == 8) {
      TSumBox box;
      box.Value = ProposedSum(total);
      repdialogs::frontEnd().Run(box);
      // Declining the sum keeps the earlier UslSmTotal and still leads on to the template choice;
      // an unreadable entry ends the report with an error.
      if (box.Confirmed) p.UslSmTotal = EnteredSum(box.Value);
      SelectOMSTemplate(templateName, CntrctDescr, UslCdKind, CustName);
    } else if (f == 1) {
      SelectDMSTemplate(templateName, CntrctDescr, UslCdKind, CustName);
    } else {
      // Only format 2 gets here, as the check above has let no others through. It has a fixed
      // template and no dialog, but needs the person counts before printing.
      if (!rslt_.AppProcObj->CountClosedPersons(IntegerList(p.ReeAccIDList), PrsCnt))
        throw std::runtime_error(rslt_.AppProcObj->LastError);
      PrvlgCnt926 = CountPrvlgPersons("926");
      PrvlgCnt924 = CountPrvlgPersons("924");
      PrvlgCnt810 = CountPrvlgPersons("810");
      templateName = "ReeStomPrvlg.fr3";
    }
    // An empty name means that the template dialog gave no choice. Nothing is printed then, and
    // the method still returns true with LastError empty.
    if (!templateName.empty()) {
      std::filesystem::path file;
      std::string error;
      if (!FindReportFile(GlbVar ? GlbVar->LPU_CD : std::string(), templateName, file, error))
        throw std::runtime_error(error);
      StartPrint();
      frxReport_.loadFromFile(file);
      frxReport_.setTitle(fmt::format("Реестр счетов {}", p.ReeAccNmb));
      rslt_.clDSReestr.first();
      Print("frxDBDSRee", rslt_.clDSReestr);
    }
  } catch (const std::exception& e) {
    rslt_.LastError = e.what();
    result = false;
  }
  // Reached after success and failure alike, since the handler above doesn't rethrow.
  if (datasetOpen) rslt_.CloseReeDataSet();
  RepTitle.clear();
  return result;
}

void TReeReports::SelectOMSTemplate(std::string& templateName, std::string& cntrctDescr,
                                    std::int16_t& uslCdKind, std::string& custName) {
  SelectTemplate(false, templateName, cntrctDescr, uslCdKind, custName);
}

void TReeReports::SelectDMSTemplate(std::string& templateName, std::string& cntrctDescr,
                                    std::int16_t& uslCdKind, std::string& custName) {
  SelectTemplate(true, templateName, cntrctDescr, uslCdKind, custName);
}

// Shared by both selections; `dms` only picks the list that the dialog offers. The outputs are
// reset first, so a cancelled dialog leaves empty texts and kind -1, not the values of the
// previous report.
void TReeReports::SelectTemplate(bool dms, std::string& templateName, std::string& cntrctDescr,
                                 std::int16_t& uslCdKind, std::string& custName) {
  templateName.clear();
  cntrctDescr.clear();
  custName.clear();
  uslCdKind = -1;
  TfrmPrmReeDMS dialog{dms ? TfrmPrmReeDMS::DmsKinds() : TfrmPrmReeDMS::OmsKinds()};
  repdialogs::frontEnd().Run(dialog);
  const TRegisterKind* kind = dialog.ChosenKind();
  if (kind == nullptr) return;
  uslCdKind = static_cast<std::int16_t>(dialog.UslCdKind);
  templateName = kind->templateName;
  const var::Variant& tp = rslt_.AccSetParams.CntrctTpID;
  // The template and code kind are already set at this point; the query below only adds the
  // contract's description and customer, for kinds that print them.
  if (!kind->readsContract || tp.isNull()) return;
  // The query must have a third column in every case, because value(2) is read below. Contract
  // types 1, 2 and 4 replace this Null with a name from their own table; another type, such as 3,
  // keeps it, adds no join and gives an empty customer name.
  std::string column = ", CAST(NULL AS VARCHAR(24)) AS CUST_NAME", join;
  switch (tp.asInt()) {
    case 1:
      column = ", J.JOB_NAME AS CUST_NAME";
      join = "LEFT OUTER JOIN JOB J ON (J.JOB_ID = Cntrct.JOB_ID) ";
      break;
    case 2:
      column = ", InsCmp.INSC_NAME AS CUST_NAME";
      join = "LEFT OUTER JOIN INSCOMP InsCmp ON (InsCmp.INSC_CD = Cntrct.INSC_ID) ";
      break;
    case 4:
      column = ", L.LPU_NAME AS CUST_NAME";
      join = "LEFT OUTER JOIN LPU L ON (L.LPU_ID = Cntrct.LPU_ID_CUST) ";
      break;
    default:
      break;
  }
  int count = 0;
  std::string condition;
  rslt_.MakeIdCondition("ReeAcc.REEACC_ID", count, condition);
  TDtQuery& q = rslt_.DtMdQry->QryRd1();
  q.SetSQL(fmt::format(
      "SELECT DISTINCT Cntrct.CNTRCT_NMB_REG, Cntrct.CNTRCT_DT_REG{} FROM REESTR Ree INNER JOIN "
      "REEACCOUNT ReeAcc ON (ReeAcc.REEACC_ID = Ree.REEACC_ID) LEFT OUTER JOIN CONTRACT Cntrct ON "
      "(Cntrct.CNTRCT_ID = Ree.CNTRCT_ID) {} WHERE ({})",
      column, join, condition));
  q.Open();
  // Only the first row is used, even when the accounts' registry rows name several contracts.
  if (!q.eof()) {
    cntrctDescr = fmt::format("{} от {}", q.value(0).stringOr(""), q.value(1).stringOr(""));
    custName = q.value(2).stringOr("");
  }
  q.close();
}
