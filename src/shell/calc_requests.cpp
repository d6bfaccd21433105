/*
 * Runs the host's calculation requests and chooses which front ends their dialogs talk to. Each
 * request builds its worker object on the stack over the engine it is handed, takes its kinds and
 * settings from the parameter block, and leaves exceptions to the caller. Rows that failed are
 * collected in a list and, if the person agrees, shown through the message log. The front ends are
 * shared by the whole process, so they have to be installed before a dialog runs.
 */
#include "shell/calc_requests.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "calc/dialogs/calc_engine_adapter.h"
#include "calc/dialogs/dm_ree_ib_ext.h"
#include "calc/dialogs/prm_calc_ree_ib.h"
#include "calc/dialogs/qt/calc_dialog_qt.h"
#include "calc/dialogs/text_front_end.h"
#include "calc/engine/dm_ree_ib.h"
#include "calc/rules/prices.h"
#include "calc/rules/ree_accounts.h"
#include "calc/rules/ree_types.h"
#include "common/errors/boxes.h"
#include "common/paths.h"
#include "common/report_files.h"
#include "data/string_list.h"
#include "output/msglog/dm_msg_log.h"
#include "output/reports/dialog_front_end.h"
#include "output/reports/qt/report_dialogs_qt.h"
#include "output/xmlcheck/qt/check_dialog_qt.h"
#include "output/xmlcheck/text_check_dialog.h"
#include "platform/ui/service.h"
#include "platform/ui/terminal_front_end.h"

