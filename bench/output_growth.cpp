// How the cost of an output grows with the account: MakeXML of the demo's largest XML account
// through reestr-host at demo sizes 5, 10 and 20 (a calculated month each), the time per registry
// row at each size, and the ratio of the per-row time at the largest size to that at the
// smallest. Outputs that read by the account set cost the same per row at every size; one that
// reads per case grows. Each size is made and calculated once; every measured run writes on a
// fresh copy of it, the runs of the sizes alternate, and the median of each size's runs counts.
//
//   bench_output_growth [RUNS [SIZE...]]   // 3 runs, sizes 5 10 20
//
// Last line: "output_growth ratio X.XX target 1.30".
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/db/attachment.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void run(const fs::path& dir, const std::string& arguments, const std::string& environment = {}) {
  const std::string command = "cd " + quote(dir.string()) + " && ISC_USER=SYSDBA " + environment +
                              " " + quote((fs::path(REESTR_BIN_DIR) / "reestr-host").string()) +
                              " " + arguments + " >host.out 2>host.err </dev/null";
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("reestr-host " + arguments + " failed; see " +
                             (dir / "host.err").string());
}

struct Account {
  std::int64_t id = 0;
  std::int64_t rows = 0;
};

// The account of an XML format with the most registry rows.
Account Largest(const fs::path& database) {
  auto attachment = db::Attachment::open(database.string(), {"SYSDBA", "", ""});
  db::Transaction tx{attachment, db::Tpb::read()};
  db::Statement q{tx,
                  "SELECT R.REEACC_ID, COUNT(*) FROM REESTR R JOIN REEACCOUNT A ON A.REEACC_ID = "
                  "R.REEACC_ID WHERE A.REEACC_FMTOUT_ID IN (0, 4, 5, 8) GROUP BY 1 ORDER BY 2 "
                  "DESC, 1"};
  q.execute(tx);
  Account a;
  if (q.fetch()) a = {q.value(0).asInt(), q.value(1).asInt()};
  q.close();
  tx.commit();
  if (a.id == 0) throw std::runtime_error("no XML account in " + database.string());
  return a;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.size() < 2) sizes = {5, 10, 20};
    const fs::path root = fs::temp_directory_path() / fmt::format("output-growth-{}", ::getpid());
    fs::create_directories(root);
    std::ofstream(root / "calc.txt") << "period 2024.03\nprepare\ntick all\ncalc\nclose\nno\n";
    std::ofstream(root / "xml.txt") << "ok\nok\n";

    std::map<int, Account> accounts;
    for (int size : sizes) {
      const fs::path dir = root / fmt::format("size-{}", size);
      fs::create_directories(dir);
      run(dir, fmt::format("demo-db month.fdb --size {}", size));
      run(dir, "--db month.fdb --lpu 1 --period 202403 CalcRee",
          "REESTR_UI_SCRIPT=" + quote((root / "calc.txt").string()));
      accounts[size] = Largest(dir / "month.fdb");
      std::cout << fmt::format("size {}: account {} with {} registry rows", size, accounts[size].id,
                               accounts[size].rows)
                << std::endl;
    }
    std::map<int, std::vector<double>> perRow;
    for (int r = 0; r < runs; ++r) {
      for (int k = 0; k < static_cast<int>(sizes.size()); ++k) {
        // The sizes alternate their order from run to run.
        const int size = sizes[r % 2 == 0 ? k : sizes.size() - 1 - k];
        const fs::path dir = root / fmt::format("size-{}", size);
        fs::copy_file(dir / "month.fdb", dir / "run.fdb", fs::copy_options::overwrite_existing);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        const auto start = Clock::now();
        run(dir,
            fmt::format("--db run.fdb --lpu 1 --accounts {} --out-dir out MakeXML",
                        accounts[size].id),
            "REESTR_UI_SCRIPT=" + quote((root / "xml.txt").string()));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        perRow[size].push_back(seconds * 1000.0 / static_cast<double>(accounts[size].rows));
      }
    }
    for (int size : sizes)
      std::cout << fmt::format("size {}: MakeXML {:.3f} ms per registry row (median of {})", size,
                               Median(perRow[size]), runs)
                << std::endl;
    fs::remove_all(root);
    const double ratio = Median(perRow[sizes.back()]) / Median(perRow[sizes.front()]);
    std::cout << fmt::format("output_growth ratio {:.2f} target 1.30", ratio) << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "bench_output_growth: " << e.what() << std::endl;
    return 1;
  }
}
