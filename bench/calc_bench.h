// What the calculation benchmarks share: the demo month they calculate in a folder of their own,
// the index statistics a maintained database has, and the baseline they are measured against in
// the same run: one query that reads the OMS kind's visit services and the registry's prepared
// insert, run for as many REESTR rows of them in one transaction (rolled back), on services whose
// kind marks are cleared as before a calculation.
//
//   calcbench::DemoMonth month{argc, argv, "calc-kind"};   // [SERVICES [SCHEMA_DIR]]; generated
//   auto attachment = db::Attachment::open(month.file().string());   // with its statistics
//   double baseline = calcbench::Baseline(dtMdObj, kind, rows);
//
// A benchmark that commits what it measures runs the baseline on a copy of the month
// (DemoMonth::Copy): the baseline's rolled-back rows are then no garbage for the calculation to
// collect, and the calculation's rows take no free space from the baseline.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "calc/engine/dm_ree_ib.h"
#include "calc/kind/progress.h"
#include "calc/kind/ree_hd_itm.h"
#include "calc/kind/ree_rec.h"
#include "calc/kind/ree_rec_insert.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/string_list.h"
#include "demo/demo.h"
#include "demo/visits.h"
#include "platform/db/attachment.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace calcbench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The same visit services the loader reads: the kind's payment type, month and clinic.
inline constexpr const char* kBaselineRead =
    "SELECT VisMed.PRS_CD, VisMed.VIS_DT, VisMed.VISMD_CD, VisMed.MDPRSSET_ID, VisMed.PODR_ID, "
    "VisUsl.VISUSL_ID, VisUsl.USL_CD, VisUsl.VISUSL_CNT, VisUsl.VISUSL_QTY, VisUsl.TPP_CD, "
    "UUID_TO_CHAR(VisUsl.VISUSL_UUID), VisDS.DSUN_CD "
    "FROM VISITMED VisMed JOIN VISITUSL VisUsl ON VisUsl.VISMD_CD = VisMed.VISMD_CD "
    "LEFT JOIN VISITDS VisDS ON VisDS.VISUSL_ID = VisUsl.VISUSL_ID AND VisDS.DSTP_CD = 1 "
    "WHERE VisMed.VIS_DT BETWEEN ? AND ? AND VisMed.LPU_ID = ? AND VisUsl.TPP_CD = ? "
    "AND VisUsl.VISUSL_ID_PAR IS NULL";

// A clinic's database keeps the statistics of its indexes; a freshly filled one has those of its
// empty tables, which lead the optimizer astray. Recomputed once, as a maintained database has
// them.
inline void RecomputeIndexStatistics(db::Attachment& attachment) {
  std::vector<std::string> names;
  {
    db::Transaction tx{attachment, db::Tpb::read()};
    db::Statement indexes{tx,
                          "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES "
                          "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"};
    indexes.execute(tx);
    while (indexes.fetch()) names.push_back(indexes.value(0).text());
  }
  for (const auto& name : names) attachment.executeImmediate("SET STATISTICS INDEX " + name);
}

// Reads the kind's services and inserts `rows` registry rows made of them; rolled back. The
// database marks a service with the kind when a registry row of it is inserted; after a
// calculation the marks are set already and the inserts would skip that write, which no real
// insert of the kind's rows does. So the marks are cleared first, untimed.
inline double Baseline(TDtMdObj& dtMdObj, const TReeHdItmParam& kind, std::int64_t rows) {
  db::Transaction& tx = dtMdObj.WriteTransaction();
  tx.start();
  db::Statement clearMarks{tx, "EXECUTE PROCEDURE SET_NULL_REEHDITM_ID(?)"};
  clearMarks.execute(tx, {var::Variant{kind.ReeHdItmID}});
  const auto start = Clock::now();
  db::Statement read{tx, kBaselineRead};
  TReeRecInsert insert{tx};
  read.execute(tx, {kind.GetDtBegMin(), kind.GetDtEndMax(), kind.LpuID, kind.TppCd});
  std::vector<std::vector<var::Variant>> source;
  while (read.fetch()) source.push_back(read.row());
  TReeRec rec;
  for (std::int64_t written = 0; written < rows && !source.empty(); ++written) {
    const auto& r = source[static_cast<std::size_t>(written) % source.size()];
    rec.REEHD_ID = kind.ReeHdID;
    rec.REEHDITM_ID = kind.ReeHdItmID;
    rec.PRS_CD = rec.PRS_CD_PAR = static_cast<std::int32_t>(r[0].asInt());
    rec.VIS_DT = r[1];
    rec.VISMD_CD = r[2];
    rec.MDPRSSET_ID = r[3];
    rec.PODR_ID = r[4];
    rec.VISUSL_ID = r[5];
    rec.USL_ID = rec.USL_ID_REE = r[6];
    rec.VISUSL_QTY = static_cast<double>(r[7].intOr(0)) * r[8].doubleOr(0);
    rec.TPP_CD = r[9];
    rec.REE_SL_UUID = rec.REE_USL_UUID = r[10];
    rec.DSUN_CD = r[11];
    rec.DT_BEG = kind.DtBeg;
    rec.DT_END = kind.DtEnd;
    rec.PRSSL_CLOSED = 1;
    rec.SELR_CD = 1;
    rec.REE_CASE_ID = static_cast<std::int32_t>(written + 1);
    insert.Run(tx, rec);
  }
  const double seconds = Seconds(Clock::now() - start);
  tx.rollback();
  return seconds;
}

