// The statements a kind's loading runs do not grow with its rows or its patients: the demo month
// with all four sources is calculated at two sizes, each loading step's statements are counted
// through the db layer: once the registry-row inserts (one a written row) are taken off, each
// statement runs once, and their number stays within what the sources and their look-up tables
// need at both sizes. The price step's statements grow with the rows it still prices (courses,
// cases and their visits), not with the visit rows, which are written with their prices.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "calc/engine/dm_ree_ib.h"
#include "calc/kind/progress.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "data/string_list.h"
#include "demo/clinic.h"
#include "demo/demo.h"
#include "demo/sources.h"
#include "demo/visits.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

namespace fs = std::filesystem;

// The statements of each logged step of each kind, counted between its line and the next.
class StepStatements : public ProgressSink {
 public:
  struct Counts {
    std::int64_t prepares = 0;
    std::int64_t executes = 0;
  };

  void logLine(const std::string& text) override {
    Close();
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0) {
      current_ = text;
      start_ = db::statementCounts();
    }
  }
  void kindCaption(const std::string&) override {
    Close();
    kinds.emplace_back();
  }
  void stepKind() override {}
  void stepOverall() override { Close(); }

  // Per kind, in the order calculated: the steps' statements by their log lines.
  std::vector<std::map<std::string, Counts>> kinds;

 private:
  void Close() {
    if (current_.empty() || kinds.empty()) return;
    const db::StatementCounts now = db::statementCounts();
    Counts& c = kinds.back()[current_];
    c.prepares += static_cast<std::int64_t>(now.prepared - start_.prepared);
    c.executes += static_cast<std::int64_t>(now.executed - start_.executed);
    current_.clear();
  }
  std::string current_;
  db::StatementCounts start_;
};

// One kind's loading at one size.
struct KindLoad {
  StepStatements::Counts loading;  // the steps whose lines begin "Загрузка"
  StepStatements::Counts prices;   // "Подстановка цен..."
  std::int64_t rows = 0;           // the registry rows the kind holds
  std::int64_t patients = 0;
  std::int64_t visitRows = 0;      // billable visit rows outside cases and courses
  std::int64_t stepRows = 0;       // the other billable rows and the visits of cases
  StepStatements::Counts types;    // "Подстановка вида реестра..."
  StepStatements::Counts binding;  // "Привязка к счетам..."
  std::int64_t typedOrBound = 0;   // the rows with a registry type or an account
};

