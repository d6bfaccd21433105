// The whole calculation of one kind against what reading and writing its rows costs at the
// least: a demo clinic with a month of visit services, the OMS kind calculated by the engine with
// every step of the pipeline (previous accounts, deletion, visits, prices and sums, registry
// types, account binding and totals, the kind's sum) in its write transaction, and as the
// baseline, in the same run, the baseline of the visit benchmark (calc_bench.h) on a copy of the
// month. Each pair runs on fresh copies of the generated month, so that every run is the same
// first calculation of the month; the median of five pairs' ratios counts.
//
//   bench_calc_kind [SERVICES [SCHEMA_DIR]]     // 100000 visit services by default
//
// Last line: "calc_kind ratio X.XX target 2.00".
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "calc/engine/dm_ree_ib.h"
#include "calc/kind/progress.h"
#include "calc_bench.h"
#include "data/glbvar.h"
#include "data/string_list.h"

namespace {

// Pairs measured; the median of their ratios is the figure.
const int kRuns = calcbench::Pairs(5);

using calcbench::Clock;
using calcbench::Median;
using calcbench::Seconds;
using calcbench::StepTimes;

// One calculation of the kind on a fresh copy of the month, and the baseline right after it on
// another: a pair measured under the same conditions, so that its ratio holds when the machine's
// speed drifts between pairs.
struct Pair {
  double whole = 0, baseline = 0;
  std::int64_t sources = 0;
  std::string sums;
};

Pair MeasurePair(const calcbench::DemoMonth& month, StepTimes& steps) {
  Pair pair;
  const auto calcFile = month.Copy("calc");
  const auto baselineFile = month.Copy("baseline");
  TReeHdItmParam kind;
  std::int64_t rows = 0;
  {
    auto attachment = db::Attachment::open(calcFile.string());
    TDtMdObj dtMdObj{attachment};
    const calcbench::ClinicSettings settings{dtMdObj};

    TDtMdReeIB engine{dtMdObj};
    engine.SetProgressSink(&steps);

    calcbench::OmsKind oms = calcbench::LoadOmsKind(attachment, engine, settings.get());
    kind = std::move(oms.param);
    pair.sources = oms.sources;

    StringList errors;
    steps.Clear();
    const auto start = Clock::now();
    if (!engine.CalcReeHdItm(kind, true, errors)) throw std::runtime_error(engine.LastError());
    pair.whole = Seconds(Clock::now() - start);
    db::Transaction tx{attachment, db::Tpb::read()};
    db::Statement count{tx,
                        "SELECT COUNT(*), SUM(USL_SM), SUM(IIF(CLCR_CD = -1, 1, 0)) FROM "
                        "REESTR WHERE REEHDITM_ID = ? AND PRSSL_CLOSED = 1"};
    const auto r = count.one(tx, {kind.ReeHdItmID});
    rows = r[0].asInt();
    pair.sums =
        fmt::format("{} billable rows, sum {}, {} without a price", rows, r[1].text(), r[2].text());
  }
  // The calculation's database is detached first: nothing of it (its cache, its background
  // work after the commit) runs while the baseline is measured.
  {
    auto attachment = db::Attachment::open(baselineFile.string());
    TDtMdObj dtMdObj{attachment};
    pair.baseline = calcbench::Baseline(dtMdObj, kind, rows);
  }
  std::filesystem::remove(calcFile);
  std::filesystem::remove(baselineFile);
  return pair;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const calcbench::DemoMonth month{argc, argv, "calc-kind"};
    StepTimes steps;
    std::vector<double> wholes, baselines, ratios;
    Pair pair;
    for (int run = 0; run < kRuns; ++run) {
      pair = MeasurePair(month, steps);
      wholes.push_back(pair.whole);
      baselines.push_back(pair.baseline);
      ratios.push_back(pair.whole / pair.baseline);
      std::cout << fmt::format("run {}: whole kind {:.3f} s, baseline {:.3f} s, ratio {:.2f}\n",
                               run + 1, pair.whole, pair.baseline, ratios.back());
      steps.Print();
    }

    std::cout << fmt::format("{} visit services; OMS kind: {}\n", pair.sources, pair.sums);
    std::cout << fmt::format("median of {} runs: whole kind {:.3f} s, baseline {:.3f} s\n", kRuns,
                             Median(wholes), Median(baselines));
    std::cout << fmt::format("peak memory {:.1f} MB\n", calcbench::PeakMemoryMb());
    std::cout << fmt::format("calc_kind ratio {:.2f} target 2.00\n", Median(ratios));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "calc_kind: " << e.what() << "\n";
    return 1;
  }
}
