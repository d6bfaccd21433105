// The report variables of the value event as a table over one prepared registry row and the
// report state, their look-ups run once per key and print, and a failing variable reported
// once per print.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "data/dtmdobj.h"
#include "data/glbvar.h"
#include "output/datasets/ree_datasets.h"
#include "output/reports/ree_reports.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/ui/scripted_front_end.h"
#include "support/test_database.h"

namespace {

// Each test gets its own database, global settings, result module and report object, and starts
// with one registry row of quantity 3. The row's keys (insurer 5, doctor 7, doctor set 3, service
// 100, patient 11) point at the reference records inserted by the constructor, so the look-ups
// behind the report variables have something to find.
class ValueEventTest : public ::testing::Test {
 protected:
  ValueEventTest() : dtMdObj_(database_.attachment()) {
    // Doctor 8 is inserted second but carries DOCTSPC_MAIN = 1. The expected set description
    // "Сидорова А. П.; Петров И. С." therefore shows that the main doctor comes first whatever the
    // insertion order, while the single-doctor variables still follow the row's own DOCT_ID 7.
    exec({
        "INSERT INTO INSCOMP (INSC_CD, INSC_NAME, INSC_CDE) VALUES (5, 'СК Надежда', '47005')",
        "INSERT INTO DOCT (DOCT_ID, DOCT_SURNAME, DOCT_NAME, DOCT_PATRONYMIC) VALUES (7, "
        "'Петров', 'Иван', 'Сергеевич')",
        "INSERT INTO DOCT (DOCT_ID, DOCT_SURNAME, DOCT_NAME, DOCT_PATRONYMIC) VALUES (8, "
        "'Сидорова', 'Анна', 'Павловна')",
        "INSERT INTO DOCTSPEC (DOCTSPC_ID, MDSPC_ID, DOCT_ID) VALUES (70, 1, 7)",
        "INSERT INTO DOCTSPEC (DOCTSPC_ID, MDSPC_ID, DOCT_ID) VALUES (80, 1, 8)",
        "INSERT INTO MEDPERSSETITM (MDPRSSET_ID, DOCTSPC_ID, DOCTSPC_MAIN) VALUES (3, 70, 0)",
        "INSERT INTO MEDPERSSETITM (MDPRSSET_ID, DOCTSPC_ID, DOCTSPC_MAIN) VALUES (3, 80, 1)",
        "INSERT INTO PROFESS (PRFS_ID, PRFS_NAME) VALUES (2, 'Сварщик')",
        "INSERT INTO JOB (JOB_ID, JOB_NAME_JOIN, JOB_OKVED) VALUES (4, 'ООО Завод', '25.11')",
        "INSERT INTO SOCST (SCST_ID, SCST_NAME) VALUES (1, 'Работающий')",
        "INSERT INTO PERSSOCST (PRSSCST_ID, PRS_CD, SCST_ID, JOB_ID, PRFS_ID, PRSSCST_DT_BEG) "
        "VALUES (1, 11, 1, 4, 2, '01.01.2020')",
        // Quantity limits of service 100 for payment type 1: the latest price date not after
        // the row's end counts.
        "INSERT INTO USLPRICE (USLPR_ID, USL_CD, TPP_CD, USLPR_DT, CLCR_CD, USLPR_PRICE, "
        "USLPR_USL_CNT_LESS_EQ) VALUES (1, 100, 1, '01.01.2024', 3, 10, 2)",
        "INSERT INTO USLPRICE (USLPR_ID, USL_CD, TPP_CD, USLPR_DT, CLCR_CD, USLPR_PRICE, "
        "USLPR_USL_CNT_LESS_EQ) VALUES (2, 100, 1, '01.03.2024', 3, 10, 5)",
        "INSERT INTO USLPRICE (USLPR_ID, USL_CD, TPP_CD, USLPR_DT, CLCR_CD, USLPR_PRICE, "
        "USLPR_USL_CNT_LESS_EQ) VALUES (3, 100, 1, '01.04.2024', 3, 10, 1)",
    });
    // The global pointer is set before the result module and the reports are built, and the
    // destructor clears it only after both are gone.
    GlbVar = &GetGlbVar(dtMdObj_);
    rslt_ = std::make_unique<TDtMdReeRslt>(dtMdObj_);
    reports_ = std::make_unique<TReeReports>(*rslt_);
    std::string error;
    // A non-fatal check is used because the fatal ASSERT macros return from the function and
    // cannot be used in a constructor. The fields have to be defined before AddRow can set values
    // by name.
    EXPECT_TRUE(DefineReeFields(rslt_->clDSReestr, error)) << error;
    AddRow(3);
  }
  ~ValueEventTest() override {
    // The report object was built on *rslt_, so it is destroyed first. The settings go last, after
    // both objects that were created while they existed.
    reports_.reset();
    rslt_.reset();
    GlbVar = nullptr;
    FreeGlbVar();
  }

