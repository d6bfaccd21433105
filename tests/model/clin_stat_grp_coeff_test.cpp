// The coefficients of a CSG at a date: which row a load takes, and what a failed or empty load
// leaves.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "model/clin_stat_grp_coeff.h"
#include "test_entities.h"

namespace modeltest {
namespace {

var::Date D(int day, int month, int year = 2024) {
  return var::Date::fromYmd(year, month, day);
}

constexpr int kService = 70000;  // beyond 16 bits

// Group 1's rows: for the service, two periods of 2024 (the second overlapping the first from
// March) and one closed in 2023; for the whole group one open row. BZTSZ tells them apart.
class CoeffTest : public ModelTest {
 protected:
  void SetUp() override {
    const std::string insert =
        "INSERT INTO CLINSTATGRPCOEFF (CSG_ID, USL_ID, CSGCF_DT_BEG, CSGCF_DT_END, CSGCF_VER_KSG, "
        "CSGCF_KSG_PG, CSGCF_KOEF_Z, CSGCF_BZTSZ, CSGCF_KOEF_UP, CSGCF_KOEF_D, CSGCF_KOEF_U, "
        "CSGCF_SL_K) VALUES ";
    execute({insert + "(1, 70000, '01.01.2024', '31.12.2024', 3, 1, 1.1, 100, 1.2, 1.3, 1.4, 1)",
             insert + "(1, 70000, '01.03.2024', NULL, 4, 2, 2.1, 200, 2.2, 2.3, 2.4, 2)",
             insert + "(1, 70000, '01.01.2023', '31.12.2023', 5, 3, 3.1, 300, 3.2, 3.3, 3.4, 3)",
             insert + "(1, NULL, '01.01.2020', NULL, 6, 4, 4.1, 400, 4.2, 4.3, 4.4, 4)",
             insert + "(2, 4464, '01.01.2020', NULL, 7, 5, 5.1, 500, 5.2, 5.3, 5.4, 5)"});
  }
};

struct LoadCase {
  const char* name;
  int group;
  int service;
  var::Date date;
  double bztsz;  // 0: nothing found
};

const LoadCase kLoadCases[] = {
    {"OnlyPeriodHoldingTheDate", 1, kService, D(15, 2), 100},
    {"LatestBeginWinsWhenPeriodsOverlap", 1, kService, D(15, 3), 200},
    {"EndDayIsInsideThePeriod", 1, kService, D(31, 12, 2023), 300},
    {"GroupRowWhenTheServiceHasNoneAtTheDate", 1, kService, D(1, 6, 2021), 400},
    {"GroupRowForAnotherService", 1, 1234, D(15, 3), 400},
    {"NothingBeforeEveryPeriod", 1, kService, D(1, 1, 2019), 0},
    // The service is not cut to 16 bits: 70000 would read as 4464, group 2's service.
    {"ServiceBeyond16Bits", 2, kService, D(15, 3), 0},
};

void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadCaseTest : public CoeffTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadCaseTest, LoadsTheRowOfTheDate) {
  const LoadCase& c = GetParam();
  TClinStatGrpCoeff coeff{&dtMdObj()};
  coeff.SetParentID(c.group);
  coeff.KoefZ = var::Decimal{99, 0};  // a previous load's value must not survive
  ASSERT_TRUE(coeff.LoadCoeff(c.service, c.date)) << coeff.LoadError;
  EXPECT_DOUBLE_EQ(coeff.Bztsz.toDouble(), c.bztsz);
  if (c.bztsz == 0) {
    EXPECT_EQ(coeff.VerKsg, 0);
    EXPECT_EQ(coeff.KoefZ.units, 0);
    EXPECT_EQ(coeff.SlK, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Coeff, LoadCaseTest, testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(CoeffTest, LoadFillsEveryField) {
  TClinStatGrpCoeff coeff{&dtMdObj()};
  coeff.SetParentID(1);
  ASSERT_TRUE(coeff.LoadCoeff(kService, D(15, 3)));
  EXPECT_EQ(coeff.VerKsg, 4);
  EXPECT_EQ(coeff.KsgPg, 2);
  EXPECT_DOUBLE_EQ(coeff.KoefZ.toDouble(), 2.1);
  EXPECT_DOUBLE_EQ(coeff.Bztsz.toDouble(), 200);
  EXPECT_DOUBLE_EQ(coeff.KoefUp.toDouble(), 2.2);
  EXPECT_DOUBLE_EQ(coeff.KoefD.toDouble(), 2.3);
  EXPECT_DOUBLE_EQ(coeff.KoefU.toDouble(), 2.4);
  EXPECT_EQ(coeff.SlK, 2);
  // The next load starts from zeros.
  ASSERT_TRUE(coeff.LoadCoeff(kService, D(1, 1, 2019)));
  EXPECT_EQ(coeff.KoefU.units, 0);
  EXPECT_EQ(coeff.KsgPg, 0);
}

TEST_F(CoeffTest, InitClearsTheNumbersAndTheError) {
  TClinStatGrpCoeff coeff{&dtMdObj()};
  coeff.SetParentID(1);
  ASSERT_TRUE(coeff.LoadCoeff(kService, D(15, 3)));
  coeff.LoadError = "old";
  coeff.Init();
  EXPECT_EQ(coeff.Bztsz.units, 0);
  EXPECT_EQ(coeff.VerKsg, 0);
  EXPECT_TRUE(coeff.LoadError.empty());
  // The virtual constructor makes the same class.
  auto copy = coeff.Create(&dtMdObj());
  EXPECT_NE(dynamic_cast<TClinStatGrpCoeff*>(copy.get()), nullptr);
}

TEST(ClinStatGrpCoeff, WithoutDatabaseObjectTheLoadFails) {
  TClinStatGrpCoeff coeff{nullptr};
  coeff.Bztsz = var::Decimal{5, 0};
  EXPECT_FALSE(coeff.LoadCoeff(1, var::Date::fromYmd(2024, 3, 1)));
  EXPECT_EQ(coeff.LoadError, "TClinStatGrpCoeff: объект DtMdObj неопределен!");
  EXPECT_EQ(coeff.Bztsz.units, 0);
}

}  // namespace
}  // namespace modeltest