// The demo clinic with a month of `services` visit services (seed 42) and the index statistics
// of a maintained database, generated in a temporary folder named after the benchmark and the
// process, which goes with this object.
class DemoMonth {
 public:
  DemoMonth(int services, const std::filesystem::path& schema, const std::string& name)
      : size_(std::max(1, services / demo::visits::kServicesPerSize)),
        folder_(std::filesystem::temp_directory_path() /
                fmt::format("bench-{}-{}", name, static_cast<long>(::getpid()))) {
    if (!std::getenv("ISC_USER")) ::setenv("ISC_USER", "SYSDBA", 0);
    std::filesystem::create_directories(folder_);
    const auto generated = Clock::now();
    demo::createDemoDatabase(file(), size_, 42, schema);
    auto attachment = db::Attachment::open(file().string());
    RecomputeIndexStatistics(attachment);
    std::cout << fmt::format("demo clinic of size {} generated in {:.1f} s\n", size_,
                             Seconds(Clock::now() - generated));
  }
  // The benchmarks' command line: [SERVICES [SCHEMA_DIR]], 100,000 services by default. The
  // embedded engine's user is SYSDBA unless ISC_USER names another.
  DemoMonth(int argc, char** argv, const std::string& name)
      : DemoMonth(argc > 1 ? std::atoi(argv[1]) : 100000,
                  argc > 2 ? std::filesystem::path{argv[2]} : REESTR_SCHEMA_DIR, name) {}
  ~DemoMonth() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  DemoMonth(const DemoMonth&) = delete;
  DemoMonth& operator=(const DemoMonth&) = delete;

  std::filesystem::path file() const { return folder_ / "demo.fdb"; }
  // A copy of the month as generated (taken while nothing is attached to it), beside it.
  std::filesystem::path Copy(const std::string& name) const {
    const auto copy = folder_ / (name + ".fdb");
    std::filesystem::copy_file(file(), copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
  }
  int size() const { return size_; }

 private:
  int size_;
  std::filesystem::path folder_;
};

// The demo clinic's settings, loaded as SetDBHandle loads them and made the module's settings
// for the life of this object.
class ClinicSettings {
 public:
  explicit ClinicSettings(TDtMdObj& dtMdObj) : settings_(GetGlbVar(dtMdObj)) {
    GlbVar = &settings_;
    settings_.Load();
    settings_.LoadLPUNames(1);
    settings_.LoadLPU(settings_.LpuID);
  }
  ~ClinicSettings() {
    GlbVar = nullptr;
    FreeGlbVar();
  }
  ClinicSettings(const ClinicSettings&) = delete;
  ClinicSettings& operator=(const ClinicSettings&) = delete;

  const TGlbVar& get() const { return settings_; }

