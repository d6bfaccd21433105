// The printed accounts register and the six reports of the result module: the report state the
// templates read through the report's value event, the register print with its dialogs, and the
// report datasets with the print that shows them.
//
//   TReeReports reports{rslt};                 // rslt has loaded the account parameters
//   if (!reports.PrintAccountsRegister(true, 4.5)) ShowError(rslt.LastError);
//   if (ds::MemDataSet* data = reports.OpenReeHdData(kindId, accountType))
//     reports.ShowReport(*data, templateFile, true);
//
// Operations report their failure in the result module's LastError and throw nothing. The value
// event reads the current row of the registry dataset (rslt.clDSReestr); its database look-ups
// run on statements prepared once and are kept for the print, so a value asked for many rows
// costs one statement per distinct key, never one per row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dataset/memory_dataset.h"
#include "platform/report/report.h"
#include "platform/variant/variant.h"

class TDtMdReeRslt;
class TDtQuery;
class TMedPersSet;

class TReeReports {
 public:
  explicit TReeReports(TDtMdReeRslt& rslt);
  ~TReeReports();
  TReeReports(const TReeReports&) = delete;
  TReeReports& operator=(const TReeReports&) = delete;

  // The register of the loaded accounts: prepares the registry dataset, lets the person confirm
  // the account's sum and choose the report variant, finds the template in the clinic's
  // subfolder and shows it. True also when the dialog is cancelled (nothing is shown).
  bool PrintAccountsRegister(bool isShowColBand, double nullRowHeight);
  // The report dialog of formats 0, 4, 5, 8 and of format 1. On Ok the template of the chosen
  // kind, the code kind and, for the kinds that name a contract, its description and customer;
  // on Cancel empty texts and -1.
  void SelectOMSTemplate(std::string& templateName, std::string& cntrctDescr,
                         std::int16_t& uslCdKind, std::string& custName);
  void SelectDMSTemplate(std::string& templateName, std::string& cntrctDescr,
                         std::int16_t& uslCdKind, std::string& custName);
  // Distinct patients of the billable rows of the accounts with the privilege code; a failure
  // goes to the error handler and counts 0.
  std::int32_t CountPrvlgPersons(const std::string& privilegeCode);
  // The first profession of the patient's social statuses; empty when none or on a failure
  // (reported through the error handler).
  void GetProfessionName(TDtQuery& query, std::int32_t prsCd, std::string& text);

  // The value event of every report of the module. Each distinct failure message is reported
  // once per print; the value stays unset.
  void frxReportGetValue(const std::string& varName, var::Variant& value);

  // The report datasets: rslt.clDSSel filled and on its first row, or null with LastError.
  ds::MemDataSet* OpenAccountUslGroupedData(const std::string& accountIds, bool useInsCdList,
                                            const std::vector<var::Variant>& grouping,
                                            const std::string& insCdList);
  ds::MemDataSet* OpenPlanAPPData(std::int32_t reeHdItmId, std::int16_t accountType);
  ds::MemDataSet* OpenPlanAPPPrsData(std::int32_t reeHdItmId, std::int16_t accountType);
  ds::MemDataSet* OpenUslPriceData(std::int32_t reeHdItmId, std::int16_t accountType);
  ds::MemDataSet* OpenReeHdData(std::int32_t reeHdItmId, std::int16_t accountType);
  ds::MemDataSet* OpenReeHdVisMdData(std::int32_t reeHdItmId, std::int16_t accountType);

  // Prints `data` as "frxDBDSSel" through the template file and shows it when `show`; a
  // template that cannot be loaded prints an empty report. False with LastError when the report
  // cannot be laid out or shown.
  bool ShowReport(ds::DataSet& data, const std::filesystem::path& reportFile, bool show);

  // Report state.
  std::string RepTitle, RepPrmDescr;
  var::Date RepDtBeg, RepDtEnd;
  std::int16_t RepAccTp = 0;
  std::int32_t PrsCnt = 0;
  std::int32_t RepReeHdID = 0;
  double NullRowHeight = 0;
  bool IsShowColBand = false;
  std::int16_t UslCdKind = -1;
  std::string CustName, CntrctDescr;
  std::int32_t PrvlgCnt926 = 0, PrvlgCnt924 = 0, PrvlgCnt810 = 0;

  // The PDF the front end wrote for the last print; empty after a preview or without a print.
  const std::filesystem::path& ShownFile() const { return shownFile_; }
  // Statements the value event ran during the last print.
  int ValueStatements() const { return valueStatements_; }

 private:
  struct Lookups;
  void SelectTemplate(bool dms, std::string& templateName, std::string& cntrctDescr,
                      std::int16_t& uslCdKind, std::string& custName);
  bool Print(const std::string& datasetName, ds::DataSet& data);
  void StartPrint();
  var::Variant Row(const char* field) const;
  var::Variant Value(const std::string& varName);
  template <typename F>
  ds::MemDataSet* OpenReport(int steps, bool ownAccTypes, F&& body);
  void OpenSelect(const std::string& sql);
  void KindDates(std::int32_t reeHdItmId);

  TDtMdReeRslt& rslt_;
  report::Report frxReport_;
  std::unique_ptr<Lookups> lookups_;
  std::set<std::string> reported_;
  std::filesystem::path shownFile_;
  int valueStatements_ = 0;
};

// The rows of a query copied into a client dataset whose fields follow the query's columns
// (types from the values read; a column without values is a text).
void CopyQueryToDataSet(TDtQuery& query, ds::MemDataSet& dataSet);
// "1, 2, 3" of a comma list of integers; a piece that is not an integer throws
// std::invalid_argument naming it.
std::string IntegerList(const std::string& list);