  // All statements share one write transaction. The commit follows the loop, so if a statement
  // throws, it is not reached and the later statements do not run.
  void exec(std::initializer_list<std::string> statements) {
    db::Transaction tx{database_.attachment(), db::Tpb::write()};
    for (const std::string& sql : statements) db::Statement{tx, sql}.exec(tx);
    tx.commit();
  }

  // Appends and posts a row in which only the quantity varies. Two calls therefore give rows with
  // the same insurer, service and dates, which the test of the look-up count depends on.
  void AddRow(int quantity) {
    ds::MemDataSet& r = rslt_->clDSReestr;
    r.append();
    r.setValue("REEHD_ID", 202403);
    r.setValue("PRS_CD", 11);
    r.setValue("INSC_CD", 5);
    r.setValue("INSC_NAME", "СК Надежда");
    r.setValue("INSC_OKPO", "123");
    r.setValue("PRSINS_POLICY_SER", "ЕП");
    r.setValue("PRSINS_POLICY_NMB", "4700");
    r.setValue("CLCR_CD", 3);
    r.setValue("USL_ID_REE", 100);
    // Decimal takes scaled units and the number of decimals: quantity 3 becomes 300 units at scale
    // 2, which reads back as "3.00".
    r.setValue("USL_QTY", var::Decimal{quantity * 100, 2});
    r.setValue("USLPR_PRICE", var::Decimal{123450, 2});
    // The sum is 3 x 1234.50 = 3703.50 and does not follow the quantity argument. It differs from
    // the unit price, so a test can tell which of the two a variable returned.
    r.setValue("USL_SM", var::Decimal{370350, 2});
    r.setValue("DT_BEG", var::Date::fromYmd(2024, 3, 4));
    r.setValue("DT_END", var::Date::fromYmd(2024, 3, 20));
    r.setValue("PRS_DT_BITH", var::Date::fromYmd(1980, 5, 1));
    r.setValue("DOCT_ID", 7);
    r.setValue("MDEDCTNTP_ID", 1);
    r.setValue("MDPRSSET_ID", 3);
    r.setValue("USLGRP_CD", 3);
    r.setValue("VIS_DT_SET_FULL", "04.03, 11.03");
    r.setValue("USL_CD_EXT", "B01.047");
    r.setValue("USL_CD_NOM", "1.2.3");
    r.post();
  }

  // Asks for a variable the way the report engine does, through an output variant that starts out
  // null. A variable that leaves the variant null comes back as "<null>", which keeps it apart
  // from one that is set to an empty text, such as JobINN in the table.
  std::string Text(const std::string& name) {
    var::Variant v;
    reports_->frxReportGetValue(name, v);
    return v.isNull() ? "<null>" : v.text();
  }

