// The result module of the output: every output request of the interface object passes through
// it. It loads the parameters of the requested accounts, checks a file request against their
// output format before anything is written (the gates), prepares the registry dataset and hands
// it to the file writer, drives the writers' progress display, and rebuilds an account's items.
//
//   TDtMdReeRslt rslt{dtMdObj};
//   rslt.SetDtMdAddr(&addr);
//   if (!rslt.LoadAccountParams("7", "-1") || !rslt.MakeDBF(folder)) show(rslt.LastError);
//
// Every Boolean operation leaves the reason of a False result in LastError and throws nothing.
// The module reads on its own query set and writes only in FillAccountItems, inside the write
// transaction of the database object, which that operation starts and ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/string_list.h"
#include "output/record/ree_acc_set_params.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/variant/variant.h"

struct IdentPerson;
struct IdentXlsPerson;
namespace sheet {
class Workbook;
}
class TAppProcObj;
class TDtMdAddr;
class TDtMdObj;
class TDtMdQry;
class TDtMdXML;
class TDtQuery;
class TLPU;
class TfrmIndic;

// What the progress timer reads of the XML module of a running writer.
class TXMLProgress {
 public:
  virtual ~TXMLProgress() = default;
  virtual int TotalCount() const = 0;
  virtual int ProcessedCount() const = 0;
};

class TDtMdReeRslt {
 public:
  // The designed timer: disabled, 1000 ms, its event one of the two handlers below. A writer that
  // shows progress enables it, chooses the handler and calls Tick while it pumps the interface.
  struct TTimer {
    bool Enabled = false;
    int Interval = 1000;
    void (TDtMdReeRslt::*OnTimer)() = &TDtMdReeRslt::TimerTimer;
  };

  explicit TDtMdReeRslt(TDtMdObj& dtMdObj);
  virtual ~TDtMdReeRslt();
  TDtMdReeRslt(const TDtMdReeRslt&) = delete;
  TDtMdReeRslt& operator=(const TDtMdReeRslt&) = delete;

  void SetCheckData(bool value) { CheckData = value; }
  void SetUseBDE(bool value) { UseBDE = value; }
  void SetDtMdAddr(TDtMdAddr* addr) { DtMdAddr = addr; }

  // Fills AccSetParams for the comma list of account ids; `uslIdList` is kept as given.
  bool LoadAccountParams(const std::string& reeAccIdList, const std::string& uslIdList);
  // "(col = 12) OR (col = 15)" for AccSetParams.ReeAccIDList, with the number of ids; a piece
  // that is not an integer throws std::invalid_argument ("'x' is not a valid integer value").
  void MakeIdCondition(const std::string& columnName, int& count, std::string& condition) const;
  // Loads the clinic of a workbook or printed register into LPU; a clinic without a row leaves
  // it empty, never with the texts of the clinic loaded before. False with LastError.
  bool LoadLPU(std::int32_t lpuId);
  // Formats 0, 4, 5 and 8.
  bool IsXMLFormat() const;

  // The source-data check of the XML road. SelectXMLCheckParams shows the check dialog for the
  // account's output format (the duplicate-patient box unticked and disabled): true on "Ok",
  // and AccSetParams.FmtOutID then holds the registry kind chosen; false on "Отмена". What the
  // dialog's front end throws reaches the caller.
  bool SelectXMLCheckParams();
  // Prints `messages` (an empty line appended) through the message-log report "MsgLog.fr3"
  // of the module's report folder, under "Список ошибок при формировании файла". A template
  // that is not found, or a report that cannot be shown, is told in an error box.
  void ShowFileErrors(StringList& messages);
  // The check step of the XML road, on the filled block dataset clDSDBF_FOMS: with CheckData
  // off nothing is checked and the road goes on. Otherwise the XML module's CheckBlockData runs
  // without the duplicate search into `messages` (the progress timer ticking after every Z row);
  // when it finds something, the person is asked whether the files are prepared anyway. True to
  // go on, with `errorsFound` telling whether `messages` are to be printed (ShowFileErrors) once
  // the files are written; false when the person declined, which is no error: LastError stays
  // as it was.
  bool CheckBlocksBeforeXML(TDtMdXML& xml, StringList& messages, bool& errorsFound);

  // The gates: the output folder in, the writer's result out.
  bool MakeDBF(const std::string& folder);
  bool MakeDBF2(const std::string& folder);
  bool MakeExcel(const std::string& folder);
  bool MakeExcel2(const std::string& folder);
  bool MakeXML(const std::string& folder);

  // Defines, loads and corrects the registry dataset for AccSetParams; `total` is the sum of
  // USL_SM over the corrected rows. False with LastError on failure.
  virtual bool PrepareReeDataSet(ds::MemDataSet& dataSet, var::Decimal& total);
  void CloseReeDataSet();
  // Loads the closed registry rows of the accounts (and services) of AccSetParams, merged into
  // one row per output line: the line of the first query row of a merge key, with the counts,
  // sums and quantities of all of them. Needs the registry layout (DefineReeFields).
  bool LoadReeData(ds::MemDataSet& dataSet);
  // Corrects every loaded row (names, dates, diagnoses, addresses, prices, coefficients ...)
  // and orders the dataset by name and birth date.
  bool CorrectReeData(ds::MemDataSet& dataSet, var::Decimal& total);
  // Appends a dataset row with every field of the query's current row under the same name; a
  // query field the dataset lacks fails the copy. `targets` keeps the field mapping between
  // calls for rows of one statement.
  bool CopyQueryRow(const ds::DataSet& query, ds::MemDataSet& dataSet);
  bool CopyQueryRow(const ds::DataSet& query, ds::MemDataSet& dataSet, std::vector<int>& targets);

