// The whole month with all four sources against what reading and writing its rows costs at the
// least: the demo clinic's month of visit services with its treatment courses, completed cases
// and psychiatric courses, every kind of the month calculated by the engine as the calculation
// dialog calculates them (one CalcRee over the month's kinds, every step), and as the baseline, in
// the same run on a copy of the month, one transaction that reads each kind's source rows of all
// four sources and inserts as many registry rows as the calculation wrote with the prepared
// registry-row insert, each naming its source as the calculation's rows do. Each pair runs on fresh
// copies of the generated month; the median of the pairs' ratios counts.
//
//   bench_calc_month [SERVICES [SCHEMA_DIR]]     // 100000 visit services by default
//
// Each run also prints the left-out list's own time (its step over every kind, inside the whole).
// Last line: "calc_month ratio X.XX target 2.00".
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "calc/engine/dm_ree_ib.h"
#include "calc/kind/progress.h"
#include "calc_bench.h"
#include "data/glbvar.h"
#include "data/string_list.h"
#include "demo/clinic.h"
#include "demo/sources.h"

namespace {

const int kRuns = calcbench::Pairs(5);

using calcbench::Clock;
using calcbench::Median;
using calcbench::Seconds;
using calcbench::StepTimes;

// The source rows of a kind, each as patient, date, service, payment type, UUID and the keys by
// which its registry row names its source (the visit service, the case, the course): its visit
// services outside cases, the services of its cases, and its courses. The database marks each
// source with the kind as its registry row is inserted, a write that writing the month's rows
// cannot do without.
const char* const kSourceReads[] = {
    "SELECT VisMed.PRS_CD, VisMed.VIS_DT, VisUsl.USL_CD, VisUsl.TPP_CD, "
    "UUID_TO_CHAR(VisUsl.VISUSL_UUID), VisUsl.VISUSL_ID, CAST(NULL AS INTEGER), "
    "CAST(NULL AS INTEGER) FROM VISITMED VisMed JOIN VISITUSL VisUsl ON "
    "VisUsl.VISMD_CD = VisMed.VISMD_CD WHERE VisMed.VIS_DT BETWEEN ? AND ? AND VisMed.LPU_ID = ? "
    "AND VisUsl.TPP_CD IS NOT DISTINCT FROM ? AND VisUsl.VISUSL_ID_PAR IS NULL AND "
    "VisUsl.PRSSL_ID IS NULL",
    "SELECT PrsSl.PRS_CD, VisMed.VIS_DT, VisUsl.USL_CD, PrsSl.TPP_CD, "
    "UUID_TO_CHAR(VisUsl.VISUSL_UUID), VisUsl.VISUSL_ID, PrsSl.PRSSL_ID, CAST(NULL AS INTEGER) "
    "FROM PERSSLUCH PrsSl JOIN VISITUSL VisUsl ON "
    "VisUsl.PRSSL_ID = PrsSl.PRSSL_ID JOIN VISITMED VisMed ON VisMed.VISMD_CD = VisUsl.VISMD_CD "
    "WHERE PrsSl.PRSSL_DT_END BETWEEN ? AND ? AND PrsSl.LPU_ID = ? AND PrsSl.TPP_CD IS NOT "
    "DISTINCT FROM ?",
    "SELECT PrsCs.PRS_CD, PrsCs.PRSCS_DT_BEG, COALESCE(PrsCs.USL_ID_DAY, PrsCs.USL_ID), "
    "PrsCs.TPP_CD, UUID_TO_CHAR(PrsCs.PRSCS_UUID), CAST(NULL AS INTEGER), "
    "CAST(NULL AS INTEGER), PrsCs.PRSCS_CD FROM PERSCURS PrsCs WHERE (PrsCs.PRSCS_DT_END "
    "IS NULL OR PrsCs.PRSCS_DT_END >= ?) AND PrsCs.PRSCS_DT_BEG <= ? AND PrsCs.LPU_ID = ? AND "
    "PrsCs.TPP_CD IS NOT DISTINCT FROM ?",
};

std::vector<std::int32_t> MonthKinds(db::Attachment& attachment) {
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement list{tx,
                     "SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = ? AND LPU_ID = ? AND "
                     "REEHDITM_LEV = 0 ORDER BY REEHDITM_ID"};
  list.execute(tx, {demo::visits::kPeriod, demo::clinic::kOwnLpuId});
  std::vector<std::int32_t> kinds;
  while (list.fetch()) kinds.push_back(static_cast<std::int32_t>(list.value(0).asInt()));
  return kinds;
}

// Reads each kind's sources and inserts as many rows as the calculation wrote for it, all in one
// transaction (rolled back), on sources whose kind marks are cleared as before a calculation.
double Baseline(TDtMdObj& dtMdObj, std::vector<TReeHdItmParam>& kinds,
                const std::map<std::int32_t, std::int64_t>& rowsOfKind) {
  db::Transaction& tx = dtMdObj.WriteTransaction();
  tx.start();
  db::Statement clearMarks{tx, "EXECUTE PROCEDURE SET_NULL_REEHDITM_ID(?)"};
  for (const auto& kind : kinds) clearMarks.execute(tx, {var::Variant{kind.ReeHdItmID}});
  const auto start = Clock::now();
  TReeRecInsert insert{tx};
  std::vector<std::unique_ptr<db::Statement>> reads;
  for (const char* sql : kSourceReads) reads.push_back(std::make_unique<db::Statement>(tx, sql));
  TReeRec rec;
  for (const auto& kind : kinds) {
    std::vector<std::vector<var::Variant>> source;
    for (auto& read : reads) {
      read->execute(tx, {kind.GetDtBegMin(), kind.GetDtEndMax(), kind.LpuID, kind.TppCd});
      while (read->fetch()) source.push_back(read->row());
      read->close();
    }
    const std::int64_t rows = rowsOfKind.at(kind.ReeHdItmID);
    for (std::int64_t written = 0; written < rows && !source.empty(); ++written) {
      const auto& r = source[static_cast<std::size_t>(written) % source.size()];
      rec.REEHD_ID = kind.ReeHdID;
      rec.REEHDITM_ID = kind.ReeHdItmID;
      rec.PRS_CD = rec.PRS_CD_PAR = static_cast<std::int32_t>(r[0].asInt());
      rec.VIS_DT = r[1];
      rec.USL_ID = rec.USL_ID_REE = r[2];
      rec.TPP_CD = r[3];
      rec.REE_SL_UUID = rec.REE_USL_UUID = r[4];
      rec.VISUSL_ID = r[5];
      rec.PRSSL_ID = r[6];
      rec.PRSCS_CD = r[7];
      rec.VISUSL_QTY = 1.0;
      rec.DT_BEG = kind.DtBeg;
      rec.DT_END = kind.DtEnd;
      rec.PRSSL_CLOSED = 1;
      rec.SELR_CD = 1;
      rec.REE_CASE_ID = static_cast<std::int32_t>(written + 1);
      insert.Run(tx, rec);
    }
  }
  const double seconds = Seconds(Clock::now() - start);
  tx.rollback();
  return seconds;
}

struct Pair {
  double whole = 0, baseline = 0;
  double leftOut = 0;  // the left-out list's step over every kind
  std::size_t errorLines = 0;
  std::string sums;
};

const char* const kLeftOutStep = "Поиск данных не вошедших в реестр...";

Pair MeasurePair(const calcbench::DemoMonth& month, StepTimes& steps) {
  Pair pair;
  const auto calcFile = month.Copy("calc");
  const auto baselineFile = month.Copy("baseline");
  std::vector<TReeHdItmParam> kinds;
  std::map<std::int32_t, std::int64_t> rowsOfKind;
  {
    auto attachment = db::Attachment::open(calcFile.string());
    TDtMdObj dtMdObj{attachment};
    const calcbench::ClinicSettings settings{dtMdObj};
    TDtMdReeIB engine{dtMdObj};
    engine.SetProgressSink(&steps);
    const std::vector<std::int32_t> ids = MonthKinds(attachment);
    std::string list;
    for (const std::int32_t id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);

    StringList errors;
    steps.Clear();
    const auto start = Clock::now();
    if (!engine.CalcRee(list, true, errors)) throw std::runtime_error(engine.LastError());
    pair.whole = Seconds(Clock::now() - start);
    pair.leftOut = steps.Of(kLeftOutStep);
    pair.errorLines = errors.size();

    db::Transaction tx{attachment, db::Tpb::read()};
    db::Statement count{tx,
                        "SELECT COUNT(*), SUM(IIF(PRSSL_CLOSED = 1, 1, 0)), SUM(IIF(PRSSL_CLOSED "
                        "= 1, USL_SM, 0)) FROM REESTR WHERE REEHDITM_ID = ?"};
    std::int64_t all = 0, billable = 0;
    for (const std::int32_t id : ids) {
      TReeHdItmParam kind;
      if (!engine.LoadReeHdItmParam(id, kind)) throw std::runtime_error(engine.LastError());
      const auto r = count.one(tx, {id});
      rowsOfKind[id] = r[0].asInt();
      all += r[0].asInt();
      billable += r[1].intOr(0);
      pair.sums += fmt::format("kind {}: {} rows, {} billable, sum {}\n", id, r[0].asInt(),
                               r[1].intOr(0), r[2].text());
      kinds.push_back(std::move(kind));
    }
    pair.sums += fmt::format("month: {} rows, {} billable", all, billable);
  }
  {
    auto attachment = db::Attachment::open(baselineFile.string());
    TDtMdObj dtMdObj{attachment};
    pair.baseline = Baseline(dtMdObj, kinds, rowsOfKind);
  }
  std::filesystem::remove(calcFile);
  std::filesystem::remove(baselineFile);
  return pair;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const calcbench::DemoMonth month{argc, argv, "calc-month"};
    {
      const auto start = Clock::now();
      demo::sources::addToDatabase(month.file(), month.size(), 42);
      auto attachment = db::Attachment::open(month.file().string());
      calcbench::RecomputeIndexStatistics(attachment);
      std::cout << fmt::format("courses, cases and psychiatric courses added in {:.1f} s\n",
                               Seconds(Clock::now() - start));
    }
    StepTimes steps;
    std::vector<double> wholes, baselines, ratios;
    Pair pair;
    for (int run = 0; run < kRuns; ++run) {
      pair = MeasurePair(month, steps);
      wholes.push_back(pair.whole);
      baselines.push_back(pair.baseline);
      ratios.push_back(pair.whole / pair.baseline);
      std::cout << fmt::format("run {}: whole month {:.3f} s, baseline {:.3f} s, ratio {:.2f}\n",
                               run + 1, pair.whole, pair.baseline, ratios.back());
      steps.Print();
      std::cout << fmt::format(
          "  left-out list {:.3f} s of the whole month ({:.1f} %), {} lines "
          "in the error list\n",
          pair.leftOut, 100.0 * pair.leftOut / pair.whole, pair.errorLines);
    }
    std::cout << pair.sums << "\n";
    std::cout << fmt::format("median of {} runs: whole month {:.3f} s, baseline {:.3f} s\n", kRuns,
                             Median(wholes), Median(baselines));
    std::cout << fmt::format("peak memory {:.1f} MB\n", calcbench::PeakMemoryMb());
    std::cout << fmt::format("calc_month ratio {:.2f} target 2.00\n", Median(ratios));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "calc_month: " << e.what() << "\n";
    return 1;
  }
}
