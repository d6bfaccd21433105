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
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/string_list.h"
#include "demo/demo.h"
#include "demo/visits.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The same visit services the loader reads: the kind's payment type, month and clinic.
const char* const kBaselineRead =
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
void RecomputeIndexStatistics(db::Attachment& attachment) {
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

struct Kind {
  std::int32_t id = 0;
  TReeHdItmParam param;
};

// Reads the kind's services and inserts `rows` registry rows made of them; rolled back.
double Baseline(TDtMdObj& dtMdObj, const TReeHdItmParam& kind, std::int64_t rows) {
  db::Transaction& tx = dtMdObj.WriteTransaction();
  tx.start();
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
