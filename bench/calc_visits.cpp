// The visit loading of one calculation kind against what reading and writing its rows costs at
// the least: a demo clinic with a month of visit services, the OMS kind's LoadVisits timed in
// its write transaction, and as the baseline, in the same run, one query that reads the same
// visit services and the registry's prepared insert, run for as many REESTR rows of them in one
// transaction.
// Both are rolled back; each is run three times and the fastest run counts.
//
//   bench_calc_visits [SERVICES [SCHEMA_DIR]]     // 100000 visit services by default
//
// Last line: "calc_visits ratio X.XX target 2.00".
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "calc/dm_ree_ib.h"
#include "calc/ree_rec_insert.h"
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
using calcbench::RecomputeIndexStatistics;
using calcbench::Seconds;

struct Kind {
  std::int32_t id = 0;
  TReeHdItmParam param;
};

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
    const int services = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::filesystem::path schema = argc > 2 ? argv[2] : REESTR_SCHEMA_DIR;
    const int size = std::max(1, services / demo::visits::kServicesPerSize);
    if (!std::getenv("ISC_USER")) ::setenv("ISC_USER", "SYSDBA", 0);

    const auto folder = std::filesystem::temp_directory_path() /
                        fmt::format("bench-calc-visits-{}", static_cast<long>(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "demo.fdb";
    auto generated = Clock::now();
    demo::createDemoDatabase(file, size, 42, schema);
    std::cout << fmt::format("demo clinic of size {} generated in {:.1f} s\n", size,
                             Seconds(Clock::now() - generated));

    double loader = 0, baseline = 0;
    std::int64_t rows = 0, sources = 0;
    {
      auto attachment = db::Attachment::open(file.string());
      RecomputeIndexStatistics(attachment);
      TDtMdObj dtMdObj{attachment};
      TGlbVar& settings = GetGlbVar(dtMdObj);
      GlbVar = &settings;
      settings.Load();
      settings.LoadLPUNames(1);
      settings.LoadLPU(settings.LpuID);

      TDtMdReeIB engine{dtMdObj};
      Kind kind;
      {
        db::Transaction tx{attachment, db::Tpb::read()};
        db::Statement find{tx,
                           "SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = ? AND TPP_CD = ? "
                           "AND REEHDITM_LEV = 0"};
        kind.id = static_cast<std::int32_t>(
            find.one(tx, {demo::visits::kPeriod, settings.TPP_CD_OMS})[0].asInt());
        db::Statement count{tx, "SELECT COUNT(*) FROM VISITUSL WHERE VISUSL_ID_PAR IS NULL"};
        sources = count.one(tx)[0].asInt();
      }
      if (!engine.LoadReeHdItmParam(kind.id, kind.param))
        throw std::runtime_error(engine.LastError());

      for (int run = 0; run < 3; ++run) {
        const double l = LoadVisits(engine, dtMdObj, kind.param, rows);
        const double b = Baseline(dtMdObj, kind.param, rows);
        loader = run == 0 ? l : std::min(loader, l);
        baseline = run == 0 ? b : std::min(baseline, b);
        std::cout << fmt::format("run {}: LoadVisits {:.3f} s, baseline {:.3f} s\n", run + 1, l, b);
      }
      GlbVar = nullptr;
      FreeGlbVar();
    }
    std::filesystem::remove_all(folder);

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::cout << fmt::format("{} visit services, {} registry rows of the OMS kind\n", sources,
                             rows);
    std::cout << fmt::format("peak memory {:.1f} MB\n", usage.ru_maxrss / 1024.0);
    std::cout << fmt::format("calc_visits ratio {:.2f} target 2.00\n", loader / baseline);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "calc_visits: " << e.what() << "\n";
    return 1;
  }
}