  testsupport::TestDatabase database_;
  TDtMdObj dtMdObj_;
  std::unique_ptr<TDtMdReeRslt> rslt_;
  std::unique_ptr<TReeReports> reports_;
};

TEST_F(ValueEventTest, EveryVariableOfOnePreparedRow) {
  TReeReports& s = *reports_;
  s.RepTitle = "РЕЕСТР СЧЕТОВ";
  s.RepDtBeg = var::Date::fromYmd(2024, 3, 1);
  s.RepDtEnd = var::Date::fromYmd(2024, 3, 31);
  s.RepReeHdID = 202403;
  s.RepAccTp = 2;
  s.NullRowHeight = 5;
  s.IsShowColBand = true;
  s.UslCdKind = 1;
  // The variable ending in _000 is what remains after the three privilege counts: 10 - 3 - 4 - 5 =
  // -2. The counts are chosen to exceed the total, which shows that the result is not cut off at
  // zero.
  s.PrsCnt = 10;
  s.PrvlgCnt926 = 3;
  s.PrvlgCnt924 = 4;
  s.PrvlgCnt810 = 5;
  s.CustName = "ООО Завод";
  s.CntrctDescr = "12 от 01.01.2024";
  rslt_->AccSetParams.ReeAccNmb = "0324-01";
  rslt_->AccSetParams.ReeAccDt = var::Date::fromYmd(2024, 4, 3);
  // 123405 units are 1234.05. The single-digit kopecks check that the leading zero survives both
  // in the number and in the sum in words ("05 копеек").
  rslt_->AccSetParams.UslSmTotal = var::Decimal{123405, 2};
  // The quantity limits were inserted for payment type 1, so the price variable finds them only
  // with this value.
  rslt_->AccSetParams.TppCd = var::Variant{std::int64_t{1}};
  rslt_->clDSReestr.first();
  // Pairs of variable name and expected text. The rows expecting "<null>" include an unknown name,
  // which must leave the value unset rather than fail.
  const std::pair<const char*, const char*> table[] = {
      {"RepTitle", "РЕЕСТР СЧЕТОВ"},
      {"ReeReturn", "Дополнительный"},
      {"PeriodDtBeg", "01.03.2024"},
      {"DtBegDtEnd", "с 01.03.2024 по 31.03.2024"},
      {"RepPeriodReg", "за период с 01.03.2024 по 31.03.2024"},
      {"RepPeriod", "март 2024 г."},
      {"ReeAccNmb", "0324-01"},
      {"ReeAccDt", "03.04.2024"},
      {"ReeAccSm", "1234.05"},
      {"SmProp", "Одна тысяча двести тридцать четыре рубля 05 копеек."},
      {"InscNameOKPO", "СК Надежда 123"},
      {"PersInsPolicy", "ЕП №4700, СК Надежда"},
      // Quantity 3 within the limit 5 of the price list of 01.03 (not the later one).
      {"UslPrPrice", "1,234.50"},
      {"NullRowHeight", "19"},
      {"IsShowColBand", "True"},
      {"CustName", "ООО Завод"},
      {"CntrctDescr", "12 от 01.01.2024"},
      {"ReeAccPrsCnt", "10"},
      {"ReeAccPrsCntPrvlg_926", "3"},
      {"ReeAccPrsCntPrvlg_000", "-2"},
      {"RepV86", "0"},
      {"JobOKVED", "25.11"},
      {"PrfsName", "Сварщик"},
      {"PrsJobName", "ООО Завод"},
      {"YearBith", "1980"},
      {"DctSurname", "Петров"},
      {"DoctDescr", "Петров И. С."},
      {"MdPrsSetDescr", "Сидорова А. П.; Петров И. С."},
      {"DtBegDMS", "04.03, 11.03"},
      {"UslCdRee", "B01.047"},
      {"RepTitleReg", " "},
      {"JobINN", ""},
      {"DSChCdMain", "0"},
      {"ReeAccPrsCnt_1", "<null>"},
      {"ReeAccUslSmTransp", "<null>"},
      {"LPUNameOKPO", ", ОКПО: "},
      {"NoSuchVariable", "<null>"},
  };
  // The name is added to the failure message because all rows share this one check.
  for (const auto& [name, value] : table) EXPECT_EQ(Text(name), value) << name;
}

TEST_F(ValueEventTest, PriceAboveTheLimitIsTheLineSumAndLookUpsRunOncePerKey) {
  // The price list of 01.03.2024 allows up to 5. Quantity 3 is within it and prints the unit price
  // 1,234.50, while 6 exceeds it and prints the line sum 3,703.50.
  AddRow(6);  // above the limit of 5
  rslt_->AccSetParams.TppCd = var::Variant{std::int64_t{1}};
  auto& rows = rslt_->clDSReestr;
  // Keyed by the quantity text, so the check does not depend on the order in which the dataset
  // returns the two rows.
  std::map<std::string, std::string> prices;  // by quantity
  for (rows.first(); !rows.eof(); rows.next()) {
    prices[rows.value("USL_QTY").text()] = Text("UslPrPrice");
    EXPECT_EQ(Text("PersInsPolicy"), "ЕП №4700, СК Надежда");
  }
  EXPECT_EQ(prices,
            (std::map<std::string, std::string>{{"3.00", "1,234.50"}, {"6.00", "3,703.50"}}));
  // Both rows share the insurer, the service and the end date: one statement each.
  EXPECT_EQ(reports_->ValueStatements(), 2);
}

TEST_F(ValueEventTest, AFailingVariableIsReportedOncePerPrintAndLeftUnset) {
  // Opened before the first request so that the message raised by the failing variable is
  // collected here.
  ui::ScriptScope script;
  rslt_->clDSReestr.first();
  rslt_->clDSReestr.edit();
  rslt_->clDSReestr.setValue("REEHD_ID", 202413);  // no such month
  rslt_->clDSReestr.post();
  for (int i = 0; i < 3; ++i) {
    // A recognisable starting value shows that the failing request does not touch the caller's
    // variant, not even to clear it.
    var::Variant v{"kept"};
    reports_->frxReportGetValue("PeriodDtBeg", v);
    EXPECT_EQ(v.text(), "kept");
  }
  // Three requests fail in the same way, yet one message is expected. Without that limit a report
  // would repeat the message for each row it prints.
  EXPECT_EQ(script->messages().size(), 1u);
}

}  // namespace
