// The whole calculation of one kind against what reading and writing its rows costs at the
// least: a demo clinic with a month of visit services, the OMS kind calculated by the engine with
// every step of the pipeline (previous accounts, deletion, visits, prices and sums, registry
// types, account binding and totals, the kind's sum) in its write transaction, and as the
// baseline, in the same run, the baseline of the visit benchmark (calc_bench.h) on a copy of the
// month. Each is run three times and the fastest run counts; a calculation after the first
// replaces the rows of the one before.
//
//   bench_calc_kind [SERVICES [SCHEMA_DIR]]     // 100000 visit services by default
//
// Last line: "calc_kind ratio X.XX target 3.00".
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "calc/dm_ree_ib.h"
#include "calc/prices.h"
#include "calc/progress.h"
#include "calc/type_account_steps.h"
#include "calc_bench.h"
#include "data/glbvar.h"
#include "data/string_list.h"

namespace {

// The first run calculates the kind anew, the others replace the rows of the run before.
constexpr int kRuns = 3;

using calcbench::Clock;
using calcbench::Seconds;

// The time of each step of the pipeline, taken from the step texts the engine logs ("...").
class StepTimes : public ProgressSink {
 public:
  void logLine(const std::string& text) override {
    const auto now = Clock::now();
    if (!current_.empty()) seconds_[current_] += Seconds(now - since_);
    current_.clear();
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0) {
      current_ = text;
      since_ = now;
      if (std::find(order_.begin(), order_.end(), text) == order_.end()) order_.push_back(text);
    }
  }
  void kindCaption(const std::string&) override {}
  void stepKind() override {}
  void stepOverall() override {}

  void Clear() {
    seconds_.clear();
    current_.clear();
  }
  void Print() const {
    for (const auto& step : order_) {
      const auto it = seconds_.find(step);
      if (it != seconds_.end()) std::cout << fmt::format("  {:<52} {:8.3f} s\n", step, it->second);
    }
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, double> seconds_;
  std::string current_;
  Clock::time_point since_;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    const int services = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::filesystem::path schema = argc > 2 ? argv[2] : REESTR_SCHEMA_DIR;
    if (!std::getenv("ISC_USER")) ::setenv("ISC_USER", "SYSDBA", 0);

    calcbench::DemoMonth month{services, schema, "calc-kind"};
    {
      auto attachment = db::Attachment::open(month.file().string());
      calcbench::RecomputeIndexStatistics(attachment);
    }
    const auto baselineFile = month.Copy("baseline");
    double whole = 0, baseline = 0;
    std::int64_t rows = 0, sources = 0;
    std::string sums;
    {
      auto attachment = db::Attachment::open(month.file().string());
      auto baselineAttachment = db::Attachment::open(baselineFile.string());
      TDtMdObj baselineDtMdObj{baselineAttachment};
      TDtMdObj dtMdObj{attachment};
      TGlbVar& settings = GetGlbVar(dtMdObj);
      GlbVar = &settings;
      settings.Load();
      settings.LoadLPUNames(1);
      settings.LoadLPU(settings.LpuID);

      TDtMdReeIB engine{dtMdObj};
      InstallPriceSteps(engine);
      InstallTypeAndAccountSteps(engine);
      // The list of left-out source data is not part of this measurement.
      if (!engine.Steps().FindNotIncluded)
        engine.Steps().FindNotIncluded = [](TReeHdItmParam&, StringList&) { return true; };
      StepTimes steps;
      engine.SetProgressSink(&steps);

      TReeHdItmParam kind;
      {
        db::Transaction tx{attachment, db::Tpb::read()};
        db::Statement find{tx,
                           "SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = ? AND TPP_CD = ? "
                           "AND REEHDITM_LEV = 0"};
        const auto id = static_cast<std::int32_t>(
            find.one(tx, {demo::visits::kPeriod, settings.TPP_CD_OMS})[0].asInt());
        db::Statement count{tx, "SELECT COUNT(*) FROM VISITUSL WHERE VISUSL_ID_PAR IS NULL"};
        sources = count.one(tx)[0].asInt();
        if (!engine.LoadReeHdItmParam(id, kind)) throw std::runtime_error(engine.LastError());
      }

      for (int run = 0; run < kRuns; ++run) {
        StringList errors;
        steps.Clear();
        const auto start = Clock::now();
        if (!engine.CalcReeHdItm(kind, true, errors)) throw std::runtime_error(engine.LastError());
        const double w = Seconds(Clock::now() - start);
        {
          db::Transaction tx{attachment, db::Tpb::read()};
          db::Statement count{tx,
                              "SELECT COUNT(*), SUM(USL_SM), SUM(IIF(CLCR_CD = -1, 1, 0)) FROM "
                              "REESTR WHERE REEHDITM_ID = ? AND PRSSL_CLOSED = 1"};
          const auto r = count.one(tx, {kind.ReeHdItmID});
          rows = r[0].asInt();
          sums = fmt::format("{} billable rows, sum {}, {} without a price", rows, r[1].text(),
                             r[2].text());
        }
        const double b = calcbench::Baseline(baselineDtMdObj, kind, rows);
        whole = run == 0 ? w : std::min(whole, w);
        baseline = run == 0 ? b : std::min(baseline, b);
        std::cout << fmt::format("run {}: whole kind {:.3f} s, baseline {:.3f} s\n", run + 1, w, b);
        steps.Print();
      }
      GlbVar = nullptr;
      FreeGlbVar();
    }

    std::cout << fmt::format("{} visit services; OMS kind: {}\n", sources, sums);
    std::cout << fmt::format("peak memory {:.1f} MB\n", calcbench::PeakMemoryMb());
    std::cout << fmt::format("calc_kind ratio {:.2f} target 3.00\n", whole / baseline);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "calc_kind: " << e.what() << "\n";
    return 1;
  }
}
