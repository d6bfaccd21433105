// The result module's part of the source-data check: the dialog that turns the check on and
// may change the registry kind, and the printed list of what the check found missing.
#include <exception>
#include <filesystem>

#include "common/errors/boxes.h"
#include "common/paths.h"
#include "common/report_files.h"
#include "output/msglog/dm_msg_log.h"
#include "output/result/dm_ree_rslt.h"
#include "output/xml/dm_xml.h"
#include "output/xmlcheck/check_dialog_front_end.h"
#include "output/xmlcheck/prm_check_xml.h"
#include "platform/ui/service.h"

bool TDtMdReeRslt::SelectXMLCheckParams() {
  TfrmPrmCheckXML dialog;
  dialog.SetReeKind(AccSetParams.FmtOutID);
  // The XML road checks without the duplicate search.
  dialog.SetCheckDupPrs(false);
  dialog.SetDupCheckEnabled(false);
  ui::FrontEnds<xmlcheck::CheckDialogFrontEnd>::current().Run(dialog);
  if (dialog.Result != TfrmPrmCheckXML::ModalResult::Ok) return false;
  AccSetParams.FmtOutID = dialog.ReeKind;
  return true;
}

void TDtMdReeRslt::ShowFileErrors(StringList& messages) {
  std::filesystem::path file;
  std::string error;
  try {
    if (!FindReportFileIn(ExeDirFile("..\\Report\\"), "MsgLog.fr3", file, error)) {
      ShowError(error);
      return;
    }
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  messages.add("");
  TDtMdMsgLog log;
  if (!log.ShowLog(file, "Список ошибок при формировании файла", messages))
    ShowError(log.LastError());
}

bool TDtMdReeRslt::CheckBlocksBeforeXML(TDtMdXML& xml, StringList& messages, bool& errorsFound) {
  errorsFound = false;
  if (!CheckData) return true;
  xml.ProcessMessages = [this] {
    Tick();
    ui::frontEnd().processEvents();
  };
  if (xml.CheckBlockData(clDSDBF_FOMS, messages, false)) return true;
  if (!AskOkCancel("При проверке обнаружены ошибки. Выполнить подготовку файла?")) return false;
  errorsFound = true;
  return true;
}
