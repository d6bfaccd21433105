/*
 * Builds a demo month in a temporary folder and takes it down again in reverse. The constructor
 * creates the database, opens it, loads the global settings over the data object and then makes
 * the engine; each step needs the one before it. The ids of the month's kinds are read once and
 * later feed every calculation. Queries and statements run on the same attachment, each call in
 * its own transaction.
 */
#include "support/calculated/calculated_month.h"

#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "calc/engine/dm_ree_ib.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "demo/clinic.h"
#include "demo/demo.h"
#include "demo/sources.h"
#include "demo/visits.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace testsupport {
namespace {

// The process id separates processes and the counter separates objects within one, as in
// calculated-month-4711-0 and then calculated-month-4711-1. Process ids come round again, so a
// leftover folder of that name is emptied first.
std::filesystem::path freshFolder() {
  static std::atomic<int> counter{0};
  auto folder = std::filesystem::temp_directory_path() /
                fmt::format("calculated-month-{}-{}", ::getpid(), counter++);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace

// The destructor does not run for an object whose constructor throws, so the catch block releases
// what was built so far.
CalculatedMonth::CalculatedMonth(MonthOptions options) : folder_(freshFolder()) {
  try {
    demo::createDemoDatabase(file(), options.size, options.seed);
    if (options.sources) demo::sources::addToDatabase(file(), options.size, options.seed);
    attachment_ = std::make_unique<db::Attachment>(db::Attachment::open(file().string()));
    dtMdObj_ = std::make_unique<TDtMdObj>(*attachment_);
    TGlbVar& settings = GetGlbVar(*dtMdObj_);
    GlbVar = &settings;
    if (!settings.Load()) throw std::runtime_error("the demo's settings do not load");
    settings.LoadLPUNames(demo::clinic::kOwnLpuId);
    if (!settings.LoadLPU(settings.LpuID))
      throw std::runtime_error("the demo's own clinic does not load");
    engine_ = std::make_unique<TDtMdReeIB>(*dtMdObj_);
    for (const auto& row : select("SELECT REEHDITM_ID FROM REEHDITM WHERE REEHD_ID = ? AND "
                                  "LPU_ID = ? AND REEHDITM_LEV = 0 ORDER BY REEHDITM_ID",
                                  {demo::visits::kPeriod, demo::clinic::kOwnLpuId}))
      kinds_.push_back(static_cast<std::int32_t>(row[0].asInt()));
    if (options.calculate) calculate();
  } catch (...) {
    release();
    throw;
  }
}

CalculatedMonth::~CalculatedMonth() {
  release();
}

// Also works on a half-built object: reset() accepts an empty pointer, and the settings are freed
// only when there is a data object. They go before it because they were made from it.
void CalculatedMonth::release() {
  engine_.reset();
  if (dtMdObj_) {
    GlbVar = nullptr;
    FreeGlbVar();
  }
  dtMdObj_.reset();
  attachment_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// Kinds 11 and 12 give the list "11, 12". The errors of an earlier run are cleared first.
void CalculatedMonth::calculate() {
  std::string list;
  for (const std::int32_t id : kinds_) list += (list.empty() ? "" : ", ") + std::to_string(id);
  errors_.clear();
  if (!engine_->CalcRee(list, true, errors_))
    throw std::runtime_error("the demo month does not calculate: " + engine_->LastError());
}

// The rows are collected before the transaction ends, so the caller may keep them. The parameters
// fill the question marks in order.
Rows CalculatedMonth::select(const std::string& sql,
                             std::initializer_list<var::Variant> params) const {
  db::Transaction tx{*attachment_, db::Tpb::read()};
  db::Statement st{tx, sql};
  st.execute(tx, params);
  Rows rows;
  while (st.fetch()) rows.push_back(st.row());
  return rows;
}

// Each statement is prepared after the one before it has run; the commit is reached only when none
// has thrown.
void CalculatedMonth::execute(std::initializer_list<std::string> sql) {
  db::Transaction tx{*attachment_, db::Tpb::write()};
  for (const std::string& text : sql) db::Statement{tx, text}.exec(tx);
  tx.commit();
}

}  // namespace testsupport
