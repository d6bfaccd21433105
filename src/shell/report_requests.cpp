/*
 * Each print request calls ReportsIntoOutDir first, then gets its data from the result or report
 * module and prints it. The register tells its failures in an error box, while the other reports
 * pass through Show, which sends them to the application's handler.
 */
#include "shell/report_requests.h"

#include <stdexcept>
#include "common/errors/boxes.h"

#include "common/errors/application.h"
#include "output/reports/dialog_front_end.h"
#include "output/reports/prm_rep_grp.h"
#include "output/reports/ree_reports.h"
#include "output/result/dm_ree_rslt.h"
#include "shell/calc_requests.h"

namespace reestr {
namespace {

// The failure through the exception handler, as the interface object reports its own: the
// host's handler, else the module's. One report per failure; an empty text reaches no handler.
void Fail(const std::string& text) {
  if (!text.empty()) app::Application::instance().handleException(std::runtime_error(text));
}

// True means that a dataset was opened, not that it was printed: a failed ShowReport is reported,
// yet the result stays true.
bool Show(TDtMdReeRslt& rslt, TReeReports& reports, const TReestrPrm& prm, ds::MemDataSet* data) {
  if (data == nullptr) {
    Fail(rslt.LastError);
    return false;
  }
  if (!reports.ShowReport(*data, prm.ReportFile(), prm.ShowReport())) Fail(rslt.LastError);
  return true;
}

}  // namespace

void PrintAccountsRegisterRequest(TDtMdReeRslt& rslt, TReeReports& reports, const TReestrPrm& prm) {
  ReportsIntoOutDir(prm);
  // The "-1" takes the place of the host's service list, so UslIDList does not narrow the
  // register.
  if (!rslt.LoadAccountParams(prm.ReeAccIDList(), "-1")) {
    if (!rslt.LastError.empty()) ShowError(rslt.LastError);
    return;
  }
  if (!reports.PrintAccountsRegister(prm.IsShowColBand(), prm.NullRowHeight()) &&
      !rslt.LastError.empty())
    ShowError(rslt.LastError);
}

bool HeaderReportRequest(TDtMdReeRslt& rslt, TReeReports& reports, const TReestrPrm& prm,
                         ReportOpener open) {
  ReportsIntoOutDir(prm);
  return Show(rslt, reports, prm,
              (reports.*open)(prm.ReeHdID(), static_cast<std::int16_t>(prm.ReeAccTpCd())));
}

bool AccountUslGroupedRequest(TDtMdReeRslt& rslt, TReeReports& reports, const TReestrPrm& prm) {
  ReportsIntoOutDir(prm);
  TfrmPrmRepGrp dialog;
  dialog.SetItems({{"СМО", 0}, {"Вид реестра", 1}});
  repdialogs::frontEnd().Run(dialog);
  std::vector<var::Variant> grouping;
  // The dialog's outcome is not checked, so Cancel does not stop the report. With only "Вид
  // реестра" checked the grouping is {1}; with nothing checked it is empty.
  for (const int value : dialog.CheckedValues()) grouping.emplace_back(std::int64_t{value});
  return Show(rslt, reports, prm,
              reports.OpenAccountUslGroupedData(prm.ReeAccIDList(), prm.UseInsCdList(), grouping,
                                                prm.InsCdList()));
}

}  // namespace reestr
