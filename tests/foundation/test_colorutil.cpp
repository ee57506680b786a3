/*
 * Checks colour arithmetic against fixed results: mixing, lightening and darkening, hues,
 * percentage scales and tolerant comparison. System colours such as clBtnFace must be resolved to
 * RGB before they are calculated with.
 */
#include "foundation/ColorUtil.h"

#include <gtest/gtest.h>

// Mix takes the percentage of its first colour and caps it at 100. Halves differ by function: Mix
// turns 127.5 into 127, Lighter into 128. PercentColor at 25 lies midway between 0 and 50, hence
// an even mix.
TEST(ColorUtil, DerivedColors) {
  const struct {
    TColor got;
    TColor want;
  } cases[] = {
      {TColorUtil::Mix(clRed, clBlue, 150), clRed},
      {TColorUtil::Mix(clRed, clBlue, 0), clBlue},
      {TColorUtil::Mix(clRed, clBlue, 50), RGBColor(127, 0, 127)},
      {TColorUtil::Mix(clBtnFace, clBlue, 100), clBtnFace},  // unresolved at the ends
      {TColorUtil::Lighter(clBlack, 50), RGBColor(128, 128, 128)},
      {TColorUtil::Darker(clWhite, 25), RGBColor(191, 191, 191)},
      {TColorUtil::Dark(RGBColor(100, 0, 201)), RGBColor(50, 0, 100)},
      {TColorUtil::Darker(clBtnFace, 0), ColorToRGB(clBtnFace)},
      {TColorUtil::HSVColor(0, 1, 1), clRed},
      {TColorUtil::HSVColor(120, 1, 1), clLime},
      {TColorUtil::HSVColor(240, 1, 1), clBlue},
      {TColorUtil::HSVColor(360, 1, 1), clRed},
      {TColorUtil::HSVColor(-1, 1, 1), clBlack},
      {TColorUtil::HSVColor(30, 1, 1), RGBColor(255, 128, 0)},  // 127.5 goes to the even neighbour
      {TColorUtil::PercentColor(0, 50, 80, clLime, clBlue, clRed), clLime},
      {TColorUtil::PercentColor(60, 50, 80, clLime, clBlue, clRed), clBlue},
      {TColorUtil::PercentColor(100, 50, 80, clLime, clBlue, clRed), clRed},
      {TColorUtil::PercentColor(25, 50, 80, clLime, clBlue, clRed), TColorUtil::Mix(clLime, clBlue, 50)},
  };
  int row = 0;
  for (const auto &c : cases)
    EXPECT_EQ(c.got, c.want) << "row " << row++;
}

TEST(ColorUtil, SameColorAndSystemColors) {
  // Channels are compared one by one: with tolerance 10 a difference of 24 passes in either
  // direction, 25 does not.
  EXPECT_TRUE(TColorUtil::SameColor(RGBColor(100, 100, 100), RGBColor(124, 76, 100), 10));
  EXPECT_FALSE(TColorUtil::SameColor(RGBColor(100, 100, 100), RGBColor(125, 100, 100), 10));
  EXPECT_EQ(TColorUtil::Lighter(clBtnFace, 0), ColorToRGB(clBtnFace));  // resolved before arithmetic
}

TEST(ColorUtil, SequencesStayInRange) {
  TColorUtil util;
  EXPECT_GE(util.NextHue, 0);
  EXPECT_LE(util.NextHue, 359);
  for (int i = 0; i < 50; ++i) {
    const double before = util.NextHue;
    util.NextHSVColor();
    // The hue wraps at 360: 340 + 37.37 gives 17.37.
    EXPECT_NEAR(util.NextHue, before + 37.37 > 360 ? before + 37.37 - 360 : before + 37.37, 1e-9);
    const TColor c = TColorUtil::RandomColor(4, 2);
    for (const int ch : {ColorRed(c), ColorGreen(c), ColorBlue(c)}) {
      EXPECT_GE(ch, 128);  // Start 2 of 4 steps of 64
      // 255 is allowed because four steps of 64 make 256, one more than a channel holds.
      EXPECT_EQ(ch % 64 == 0 || ch == 255, true);
    }
  }
}
