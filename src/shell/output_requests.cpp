#include "shell/output_requests.h"

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "calc/dialogs/prm_calc_ree_ib.h"
#include "common/errors/boxes.h"
#include "output/result/dm_ree_rslt.h"
#include "shell/calc_requests.h"

namespace reestr {
namespace {

// The result module's reason in an error box; an empty one has been told already, or was no
// error at all, and shows nothing.
void ShowLastError(const TDtMdReeRslt& rslt) {
  if (!rslt.LastError.empty()) ShowError(rslt.LastError);
}

}  // namespace

void MakeXMLRequest(TDtMdReeRslt& rslt, const TReestrPrm& prm) {
  const auto start = std::chrono::steady_clock::now();
  if (!rslt.LoadAccountParams(prm.ReeAccIDList(), prm.UslIDList())) {
    ShowLastError(rslt);
    return;
  }
  if (!rslt.IsXMLFormat()) {
    ShowInfo("Файл XML для выбранного формата не формируется.");
    return;
  }
  rslt.SetCheckData(rslt.SelectXMLCheckParams());
  // The list of missing fields is printed beside the files.
  ReportsIntoOutDir(prm);
  const std::string outDir = prm.OutDir();
  if (!rslt.MakeXML(outDir)) {
    ShowLastError(rslt);
    return;
  }
  const std::string time =
      "Время подготовки: " + FormatElapsed(std::chrono::steady_clock::now() - start);
  ShowInfo(fmt::format("Файлы XML для файла {} успешно сформированы в папке {}\r{}",
                       rslt.AccSetParams.FileName, outDir, time));
}

namespace {

// The file the DBF roads write: the output folder, a separator and the account's file name.
std::string DbfFileText(const TDtMdReeRslt& rslt, const std::string& outDir) {
  const bool separated = !outDir.empty() && (outDir.back() == '/' || outDir.back() == '\\');
  return fmt::format("{}{}{}.DBF", outDir, separated ? "" : "/", rslt.AccSetParams.FileName);
}

}  // namespace

void MakeDBFRequest(TDtMdReeRslt& rslt, const TReestrPrm& prm) {
  const auto start = std::chrono::steady_clock::now();
  if (!rslt.LoadAccountParams(prm.ReeAccIDList(), prm.UslIDList())) {
    ShowLastError(rslt);
    return;
  }
  const std::string outDir = prm.OutDir();
  if (!rslt.MakeDBF(outDir)) {
    ShowLastError(rslt);
    return;
  }
  const std::string time =
      "Время подготовки: " + FormatElapsed(std::chrono::steady_clock::now() - start);
  ShowInfo(fmt::format("Файл {} успешно сформирован!\r{}", DbfFileText(rslt, outDir), time));
}

void MakeDBF2Request(TDtMdReeRslt& rslt, const TReestrPrm& prm) {
  if (!rslt.LoadAccountParams(prm.ReeAccIDList(), prm.UslIDList())) {
    ShowLastError(rslt);
    return;
  }
  const std::string outDir = prm.OutDir();
  if (!rslt.MakeDBF2(outDir)) {
    ShowLastError(rslt);
    return;
  }
  ShowInfo(fmt::format("Файл {} успешно сформирован!", DbfFileText(rslt, outDir)));
}

}  // namespace reestr
