/*
 * Checks the value rules of reexml directly, without writing a file: a table of diagnosis pairs
 * goes through IsOncoDiag, and single values and lists go to IsEmptyValue and IntegerItems.
 */
#include "output/xml/xml_rules.h"

#include <gtest/gtest.h>

namespace {

struct OncoCase {
  const char* name;
  const char* ds1;
  const char* ds2;
  bool onco;
};

// D70 depends on DS2: an item of the list must be C80 or below, or C97, while C81 does not count.
// I10 stays false even with C34 beside it.
const OncoCase kOnco[] = {
    {"ClassC", "C50.1", "", true},
    {"D00", "D00.0", "", true},
    {"D09", "D09.9", "", true},
    {"D10IsNot", "D10.1", "", false},
    {"D70WithC34", "D70.1", "I10, C34.1", true},
    {"D70WithC80", "D70", "C80", true},
    {"D70WithC81IsNot", "D70", "C81.0", false},
    {"D70WithC97", "D70", " C97 ", true},
    {"D70Alone", "D70", "  ", false},
    {"Other", "I10", "C34", false},
};

class OncoDiag : public ::testing::TestWithParam<OncoCase> {};

TEST_P(OncoDiag, FollowsTheDiagnosisRule) {
  EXPECT_EQ(reexml::IsOncoDiag(GetParam().ds1, GetParam().ds2), GetParam().onco);
}

INSTANTIATE_TEST_SUITE_P(Cases, OncoDiag, ::testing::ValuesIn(kOnco),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsEmptyValue, OnlyAnIntegerIsAValue) {
  EXPECT_TRUE(reexml::IsEmptyValue(var::Variant{}));
  EXPECT_FALSE(reexml::IsEmptyValue(var::Variant{0}));
  EXPECT_FALSE(reexml::IsEmptyValue(var::Variant{" 12 "}));
  EXPECT_TRUE(reexml::IsEmptyValue(var::Variant{"1.5"}));
  EXPECT_TRUE(reexml::IsEmptyValue(var::Variant{""}));
  // A decimal 1.50 counts as a value although the text "1.5" does not.
  EXPECT_FALSE(reexml::IsEmptyValue(var::Variant{var::Decimal{150, 2}}));
}

TEST(IntegerItems, RefuseAnItemThatIsNoInteger) {
  EXPECT_EQ(reexml::IntegerItems(" 1, 22 ", "OS_T002"), (std::vector<std::int64_t>{1, 22}));
  // An empty item is an error here, not skipped.
  EXPECT_THROW(reexml::IntegerItems("1,,2", "OS_T002"), std::runtime_error);
}

}  // namespace