std::vector<KindLoad> CalculateMonth(int size) {
  const fs::path folder =
      fs::temp_directory_path() / fmt::format("statement-count-{}-{}", ::getpid(), size);
  fs::create_directories(folder);
  const fs::path file = folder / "demo.fdb";
  demo::createDemoDatabase(file, size, 42);
  demo::sources::addToDatabase(file, size, 42);
  std::vector<KindLoad> loads;
  {
    db::Attachment attachment = db::Attachment::open(file.string());
    TDtMdObj dtMdObj{attachment};
    TGlbVar& settings = GetGlbVar(dtMdObj);
    GlbVar = &settings;
    EXPECT_TRUE(settings.Load());
    settings.LoadLPUNames(demo::clinic::kOwnLpuId);
    EXPECT_TRUE(settings.LoadLPU(settings.LpuID));
    std::vector<std::int64_t> kinds;
    std::string list;
    {
      db::Transaction tx{attachment, db::Tpb::read()};
      db::Statement ids{tx,
                        "SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = ? AND LPU_ID = ? AND "
                        "REEHDITM_LEV = 0 ORDER BY REEHDITM_ID"};
      ids.execute(tx, {var::Variant{demo::visits::kPeriod}, var::Variant{demo::clinic::kOwnLpuId}});
      while (ids.fetch()) {
        kinds.push_back(ids.getInt(0));
        list += (list.empty() ? "" : ", ") + std::to_string(kinds.back());
      }
    }
    StepStatements steps;
    {
      TDtMdReeIB engine{dtMdObj};
      engine.SetProgressSink(&steps);
      StringList errors;
      EXPECT_TRUE(engine.CalcRee(list, true, errors)) << engine.LastError();
    }
    EXPECT_EQ(steps.kinds.size(), kinds.size());
    db::Transaction tx{attachment, db::Tpb::read()};
    db::Statement count{
        tx,
        "SELECT COUNT(*), COUNT(DISTINCT PRS_CD), SUM(IIF((REETP_CD IS NOT NULL) OR "
        "(REEACC_ID IS NOT NULL), 1, 0)), "
        "SUM(IIF((PRSSL_CLOSED = 1) AND (VISMD_CD IS NOT NULL) AND (PRSSL_ID IS NULL) AND "
        "(PRSCS_CD IS NULL) AND (VIS_DT IS NOT NULL), 1, 0)), "
        "SUM(IIF((PRSSL_CLOSED = 1) OR (PRSSL_ID IS NOT NULL), 1, 0)) "
        "FROM REESTR WHERE REEHDITM_ID = ?"};
    for (std::size_t i = 0; i < kinds.size() && i < steps.kinds.size(); ++i) {
      KindLoad load;
      for (const auto& [text, counts] : steps.kinds[i]) {
        if (text.rfind("Загрузка", 0) == 0) {
          load.loading.prepares += counts.prepares;
          load.loading.executes += counts.executes;
        }
        if (text == "Подстановка цен...") load.prices = counts;
      }
      const auto& byStep = steps.kinds[i];
      if (const auto t = byStep.find("Подстановка вида реестра..."); t != byStep.end())
        load.types = t->second;
      if (const auto b = byStep.find("Привязка к счетам..."); b != byStep.end())
        load.binding = b->second;
      const auto r = count.one(tx, {var::Variant{kinds[i]}});
      load.rows = r[0].asInt();
      load.patients = r[1].asInt();
      load.typedOrBound = r[2].intOr(0);
      load.visitRows = r[3].intOr(0);
      load.stepRows = r[4].intOr(0) - load.visitRows;
      loads.push_back(load);
    }
    GlbVar = nullptr;
    FreeGlbVar();
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return loads;
}

// The statements the loaders and their look-ups may prepare for a kind: about thirty (the visit
// services' special cases, oncology cases and child services each by one), the three tables the
// visit rows' prices are written from (price lists, contract items, services), and the courses'
// table the course rows' prices are written from, once for each course loader's run (the CSG
// coefficients too, for a kind with CSG courses).
constexpr std::int64_t kMostLoadingStatements = 47;
// The price step's statements of a kind: a few (the rows read, the CSG check, the course rows),
// then at most two for each row it prices (its update, a case's visits, a course's end date and
// sum).
constexpr std::int64_t kFewPriceStatements = 10;
constexpr std::int64_t kPriceStatementsPerRow = 2;

TEST(KindStatements, LoadingRunsEachStatementOnceAtEverySize) {
  const std::vector<KindLoad> small = CalculateMonth(1);
  const std::vector<KindLoad> large = CalculateMonth(2);
  ASSERT_EQ(small.size(), large.size());
  ASSERT_FALSE(small.empty());
  for (std::size_t i = 0; i < small.size(); ++i) {
    SCOPED_TRACE(fmt::format("kind {}", i + 1));
    // The larger month has more rows and patients in every kind, or the test shows nothing.
    ASSERT_GT(large[i].rows, small[i].rows);
    ASSERT_GT(large[i].patients, small[i].patients);
    for (const KindLoad* load : {&small[i], &large[i]}) {
      SCOPED_TRACE(fmt::format("{} rows of {} patients", load->rows, load->patients));
      // Each statement but the row insert runs once: read by the kind, not by a row or patient.
      EXPECT_EQ(load->loading.executes - load->rows, load->loading.prepares);
      // The sources and their look-up tables; a table a month does not need is not read, so the
      // number may differ between months by those, never by hundreds of rows or patients.
      EXPECT_LE(load->loading.prepares, kMostLoadingStatements);
      // Prices: a few statements of the kind, and those of the rows the step prices.
      EXPECT_LE(load->prices.executes,
                kFewPriceStatements + kPriceStatementsPerRow * load->stepRows)
          << load->visitRows << " visit rows, " << load->stepRows << " other rows";
    }
    // The visit rows grew, and the price step's statements not with them.
    EXPECT_GT(large[i].visitRows, small[i].visitRows);
    EXPECT_LE(large[i].prices.executes - small[i].prices.executes,
              kPriceStatementsPerRow * (large[i].stepRows - small[i].stepRows));
  }
}

// The registry types decide their criteria over tables read once per kind and leave the types to
// the binding, which writes each typed or bound row once, fifty rows a statement: neither step's
// statements but those writes grow with the rows or patients.
TEST(KindStatements, TypesAndBindingRunTheSameStatementsAtEverySize) {
  const std::vector<KindLoad> small = CalculateMonth(1);
  const std::vector<KindLoad> large = CalculateMonth(2);
  ASSERT_EQ(small.size(), large.size());
  ASSERT_FALSE(small.empty());
  bool typed = false;
  for (std::size_t i = 0; i < small.size(); ++i) {
    SCOPED_TRACE(fmt::format("kind {}", i + 1));
    ASSERT_GT(large[i].rows, small[i].rows);
    typed = typed || large[i].typedOrBound > small[i].typedOrBound;
    EXPECT_EQ(large[i].types.prepares, small[i].types.prepares);
    EXPECT_EQ(large[i].types.executes, small[i].types.executes);
    EXPECT_EQ(large[i].binding.prepares, small[i].binding.prepares);
    // The typed or bound rows written by blocks of fifty, the rest one by one, and nothing
    // besides: the binding takes the kind's rows that the types step read.
    for (const KindLoad* load : {&small[i], &large[i]})
      EXPECT_EQ(load->binding.executes, load->typedOrBound / 50 + load->typedOrBound % 50);
  }
  EXPECT_TRUE(typed);  // the larger month types and binds more rows, or the test shows nothing
}

}  // namespace
