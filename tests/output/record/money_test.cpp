// The amounts of the record are exact: the course's tariff from the base rate and its factors,
// the sum at the pay factor, the visit's sum at the work-unit factor, each rounded once to the
// kopeck, half away from zero.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "record_fixture.h"

namespace recordtest {
namespace {

struct CourseMoney {
  const char* name;
  var::Decimal price, base, factor, level, pay;
  const char* tariff;
  const char* sum;
};

// Tariff = price + base × factor × level, to the kopeck; sum = tariff × pay, to the kopeck.
TEST_F(RecordTest, CourseTariffAndSumAreExactToTheKopeck) {
  const CourseMoney cases[] = {
      {"HalfKopeckOfTheFactors",
       {0, 2},
       {10001, 2},
       {150000, 5},
       {100, 2},
       {100, 2},
       "150.02",
       "150.02"},
      {"HalfKopeckOfThePayFactor",
       {100005, 2},
       {0, 2},
       {100000, 5},
       {100, 2},
       {50, 2},
       "1000.05",
       "500.03"},
      // 10.00 × 0.00333 × 3.00 = 0.0999: rounded once, not after the first product (0.09).
      {"RoundedOnceNotPerFactor", {0, 2}, {1000, 2}, {333, 5}, {300, 2}, {100, 2}, "0.10", "0.10"},
      {"LargeAmount",
       {12345678, 2},
       {9876543, 2},
       {123457, 5},
       {111, 2},
       {99, 2},
       "258802.23",
       "256214.21"},
  };
  int n = 0;
  for (const CourseMoney& c : cases) {
    ++n;
    exec({fmt::format("INSERT INTO PERSCURS (PRSCS_CD, PRS_CD) VALUES ({}, 7)", 100 + n)});
    addRow({{"REC_NMB", n},
            {"USLGRP_CD", 1},
            {"PRSCS_CD", 100 + n},
            {"DT_BEG", day(2024, 3, 1)},
            {"DT_END", day(2024, 3, 6)},
            {"CSG_NMB", "st02.003"},
            {"BZTSZ", c.base},
            {"KOEF_D", c.factor},
            {"CFDFTR_VAL", c.level},
            {"C_USL_PRICE", c.price},
            {"REE_PAY_CF", c.pay},
            {"USL_CD_EXT", "st02.003"}});
  }
  ASSERT_TRUE(build()) << rslt_->LastError;
  const auto tariffs = column("U", "TARIF"), sums = column("U", "SUMV"),
             totals = column("S", "SUM_M");
  ASSERT_EQ(tariffs.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(tariffs[i].text(), cases[i].tariff);
    EXPECT_EQ(sums[i].text(), cases[i].sum);
    EXPECT_EQ(totals[i].text(), cases[i].sum);
  }
}

}  // namespace
}  // namespace recordtest
