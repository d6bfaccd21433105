// The rounding correction of accounts: groups whose rounded row sums differ from the rounded
// total by a few kopecks in either direction end with the totals equal, one step per row.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "calc/rules/ree_accounts.h"
#include "platform/ui/scripted_front_end.h"
#include "ree_rows.h"

namespace calctest {
namespace {

using Texts = std::vector<std::string>;

struct Money {
  double qty, price, sm;
};

class RoundingTest : public ReeRowsDb {
 protected:
  RoundingTest() {
    Sql("INSERT INTO REEHDITM (REEHDITM_ID, REEHD_ID, LPU_ID, TPP_CD, REEHDITM_DT_BEG, "
        "REEHDITM_DT_END, REEHDITM_LEV) VALUES (12, 202403, 1, 1, ?, ?, 0)",
        {D(1), D(31)});
    Account(501, kOmsKind, 1);
    Account(502, kOmsKind, 0);  // does not ask for the correction
    Account(503, 12, 1);
  }

  void Account(int id, int kind, int correct) {
    Sql("INSERT INTO REEACCOUNT (REEACC_ID, REEHDITM_ID, REEACC_CORR_USL_SM_REQ) VALUES (?, ?, ?)",
        {id, kind, correct});
  }

  // Rows of one group; `row` gives the columns besides the money.
  void Group(const std::vector<Money>& rows, ReeRow row = {.acc = 501}) {
    for (const Money& m : rows) {
      row.qty = m.qty;
      row.price = m.price;
      row.sm = m.sm;
      InsertRow(row);
    }
  }

  bool Correct(int kind = kOmsKind) {
    dtMdObj.WriteTransaction().start();
    const bool ok = accounts.CorrectRounding(kind, diffSum, rowCount);
    dtMdObj.WriteTransaction().commit();
    return ok;
  }

  // The sums of the kind's rows on an account at a price, sorted.
  Texts Sums(int account = 501, double price = -1.0, int kind = kOmsKind) {
    Texts sums;
    for (const auto& r : Select("SELECT USL_SM, USLPR_PRICE FROM REESTR WHERE REEHDITM_ID = ? AND "
                                "REEACC_ID = ? ORDER BY REE_CASE_ID",
                                {kind, account}))
      if (price < 0 || r[1].asDouble() == price) sums.push_back(r[0].text());
    std::sort(sums.begin(), sums.end());
    return sums;
  }

