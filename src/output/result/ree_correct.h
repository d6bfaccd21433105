// The correction pass over the loaded registry dataset and its helpers, each on one registry
// line: the names valid at the line's date, the visit dates and date range, the diagnoses, the
// address parts, the insurance warrant and the operation codes of a service.
//
//   TReeCorrector corrector{rslt};
//   var::Decimal total;
//   if (!corrector.CorrectReeData(dataSet, total)) fail(rslt.LastError);
//
// Every statement is prepared once for the pass and run with parameters; the registry rows
// that the visit dates and ranges compare with are read by one statement for the headers of
// the loaded lines and compared in memory. Values read once are kept for the pass (a patient's
// name at a date, a contract's payment type, a course's end date, a group's coefficients).
// The helpers leave the reason of a False result in the module's LastError.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "data/query.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/variant/variant.h"

class TDtMdReeRslt;
class TClinStatGrpCoeff;

struct TPersonHistName {
  var::Variant Surname, Name, Patronymic, Sex;
};

class TReeCorrector {
 public:
  explicit TReeCorrector(TDtMdReeRslt& rslt);
  ~TReeCorrector();
  TReeCorrector(const TReeCorrector&) = delete;
  TReeCorrector& operator=(const TReeCorrector&) = delete;

  // Corrects every row from the first, then orders the dataset by name and birth date and
  // moves to its first row; `total` is the sum of USL_SM of the corrected rows.
  bool CorrectReeData(ds::MemDataSet& dataSet, var::Decimal& total);

  // The patient's and the representative's name record valid at the date (the representative
  // is the patient when the ids are equal); no record leaves the values Null.
  bool GetPersonHistName(std::int32_t prsCd, std::int32_t prsCdPar, var::Date date,
                         TPersonHistName& patient, TPersonHistName& representative);
  // The visit helpers compare with the registry rows read at the start of CorrectReeData's
  // pass. The compulsory road: the visit days of the line and its date range.
  bool GetCaseVisitDates(const ds::DataSet& row, std::int32_t format, var::Variant& dtBeg,
                         var::Variant& dtEnd, std::string& visitDays);
  // The other roads: the visit days and the full visit dates of the line and its date range.
  bool GetVisitDateSet(const ds::DataSet& row, var::Variant& dtBeg, var::Variant& dtEnd,
                       std::string& visitDays, std::string& fullDates);
  // The dotted diagnosis codes of the line's visit services, ", " between them.
  bool GetCaseDiagnoses(std::int32_t reeHdId, std::int32_t prsCd, std::int32_t uslIdRee,
                        const var::Variant& tppCd, const var::Variant& cntrctId,
                        const var::Variant& dsunCd, const var::Variant& dtBeg,
                        const var::Variant& dtEnd, std::string& list);
  // The address texts or parts of the row being edited, for "_REG" and then "_PLC".
  bool FillAddresses(ds::MemDataSet& row, std::int32_t addressFormat);
  // The warrant of a course (byCourse) or of a visit service: number and begin date; none
  // leaves an empty number and today's date.
  bool GetInsWarrant(bool byCourse, std::int32_t id, std::string& number, var::Date& date);
  // The operation codes of a service in code order, ", " between them.
  bool GetServiceOperations(std::int32_t uslId, std::string& text);
  // text + "dd.mm;".
  static void AppendDayMonth(std::string& text, var::Date date);

  // One registry row of the headers of the loaded lines, as the visit statements compare it.
  struct VisitRow;

 private:
  struct Fields;
  void LoadVisitRows(ds::MemDataSet& dataSet);
  const std::vector<VisitRow>& RowsOf(std::int32_t prsCd) const;
  // The dates, visit days, job and diagnoses a row is given.
  struct RowDates {
    var::Variant begin, end, job, profession;
    std::string visitDays, fullDates, diagnoses;
  };
  // One row: its names, dates and diagnoses read, then its columns written, part by part.
  void CorrectRow(ds::MemDataSet& dataSet, var::Decimal& total);
  void ReadRowNames(const ds::MemDataSet& d, TPersonHistName& patient,
                    TPersonHistName& representative);
  // The row is of the compulsory insurance or the budget, by its payment type or its contract's.
  bool IsCompulsory(const ds::MemDataSet& d);
  RowDates ReadRowDates(ds::MemDataSet& d, bool compulsory);
  void WritePersonAndDates(ds::MemDataSet& d, const TPersonHistName& patient,
                           const TPersonHistName& representative, const RowDates& dates);
  // The special occurrence of transport, the visit days, the addresses, the medical or
  // transport sum and the price of the row.
  void WriteSumsAndPrice(ds::MemDataSet& d, const RowDates& dates);
  void WriteDocumentAndFullName(ds::MemDataSet& d, const TPersonHistName& patient,
                                const TPersonHistName& representative);
  // The dispensary type of a case with a dispensary result; other regions' result codes.
  void WriteResults(ds::MemDataSet& d);
  void WriteCsgCoefficients(ds::MemDataSet& d);
  // The insurance warrant and the service's operation codes under voluntary insurance.
  void WriteVoluntaryInsurance(ds::MemDataSet& d);
  TDtQuery& Prepared(TDtQuery& query, const char* sql);
  // The first value of the statement for the id (Null without a row), read once per id.
  const var::Variant& FirstValue(TDtQuery& query, const char* sql,
                                 std::unordered_map<std::int32_t, var::Variant>& read,
                                 std::int32_t id);

  TDtMdReeRslt& rslt_;
  std::unique_ptr<Fields> f_;
  std::unique_ptr<TClinStatGrpCoeff> coeff_;
  TDtQuery hist_, jobPrfs_, contract_, dspTp_, diagByTpp_, diagByCntrct_, warrByCourse_,
      warrByVisit_, operations_;
  std::unordered_map<std::int32_t, std::vector<VisitRow>> visits_;
  std::map<std::pair<std::int32_t, std::int32_t>, TPersonHistName> names_;
  std::map<std::pair<std::int32_t, std::int32_t>, std::pair<var::Variant, var::Variant>> jobs_;
  std::unordered_map<std::int32_t, var::Variant> contractTpp_, dspTpOf_;
  std::unordered_map<std::int32_t, var::Date> courseEnd_;
  std::unordered_map<std::int32_t, std::string> operationsOf_;
  std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::vector<var::Variant>> coeffs_;
};