namespace reestr {
namespace {

const char* const kMsgLog = "MsgLog.fr3";

// The script of a run without a person, open while the module is loaded.
std::istream* ScriptInput() {
  // Static, so the stream outlives this call and a later call goes on from the current position
  // instead of rereading the first answers.
  static std::unique_ptr<std::ifstream> file;
  const char* name = std::getenv("REESTR_UI_SCRIPT");
  if (name == nullptr || *name == '\0') return nullptr;
  if (std::string(name) == "-") return &std::cin;
  if (!file) {
    file = std::make_unique<std::ifstream>(name);
    if (!*file)
      throw std::runtime_error(fmt::format("REESTR_UI_SCRIPT: файл {} не открывается", name));
  }
  return file.get();
}

// A failed report ends in an error box and is not passed back, so it cannot change a request's
// result.
void ShowMsgLog(const std::filesystem::path& file, const std::string& title,
                const StringList& lines) {
  TDtMdMsgLog log;
  if (!log.ShowLog(file, title, lines)) ShowError(log.LastError());
}

}  // namespace

// A folder already set wins: after "/out/a" is stored, a later block with "/out/b" leaves it
// unchanged.
void ReportsIntoOutDir(const TReestrPrm& prm) {
  if (ui::reportFolder().empty() && !prm.OutDir().empty()) ui::reportFolder() = prm.OutDir();
}

void InstallDialogFrontEnds(void* hostWindow) {
  // With a window the function returns before the script variable is looked at. The general
  // ui::FrontEnd is not set here; CreateReeIntf installs it just before this call.
  if (hostWindow != nullptr) {
    auto* window = static_cast<QWidget*>(hostWindow);
    ui::FrontEnds<dialogs::CalcDialogFrontEnd>::install(
        std::make_unique<dialogs::qt::QtDialogFrontEnd>(window));
    ui::FrontEnds<xmlcheck::CheckDialogFrontEnd>::install(
        std::make_unique<xmlcheck::qt::QtCheckDialogFrontEnd>(window));
    ui::FrontEnds<repdialogs::ReportDialogFrontEnd>::install(
        std::make_unique<repdialogs::qt::QtReportDialogFrontEnd>(window));
    return;
  }
  // Without a script nothing is installed. A script that cannot be opened throws before the first
  // install.
  if (std::istream* script = ScriptInput()) {
    // The script file is the terminal of every front end, so that each answer stands in it
    // where its question comes.
    const ui::Terminal terminal{*script, std::cerr};
    ui::FrontEnds<ui::FrontEnd>::install(std::make_unique<ui::TerminalFrontEnd>(terminal));
    ui::FrontEnds<dialogs::CalcDialogFrontEnd>::install(
        std::make_unique<dialogs::TextDialogFrontEnd>(terminal));
    ui::FrontEnds<xmlcheck::CheckDialogFrontEnd>::install(
        std::make_unique<xmlcheck::TextCheckDialogFrontEnd>(terminal));
    ui::FrontEnds<repdialogs::ReportDialogFrontEnd>::install(
        std::make_unique<repdialogs::TextReportDialogFrontEnd>(terminal));
  }
}

void RemoveDialogFrontEnds() {
  ui::FrontEnds<dialogs::CalcDialogFrontEnd>::install(nullptr);
  ui::FrontEnds<xmlcheck::CheckDialogFrontEnd>::install(nullptr);
  ui::FrontEnds<repdialogs::ReportDialogFrontEnd>::install(nullptr);
}

bool CalcReeRequest(TDtMdObj& dtMdObj, TDtMdReeIB& engine, TReestrPrm& prm, int helpContext) {
  // The adapter and the extension are declared before the dialog that receives their addresses, so
  // they are destroyed after it.
  CalcEngineAdapter adapter{engine};
  TDtMdReeIBExt ext{dtMdObj};
  TfrmPrmCalcReeIB dialog{dtMdObj};
  dialog.SetReestrPrm(&prm);
  dialog.SetDtMdReeIB(&adapter);
  dialog.SetDtMdReeIBExt(&ext);
  dialog.SetHelpContext(helpContext);
  ext.SetProgressWnd(&dialog);

  std::filesystem::path file;
  std::string error;
  // The template is looked up before the dialog opens, so a missing one stops the request before
  // any calculation starts.
  if (!FindReportFileIn(ExeDirFile("..\\Report\\"), kMsgLog, file, error)) {
    ShowError(error);
    return true;
  }
  ui::FrontEnds<dialogs::CalcDialogFrontEnd>::current().Run(dialog);
  // The question comes only after a Cancel result with a non-empty list; another result skips it
  // even when errors were collected.
  if (dialog.Result == TfrmPrmCalcReeIB::ModalResult::Cancel && !dialog.ErrList.empty() &&
      AskYesNo("В процессе расчета обнаружены ошибки. Показать?")) {
    ReportsIntoOutDir(prm);
    ShowMsgLog(file, "Список ошибок при расчете реестра за период: " + dialog.mEdYrMn,
               dialog.ErrList);
  }
  return true;
}

bool SubstReeTypeRequest(TDtMdReeIB& engine, const TReestrPrm& prm) {
  TReeTypes types{engine};
  return types.SubstReeTp(prm.CalcKinds());
}

bool SubstPricesRequest(TDtMdReeIB& engine, const TReestrPrm& prm,
                        std::vector<std::string>& priceErrors) {
  priceErrors.clear();
  StringList errors;
  TReePrices prices{engine};
  const bool result = prices.SubstPrices(prm.CalcKinds(), errors);
  // Copied before the question, so the caller gets the lines whatever the person answers.
  for (const auto& item : errors.items()) priceErrors.push_back(item.text);
  if (!errors.empty() && AskYesNo("В процессе подстановки цены обнаружены ошибки. Просмотреть?")) {
    std::filesystem::path file;
    std::string error;
    // Unlike in CalcReeRequest, the template is sought after the work, so its absence costs only
    // the report and `result` stands.
    if (FindReportFileIn(ExeDirFile("..\\Report\\"), kMsgLog, file, error)) {
      ReportsIntoOutDir(prm);
      ShowMsgLog(file, "Список ошибок при подстановке цены", errors);
    } else {
      ShowError(error);
    }
  }
  return result;
}

bool CorrectRoundingRequest(TDtMdReeIB& engine, TReestrPrm& prm) {
  std::int32_t diffSum = 0, rowCount = 0;
  TReeAccounts accounts{engine};
  const bool result = accounts.SubstRounding(prm.CalcKinds(), diffSum, rowCount);
  // Both totals are written even when the result is false; if SubstRounding throws, the block
  // keeps its earlier values.
  prm.setRoundDiffSum(diffSum);
  prm.setRoundRowCount(rowCount);
  return result;
}

bool SubstAccountTypeRequest(TDtMdReeIB& engine, const TReestrPrm& prm) {
  TReeAccounts accounts{engine};
  return accounts.SubstReeAccTp(prm.CalcKinds());
}

}  // namespace reestr