  TReeAccounts accounts{engine};
  std::int32_t diffSum = 99;
  std::int32_t rowCount = 99;
};

// In kopecks, exactly: the sum of a group's rows and DRound(Σ quantity × price, 2).
std::pair<std::int64_t, std::int64_t> Totals(const std::vector<Money>& rows) {
  std::int64_t sum = 0, qty = 0;
  for (const Money& m : rows) {
    sum += std::llround(m.sm * 100);
    qty += std::llround(m.qty * 100);
  }
  const std::int64_t product = qty * std::llround(rows.front().price * 100);  // 1/10000
  return {sum, (product + 50) / 100};
}

struct RoundingCase {
  const char* name;
  std::vector<Money> rows;
  Texts sums;  // sorted
  int cents;   // to correct
  int steps;   // that changed a row
  ReeRow row = {.acc = 501};
};

const RoundingCase kRounding[] = {
    // 3 × 0.165 rounded up to 0.17 is 0.51 against 0.495 → 0.50. The rows share patient, day,
    // service and diagnosis: only the walked one moves.
    {"AboveByOneCent",
     {{0.5, 0.33, 0.17}, {0.5, 0.33, 0.17}, {0.5, 0.33, 0.17}},
     {"0.16", "0.17", "0.17"},
     1,
     1,
     {.dsun = "I10", .acc = 501}},
    // 7 × 0.17 = 1.19 against 1.155 → 1.16.
    {"AboveByThreeCents",
     std::vector<Money>(7, Money{0.5, 0.33, 0.17}),
     {"0.16", "0.16", "0.16", "0.17", "0.17", "0.17", "0.17"},
     3,
     3},
    // 9 × 0.0825 rounded down to 0.08 is 0.72 against 0.7425 → 0.74.
    {"BelowByTwoCents",
     std::vector<Money>(9, Money{0.25, 0.33, 0.08}),
     {"0.08", "0.08", "0.08", "0.08", "0.08", "0.08", "0.08", "0.09", "0.09"},
     2,
     2},
    // Below the total: the most negative rows gain, the row above it is left alone.
    {"BelowWithARowAbove",
     {{1, 10, 10.01}, {1, 10, 9.99}, {1, 10, 9.98}},
     {"10.00", "10.01", "9.99"},
     2,
     2},
    // Above the total: the rows of largest deviation lose.
    {"AboveWithARowBelow",
     {{1, 10, 10.02}, {1, 10, 10.01}, {1, 10, 9.99}},
     {"10.00", "10.01", "9.99"},
     2,
     2},
    // Rows without a visit date and diagnosis are corrected like any other.
    {"RowsWithoutDateOrDiagnosis",
     {{1, 10, 10.01}, {1, 10, 10.00}},
     {"10.00", "10.00"},
     1,
     1,
     {.visDt = {}, .acc = 501}},
    // A row takes one step at most: three cents to correct, one row above.
    {"FewerRowsThanCents",
     {{1, 10, 10.03}, {1, 10, 10.00}, {1, 10, 10.00}},
     {"10.00", "10.00", "10.02"},
     3,
     1},
};

void PrintTo(const RoundingCase& c, std::ostream* out) {
  *out << c.name;
}

class RoundingCaseTest : public RoundingTest, public ::testing::WithParamInterface<RoundingCase> {};

TEST_P(RoundingCaseTest, EndsWithTheRoundedTotal) {
  const RoundingCase& c = GetParam();
  Group(c.rows, c.row);
  ASSERT_TRUE(Correct()) << engine.LastError();
  EXPECT_EQ(Sums(), c.sums);
  EXPECT_EQ(diffSum, c.cents);
  EXPECT_EQ(rowCount, c.steps);
  const auto [before, rounded] = Totals(c.rows);
  EXPECT_EQ(std::abs(before - rounded), c.cents);
  if (c.steps == c.cents) {
    const auto total = Select("SELECT SUM(USL_SM) FROM REESTR WHERE REEHDITM_ID = ?", {kOmsKind});
    EXPECT_EQ(total[0][0].asDecimal(2).units, rounded);
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, RoundingCaseTest, ::testing::ValuesIn(kRounding),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(RoundingTest, EachGroupIsCorrectedWithinItselfAndOthersAreLeftAlone) {
  const std::vector<Money> above{{0.5, 0.33, 0.17}, {0.5, 0.33, 0.17}, {0.5, 0.33, 0.17}};
  Group(above);                                        // +1 at price 0.33
  Group({{1, 10, 10.00}, {1, 10, 9.99}});              // -1 at price 10, same service
  Group(above, {.acc = 502});                          // the account does not ask
  Group({{1, 0, 0.01}, {1, 0, 0.01}});                 // no price
  Group({{1, 10, 10.01}}, {.closed = 0, .acc = 501});  // a detail row
  Group(above, {.kind = 12, .acc = 501});              // another kind's rows
  ASSERT_TRUE(Correct()) << engine.LastError();
  EXPECT_EQ(diffSum, 2);
  EXPECT_EQ(rowCount, 2);
  EXPECT_EQ(Sums(501, 0.33), (Texts{"0.16", "0.17", "0.17"}));
  EXPECT_EQ(Sums(501, 10.0), (Texts{"10.00", "10.00", "10.01"}));  // the detail row kept
  EXPECT_EQ(Sums(502), (Texts{"0.17", "0.17", "0.17"}));
  EXPECT_EQ(Sums(501, 0.0), (Texts{"0.01", "0.01"}));
  EXPECT_EQ(Sums(501, -1.0, 12), (Texts{"0.17", "0.17", "0.17"}));
}

TEST_F(RoundingTest, SubstitutionReportsTheLastKindAndRecomputesTheTotals) {
  ui::ScriptScope script;
  Group({{0.5, 0.33, 0.17}, {0.5, 0.33, 0.17}, {0.5, 0.33, 0.17}});
  Group(std::vector<Money>(7, Money{0.5, 0.33, 0.17}), {.kind = 12, .acc = 503});
  ASSERT_TRUE(accounts.SubstRounding(fmt::format("{}, 12", kOmsKind), diffSum, rowCount));
  EXPECT_EQ(diffSum, 3);
  EXPECT_EQ(rowCount, 3);
  auto value = [this](const char* sql, int id) { return Select(sql, {id})[0][0].text(); };
  const char* kindSum = "SELECT REEHDITM_SM FROM REEHDITM WHERE REEHDITM_ID = ?";
  const char* accountSum = "SELECT REEACC_SM FROM REEACCOUNT WHERE REEACC_ID = ?";
  EXPECT_EQ(value(kindSum, kOmsKind), "0.50");
  EXPECT_EQ(value(kindSum, 12), "1.16");
  EXPECT_EQ(value(accountSum, 501), "0.50");
  EXPECT_EQ(value(accountSum, 503), "1.16");

  const auto& events = script->progressEvents();
  EXPECT_NE(
      std::find(events.begin(), events.end(),
                ui::ProgressEvent{0, ui::ProgressEventKind::Text, "Коррекция округления...", 0}),
      events.end());
  EXPECT_NE(std::find(events.begin(), events.end(),
                      ui::ProgressEvent{0, ui::ProgressEventKind::Max, "", 4}),
            events.end());
  EXPECT_NE(std::find(events.begin(), events.end(),
                      ui::ProgressEvent{0, ui::ProgressEventKind::Position, "", 4}),
            events.end());
}

TEST_F(RoundingTest, AFailedSubstitutionKeepsEveryKindAndCountsNothing) {
  ui::ScriptScope script;
  HostHandler host;
  Group({{0.5, 0.33, 0.17}, {0.5, 0.33, 0.17}, {0.5, 0.33, 0.17}});
  EXPECT_FALSE(accounts.SubstRounding(fmt::format("{}, -1", kOmsKind), diffSum, rowCount));
  EXPECT_EQ(host.messages, (Texts{"Вид расчета с Id = -1 не найден"}));
  EXPECT_EQ(Sums(), (Texts{"0.17", "0.17", "0.17"}));
  EXPECT_EQ(diffSum, 0);
  EXPECT_EQ(rowCount, 0);
  EXPECT_FALSE(dtMdObj.WriteTransaction().active());
}

}  // namespace
}  // namespace calctest