 private:
  TGlbVar& settings_;
};

// The demo month's OMS kind, loaded by the engine, and the number of visit services the month
// holds.
struct OmsKind {
  TReeHdItmParam param;
  std::int64_t sources = 0;
};

inline OmsKind LoadOmsKind(db::Attachment& attachment, TDtMdReeIB& engine,
                           const TGlbVar& settings) {
  OmsKind kind;
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement find{tx,
                     "SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = ? AND TPP_CD = ? AND "
                     "REEHDITM_LEV = 0"};
  const auto id = static_cast<std::int32_t>(
      find.one(tx, {demo::visits::kPeriod, settings.TPP_CD_OMS})[0].asInt());
  db::Statement count{tx, "SELECT COUNT(*) FROM VISITUSL WHERE VISUSL_ID_PAR IS NULL"};
  kind.sources = count.one(tx)[0].asInt();
  if (!engine.LoadReeHdItmParam(id, kind.param)) throw std::runtime_error(engine.LastError());
  return kind;
}

// The time of each step of the pipeline, summed over the kinds, taken from the step texts the
// engine logs ("...").
class StepTimes : public ProgressSink {
 public:
  void logLine(const std::string& text) override {
    const auto now = Clock::now();
    Close(now);
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0) {
      current_ = text;
      since_ = now;
      statementsSince_ = db::statementCounts();
      if (std::find(order_.begin(), order_.end(), text) == order_.end()) order_.push_back(text);
    }
  }
  void kindCaption(const std::string&) override {}
  void stepKind() override {}
  void stepOverall() override {}

  void Clear() {
    steps_.clear();
    current_.clear();
  }
  // The seconds of the step logged as `text` since the last Clear (0 when it did not run).
  double Of(const std::string& text) const {
    const auto it = steps_.find(text);
    return it == steps_.end() ? 0.0 : it->second.seconds;
  }
  // Each step's time and the statements it prepared and ran, and their totals.
  void Print() const {
    Step total;
    for (const auto& name : order_) {
      const auto it = steps_.find(name);
      if (it == steps_.end()) continue;
      const Step& step = it->second;
      std::cout << fmt::format("  {:<52} {:8.3f} s {:7} prepared {:8} run\n", name, step.seconds,
                               step.prepares, step.executes);
      total.seconds += step.seconds;
      total.prepares += step.prepares;
      total.executes += step.executes;
    }
    std::cout << fmt::format("  {:<52} {:8.3f} s {:7} prepared {:8} run\n", "steps in all",
                             total.seconds, total.prepares, total.executes);
  }

 private:
  struct Step {
    double seconds = 0;
    std::int64_t prepares = 0;
    std::int64_t executes = 0;
  };
  void Close(Clock::time_point now) {
    if (current_.empty()) return;
    const db::StatementCounts counts = db::statementCounts();
    Step& step = steps_[current_];
    step.seconds += Seconds(now - since_);
    step.prepares += static_cast<std::int64_t>(counts.prepared - statementsSince_.prepared);
    step.executes += static_cast<std::int64_t>(counts.executed - statementsSince_.executed);
    current_.clear();
  }
  std::vector<std::string> order_;
  std::map<std::string, Step> steps_;
  std::string current_;
  Clock::time_point since_;
  db::StatementCounts statementsSince_;
};

// Calculates every kind of the demo month once, as the calculation dialog does with "tick all",
// and says how long it took.
inline void CalculateMonth(db::Attachment& attachment, TDtMdObj& dtMdObj) {
  std::string kinds;
  {
    db::Transaction tx{attachment, db::Tpb::read()};
    db::Statement ids{tx,
                      "SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = ? AND REEHDITM_LEV = 0 "
                      "ORDER BY 1"};
    ids.execute(tx, {var::Variant{demo::visits::kPeriod}});
    while (ids.fetch()) kinds += (kinds.empty() ? "" : ", ") + ids.value(0).text();
  }
  TDtMdReeIB engine{dtMdObj};
  StringList errors;
  const auto start = Clock::now();
  if (!engine.CalcRee(kinds, true, errors)) throw std::runtime_error(engine.LastError());
  std::cout << fmt::format("month calculated in {:.1f} s\n", Seconds(Clock::now() - start));
}

// The pairs a benchmark measures: its own count, or BENCH_PAIRS when a developer wants a quick
// look at one step's time (a figure to report is the median of the full count).
inline int Pairs(int standard) {
  const char* pairs = std::getenv("BENCH_PAIRS");
  const int n = pairs ? std::atoi(pairs) : 0;
  return n > 0 ? n : standard;
}

// The middle value.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The largest resident size of the process so far.
inline double PeakMemoryMb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace calcbench
