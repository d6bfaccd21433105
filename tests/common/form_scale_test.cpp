/*
 * Checks how form sizes are scaled by the ratio of two global integers, FormScaleM to FormScaleD,
 * and how a scaled form is fitted into the work area. The ratio is shared by the whole process and
 * is the same one ui::formScale() returns, so the fixture puts back 100 to 100 after each test.
 */
#include "common/form_scale.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class FormScale : public testing::Test {
 protected:
  void TearDown() override { FormScaleM = FormScaleD = 100; }
  void ratio(int m, int d) { FormScaleM = m, FormScaleD = d; }
};

TEST_F(FormScale, UnscaledAtLoad) {
  EXPECT_EQ(FormScaleM, 100);
  EXPECT_EQ(FormScaleD, 100);
  EXPECT_EQ(ScaleFormValue(350), 350);
}

// What the interface object sets is what the front ends draw with.
TEST_F(FormScale, TheRatioIsTheDialogLayers) {
  ratio(125, 96);
  EXPECT_EQ(ui::formScale().m, 125);
  EXPECT_EQ(ui::formScale().d, 96);
  ui::formScale() = {200, 100};
  EXPECT_EQ(FormScaleM, 200);
  EXPECT_EQ(ScaleFormValue(80), 160);
}

TEST_F(FormScale, IntegerRatio) {
  ratio(125, 100);
  EXPECT_EQ(ScaleFormValue(350), 437);  // 437.5 truncated
  EXPECT_EQ(ScaleFormValue(80), 100);
  // 350 * 96 / 144 is 233.33, cut to 233.
  ratio(96, 144);
  EXPECT_EQ(ScaleFormValue(350), 233);
  ratio(2000000000, 1000000000);  // no overflow in between
  EXPECT_EQ(ScaleFormValue(1000), 2000);
}

TEST_F(FormScale, ZeroDenominatorIsADivisionError) {
  ratio(100, 0);
  try {
    ScaleFormValue(350);
    ADD_FAILURE() << "no exception";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "Division by zero");
  }
}

TEST_F(FormScale, GeometryWithinTheWorkArea) {
  ratio(150, 100);
  ScaledFormGeometry fits = ScaleFormGeometry(400, 300, 1920, 1040, true);
  EXPECT_EQ(fits.width, 600);
  EXPECT_EQ(fits.height, 450);
  EXPECT_EQ(fits.horzRange, 0);
  EXPECT_EQ(fits.vertRange, 0);
  EXPECT_FALSE(fits.centre);

  // 800 scales to 1200, which exceeds 1040: the height is capped at 1040, the full 1200 becomes
  // the scroll range, and the form is centred.
  ScaledFormGeometry tall = ScaleFormGeometry(400, 800, 1920, 1040, true);
  EXPECT_EQ(tall.width, 600);
  EXPECT_EQ(tall.height, 1040);
  EXPECT_EQ(tall.vertRange, 1200);
  EXPECT_EQ(tall.horzRange, 0);
  EXPECT_TRUE(tall.centre);

  ScaledFormGeometry wide = ScaleFormGeometry(2000, 100, 1920, 1040, false);
  EXPECT_EQ(wide.width, 1920);
  EXPECT_EQ(wide.horzRange, 3000);
  EXPECT_FALSE(wide.centre);  // moved by the user: stays where it is
}

}  // namespace
