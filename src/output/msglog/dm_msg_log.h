// The message-log report: a list of text lines printed through the template "MsgLog.fr3" (the
// error list of a calculation, of the price substitution, the missing fields of the check
// before writing files). The template's page "Page" holds a master data band "MasterData",
// which is bound here to the user dataset "frxUserDataSet" of as many rows as there are
// lines; the template prints the variables "RepTitle" (the title) and "Str" (the line of the
// current row).
//
//   std::filesystem::path file;
//   std::string error;
//   if (FindReportFileIn(ExeDirFile("..\\Report\\"), "MsgLog.fr3", file, error)) {
//     TDtMdMsgLog log;
//     log.ShowLog(file, "Список ошибок", errors);
//   }
//
// The report is shown by the installed front end: a preview window under Qt, a PDF file whose
// path is told elsewhere. The object lives for one call.
#pragma once

#include <filesystem>
#include <string>

#include "data/string_list.h"
#include "platform/report/report.h"

class TDtMdMsgLog {
 public:
  TDtMdMsgLog();

  // Shows `lines` under `title` through the template `reportFile`. A template that cannot be
  // read leaves the report empty (one blank page), still shown; the result is then false with
  // the reason in LastError(). False also when the report cannot be laid out or shown. Never
  // throws.
  bool ShowLog(const std::filesystem::path& reportFile, const std::string& title,
               const StringList& lines);

  // The report's value event: "RepTitle" gives the title, "Str" the line of the current row of
  // frxUserDataSet (from 0); other names are left Null.
  void frxReportGetValue(const std::string& varName, var::Variant& value) const;

  const std::string& LastError() const { return lastError_; }
  // The PDF file the front end wrote for the last ShowLog; empty after a preview.
  const std::filesystem::path& ShownFile() const { return shownFile_; }

  const std::string& Title() const { return title_; }

 private:
  report::Report frxReport_;
  report::UserDataSet frxUserDataSet_;
  std::string title_;
  const StringList* lines_ = nullptr;
  std::string lastError_;
  std::filesystem::path shownFile_;
};
