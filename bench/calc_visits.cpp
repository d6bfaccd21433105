// The visit loading of one calculation kind against what reading and writing its rows costs at
// the least: a demo clinic with a month of visit services, the OMS kind's LoadVisits timed in
// its write transaction, and as the baseline, in the same run, one query that reads the same
// visit services and the registry's prepared insert, run for as many REESTR rows of them in one
// transaction.
// Both are rolled back; each is run three times and the fastest run counts.
//
//   bench_calc_visits [SERVICES [SCHEMA_DIR]]     // 100000 visit services by default
//
// Last line: "calc_visits ratio X.XX target 1.50".

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "calc/engine/dm_ree_ib.h"
#include "calc/kind/ree_rec_insert.h"
#include "calc_bench.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/string_list.h"
#include "demo/demo.h"
#include "demo/visits.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

// The baseline and what the calculation benchmarks share (calc_bench.h).
using calcbench::Baseline;
using calcbench::Clock;
using calcbench::Seconds;

double LoadVisits(TDtMdReeIB& engine, TDtMdObj& dtMdObj, TReeHdItmParam& kind, std::int64_t& rows) {
  db::Transaction& tx = dtMdObj.WriteTransaction();
  tx.start();
  StringList errors;
  std::int32_t caseNo = 0;
  const auto start = Clock::now();
  if (!engine.LoadVisits(kind, caseNo, errors)) {
    tx.rollback();
    throw std::runtime_error(engine.LastError());
  }
  const double seconds = Seconds(Clock::now() - start);
  db::Statement count{tx, "SELECT COUNT(*) FROM REESTR WHERE REEHDITM_ID = ?"};
  rows = count.one(tx, {kind.ReeHdItmID})[0].asInt();
  tx.rollback();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const calcbench::DemoMonth month{argc, argv, "calc-visits"};
    double loader = 0, baseline = 0;
    std::int64_t rows = 0, sources = 0;
    {
      auto attachment = db::Attachment::open(month.file().string());
      TDtMdObj dtMdObj{attachment};
      const calcbench::ClinicSettings settings{dtMdObj};
      TDtMdReeIB engine{dtMdObj};
      calcbench::OmsKind kind = calcbench::LoadOmsKind(attachment, engine, settings.get());
      sources = kind.sources;

      for (int run = 0; run < 3; ++run) {
        const double l = LoadVisits(engine, dtMdObj, kind.param, rows);
        const double b = Baseline(dtMdObj, kind.param, rows);
        loader = run == 0 ? l : std::min(loader, l);
        baseline = run == 0 ? b : std::min(baseline, b);
        std::cout << fmt::format("run {}: LoadVisits {:.3f} s, baseline {:.3f} s\n", run + 1, l, b);
      }
    }

    std::cout << fmt::format("{} visit services, {} registry rows of the OMS kind\n", sources,
                             rows);
    std::cout << fmt::format("peak memory {:.1f} MB\n", calcbench::PeakMemoryMb());
    std::cout << fmt::format("calc_visits ratio {:.2f} target 1.50\n", loader / baseline);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "calc_visits: " << e.what() << "\n";
    return 1;
  }
}
