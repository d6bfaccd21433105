// The registry dataset prepared for every account of a calculated demo month against reading the
// same registry rows at the least: a demo clinic with a month of visit services, every kind of
// the month calculated by the engine once, then in pairs on that month the baseline (the load's
// statement, the same columns and joins over the same accounts, read in one statement into plain
// rows in memory) and the preparation (define, load and merge, correct and order). The pairs
// alternate which runs first; the median of five pairs' ratios counts. Besides the ratio: the
// process's peak memory before and after the preparations, and the dataset's bytes per row.
//
//   bench_ree_dataset [SERVICES [SCHEMA_DIR]]     // 100000 visit services by default
//
// Last line: "ree_dataset ratio X.XX target 2.50".
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "calc_bench.h"
#include "data/dm_addr.h"
#include "data/glbvar.h"
#include "data/string_list.h"
#include "output/result/dm_ree_rslt.h"
#include "output/result/ree_load_sql.h"

namespace {

constexpr int kRuns = 5;

using calcbench::Clock;
using calcbench::Seconds;

// A registry line as the baseline keeps it: the statement's values in column order.
struct PlainRow {
  std::vector<var::Variant> values;
};

std::vector<std::string> Select(db::Attachment& attachment, const std::string& sql) {
  std::vector<std::string> out;
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement st{tx, sql};
  st.execute(tx);
  while (st.fetch()) out.push_back(st.value(0).text());
  return out;
}

double Baseline(db::Attachment& attachment, const std::vector<std::string>& ids,
                std::size_t& rows) {
  std::string condition;
  for (const auto& id : ids)
    condition += (condition.empty() ? "" : " OR ") + fmt::format("(Ree.REEACC_ID = {})", id);
  const auto start = Clock::now();
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement st{tx, fmt::format("SELECT DISTINCT {}{} {}", ReeLoadColumns(), ReeLoadJoins(),
                                   ReeLoadCondition(condition, "-1"))};
  st.execute(tx);
  std::vector<PlainRow> lines;
  while (st.fetch()) lines.push_back({st.row()});
  rows = lines.size();
  return Seconds(Clock::now() - start);
}

double Prepare(TDtMdObj& dtMdObj, const std::string& accounts, std::size_t& rows,
               std::size_t& bytes, std::string& total) {
  TDtMdAddr addr{dtMdObj};
  TDtMdReeRslt rslt{dtMdObj};
  rslt.SetDtMdAddr(&addr);
  const auto start = Clock::now();
  var::Decimal sum;
  if (!rslt.LoadAccountParams(accounts, "-1") || !rslt.PrepareReeDataSet(rslt.clDSReestr, sum))
    throw std::runtime_error(rslt.LastError);
  const double seconds = Seconds(Clock::now() - start);
  rows = static_cast<std::size_t>(rslt.clDSReestr.recordCount());
  bytes = rslt.clDSReestr.memoryBytes();
  total = sum.text();
  return seconds;
}

using calcbench::Median;

}  // namespace

int main(int argc, char** argv) {
  try {
    const calcbench::DemoMonth month{argc, argv, "ree-dataset"};
    auto attachment = db::Attachment::open(month.file().string());
    TDtMdObj dtMdObj{attachment};
    const calcbench::ClinicSettings settings{dtMdObj};
    calcbench::CalculateMonth(attachment, dtMdObj);
    std::string accounts;
    const std::vector<std::string> ids =
        Select(attachment, fmt::format("SELECT A.REEACC_ID FROM REEACCOUNT A JOIN REEHDITM K "
                                       "ON K.REEHDITM_ID = A.REEHDITM_ID WHERE K.REEHD_ID = {} "
                                       "ORDER BY 1",
                                       demo::visits::kPeriod));
    for (const auto& id : ids) accounts += (accounts.empty() ? "" : ",") + id;
    const std::string accountTotal = Select(
        attachment, fmt::format("SELECT SUM(A.REEACC_SM) FROM REEACCOUNT A JOIN REEHDITM K ON "
                                "K.REEHDITM_ID = A.REEHDITM_ID WHERE K.REEHD_ID = {}",
                                demo::visits::kPeriod))[0];
    const double peakBefore = calcbench::PeakMemoryMb();
    double peakPrepared = 0;

    std::vector<double> ratios, prepared, baselines;
    std::size_t plainRows = 0, rows = 0, bytes = 0;
    std::string total;
    for (int run = 0; run < kRuns; ++run) {
      double base = 0, prep = 0;
      // The first run prepares first, so that the peak after it is the preparation's own.
      if (run % 2 == 0) {
        prep = Prepare(dtMdObj, accounts, rows, bytes, total);
        if (run == 0) peakPrepared = calcbench::PeakMemoryMb();
        base = Baseline(attachment, ids, plainRows);
      } else {
        base = Baseline(attachment, ids, plainRows);
        prep = Prepare(dtMdObj, accounts, rows, bytes, total);
      }
      ratios.push_back(prep / base);
      prepared.push_back(prep);
      baselines.push_back(base);
      std::cout << fmt::format("run {}: preparation {:.3f} s, baseline {:.3f} s, ratio {:.2f}\n",
                               run + 1, prep, base, ratios.back());
    }
    std::cout << fmt::format(
        "accounts {}; {} query rows, {} dataset rows; correction total {}, accounts' total {}\n",
        accounts, plainRows, rows, total, accountTotal);
    std::cout << fmt::format("median of {} runs: preparation {:.3f} s, baseline {:.3f} s\n", kRuns,
                             Median(prepared), Median(baselines));
    std::cout << fmt::format(
        "peak memory {:.1f} MB before the runs, {:.1f} MB after the first preparation, {:.1f} MB "
        "after the baselines too; dataset {:.0f} bytes per row\n",
        peakBefore, peakPrepared, calcbench::PeakMemoryMb(),
        rows ? static_cast<double>(bytes) / static_cast<double>(rows) : 0.0);
    std::cout << fmt::format("ree_dataset ratio {:.2f} target 2.50\n", Median(ratios));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "ree_dataset: " << e.what() << "\n";
    return 1;
  }
}
