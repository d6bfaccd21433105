// What each index on REESTR costs the rows a calculation writes: the baseline of the calculation
// benchmarks (calc_bench.h: the OMS kind's visit services read and written through the
// registry's prepared insert, the marking trigger on) on a copy of the demo month with every
// index, against the same on a copy without one index, for each index in turn. Each pair runs on
// fresh copies; the median of three pairs' ratios is an index's figure (below 1.00: the rows are
// written faster without it). A figure says what the index costs; what it serves is said where
// the index is made (schema/).
//
//   bench_reestr_indexes [SERVICES [SCHEMA_DIR]]     // 100000 visit services by default
//
// Last line: "reestr_indexes all N indexes ratio X.XX" (all of them dropped at once).
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "calc_bench.h"

namespace {

const int kPairs = calcbench::Pairs(3);

using calcbench::Median;

std::vector<std::string> ReestrIndexes(const std::filesystem::path& file) {
  auto attachment = db::Attachment::open(file.string());
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement names{tx,
                      "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$RELATION_NAME = "
                      "'REESTR' AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$FOREIGN_KEY IS NULL "
                      "AND RDB$INDEX_NAME NOT STARTING WITH 'RDB$' ORDER BY 1"};
  names.execute(tx);
  std::vector<std::string> result;
  while (names.fetch()) result.push_back(names.value(0).text());
  return result;
}

// The baseline's time on a copy of the month without the indexes named.
double BaselineWithout(const calcbench::DemoMonth& month, const std::vector<std::string>& dropped,
                       const char* name) {
  const auto file = month.Copy(name);
  double seconds = 0;
  {
    auto attachment = db::Attachment::open(file.string());
    for (const auto& index : dropped) attachment.executeImmediate("DROP INDEX " + index);
  }
  {
    auto attachment = db::Attachment::open(file.string());
    TDtMdObj dtMdObj{attachment};
    const calcbench::ClinicSettings settings{dtMdObj};
    TDtMdReeIB engine{dtMdObj};
    const calcbench::OmsKind oms = calcbench::LoadOmsKind(attachment, engine, settings.get());
    seconds = calcbench::Baseline(dtMdObj, oms.param, oms.sources);
  }
  std::filesystem::remove(file);
  return seconds;
}

// The median ratio of the baseline without `dropped` to the baseline with every index.
double Ratio(const calcbench::DemoMonth& month, const std::vector<std::string>& dropped) {
  std::vector<double> ratios;
  for (int pair = 0; pair < kPairs; ++pair) {
    const double all = BaselineWithout(month, {}, "all");
    const double without = BaselineWithout(month, dropped, "without");
    ratios.push_back(without / all);
  }
  return Median(ratios);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const calcbench::DemoMonth month{argc, argv, "reestr-indexes"};
    const std::vector<std::string> indexes = ReestrIndexes(month.file());
    for (const auto& index : indexes)
      std::cout << fmt::format("without {:<20} ratio {:.2f}\n", index, Ratio(month, {index}))
                << std::flush;
    std::cout << fmt::format("reestr_indexes all {} indexes ratio {:.2f}\n", indexes.size(),
                             Ratio(month, indexes));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "reestr_indexes: " << e.what() << "\n";
    return 1;
  }
}