  // Rebuilds the items (REEACCOUNTFITM) of the account AccSetParams.ReeAccID from the billable
  // rows of the accounts of ReeAccIDList and stores its two transport sums; on failure nothing
  // changes (the account keeps its previous items and sums).
  bool FillAccountItems();
  // The sum of PRSCS_PRICE of the billable transport rows (service types 2, 3, 5) of the
  // accounts of `idList` with the special-occurrence set `code`, read on `query`. Throws on a
  // failed query, so that a caller never takes a failure for a sum of 0.
  virtual var::Decimal GetTransportSum(TDtQuery& query, const std::string& idList, int& count,
                                       const std::string& code);

  // The patient identification requests of a period (year × 100 + month). The XML request
  // writes "<folder>/<base>_<k>.XML" files of at most IdentXmlPersons persons of the payment
  // types of `tppList` ("%d, %d") and the regions of `regions` ("-1": all; the item "NULL": rows
  // without a region), leaves "%d файл(а) %s.XML успешно сформирован(ы) в папке %s" in
  // `resultText` and reports its own failure to the exception handler (also in LastError).
  // The workbook request writes "<folder>/<base>_<k>.xlsx" files of at most IdentXlsPersons
  // persons; its failure is in LastError only. File k holds the persons k·N+1 to (k+1)·N; a
  // file that fails is named in the error, the later ones are still written, and any failure
  // gives false.
  bool MakePrsIdentXML(const std::string& folder, const std::string& baseName, std::int32_t period,
                       const std::string& regions, const std::string& tppList,
                       std::string& resultText);
  bool MakePrsIdentXls(const std::string& folder, const std::string& baseName, std::int32_t period,
                       var::Date identDate);
  // The persons of the XML request in name order, read by the month in one statement, each
  // row billed on a representative carrying the representative's names and papers.
  bool BuildPrsIdentDataSets(std::int32_t period, const std::string& regions,
                             std::vector<IdentPerson>& persons, const std::string& tppList);
  // The persons of the workbook request, with their names at today's date.
  bool LoadPrsIdentXlsData(std::int32_t period, std::vector<IdentXlsPerson>& persons);
  int IdentXmlPersons = 2000;  // persons per file
  int IdentXlsPersons = 1000;

  // The timer's two handlers: the XML module's counts, or RowTotal and RowCount.
  void TimerTimer();
  void TimerTimerRslt();
  // Runs the timer's handler once when it is enabled.
  void Tick();

  TReeAccSetParams AccSetParams;
  std::string LastError;
  std::string SQLText;

  ds::MemDataSet clDSReestr{{}};    // the registry dataset
  ds::MemDataSet clDSDBF_FOMS{{}};  // the block dataset
  ds::MemDataSet clDSSel{{}};       // report datasets
  ds::MemDataSet clDSSelDet{{}};
  TTimer Timer;

  TDtMdObj& DtMdObj;
  std::unique_ptr<TDtMdQry> DtMdQry;
  std::unique_ptr<TAppProcObj> AppProcObj;
  std::unique_ptr<TLPU> LPU;
  TDtMdAddr* DtMdAddr = nullptr;    // lent by the interface object
  TXMLProgress* DtMdXML = nullptr;  // of the running XML writer
  TfrmIndic* Indic = nullptr;       // progress window of the running work
  std::int32_t RowTotal = 0, RowCount = 0;
  bool CheckData = false;
  bool UseBDE = false;
  // Where the last block-layout DBF road spent its time: the record builders, the writer.
  struct DbfTimes {
    std::chrono::steady_clock::duration build{}, write{};
  };
  DbfTimes LastDbfTimes;

 protected:
  // The file writers the gates hand the registry dataset to.
  virtual bool WriteBlockDBF(const std::string& folder, bool bde);
  virtual bool WritePrvlgDBF(const std::string& folder);
  virtual bool WriteTfomsDBF(const std::string& folder, bool bde);
  virtual bool WriteReeExcel(const std::string& file);
  virtual bool WriteUslExcel(const std::string& file);
  virtual bool WriteXML(const std::string& folder);
  // Where the identification files are written (files::writeFileAtomically, sheet::Workbook).
  virtual void SavePrsIdentFile(const std::filesystem::path& file, const std::string& bytes);
  virtual void SavePrsIdentWorkbook(const sheet::Workbook& book, const std::filesystem::path& file);
  // Fills the block dataset from the registry dataset for the federal formats. False with
  // LastError.
  virtual bool BuildRecOMSBlocks(ds::MemDataSet& reeDataSet, ds::MemDataSet& blockDataSet,
                                 const TReeAccSetParams& params);
  // Readies the output folder before anything is built for a file request: an interrupted
  // commit there finished, a folder that cannot be written refused (PrepareOutputFolder).
  virtual void PrepareOutFolder(const std::string& folder);

 private:
  struct Gate;
  // `names` checks the file names the writer will use, before anything is loaded.
  bool RunGate(const Gate& gate, const std::string& folder,
               const std::function<void()>& names = {});
  void ReadAccountRow(TDtQuery& q, bool withIdAndDates);
};

// The block rows of the result module's chosen accounts (see rec_oms_build.h), the progress on
// RowTotal and RowCount, a failure's text in LastError.
bool BuildRecOMSBlocks(TDtMdReeRslt& rslt, ds::MemDataSet& reestr, ds::MemDataSet& blocks,
                       const TReeAccSetParams& params);
