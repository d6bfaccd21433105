// A clinic database of one test, the registry dataset filled by hand row by row in its layout,
// and the block dataset the build fills; the host's exception handler collects what the
// look-ups hand it, so that a look-up failing quietly cannot pass for an empty value.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/application.h"
#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "output/datasets/ree_datasets.h"
#include "output/record/rec_oms_build.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/test_database.h"

namespace recordtest {

using Values = std::vector<std::pair<const char*, var::Variant>>;

inline var::Date day(int y, int m, int d) {
  return var::Date::fromYmd(y, m, d);
}

// The constructor sets up the clinic, its settings and the two empty datasets. A test then exec()s
// its own database rows, adds registry rows with addRow(), may change params_, calls build(), and
// reads the result through letters(), column() and first().
class RecordTest : public testing::Test {
 protected:
  RecordTest() : dtMdObj_(database_.attachment()) {
    TGlbVar& settings = GetGlbVar(dtMdObj_);
    GlbVar = &settings;
    settings.LPU_CD = "470001";
    // The handler is given this fixture as a bare pointer, so the destructor resets the
    // application while the members still exist.
    app::Application::instance().setExceptionHandler(&RecordTest::collect, this);
    std::string error;
    EXPECT_TRUE(DefineReeFields(ree_, error)) << error;
    EXPECT_TRUE(DefineBlockFields(blocks_, error)) << error;
    // One registry, 202403, gets two items with an account each. params_ below names account 1
    // with its number and date, and addRow() puts its rows on that account by default.
    exec({
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV) VALUES (10, 202403, 1, 1, '01.03.2024', '31.03.2024', 0)",
        "INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV) VALUES (11, 202403, 1, 2, '01.03.2024', '31.03.2024', 0)",
        "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID, REEACC_NMB, REEACC_DT, "
        "REEACC_FILENAME) VALUES (1, 10, 0, 'A-1', '05.04.2024', 'F1')",
        "INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_FMTOUT_ID, REEACC_NMB, REEACC_DT, "
        "REEACC_FILENAME) VALUES (2, 11, 0, 'A-2', '05.04.2024', 'F2')",
    });
    rslt_ = std::make_unique<TDtMdReeRslt>(dtMdObj_);
    params_.FmtOutID = 0;
    params_.ReeHdIDBeg = params_.ReeHdIDEnd = 202403;
    params_.DtBeg = day(2024, 3, 1);
    params_.DtEnd = day(2024, 3, 31);
    params_.ReeAccID = 1;
    params_.ReeAccNmb = "A-1";
    params_.ReeAccDt = day(2024, 4, 5);
    params_.RgnOkato = "71000";
  }
  // The result object goes first, while the database and application it was built over are still
  // there. GlbVar is cleared before the settings are freed, so it never points at freed memory.
  ~RecordTest() override {
    rslt_.reset();
    app::Application::instance().reset();
    GlbVar = nullptr;
    FreeGlbVar();
  }
  // A message collected during the test fails it even when build() returned true, unless the test
  // set expectHandled_. The streamed front() is evaluated only on failure, when the list is not
  // empty. A derived fixture overriding this must call it.
  void TearDown() override {
    if (!expectHandled_) {
      EXPECT_TRUE(handled_.empty()) << handled_.front();
    }
  }

  static void collect(void* context, void*, const ReeError* error) {
    static_cast<RecordTest*>(context)->handled_.push_back(error->message);
  }

  // All statements share one transaction, committed after the last, so a throw midway leaves none
  // of them committed.
  void exec(std::initializer_list<std::string> statements) {
    db::Transaction tx{database_.attachment(), db::Tpb::write()};
    for (const std::string& sql : statements) db::Statement{tx, sql}.exec(tx);
    tx.commit();
  }

  // A registry row of an adult patient's single outpatient visit, with `values` over it.
  void addRow(const Values& values) {
    const Values defaults = {
        {"PRS_CD", 7},
        {"PRS_CD_PAR", 7},
        {"PRS_SURNAME", "Иванов"},
        {"PRS_NAME", "Петр"},
        {"PRS_PATRONYMIC", "Сидорович"},
        {"PRS_SEX", "М"},
        {"PRS_DT_BITH", day(1980, 5, 1)},
        {"PRSINS_UUID_CH", "11111111-2222-3333-4444-555555555555"},
        {"DT_BEG", day(2024, 3, 4)},
        {"DT_END", day(2024, 3, 4)},
        {"REEHD_ID", 202403},
        {"REEACC_ID", 1},
        {"REC_NMB", 1},
        {"USLGRP_CD", 3},
        {"C_DSUN_CD", "J06.9"},
        {"REE_SL_UUID_CH", "sl-1"},
        {"REE_USL_UUID_CH", "usl-1"},
        {"PLCYTP_ID", 3},
        {"PRSINS_POLICY_NMB", "7000000000000001"},
        {"INSC_CDE", "71001"},
    };
    ree_.append();
    for (const auto& [name, value] : defaults) ree_.setValue(name, value);
    // Written after the defaults, so a field named in both takes the caller's value: {"USLGRP_CD",
    // 2} replaces the 3 above.
    for (const auto& [name, value] : values) ree_.setValue(name, value);
    ree_.post();
  }

  bool build() { return BuildRecOMSBlocks(*rslt_, ree_, blocks_, params_); }

  // The block letters in the order the rows were appended.
  std::string letters() {
    ds::MemDataSet rows = blocks_.clone();
    std::string text;
    for (rows.first(); !rows.eof(); rows.next()) text += rows.value("BLOCK_CD").text();
    return text;
  }
  // A column of the rows of one letter, in order.
  std::vector<var::Variant> column(const std::string& letter, const char* name) {
    // Values keep row order, so the same index in two columns of one letter means the same row. A
    // letter without rows gives an empty vector.
    ds::MemDataSet rows = blocks_.clone();
    std::vector<var::Variant> values;
    for (rows.first(); !rows.eof(); rows.next())
      if (rows.value("BLOCK_CD").text() == letter) values.push_back(rows.value(name));
    return values;
  }
  // The marker text tells a missing row from a row whose field is null.
  var::Variant first(const std::string& letter, const char* name) {
    const auto values = column(letter, name);
    return values.empty() ? var::Variant{"(no row)"} : values.front();
  }

  // Members are built in this order and destroyed in reverse: dtMdObj_ is constructed on the
  // attachment of database_, which must therefore stay declared before it.
  testsupport::TestDatabase database_;
  TDtMdObj dtMdObj_;
  std::unique_ptr<TDtMdReeRslt> rslt_;
  ds::MemDataSet ree_;
  ds::MemDataSet blocks_;
  TReeAccSetParams params_;
  std::vector<std::string> handled_;
  bool expectHandled_ = false;
};

}  // namespace recordtest
