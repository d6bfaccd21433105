// What the territorial records of one build read beyond the registry dataset, read once for the
// whole build and held in memory by the id of the row they belong to. Each table is read on its
// first use by one statement joined to ID_LIST of the ids that the registry rows name; the
// records then look values up without a statement of their own, so the statements of a build
// do not grow with its cases.
//
//   KvrLookups look{dtMdObj, registryRows, params.DtBeg, params.DtEnd};
//   const auto* ops = look.CourseOpers(courseId);   // nullptr without operations
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "data/query_keyed.h"
#include "output/record/rec_oms_items.h"
#include "platform/dataset/dataset.h"
#include "platform/variant/variant.h"

class TDtMdObj;

namespace kvr {

using Row = std::vector<var::Variant>;
using Rows = std::vector<Row>;

struct KsgCoeff {
  var::Variant verKsg, ksgPg, koefZ, bztsz, koefUp, koefD, koefU, slK;
};

class KvrLookups {
 public:
  // The tables of the courses, cases, visit services, persons and oncology cases that the
  // registry rows `rows` name (their cursor moves); `dtBeg`, `dtEnd` the accounts' period.
  KvrLookups(TDtMdObj& dtMdObj, ds::DataSet& rows, var::Date dtBeg, var::Date dtEnd);

  // Rows of one id in the statement's order; nullptr without one. Columns as documented in
  // kvr_lookups.cpp beside each statement.
  const Rows* CourseOpers(std::int64_t course);
  const Rows* VisitService(std::int64_t visUsl);
  const Rows* CaseServicesByWork(std::int64_t prsSl);
  const Rows* CaseServices(std::int64_t prsSl);  // closed and open, by visit date
  const Rows* NazList(std::int64_t prsSl);
  const Rows* Ds2n(std::int64_t prsSl);
  const Rows* CaseRow(std::int64_t prsSl);
  const Rows* NaprList(std::int64_t oncId);

  std::vector<std::string> NewbornWeights(std::int64_t course);
  var::Variant Ds0(std::int64_t course);
  var::Variant Crit(std::int64_t course);
  bool HasMse(std::int64_t prsCd);
  var::Variant Inv(std::int64_t prsCd, var::Date from, var::Date to);
  // -1 without a dispensary record; 2 or 1 for an open one (seen within the dates or not); 4
  // or 6 for an ended one.
  std::int16_t DispState(std::int64_t prsCd, const std::string& ds, var::Date from, var::Date to);
  var::Variant Ds1pr(std::int64_t prsSl);
  std::optional<KsgCoeff> Ksg(const std::string& nmb, std::int64_t uslOk, std::int64_t uslId);
  var::Variant PodushOccurCode(var::Date at);
  var::Variant OncSuspEndOccurCode(var::Date at);
  // An oncology case whose suspicion ended at the visit service, else the case, else the course.
  bool HasOncSuspEnd(const var::Variant& visUsl, const var::Variant& prsSl,
                     const var::Variant& course);
  std::int64_t ChildCount(std::int64_t reeHd, std::int64_t parent);
  var::Variant Cons(std::int64_t oncId);
  var::Variant BProt(std::int64_t oncId);
  var::Variant BDiag(std::int64_t oncId);
  // The oncology case with its services, their drugs and the drugs' injections. The four
  // tables are read for every oncology case of the rows on the first call. An id without a row
  // keeps the first values, and its services are still read.
  TOncCase OncCase(std::int64_t oncId);

  // How many statements the tables have run (a build's count must not grow with its cases).
  int StatementCount() const { return statements_; }

 private:
  using Table = std::map<std::int64_t, Rows>;
  // Runs `sql` once, grouping its rows by the integer of column 0 (dropped from the rows).
  Table& Load(const char* key, const std::string& sql, std::vector<var::Variant> params = {});
  Rows LoadAll(const std::string& sql, std::vector<var::Variant> params = {});
  std::string Scope(const char* column) const;
  std::string Keyed(const std::string& sql, std::vector<var::Variant>& params) const;
  const Rows* Find(Table& t, std::int64_t id);

  TDtMdObj& db_;
  std::map<std::string, std::set<std::int64_t>> ids_;
  bool suspEndsRead_ = false;
  var::Date dtBeg_, dtEnd_;
  std::map<std::string, Table> tables_;
  std::optional<Rows> ksg_, occurrences_, oncSuspEnd_, childCounts_;
  bool oncRead_ = false;
  KeyedRows oncCases_, oncServices_, oncDrugs_, oncInjections_;
  int statements_ = 0;
};

}  // namespace kvr
